#include "uRowAngles.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "uFloatControl.h"
#include "uSinCos.h"

namespace {

// Each row's four values are kept as 64-bit words, so that every shared
// access is an atomic one and a reader racing a writer sees torn data only to
// throw it away (the sequence count says so).
constexpr int WordsPerRow = sizeof(RowAngle) / sizeof(std::uint64_t);
static_assert(sizeof(RowAngle) % sizeof(std::uint64_t) == 0, "a row's values fill whole words");

struct Slot {
  std::atomic<std::uint32_t> Sequence{0};  // 0: empty; odd: being written; else stable
  std::atomic<std::uint64_t> SweepStep{0};
  std::atomic<std::uint64_t> WindStep{0};
  std::atomic<std::uint64_t> RowCount{0};
  std::atomic<std::uint64_t> Control{0};
  std::atomic<std::uint64_t> Words[RowAnglesMax * WordsPerRow]{};
};

constexpr int SlotCount = 4;
Slot Slots[SlotCount];  // constant-initialised: nothing runs when the library loads

void Compute(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles) {
  for (std::int32_t i = 0; i <= row_count - 2; ++i) {
    // The row angle is i times the stored step; the product is exact in
    // extended precision.
    const double sweep = static_cast<double>(i * static_cast<long double>(sweep_step));
    const double wind = static_cast<double>(i * static_cast<long double>(wind_step));
    RowAngle& row = angles.Rows[i];
    SinCos(sweep, &row.SinSweep, &row.CosSweep);
    // With the default settings the winding angle is the sweep angle on every
    // row: the same bits give the same sine and cosine.
    if (std::bit_cast<std::uint64_t>(wind) == std::bit_cast<std::uint64_t>(sweep)) {
      row.SinWind = row.SinSweep;
      row.CosWind = row.CosSweep;
    } else {
      SinCos(wind, &row.SinWind, &row.CosWind);
    }
  }
}

bool KeyMatches(const Slot& slot, std::uint64_t sweep, std::uint64_t wind, std::uint64_t rows, std::uint64_t control) {
  return slot.SweepStep.load(std::memory_order_acquire) == sweep &&
         slot.WindStep.load(std::memory_order_acquire) == wind &&
         slot.RowCount.load(std::memory_order_acquire) == rows &&
         slot.Control.load(std::memory_order_acquire) == control;
}

}  // namespace

void RowAnglesFor(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles) {
  const std::uint64_t sweep = std::bit_cast<std::uint64_t>(sweep_step);
  const std::uint64_t wind = std::bit_cast<std::uint64_t>(wind_step);
  const auto rows = static_cast<std::uint64_t>(row_count);
  const std::uint64_t control = FloatingPointControl();
  const int used = row_count - 1;  // rows with angles of their own
  Slot& slot = Slots[(sweep ^ (wind * 0x9E3779B97F4A7C15ull) ^ (wind >> 29) ^ rows ^ (control >> 7)) % SlotCount];

  // Read: a stable, matching slot whose sequence count has not moved.
  const std::uint32_t before = slot.Sequence.load(std::memory_order_acquire);
  if (before != 0 && (before & 1) == 0 && KeyMatches(slot, sweep, wind, rows, control)) {
    for (int i = 0; i < used; ++i) {
      std::uint64_t words[WordsPerRow];
      for (int w = 0; w < WordsPerRow; ++w) words[w] = slot.Words[i * WordsPerRow + w].load(std::memory_order_acquire);
      std::memcpy(&angles.Rows[i], words, sizeof words);
    }
    // A word from a later write would make this see that write's odd count.
    if (slot.Sequence.load(std::memory_order_relaxed) == before) return;
  }

  Compute(sweep_step, wind_step, row_count, angles);

  // Keep them, unless another call is writing the slot right now.
  std::uint32_t sequence = slot.Sequence.load(std::memory_order_relaxed);
  if ((sequence & 1) != 0 ||
      !slot.Sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed)) {
    return;
  }
  slot.SweepStep.store(sweep, std::memory_order_release);
  slot.WindStep.store(wind, std::memory_order_release);
  slot.RowCount.store(rows, std::memory_order_release);
  slot.Control.store(control, std::memory_order_release);
  for (int i = 0; i < used; ++i) {
    std::uint64_t words[WordsPerRow];
    std::memcpy(words, &angles.Rows[i], sizeof words);
    for (int w = 0; w < WordsPerRow; ++w) slot.Words[i * WordsPerRow + w].store(words[w], std::memory_order_release);
  }
  slot.Sequence.store(sequence + 2, std::memory_order_release);
}
