/*
 * Makes synthetic burst photos for tests. A BurstScene paints one larger image from a seed (a lit
 * backdrop, shaded shapes and a fine texture), and each shot crops a shot-sized window from it at
 * an offset, optionally blurs it, then scales its brightness and adds grain. makeBurstShoot draws
 * every scene seed, shot count, offset and exposure from one xorshift state, so the same seed
 * always gives the same pictures, and records each burst's size and each picture's burst index.
 * withCaptureTime splices an Exif segment with a capture time into JPEG bytes.
 */
#include "burst_scenes.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace
{

// An xorshift step. A state of zero stays zero forever, which is why seeded never returns it.
uint32_t nextRandom(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Gives values from 0 to 0.99999 in steps of 0.00001.
double unit(uint32_t &state)
{
    return double(nextRandom(state) % 100000) / 100000.0;
}

QColor randomColour(uint32_t &state)
{
    return QColor::fromHsvF(float(unit(state)), float(0.25 + 0.6 * unit(state)),
                            float(0.3 + 0.65 * unit(state)));
}

// Mixes the seed so that neighbouring seeds start far apart, and swaps a zero result for 1 to keep
// the generator from sticking.
uint32_t seeded(uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 0x9e3779b9u;
    return state ? state : 1;
}

} // namespace

BurstScene::BurstScene(uint32_t seed, QSize shotSize) : shotSize_(shotSize)
{
    uint32_t state = seeded(seed);
    // The scene is padded by maxShift on every side, so a crop shifted by up to maxShift in x and
    // y stays inside it: a 640x480 shot needs a scene of 640+2·maxShift by 480+2·maxShift.
    QSize worldSize = shotSize + QSize(2 * maxShift, 2 * maxShift);
    world_ = QImage(worldSize, QImage::Format_RGB32);
    int w = worldSize.width(), h = worldSize.height();

    // A backdrop lit from one side, and shapes with their own shading.
    QPainter painter(&world_);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, w * unit(state), h);
    backdrop.setColorAt(0, randomColour(state));
    backdrop.setColorAt(1, randomColour(state));
    painter.fillRect(world_.rect(), backdrop);
    // From 5 to 10 shapes.
    int shapes = 5 + int(nextRandom(state) % 6);
    for (int i = 0; i < shapes; ++i) {
        // Shapes may start up to a tenth of the scene outside its left or top edge, so some are
        // cut off.
        QRectF box(w * (unit(state) * 0.9 - 0.1), h * (unit(state) * 0.9 - 0.1),
                   w * (0.12 + 0.35 * unit(state)), h * (0.12 + 0.45 * unit(state)));
        QRadialGradient shade(box.center() - QPointF(box.width() / 4, box.height() / 4),
                              std::max(box.width(), box.height()));
        QColor colour = randomColour(state);
        shade.setColorAt(0, colour.lighter(130));
        shade.setColorAt(1, colour.darker(160));
        painter.setBrush(shade);
        painter.setPen(QPen(colour.darker(200), 1 + 2 * unit(state)));
        if (nextRandom(state) % 2)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, box.width() / 6, box.height() / 6);
    }
    painter.end();

    // A fine pattern (cloth, hair, foliage) over everything.
    double fx = 0.15 + 0.5 * unit(state), fy = 0.15 + 0.5 * unit(state);
    double strength = 6 + 8 * unit(state);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(world_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A sine pattern of amplitude 6 to 14 plus noise from -4 to 4, added to all three
            // channels and clamped to 0..255.
            int texture =
                int(strength * std::sin(x * fx + 3 * std::sin(y * 0.05)) * std::sin(y * fy)) +
                int(nextRandom(state) % 9) - 4;
            QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + texture, 0, 255), std::clamp(qGreen(p) + texture, 0, 255),
                     std::clamp(qBlue(p) + texture, 0, 255));
        }
    }
}

QImage BurstScene::shot(QPoint shift, double exposure, uint32_t grainSeed, int blurRadius) const
{
    // A zero shift takes the centre crop, whose corner is at (maxShift, maxShift).
    QImage frame =
        world_.copy(QRect(QPoint(maxShift + shift.x(), maxShift + shift.y()), shotSize_));
    if (blurRadius > 0) { // a box blur, run twice: close enough to a lens out of focus
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass reads from a copy, so blurred pixels never feed their neighbours in the
            // same pass. Edge pixels are repeated: with radius 1, each output averages n = 9
            // samples.
            QImage source = frame;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    int sum[3] = {}, n = 0;
                    for (int dy = -blurRadius; dy <= blurRadius; ++dy)
                        for (int dx = -blurRadius; dx <= blurRadius; ++dx) {
                            int sx = std::clamp(x + dx, 0, frame.width() - 1);
                            int sy = std::clamp(y + dy, 0, frame.height() - 1);
                            QRgb p = source.pixel(sx, sy);
                            sum[0] += qRed(p);
                            sum[1] += qGreen(p);
                            sum[2] += qBlue(p);
                            ++n;
                        }
                    frame.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
                }
        }
    }
    // Grain has its own seed, so a given grainSeed gives the same noise whatever the scene.
    uint32_t grain = seeded(grainSeed);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            QRgb p = line[x];
            int noise = int(nextRandom(grain) % 7) - 3;
            auto expose = [&](int value) {
                // For example, a channel of 200 at exposure 1.1 becomes 220, then 217 to 223 with
                // noise.
                return std::clamp(int(std::lround(value * exposure)) + noise, 0, 255);
            };
            line[x] = qRgb(expose(qRed(p)), expose(qGreen(p)), expose(qBlue(p)));
        }
    }
    return frame;
}

BurstShoot makeBurstShoot(int bursts, uint32_t seed, QSize shotSize)
{
    BurstShoot shoot;
    uint32_t state = seeded(seed);
    for (int burst = 0; burst < bursts; ++burst) {
        BurstScene scene(nextRandom(state), shotSize);
        // From 3 to 8 shots per burst.
        int shots = 3 + int(nextRandom(state) % 6);
        shoot.burstSizes.push_back(shots);
        for (int i = 0; i < shots; ++i) {
            // 1–6 pixels away from the middle, in any direction.
            double distance = 1 + 5 * unit(state), angle = 2 * M_PI * unit(state);
            QPoint shift(int(std::lround(distance * std::cos(angle))),
                         int(std::lround(distance * std::sin(angle))));
            if (shift.isNull())
                shift = QPoint(1, 0);
            double exposure = 0.9 + 0.2 * unit(state);
            shoot.pictures.push_back(scene.shot(shift, exposure, nextRandom(state)));
            shoot.burstOf.push_back(burst);
        }
    }
    return shoot;
}

std::string withCaptureTime(const std::string &jpeg, const std::string &dateTime)
{
    std::string tiff;
    // Little-endian writers, matching the "II" byte order mark.
    auto u16 = [&](unsigned v) { tiff += char(v & 0xff), tiff += char(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
    tiff += "II";
    u16(42);
    u32(8);
    // The first directory: only the pointer to the Exif directory, which follows it.
    u16(1);
    // Offsets count from the "II": header 8 + entry count 2 + one 12-byte entry + next-directory
    // pointer 4 = 26, where the Exif directory starts. Its own 18 bytes end at 44, where the text
    // goes.
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    // The Exif directory: DateTimeOriginal, its 20 bytes (with the closing zero) after it.
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(44);
    u32(0);
    // Cut or padded with spaces to exactly 19 characters, so the closing zero makes the 20 bytes
    // declared above.
    std::string text = dateTime.substr(0, 19);
    text.resize(19, ' ');
    tiff += text;
    tiff += '\0';
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The big-endian segment length counts its own two length bytes but not the marker.
    size_t length = payload.size() + 2;
    std::string segment = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff);
    // The segment goes right after the first two bytes, the JPEG's start marker.
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}
