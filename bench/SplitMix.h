#pragma once

// SplitMix64: the generator the benchmarks draw their inputs from, small
// enough that the Python peer scripts (bench/splitmix.py) repeat it bit for
// bit and time the other library on exactly the same input.

#include <cmath>
#include <cstdint>

class SplitMix
{
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1), 53 bits.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // Box-Muller, one deviate per two draws.
    double gaussian()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }

private:
    uint64_t state_;
};
