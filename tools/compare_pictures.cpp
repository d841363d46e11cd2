// Compares two pictures as a person would see them: compare_pictures <expected.png> <actual.png>
// [channel tolerance (64)] [differing pixels allowed, per mille (2)]. A pixel differs when one of
// its colour channels is further apart than the tolerance, so anti-aliased edges and the
// dithering of the guide's 256-colour pictures (steps of 51) do not count; a changed caption,
// icon or colour does. Prints the share of differing pixels; exits 0 when the pictures have the
// same size and at most the allowed share differs, 1 when not, 2 on a picture it cannot read.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr,
                     "usage: compare_pictures <expected> <actual> [tolerance] [per mille]\n");
        return 2;
    }
    const int tolerance = argc > 3 ? QByteArray(argv[3]).toInt() : 64;
    const double allowedPerMille = argc > 4 ? QByteArray(argv[4]).toDouble() : 2.0;
    const QImage expected =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage actual =
        QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull() || actual.isNull()) {
        std::fprintf(stderr, "compare_pictures: cannot read %s\n",
                     expected.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    if (expected.size() != actual.size()) {
        std::printf("size %dx%d, expected %dx%d\n", actual.width(), actual.height(),
                    expected.width(), expected.height());
        return 1;
    }
    long differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (std::abs(qRed(e[x]) - qRed(a[x])) > tolerance ||
                std::abs(qGreen(e[x]) - qGreen(a[x])) > tolerance ||
                std::abs(qBlue(e[x]) - qBlue(a[x])) > tolerance)
                ++differing;
        }
    }
    const double perMille =
        1000.0 * double(differing) / double(expected.width() * expected.height());
    std::printf("%ld pixels differ (%.2f per mille, %.2f allowed)\n", differing, perMille,
                allowedPerMille);
    return perMille <= allowedPerMille ? 0 : 1;
}
