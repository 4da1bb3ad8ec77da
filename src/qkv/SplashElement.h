#pragma once

#include <QString>

// One picture, animated picture strip or text of the start-up splash and
// where it is anchored. The bytes stay the caller's (images compiled into
// the program); the splash only decodes them.
struct SplashElement
{
    enum Kind { Image = 0, Text = 1, Strip = 2 };

    // Anchors: 0 bottom right, 1 centre, 2 top left, 3 centred 100 pixels
    // below a 512-pixel block centred on the screen, 4 at (26, 107),
    // 5 bottom left.
    int kind_ = Image;
    int placement_ = 0;
    QString text_;
    // An image file of any format Qt reads, recognised from the data.
    const unsigned char* data_ = nullptr;
    int size_ = 0;
    // Width of one frame of a strip; the frames lie side by side.
    int frameWidth_ = 0;
};
