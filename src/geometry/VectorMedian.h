#pragma once

#include <vector>

// The element at index n/2 after sorting the list in place (the upper middle
// element for an even count; no average). The caller's list stays sorted.
// An empty list has no median: it fails a check and gives NaN.
float floatVectorMedian(std::vector<float>& values);
double doubleVectorMedian(std::vector<double>& values);
