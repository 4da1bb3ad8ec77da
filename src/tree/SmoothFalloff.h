#pragma once

// 1 at and below lo, 0 at and above hi, and between them the smooth step
// 1 - (3 - 2t) t^2 with t = (v - lo) / (hi - lo).
float smoothFalloff(float v, float lo, float hi);
