#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

// Presses the named button of a window with a real mouse click; the calling test fails when the
// window has no such button.
void click(QWidget &window, const char *name);

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray fileBytes(const QString &path);

// The rows a list model gives its views, in order.
QStringList shownRows(const QAbstractItemModel &model);
// The rows the window's list view of that name shows; empty when there is none.
QStringList shownRows(QWidget &window, const char *name);
