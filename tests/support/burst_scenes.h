#pragma once
// Generated bursts, as a portrait shoot comes: several different scenes, each shot three to eight
// times with the frame moved by a few pixels, the exposure a little lighter or darker and fresh
// sensor grain. The scenes are textured (shapes with shading, a fine pattern, grain), not flat
// colours, which any signature tells apart trivially. The same seed gives the same pictures.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

class BurstScene
{
  public:
    // The frame of a shot moves at most this far from the scene's middle, either way.
    static constexpr int maxShift = 6;

    BurstScene(uint32_t seed, QSize shotSize);
    // A shot of the scene: the frame moved by `shift` (each within ±maxShift), the exposure
    // times `exposure`, grain drawn from `grainSeed`, blurred over `blurRadius` pixels.
    QImage shot(QPoint shift, double exposure, uint32_t grainSeed, int blurRadius = 0) const;

  private:
    QSize shotSize_;
    QImage world_; // the scene with maxShift pixels of room on every side
};

struct BurstShoot {
    std::vector<QImage> pictures; // in shoot order
    std::vector<int> burstOf;     // per picture: the burst (scene) it belongs to
    std::vector<int> burstSizes;  // per burst
};

// `bursts` bursts of 3–8 shots each, each burst of a scene of its own, every shot moved by 1–6
// pixels from the scene's middle and exposed within ±10 %.
BurstShoot makeBurstShoot(int bursts, uint32_t seed, QSize shotSize);

// The JPEG `jpeg` with an Exif segment holding only its capture time (DateTimeOriginal, as
// "2024:05:01 14:03:59"), placed first, as cameras write it.
std::string withCaptureTime(const std::string &jpeg, const std::string &dateTime);
