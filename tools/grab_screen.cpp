// Saves a picture of the X screen as PNG:
//   grab_screen [--settled SECONDS | --from SCREEN.png] <file.png> [width [x y w h]]
// Used by the end-to-end tests to keep what the station showed at each step. With a width (0: as
// grabbed) the picture is reduced to a 256-colour palette and scaled to that width, small enough
// to keep in the staff guide; x y w h grab only that part of the screen (one window and its frame).
// With --settled it first waits, up to SECONDS, until the screen has stayed alike for 0.3 s (the
// station drew what it settled on, not a step on the way) and exits 1 if it never did. The grabs
// of that wait are made in this one process, quickly enough to fit between two blinks of a text
// caret even on a loaded machine. With --from the picture is made from a screen grabbed before
// (a settled one) instead of the screen as it is now.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <optional>

namespace
{

QImage grab(const int (&numbers)[5])
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, numbers[1], numbers[2], numbers[3], numbers[4])
        .toImage();
}

std::optional<QImage> settledScreen(const int (&numbers)[5], qint64 limitMs)
{
    constexpr qint64 settledForMs = 300;
    QElapsedTimer waited;
    waited.start();
    QImage settled = grab(numbers);
    QElapsedTimer alike;
    alike.start();
    while (waited.elapsed() < limitMs) {
        QThread::msleep(30);
        const QImage now = grab(numbers);
        if (now != settled) {
            settled = now;
            alike.restart();
        } else if (alike.elapsed() >= settledForMs) {
            return settled;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    qint64 settleLimitMs = -1;
    QString earlierScreen;
    if (argc >= 3 && QByteArray(argv[1]) == "--settled") {
        settleLimitMs = qRound64(QByteArray(argv[2]).toDouble() * 1000);
        argv += 2;
        argc -= 2;
    } else if (argc >= 3 && QByteArray(argv[1]) == "--from") {
        earlierScreen = QString::fromLocal8Bit(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 && argc != 3 && argc != 7)
        return 2;
    int numbers[5] = {0, 0, 0, -1, -1}; // width, x, y, w, h
    for (int i = 2; i < argc; ++i)
        numbers[i - 2] = QByteArray(argv[i]).toInt();
    QImage shot;
    if (!earlierScreen.isEmpty()) {
        shot = QImage(earlierScreen);
        if (shot.isNull())
            return 1;
        if (numbers[3] > 0 && numbers[4] > 0)
            shot = shot.copy(numbers[1], numbers[2], numbers[3], numbers[4]);
    } else if (settleLimitMs >= 0) {
        std::optional<QImage> settled = settledScreen(numbers, settleLimitMs);
        if (!settled)
            return 1;
        shot = *settled;
    } else {
        shot = grab(numbers);
    }
    int quality = -1; // the PNG writer's default compression
    if (argc >= 3) {
        if (numbers[0] > 0)
            shot = shot.scaledToWidth(numbers[0], Qt::SmoothTransformation);
        shot = shot.convertToFormat(QImage::Format_Indexed8, Qt::OrderedDither);
        quality = 0; // the strongest compression
    }
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG", quality) ? 0 : 1;
}
