/*
 * Sets and reads a line speed as a plain number through the kernel's termios2 ioctls, for rates
 * without a standard speed code.
 */
#include "platform/SerialPortSpeed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>

// <sys/ioctl.h> would drag the C library's termios in again.
extern "C" int ioctl(int fd, unsigned long request, ...);

bool setCustomLineSpeed(int fd, qint32 baud, int *err)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        if (err)
            *err = errno;
        return false;
    }
    // Clearing the output code and the input code (shifted by IBSHIFT) and marking both BOTHER
    // makes the driver use c_ispeed and c_ospeed.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    if (ioctl(fd, TCSETS2, &t) != 0) {
        if (err)
            *err = errno;
        return false;
    }
    return true;
}

qint32 lineSpeed(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    return qint32(t.c_ospeed);
}
