#pragma once
// Line speed by number, through termios2 (BOTHER) for rates outside the
// standard table. Kept in a file of its own: the kernel's termios2 header and
// the C library's <termios.h> cannot share one source file.

#include <QtGlobal>

// Sets input and output speed to `baud` as a plain number; other settings stay.
bool setCustomLineSpeed(int fd, qint32 baud, int *err);
// The output speed the device reports, or -1.
qint32 lineSpeed(int fd);
