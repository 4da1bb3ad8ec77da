#pragma once

#include <cstdint>

// The seeded MT19937 generator of the numerical algorithms. Every random
// process owns one and seeds it deterministically, so equal input gives equal
// results; generators are never shared between threads. Copying one copies
// its position in the sequence.
class RandomGenerator
{
public:
    static constexpr uint32_t defaultSeed = 817293;

    RandomGenerator();
    explicit RandomGenerator(uint32_t seed);

    // Restarts the sequence from seed s. Only the low 16 bits of s matter:
    // they are spread into a key of four words for init_by_array.
    void seed(uint32_t s);
    void setSeed(uint32_t s) { seed(s); }

    // The next tempered 32-bit word of the reference sequence.
    uint32_t next();
    // A double in [0, 1): next() * 2^-32.
    double uniform();
    // An integer in [0, n); 0 for n of 0 or 1.
    uint32_t index(uint32_t n);
    // A standard normal deviate by Marsaglia's polar method; each call
    // consumes an even number of draws.
    double gaussian();

private:
    static constexpr int stateSize_ = 624;

    void initGenrand(uint32_t s);
    void initByArray(const uint32_t* key, int length);
    void regenerate();

    uint32_t state_[stateSize_];
    int32_t index_ = stateSize_ + 1;
};
