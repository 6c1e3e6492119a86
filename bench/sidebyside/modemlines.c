// Preloaded into the serial terminals the benchmark runs beside the program. A pseudo-terminal
// has no modem lines, so its TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC requests fail, and a
// terminal that sets DTR and RTS on opening gives the port up. Here those requests on a
// pseudo-terminal are answered as a real port with a device attached answers them: the lines
// the process set stay set, and the device's lines (CTS, DSR, carrier) are asserted. The
// terminals open one port, so one set of lines serves.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

static const int SettableLines = TIOCM_DTR | TIOCM_RTS;
static const int DeviceLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
// The lines the process set; DTR and RTS are up on opening.
static int ownLines = TIOCM_DTR | TIOCM_RTS;

typedef int (*IoctlFunction)(int, unsigned long, ...);

static int isPseudoTerminal(int fd)
{
    struct stat st;
    // Unix 98 pseudo-terminal slaves have majors 136 to 143.
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

int ioctl(int fd, unsigned long request, ...)
{
    static IoctlFunction real;
    if (!real)
        real = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);

    const int modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (!modem || !isPseudoTerminal(fd))
        return real(fd, request, arg);
    int *value = (int *)arg;
    if (!value) {
        errno = EFAULT;
        return -1;
    }
    if (request == TIOCMGET)
        *value = ownLines | DeviceLines;
    else if (request == TIOCMSET)
        ownLines = *value & SettableLines;
    else if (request == TIOCMBIS)
        ownLines |= *value & SettableLines;
    else
        ownLines &= ~(*value & SettableLines);
    return 0;
}
