#pragma once

// How a point or spot light fades with the normalised distance t (0 at the light,
// 1 at its range): 1 / (25 t + 1), brought linearly down to 0 over the last stretch
// so that the range ends dark; 0 beyond the range.
float LightFalloff(float t);
