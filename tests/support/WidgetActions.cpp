/*
 * Finds widgets by object name and reads what models and files hold, for tests to compare.
 */
#include "WidgetActions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFile>
#include <QTest>

void click(QWidget &window, const char *name)
{
    auto *button = window.findChild<QAbstractButton *>(QString::fromLatin1(name));
    // This returns from click() alone: the failure is recorded, but the caller goes on with its
    // next line.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList shownRows(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

QStringList shownRows(QWidget &window, const char *name)
{
    auto *view = window.findChild<QAbstractItemView *>(QString::fromLatin1(name));
    // A missing view and an empty list give the same result.
    return view && view->model() ? shownRows(*view->model()) : QStringList();
}
