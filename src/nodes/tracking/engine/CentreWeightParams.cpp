#include "nodes/tracking/engine/CentreWeightParams.h"

#include "nodes/tracking/engine/TrackingParams.h"
#include "raster/RasterSampler.h"

#include <algorithm>
#include <cmath>

CentreWeightParams::~CentreWeightParams() = default;

CentreWeightParams* CentreWeightParams::clone() const
{
    return new CentreWeightParams(*this);
}

void CentreWeightParams::centreWeightRow(int r, MultiThreaderParam* param)
{
    const auto& p = *static_cast<const CentreWeightParams*>(param);
    const int channels = p.trackingParams ? p.trackingParams->channels : 7;
    const float ry = float(r) + p.relativeWindow.ymin;
    const float wy = std::exp(-(ry * ry) * p.gaussY);
    float* row = p.weights + size_t(r) * size_t(p.width);
    for (int i = 0; i < p.width; ++i) {
        const float rx = float(i) + p.relativeWindow.xmin;
        const float spatial = std::exp(-(rx * rx) * p.gaussX) * wy;
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        const bool sampled =
            p.sampler->sampleRGB(*p.raster, p.absoluteWindow.xmin + float(i) + 0.5f,
                                 p.absoluteWindow.ymin + float(r) + 0.5f, rgb[0], rgb[1], rgb[2]);
        float t = 0.0f;
        if (sampled && !p.borderColours->empty()) {
            for (const std::array<float, 3>& border : *p.borderColours) {
                float product = 1.0f;
                for (int c = 0; c < 3; ++c) {
                    if (!(channels & (1 << c)))
                        continue;
                    const float diff = std::fabs(rgb[c] - border[size_t(c)]) * 255.0f;
                    const int k = std::clamp(int(std::floor(diff)), 0, 255);
                    product *= p.similarity[k];
                }
                t = std::max(t, product);
            }
        }
        row[i] = spatial * (1.0f - t);
    }
}
