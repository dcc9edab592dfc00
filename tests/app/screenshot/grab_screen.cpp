// Saves what an X display shows as a PNG: grab_screen <out.png> [timeout-ms].
// Waits until the screen shows more than a blank background (the program
// under test has drawn its window), at most timeout-ms (default 15000).
// Exit codes: 0 saved, 1 nothing drawn in time (saved anyway), 2 no screen.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QThread>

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
    return distinctColours(img) > 24 ? 0 : 1;
}
