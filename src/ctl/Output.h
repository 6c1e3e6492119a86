#pragma once

#include <QByteArray>
#include <QString>

// Results to standard output, each line flushed at once so a pipe (| head -1, | tee) sees it as it
// is made; messages to standard error.
namespace Output {

// False when the line could not be written; with a closed pipe (the reader has ended) nothing
// more can be, and no SIGPIPE ends the program before it releases the port.
bool line(const QByteArray &text);
bool text(const QByteArray &text);
void message(const QString &text);

// Whether the last failed write found the reading end of the pipe gone.
bool readerGone();

// Says on standard error that results could not be written, with the last failed write's error
// or the one given, and returns the status for it.
int writeFailure(int error = 0);

} // namespace Output
