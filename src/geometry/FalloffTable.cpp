#include "geometry/FalloffTable.h"

void fillFalloffTable(int n, float* table, float radius, float softness)
{
    if (n <= 0 || !table)
        return;
    const float inner = (1.0f - softness) * radius;
    const float width = radius - inner;
    for (int i = 0; i < n; ++i) {
        // A single entry stands at distance 0 rather than dividing by zero.
        const float d = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        float value;
        if (d <= inner) {
            value = 1.0f;
        } else if (d >= radius || !(width > 0.0f)) {
            // A hard edge (no softness) has nothing between inner and radius.
            value = 0.0f;
        } else {
            const float t = (d - inner) / width;
            value = 1.0f - (3.0f - 2.0f * t) * t * t;
        }
        table[i] = value;
    }
}
