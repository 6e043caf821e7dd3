// Extended sine and cosine of one angle. glibc's sincosl shares one range
// reduction between the two and gives exactly sinl's and cosl's bits; other C
// libraries get the two calls.
#pragma once

#include <cmath>

inline void SinCos(long double angle, long double* sine, long double* cosine) {
#if defined(__GLIBC__)
  sincosl(angle, sine, cosine);
#else
  *sine = sinl(angle);
  *cosine = cosl(angle);
#endif
}
