// Start-up of the fiscal read-out browser.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Przegladarka wydruków fiskalnych"));
    w.resize(1000, 700);
    w.show();
    return app.exec();
}
