// The floating-point control settings the generator's results depend on:
// values kept across calls are reused only under the same settings.
#pragma once

#include <cfenv>
#include <cstdint>

// On x86 the x87 control word (precision and rounding) and the SSE control
// bits (the sticky exception flags left out); elsewhere the rounding mode.
inline std::uint64_t FloatingPointControl() {
#if defined(__i386__) || defined(__x86_64__)
  std::uint16_t x87 = 0;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  std::uint32_t sse = 0;
#if defined(__SSE__)
  __asm__ volatile("stmxcsr %0" : "=m"(sse));
#endif
  return (std::uint64_t{x87} << 32) | (sse & ~std::uint32_t{0x3F});
#else
  return static_cast<std::uint32_t>(std::fegetround());
#endif
}
