#pragma once

#include <cstdint>

// What the audio manager tells of one sound file: whether it can be played,
// and its length, rate and sample layout. The figures are filled in as far as
// the file could be read, also when it cannot be played; a file that does not
// open leaves them zero.
struct AudioInfo
{
    bool valid = false;
    // Sample frames (one sample of every channel) in the file.
    int32_t frames = 0;
    // Sample frames per second.
    float sampleRate = 0.0f;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
};
