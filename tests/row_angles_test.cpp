// The row angles kept across calls: what a call reads back is bit for bit
// what sinl and cosl give for its own settings, under its own floating-point
// control settings, from any number of threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "uRowAngles.h"

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#define MEROVANE_HAS_X87_CONTROL 1
#endif

namespace {

struct Steps {
  double Sweep;
  double Wind;
  std::int32_t RowCount;
};

// Sweep and winding steps as the settings give them: the default ring, a
// trefoil, negative windings, a zero sweep, the narrow grids.
const std::vector<Steps>& StepCases() {
  static const std::vector<Steps> cases{
      {0.19634954084936207, 0.19634954084936207, 33}, {0.39269908169872414, 0.58904862254808621, 33},
      {0.19634954084936207, -0.19634954084936207, 33}, {0.0, -0.19634954084936207, 33},
      {0.098174770424681035, 0.098174770424681035, 65}, {0.049087385212340517, 0.14726215563702155, 129},
      {-421657428.26631308, -0.19634954084936207, 33}, {1.2, 3.4, 65},
  };
  return cases;
}

// The values sinl and cosl give, computed here without the library.
RowAngles Direct(const Steps& steps) {
  RowAngles angles{};
  for (std::int32_t i = 0; i <= steps.RowCount - 2; ++i) {
    const double sweep = static_cast<double>(i * static_cast<long double>(steps.Sweep));
    const double wind = static_cast<double>(i * static_cast<long double>(steps.Wind));
    angles.Rows[i] = RowAngle{sinl(sweep), cosl(sweep), sinl(wind), cosl(wind)};
  }
  return angles;
}

// The four values of rows 0 .. RowCount - 2, compared in the extended
// format's ten bytes; the first difference or "".
std::string FirstDifference(const RowAngles& got, const RowAngles& expected, std::int32_t row_count) {
  const char* names[4] = {"SinSweep", "CosSweep", "SinWind", "CosWind"};
  for (std::int32_t i = 0; i <= row_count - 2; ++i) {
    const RowAngle& g = got.Rows[i];
    const RowAngle& e = expected.Rows[i];
    const long double* got_values[4] = {&g.SinSweep, &g.CosSweep, &g.SinWind, &g.CosWind};
    const long double* expected_values[4] = {&e.SinSweep, &e.CosSweep, &e.SinWind, &e.CosWind};
    for (int v = 0; v < 4; ++v) {
      if (std::memcmp(got_values[v], expected_values[v], 10) != 0) {
        return std::string(names[v]) + "[" + std::to_string(i) + "]";
      }
    }
  }
  return "";
}

TEST(RowAngles, FirstAndLaterCallsGiveSinlAndCoslBits) {
  for (int pass = 0; pass < 3; ++pass) {
    for (const Steps& steps : StepCases()) {
      RowAngles got;
      RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, got);
      EXPECT_EQ(FirstDifference(got, Direct(steps), steps.RowCount), "")
          << "pass " << pass << ", sweep step " << steps.Sweep << ", wind step " << steps.Wind;
    }
  }
}

#ifdef MEROVANE_HAS_X87_CONTROL
// Restores the caller's x87 control word however the test ends.
struct X87ControlWord {
  fpu_control_t Saved;
  explicit X87ControlWord(fpu_control_t word) {
    _FPU_GETCW(Saved);
    _FPU_SETCW(word);
  }
  ~X87ControlWord() { _FPU_SETCW(Saved); }
};

TEST(RowAngles, KeptValuesFollowTheCallersPrecisionAndRounding) {
  const Steps steps{0.39269908169872414, 0.58904862254808621, 33};
  RowAngles at_default;
  RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, at_default);  // kept for the default settings
  fpu_control_t word;
  _FPU_GETCW(word);
  for (const fpu_control_t changed : {static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_DOUBLE),
                                      static_cast<fpu_control_t>((word & ~0x0C00) | _FPU_RC_UP)}) {
    const X87ControlWord scope(changed);
    const RowAngles expected = Direct(steps);
    // The setting changes the values, so reading back the default's would show.
    EXPECT_NE(FirstDifference(at_default, expected, steps.RowCount), "");
    for (int call = 0; call < 2; ++call) {
      RowAngles got;
      RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, got);
      EXPECT_EQ(FirstDifference(got, expected, steps.RowCount), "") << "control word " << std::hex << changed;
    }
  }
  RowAngles back;
  RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, back);
  EXPECT_EQ(FirstDifference(back, at_default, steps.RowCount), "");
}
#endif

TEST(RowAngles, ThreadsOnMoreSettingsThanKeptSetsReadExactValues) {
  std::vector<RowAngles> expected;
  for (const Steps& steps : StepCases()) expected.push_back(Direct(steps));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < 400; ++call) {
        const std::size_t which = static_cast<std::size_t>(call * 7 + t) % StepCases().size();
        const Steps& steps = StepCases()[which];
        RowAngles got;
        RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, got);
        if (!FirstDifference(got, expected[which], steps.RowCount).empty()) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
