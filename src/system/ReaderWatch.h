#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the reader of the pipe that is standard output has gone (`... | head -1` has ended),
// without a write: a program that writes only now and then would otherwise hold on to whatever it
// has until its next write fails. Nothing is watched when standard output is not a pipe (a
// terminal, a file): those have no reader to lose.
class ReaderWatch : public QObject
{
    Q_OBJECT

public:
    explicit ReaderWatch(QObject *parent = nullptr);

signals:
    void readerGone();

private:
    QSocketNotifier *m_notifier = nullptr;
};
