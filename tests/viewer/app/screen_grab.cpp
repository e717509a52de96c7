// kel_screen_grab FILE.png: saves a picture of the X display's whole screen.
// The end-to-end tests and the README's screenshot look at the real program
// as a person would, through this picture.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: kel_screen_grab FILE.png\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("kel_screen_grab: no screen\n", stderr);
        return 1;
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fputs("kel_screen_grab: cannot grab or save the screen\n", stderr);
        return 1;
    }
    return 0;
}
