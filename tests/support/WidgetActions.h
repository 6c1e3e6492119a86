#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Presses the named button of a window with a real mouse click; the calling test fails when the
// window has no such button.
void click(QWidget &window, const char *name);

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray fileBytes(const QString &path);
