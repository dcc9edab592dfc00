// The alarm that bounds a system call only a signal can end.
#include "platform/ThreadAlarm.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <unistd.h>

namespace {

// A blocking read of a pipe nobody writes to: a call with no end of its own.
struct Pipe
{
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

} // namespace

// The call ends with EINTR, also when it began only after the first signal
// (handled in user space, ending nothing): the alarm repeats. Only the thread
// that made the alarm is sent it.
TEST(ThreadAlarm, EndsACallThatOnlyASignalCanEndEvenOneBegunLate)
{
    for (const int lateMs : {0, 120}) {
        SCOPED_TRACE(lateMs);
        Pipe p;
        QElapsedTimer t;
        t.start();
        ssize_t n;
        int err;
        {
            const ThreadAlarm alarm(20, 20);
            ASSERT_TRUE(alarm.armed());
            if (lateMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
            char c;
            n = ::read(p.fds[0], &c, 1);
            err = errno;
        }
        EXPECT_EQ(n, -1);
        EXPECT_EQ(err, EINTR);
        EXPECT_LT(t.elapsed(), 5000);
    }

    // Another thread sits in the same kind of call, untouched by this thread's alarm.
    Pipe other;
    std::thread reader([&] {
        char c;
        EXPECT_EQ(::read(other.fds[0], &c, 1), 1);
    });
    {
        const ThreadAlarm alarm(5, 5);
        Pipe mine;
        char c;
        EXPECT_EQ(::read(mine.fds[0], &c, 1), -1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(other.fds[1], "x", 1), 1);
    reader.join();
}
