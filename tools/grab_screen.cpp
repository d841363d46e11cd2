// Saves a picture of the whole X screen, or of one area of it, as PNG:
//   grab_screen <file.png> [x y width height]
// Used by the end-to-end test to keep what the station showed at each step and to compare
// what one area shows before and after a step.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 6)
        return 2;
    int area[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i)
        area[i] = QByteArray(argv[2 + i]).toInt();
    QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area[0], area[1], area[2], area[3]);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
