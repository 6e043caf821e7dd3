#include "uAngleTables.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "uFloatControl.h"
#include "uRowValues.h"
#include "uSinCos.h"

namespace {

// Tables are kept and read back as 64-bit words, so that every shared access
// is an atomic one.
constexpr std::size_t WordSize = sizeof(std::uint64_t);
static_assert(sizeof(SineCosine) % WordSize == 0 && sizeof(RowAngle) % WordSize == 0,
              "a table's entries fill whole words");

// Mixes words into one, for spreading keys over the slots.
std::uint64_t Mix(std::initializer_list<std::uint64_t> words) {
  std::uint64_t mixed = 0;
  for (const std::uint64_t word : words) {
    mixed = (mixed ^ word) * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
  }
  return mixed;
}

// Up to SlotCount tables of at most Capacity bytes, each kept under its key:
// the KeyWords words that name it and the floating-point control settings
// of the call that computed it. A slot's sequence count is odd while a call
// writes it, so a reader racing a writer sees torn data only to throw it
// away and compute its own. Nobody waits: a call that finds the slot being
// written computes its table and leaves the slot alone.
template <int KeyWords, std::size_t Capacity, int SlotCount>
class KeptTables {
 public:
  using Key = std::array<std::uint64_t, KeyWords>;

  // Fills the first `bytes` bytes of `table` (whole words, at most Capacity;
  // the same count for the same key) with the table kept under `key` and
  // the caller's control settings, or else by calling `compute()`, which
  // fills them, and keeps the result in the slot. `spread` picks the slot:
  // keys that differ in it modulo SlotCount get different slots under any
  // control settings (which are mixed in by XOR).
  template <class Compute>
  void Fetch(const Key& key, std::uint64_t spread, void* table, std::size_t bytes, Compute compute) {
    auto* const out = static_cast<unsigned char*>(table);
    const std::size_t words = bytes / WordSize;
    const std::uint64_t control = FloatingPointControl();
    Slot& slot = slots_[(spread ^ Mix({control})) % SlotCount];

    // Read: a stable, matching slot whose sequence count has not moved.
    const std::uint32_t before = slot.Sequence.load(std::memory_order_acquire);
    if (before != 0 && (before & 1) == 0 && KeyMatches(slot, key, control)) {
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t word = slot.Words[w].load(std::memory_order_acquire);
        std::memcpy(out + w * WordSize, &word, WordSize);
      }
      // A word from a later write would make this see that write's odd count.
      if (slot.Sequence.load(std::memory_order_relaxed) == before) return;
    }

    compute();

    // Keep it, unless another call is writing the slot right now.
    std::uint32_t sequence = slot.Sequence.load(std::memory_order_relaxed);
    if ((sequence & 1) != 0 ||
        !slot.Sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed)) {
      return;
    }
    for (int k = 0; k < KeyWords; ++k) slot.Key[k].store(key[k], std::memory_order_release);
    slot.Control.store(control, std::memory_order_release);
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t word;
      std::memcpy(&word, out + w * WordSize, WordSize);
      slot.Words[w].store(word, std::memory_order_release);
    }
    slot.Sequence.store(sequence + 2, std::memory_order_release);
  }

 private:
  struct Slot {
    std::atomic<std::uint32_t> Sequence{0};  // 0: empty; odd: being written; else stable
    std::atomic<std::uint64_t> Key[KeyWords]{};
    std::atomic<std::uint64_t> Control{0};
    std::atomic<std::uint64_t> Words[Capacity / WordSize]{};
  };

  // Whether the slot's key words and control settings are `key` and `control`.
  static bool KeyMatches(const Slot& slot, const Key& key, std::uint64_t control) {
    for (int k = 0; k < KeyWords; ++k) {
      if (slot.Key[k].load(std::memory_order_acquire) != key[k]) return false;
    }
    return slot.Control.load(std::memory_order_acquire) == control;
  }

  Slot slots_[SlotCount];
};

// Constant-initialised: nothing runs when the library loads. Each kind has
// slots of its own, so that a new row table never pushes out a column table.
using ColumnTables = KeptTables<1, sizeof(ColumnAngles), 4>;  // key: the grid width
using RowTables = KeptTables<3, sizeof(RowAngles), 4>;        // key: the two steps, the row count
using VertexTables = KeptTables<3, sizeof(VertexAngles), 4>;  // key: sides, twist, row count
constinit ColumnTables KeptColumns;
constinit RowTables KeptRows;
constinit VertexTables KeptVertices;

// A double's bits: stored angles and steps are compared and keyed by them.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// A 32-bit setting as a key word.
std::uint64_t Word(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The tables' own computations, under the caller's control settings; each
// fills exactly the entries ...For reads back.
void ComputeColumnAngles(std::int32_t col_count, ColumnAngles& angles) {
  for (std::int32_t j = 0; j < col_count - 1; ++j) {
    // j · 2π rounded to extended, divided exactly by a power of two, stored.
    const double tube_angle = static_cast<double>((j * TwoPi) / (col_count - 1));
    SinCos(tube_angle, &angles.Columns[j].Sin, &angles.Columns[j].Cos);
  }
}

void ComputeRowAngles(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles) {
  for (std::int32_t i = 0; i <= row_count - 2; ++i) {
    // The row angle is i times the stored step; the product is exact in
    // extended precision.
    const double sweep = static_cast<double>(i * static_cast<long double>(sweep_step));
    const double wind = static_cast<double>(i * static_cast<long double>(wind_step));
    RowAngle& row = angles.Rows[i];
    SinCos(sweep, &row.SinSweep, &row.CosSweep);
    // With the default settings the winding angle is the sweep angle on every
    // row: the same bits give the same sine and cosine.
    if (Bits(wind) == Bits(sweep)) {
      row.SinWind = row.SinSweep;
      row.CosWind = row.CosSweep;
    } else {
      SinCos(wind, &row.SinWind, &row.CosWind);
    }
  }
}

void ComputeVertexAngles(std::int32_t sides, std::int32_t twist, std::int32_t row_count, VertexAngles& angles) {
  double previous[VertexAnglesMax] = {};
  for (std::int32_t i = 0; i <= row_count - 2; ++i) {
    // Twist offset in turns: the product wraps in 32 bits, the division is real.
    const std::int32_t twist_product =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(twist));
    const long double twist_turns = static_cast<long double>(twist_product) / (row_count - 1);
    SineCosine* row = angles.Vertices + i * (sides + 1);
    for (std::int32_t v = 0; v <= sides; ++v) {
      const double theta = static_cast<double>((static_cast<long double>(v) / sides + twist_turns) * TwoPi);
      // Untwisted, every row has the first row's angles: the same bits give
      // the same sine and cosine.
      if (i > 0 && Bits(theta) == Bits(previous[v])) {
        row[v] = row[v - (sides + 1)];
      } else {
        SinCos(theta, &row[v].Sin, &row[v].Cos);
      }
      previous[v] = theta;
    }
  }
}

}  // namespace

void ColumnAnglesFor(std::int32_t col_count, ColumnAngles& angles) {
  // The three widths 9, 17 and 33 spread to 1, 2 and 4: three slots.
  KeptColumns.Fetch({Word(col_count)}, static_cast<std::uint64_t>(col_count) >> 3, &angles,
                    static_cast<std::size_t>(col_count - 1) * sizeof(SineCosine),
                    [&] { ComputeColumnAngles(col_count, angles); });
}

void RowAnglesFor(double sweep_step, double wind_step, std::int32_t row_count, RowAngles& angles) {
  const RowTables::Key key{Bits(sweep_step), Bits(wind_step), Word(row_count)};
  KeptRows.Fetch(key, Mix({key[0], key[1], key[2]}), &angles,
                 static_cast<std::size_t>(row_count - 1) * sizeof(RowAngle),
                 [&] { ComputeRowAngles(sweep_step, wind_step, row_count, angles); });
}

void VertexAnglesFor(std::int32_t sides, std::int32_t twist, std::int32_t row_count, VertexAngles& angles) {
  const VertexTables::Key key{Word(sides), Word(twist), Word(row_count)};
  KeptVertices.Fetch(key, Mix({key[0], key[1], key[2]}), &angles,
                     static_cast<std::size_t>(row_count - 1) * static_cast<std::size_t>(sides + 1) * sizeof(SineCosine),
                     [&] { ComputeVertexAngles(sides, twist, row_count, angles); });
}
