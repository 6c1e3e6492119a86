#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A device taken for this program alone: opened without becoming its controlling terminal, and
// locked with a non-blocking exclusive lock, which stays until release().
class PortLock
{
public:
    // Why take() did not lock: the system's error number of the open or of the lock, or the open
    // reached no terminal of the device number given (a link changed meanwhile).
    struct Refusal
    {
        int error = 0;
        bool notThatTerminal = false;
    };

    PortLock() = default;
    ~PortLock();
    Q_DISABLE_COPY(PortLock)

    std::optional<Refusal> take(const QString &path, quint64 device);
    void release();

    // Whether the descriptor handle (the port object's own) leads to the device; if so, puts that
    // terminal into exclusive mode, so that nobody but root opens it again while it is used.
    static bool adopt(qintptr handle, quint64 device);
    // Leaves exclusive mode, which a pseudo-terminal whose far side stays open would otherwise keep.
    static void leaveExclusiveMode(qintptr handle);

private:
    int m_fd = -1;
};
