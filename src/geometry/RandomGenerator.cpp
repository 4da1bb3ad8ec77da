#include "geometry/RandomGenerator.h"

#include <cmath>

namespace {

constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr int kM = 397;

} // namespace

RandomGenerator::RandomGenerator()
    : RandomGenerator(defaultSeed)
{
}

RandomGenerator::RandomGenerator(uint32_t s)
{
    index_ = stateSize_ + 1;
    seed(s);
}

void RandomGenerator::seed(uint32_t s)
{
    const uint32_t key[4] = {s % 65536u, (s + 9177u) % 65536u, (s + 13319u) % 65536u, (s - 32062u) % 65536u};
    initByArray(key, 4);
}

void RandomGenerator::initGenrand(uint32_t s)
{
    state_[0] = s;
    for (int i = 1; i < stateSize_; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + uint32_t(i);
    index_ = stateSize_;
}

void RandomGenerator::initByArray(const uint32_t* key, int length)
{
    initGenrand(19650218u);
    int i = 1;
    int j = 0;
    for (int k = stateSize_ > length ? stateSize_ : length; k; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] + uint32_t(j);
        ++i;
        ++j;
        if (i >= stateSize_) {
            state_[0] = state_[stateSize_ - 1];
            i = 1;
        }
        if (j >= length)
            j = 0;
    }
    for (int k = stateSize_ - 1; k; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
        ++i;
        if (i >= stateSize_) {
            state_[0] = state_[stateSize_ - 1];
            i = 1;
        }
    }
    state_[0] = 0x80000000u;
    index_ = stateSize_;
}

void RandomGenerator::regenerate()
{
    if (index_ == stateSize_ + 1)
        initGenrand(5489u);
    int k = 0;
    for (; k < stateSize_ - kM; ++k) {
        const uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    for (; k < stateSize_ - 1; ++k) {
        const uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + (kM - stateSize_)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    const uint32_t y = (state_[stateSize_ - 1] & kUpperMask) | (state_[0] & kLowerMask);
    state_[stateSize_ - 1] = state_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    index_ = 0;
}

uint32_t RandomGenerator::next()
{
    if (index_ >= stateSize_)
        regenerate();
    uint32_t y = state_[index_++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
}

double RandomGenerator::uniform()
{
    return double(next()) * 2.3283064365386963e-10;
}

uint32_t RandomGenerator::index(uint32_t n)
{
    return uint32_t(uniform() * double(n));
}

double RandomGenerator::gaussian()
{
    double u = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * uniform() - 1.0;
        const double v = 2.0 * uniform() - 1.0;
        s = u * u + v * v;
    } while (s == 0.0 || s >= 1.0);
    return u * std::sqrt(-2.0 * std::log(s) / s);
}
