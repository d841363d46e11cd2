#pragma once
// Flat-coloured photos IMG_1.jpg to IMG_<count>.jpg of one customer, for the window tests that
// read off the grabbed screen which photo shows where: each photo has its own hue, far from its
// neighbours', so a photo shown one place off is seen.

#include "colour_near.h"
#include "photo_tree.h"

#include <QColor>
#include <QSize>

#include <string>

struct ColouredPhotos {
    int count;

    QColor colour(int number) const
    {
        return QColor::fromHsv(number * 360 / count * 5 % 360, 255, 230);
    }

    // Into the customer's folder, the last first: the file system's order is not the shoot's.
    void write(PhotoTree &tree, const std::string &customer, QSize size) const
    {
        for (int n = count; n >= 1; --n)
            tree.writePhoto(customer + "/IMG_" + std::to_string(n) + ".jpg", size, colour(n));
    }

    // The number of the photo whose colour `seen` is; 0 when it is none of them.
    int numberOf(QColor seen) const
    {
        for (int n = 1; n <= count; ++n)
            if (near(seen, colour(n)))
                return n;
        return 0;
    }
};
