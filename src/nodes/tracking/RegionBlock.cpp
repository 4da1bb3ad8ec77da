#include "nodes/tracking/RegionBlock.h"

#include "nodes/tracking/RegionPyramid.h"

#include <algorithm>
#include <cmath>

RegionBlock::RegionBlock(const RegionPyramid& source, int level, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    : level_(level)
{
    x0_ = std::max(x0, 0);
    y0_ = std::max(y0, 0);
    x1_ = std::min(x1, source.width(level) - 1);
    y1_ = std::min(y1, source.height(level) - 1);
    if (x1_ < x0_ || y1_ < y0_)
        return;
    const size_t n = size_t(x1_ - x0_ + 1) * size_t(y1_ - y0_ + 1);
    weights_.assign(n, 0.0f);
    red_.resize(n);
    green_.resize(n);
    size_t i = 0;
    for (int32_t y = y0_; y <= y1_; ++y) {
        const uint8_t* p = source.pixel(level, x0_, y);
        for (int32_t x = x0_; x <= x1_; ++x, p += 3, ++i) {
            red_[i] = p[0];
            green_[i] = p[1];
        }
    }
}

void RegionBlock::computeStats()
{
    if (empty())
        return;
    const double n = double(count());
    const double columns = double(x1_ - x0_ + 1);
    const double rows = double(y1_ - y0_ + 1);
    // Means of a full rectangle of pixels.
    centre_[0] = int32_t(std::floor((double(x0_) + double(x1_)) * 0.5 * columns * rows / n + 0.5));
    centre_[1] = int32_t(std::floor((double(y0_) + double(y1_)) * 0.5 * columns * rows / n + 0.5));
    const double sigma = 0.25 * std::sqrt(columns * columns + rows * rows);
    const double norm = std::sqrt(2.0 * M_PI) * sigma;
    size_t i = 0;
    for (int32_t y = y0_; y <= y1_; ++y)
        for (int32_t x = x0_; x <= x1_; ++x, ++i) {
            const double ex = double(x - centre_[0]);
            const double ey = double(y - centre_[1]);
            weights_[i] = norm > 0.0 ? float(std::exp(-(ex * ex + ey * ey) / (2.0 * sigma * sigma)) / norm) : 1.0f;
        }
}

void RegionBlock::setCandidates(const RegionPyramid& target, int32_t px, int32_t py)
{
    target_ = &target;
    flags_ |= INSIDE_;
    const int32_t w = target.width(level_);
    const int32_t h = target.height(level_);
    int k = 0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i, ++k) {
            Candidate& c = candidates_[size_t(k)];
            c.dx = px + i;
            c.dy = py + j;
            c.score = 0.0f;
            if (x0_ + c.dx < 0 || x1_ + c.dx >= w || y0_ + c.dy < 0 || y1_ + c.dy >= h)
                flags_ &= ~INSIDE_;
        }
}

void RegionBlock::scoreCandidates()
{
    bestIndex_ = 0;
    for (int k = 0; k < CANDIDATES; ++k) {
        Candidate& c = candidates_[size_t(k)];
        c.score = score(c.dx, c.dy);
        if (c.score > candidates_[size_t(bestIndex_)].score)
            bestIndex_ = k;
    }
}

float RegionBlock::score(int dx, int dy) const
{
    if (empty() || !target_)
        return 0.0f;
    const int32_t w = target_->width(level_);
    const int32_t h = target_->height(level_);
    const bool inside = (flags_ & INSIDE_) != 0;
    float sr = 0.0f;
    float sg = 0.0f;
    float total = 0.0f;
    size_t i = 0;
    for (int32_t y = y0_; y <= y1_; ++y) {
        const int32_t ty = y + dy;
        const bool rowInside = inside || (ty >= 0 && ty < h);
        const uint8_t* t = rowInside ? target_->pixel(level_, 0, ty) : nullptr;
        for (int32_t x = x0_; x <= x1_; ++x, ++i) {
            const float weight = weights_[i];
            const int32_t tx = x + dx;
            if (rowInside && (inside || (tx >= 0 && tx < w))) {
                const uint8_t* p = t + size_t(tx) * 3;
                sr += weight * RegionPyramid::similarity(int(red_[i]) - int(p[0]));
                sg += weight * RegionPyramid::similarity(int(green_[i]) - int(p[1]));
            } else {
                // Beyond the picture: a middling match, neither good nor bad.
                sr += 0.8f * weight;
                sg += 0.8f * weight;
            }
            total += weight;
        }
    }
    const float falloff = float(std::exp(-double(dx * dx + dy * dy) / 500000.0));
    const float sum = sr + 2.0f * sg;
    return total != 0.0f ? falloff * sum / (3.0f * total) : falloff * sum;
}
