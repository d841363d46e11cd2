// Saves a picture of the X screen as PNG: grab_screen <file.png> [width [x y w h]]. Used by the
// end-to-end test to keep what the station showed at each step. With a width (0: as grabbed)
// the picture is reduced to a 256-colour palette and scaled to that width, small enough to keep
// in the staff guide; x y w h grab only that part of the screen (one window and its frame).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3 && argc != 7)
        return 2;
    int numbers[5] = {0, 0, 0, -1, -1}; // width, x, y, w, h
    for (int i = 2; i < argc; ++i)
        numbers[i - 2] = QByteArray(argv[i]).toInt();
    QImage shot = QGuiApplication::primaryScreen()
                      ->grabWindow(0, numbers[1], numbers[2], numbers[3], numbers[4])
                      .toImage();
    int quality = -1; // the PNG writer's default compression
    if (argc >= 3) {
        if (numbers[0] > 0)
            shot = shot.scaledToWidth(numbers[0], Qt::SmoothTransformation);
        shot = shot.convertToFormat(QImage::Format_Indexed8, Qt::OrderedDither);
        quality = 0; // the strongest compression
    }
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG", quality) ? 0 : 1;
}
