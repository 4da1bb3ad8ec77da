#pragma once

#include <cstdint>

// A 15-bit pseudo-random sequence (values 0 to 32767): the linear
// congruential generator that the C standard gives as its example rand.
// Generated pictures use it instead of the C library's rand, whose range and
// sequence differ between platforms and whose one state is shared by every
// thread: the same seed gives the same values here everywhere, whichever
// thread draws them.
class Random15
{
public:
    static constexpr int MAX = 32767;

    explicit Random15(uint32_t seed) : state_(seed) {}

    int next()
    {
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ / 65536u) % 32768u);
    }

private:
    uint32_t state_;
};
