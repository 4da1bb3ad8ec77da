#pragma once

// Fills table[0..n-1] with a soft-edged falloff over the distances
// d = i / (n - 1): 1 up to the inner edge (1 - softness) * radius, 0 from
// radius on, and the smooth step 1 - (3 - 2t) t^2 between them, with
// t = (d - inner) / (radius - inner). The caller supplies n floats.
// A table of one entry holds the value at distance 0; n <= 0 writes nothing.
void fillFalloffTable(int n, float* table, float radius, float softness);
