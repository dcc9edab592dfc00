// Saves what an X display shows as a PNG: grab_screen <out.png> [timeout-ms] [red].
// Waits until the screen shows more than a blank background (the program
// under test has drawn its window), at most timeout-ms (default 15000).
// With "red" it also prints where the picture shows red text (the marked
// line of a found document): "red <pixels> <x> <y> <width> <height>".
// Exit codes: 0 saved, 1 nothing drawn in time (saved anyway), 2 no screen,
// 3 saved but nothing red on the screen.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
int distinctColours(const QImage &img)
{
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7) {
            seen.insert(img.pixel(x, y));
            if (seen.size() > 64)
                return int(seen.size());
        }
    return int(seen.size());
}

// Reports the box around the strongly red pixels; false when there are none.
bool reportRed(const QImage &img)
{
    int count = 0, left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) < 170 || qGreen(p) > 90 || qBlue(p) > 90)
                continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (count == 0) {
        std::printf("red 0\n");
        return false;
    }
    std::printf("red %d %d %d %d %d\n", count, left, top, right - left + 1, bottom - top + 1);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: grab_screen <out.png> [timeout-ms]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int timeout = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 15000;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 2;
    QImage img;
    int waited = 0;
    for (;;) {
        img = screen->grabWindow(0).toImage();
        // A window with menus, a tool bar and text shows far more than a few colours.
        if (distinctColours(img) > 24)
            break;
        if (waited >= timeout)
            break;
        QThread::msleep(250);
        waited += 250;
    }
    // Let the last paint settle, then take the picture.
    QThread::msleep(700);
    img = screen->grabWindow(0).toImage();
    if (!img.save(out))
        return 2;
    if (distinctColours(img) <= 24)
        return 1;
    if (argc > 3 && QByteArray(argv[3]) == "red" && !reportRed(img))
        return 3;
    return 0;
}
