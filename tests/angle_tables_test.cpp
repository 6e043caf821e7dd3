// The angle tables kept across calls (columns, rows, polygon vertices): what
// a call reads back is bit for bit what sinl and cosl give for its own
// settings, under its own floating-point control settings, from any number of
// threads at once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "uAngleTables.h"
#include "uRowValues.h"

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

bool SameBits(const long double& a, const long double& b) { return std::memcmp(&a, &b, 10) == 0; }

// The first of `count` sines and cosines that differ, or "".
std::string FirstDifference(const SineCosine* got, const SineCosine* expected, int count) {
  for (int k = 0; k < count; ++k) {
    if (!SameBits(got[k].Sin, expected[k].Sin)) return "Sin[" + std::to_string(k) + "]";
    if (!SameBits(got[k].Cos, expected[k].Cos)) return "Cos[" + std::to_string(k) + "]";
  }
  return "";
}

// 2π read at run time, so that the compiler cannot fold the angles below
// in its own extended arithmetic instead of the caller's control settings.
long double RunTimeTwoPi() {
  volatile long double two_pi = TwoPi;
  return two_pi;
}

// Column j's TubeAngle j · 2π / (ColCount - 1), computed here.
ColumnAngles DirectColumns(std::int32_t col_count) {
  ColumnAngles angles{};
  const long double two_pi = RunTimeTwoPi();
  for (std::int32_t j = 0; j < col_count - 1; ++j) {
    const double angle = static_cast<double>((j * two_pi) / (col_count - 1));
    angles.Columns[j] = SineCosine{sinl(angle), cosl(angle)};
  }
  return angles;
}

struct Polygon {
  std::int32_t Sides;
  std::int32_t Twist;
  std::int32_t RowCount;
  int Used() const { return (RowCount - 1) * (Sides + 1); }
};

// Untwisted, twisted both ways, wrapping twist products, every grid height.
const std::vector<Polygon>& PolygonCases() {
  static const std::vector<Polygon> cases{
      {3, 0, 33}, {6, 1, 33}, {8, -3, 65}, {5, INT32_MAX, 129}, {4, INT32_MIN, 33}, {7, 12345, 65}, {6, 1, 129},
  };
  return cases;
}

// Vertex v of row i at (v / sides + (i · twist) / (RowCount - 1)) · 2π,
// computed here.
VertexAngles DirectVertices(const Polygon& p) {
  VertexAngles angles{};
  const long double two_pi = RunTimeTwoPi();
  for (std::int32_t i = 0; i <= p.RowCount - 2; ++i) {
    const auto twist_product = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(p.Twist));
    const long double turns = static_cast<long double>(twist_product) / (p.RowCount - 1);
    for (std::int32_t v = 0; v <= p.Sides; ++v) {
      const double angle = static_cast<double>((static_cast<long double>(v) / p.Sides + turns) * two_pi);
      angles.Vertices[i * (p.Sides + 1) + v] = SineCosine{sinl(angle), cosl(angle)};
    }
  }
  return angles;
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

TEST(ColumnAngles, FirstAndLaterCallsGiveSinlAndCoslBits) {
  for (int pass = 0; pass < 3; ++pass) {
    for (const std::int32_t col_count : {33, 17, 9}) {
      ColumnAngles got;
      ColumnAnglesFor(col_count, got);
      EXPECT_EQ(FirstDifference(got.Columns, DirectColumns(col_count).Columns, col_count - 1), "")
          << "pass " << pass << ", " << col_count << " columns";
    }
  }
}

TEST(VertexAngles, FirstAndLaterCallsGiveSinlAndCoslBits) {
  for (int pass = 0; pass < 3; ++pass) {
    for (const Polygon& p : PolygonCases()) {
      VertexAngles got;
      VertexAnglesFor(p.Sides, p.Twist, p.RowCount, got);
      EXPECT_EQ(FirstDifference(got.Vertices, DirectVertices(p).Vertices, p.Used()), "")
          << "pass " << pass << ", " << p.Sides << " sides, twist " << p.Twist << ", " << p.RowCount << " rows";
    }
  }
}

#ifdef MEROVANE_HAS_X87_CONTROL
TEST(VertexAngles, KeptValuesFollowTheCallersPrecisionAndRounding) {
  const Polygon p{6, 1, 33};
  VertexAngles at_default;
  VertexAnglesFor(p.Sides, p.Twist, p.RowCount, at_default);  // kept for the default settings
  fpu_control_t word;
  _FPU_GETCW(word);
  for (const fpu_control_t changed : {static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_DOUBLE),
                                      static_cast<fpu_control_t>((word & ~0x0C00) | _FPU_RC_UP)}) {
    const X87ControlWord scope(changed);
    const VertexAngles expected = DirectVertices(p);
    // The setting changes the values, so reading back the default's would show.
    EXPECT_NE(FirstDifference(at_default.Vertices, expected.Vertices, p.Used()), "");
    for (int call = 0; call < 2; ++call) {
      VertexAngles got;
      VertexAnglesFor(p.Sides, p.Twist, p.RowCount, got);
      EXPECT_EQ(FirstDifference(got.Vertices, expected.Vertices, p.Used()), "")
          << "control word " << std::hex << changed;
    }
  }
  VertexAngles back;
  VertexAnglesFor(p.Sides, p.Twist, p.RowCount, back);
  EXPECT_EQ(FirstDifference(back.Vertices, at_default.Vertices, p.Used()), "");
}
#endif

// Every kind of table at once, on more polygons and steps than the kept
// slots: a call reads what it would compute.
TEST(AngleTables, ThreadsOnEveryKindOfTableReadExactValues) {
  std::vector<RowAngles> rows;
  for (const Steps& steps : StepCases()) rows.push_back(Direct(steps));
  std::vector<VertexAngles> vertices;
  for (const Polygon& p : PolygonCases()) vertices.push_back(DirectVertices(p));
  const std::int32_t widths[3] = {9, 17, 33};
  std::vector<ColumnAngles> columns;
  for (const std::int32_t width : widths) columns.push_back(DirectColumns(width));

  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < 300; ++call) {
        const std::size_t pick = static_cast<std::size_t>(call * 7 + t);
        switch (pick % 3) {
          case 0: {
            const std::size_t which = pick / 3 % StepCases().size();
            const Steps& steps = StepCases()[which];
            RowAngles got;
            RowAnglesFor(steps.Sweep, steps.Wind, steps.RowCount, got);
            mismatches[t] += !FirstDifference(got, rows[which], steps.RowCount).empty();
            break;
          }
          case 1: {
            const std::size_t which = pick / 3 % PolygonCases().size();
            const Polygon& p = PolygonCases()[which];
            VertexAngles got;
            VertexAnglesFor(p.Sides, p.Twist, p.RowCount, got);
            mismatches[t] += !FirstDifference(got.Vertices, vertices[which].Vertices, p.Used()).empty();
            break;
          }
          default: {
            const std::size_t which = pick / 3 % 3;
            ColumnAngles got;
            ColumnAnglesFor(widths[which], got);
            mismatches[t] += !FirstDifference(got.Columns, columns[which].Columns, widths[which] - 1).empty();
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// A read of a kept table overlapped by another thread's write of another
// table into the same slot, the overlap made certain rather than waited
// for: the reader's own table lies in pages of their own, one of them made
// read-only, so that its copy stops there with a fault, and the fault's
// handler fetches the other tables, as a thread would in that moment. Five
// or more keys on four slots: some other key shares the reader's slot, and
// its write lands between the reader's first words and its last. The
// reader must notice and compute its own table, every time; nothing here
// depends on timing.
struct Interruption {
  char* Page = nullptr;  // the read-only page of the reader's table
  std::size_t PageSize = 0;
  std::function<void()> WriteOthers;  // called once, from the fault
  bool Fired = false;
};
Interruption TheInterruption;

extern "C" void OnWriteToTheGuardedPage(int, siginfo_t* info, void*) {
  Interruption& interruption = TheInterruption;
  const char* at = static_cast<const char*>(info->si_addr);
  if (interruption.Fired || at < interruption.Page || at >= interruption.Page + interruption.PageSize) {
    std::signal(SIGSEGV, SIG_DFL);  // a fault of another kind: it comes again, and ends the test
    return;
  }
  mprotect(interruption.Page, interruption.PageSize, PROT_READ | PROT_WRITE);
  interruption.Fired = true;
  interruption.WriteOthers();
}

// Fills a table of type Table with `fetch` while `write_others` runs at the
// first write to its page number `guarded_page`; returns the table.
template <typename Table>
std::unique_ptr<Table> FetchInterrupted(std::size_t guarded_page, const std::function<void(Table&)>& fetch,
                                        const std::function<void()>& write_others) {
  const auto page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t length = (sizeof(Table) + page_size - 1) / page_size * page_size;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(mapping, MAP_FAILED);
  TheInterruption = {static_cast<char*>(mapping) + guarded_page * page_size, page_size, write_others, false};
  mprotect(TheInterruption.Page, page_size, PROT_READ);
  struct sigaction action {}, previous {};
  action.sa_sigaction = OnWriteToTheGuardedPage;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previous);
  fetch(*static_cast<Table*>(mapping));
  sigaction(SIGSEGV, &previous, nullptr);
  EXPECT_TRUE(TheInterruption.Fired) << "the table's copy never reached the guarded page";
  auto copy = std::make_unique<Table>();
  std::memcpy(copy.get(), mapping, sizeof(Table));
  munmap(mapping, length);
  return copy;
}

TEST(VertexAngles, AReadOverlappedByAnotherThreadsWriteIsNotKept) {
  // 128 rows of 9 vertices: 36 KB, nine pages; the fifth one read-only.
  std::vector<Polygon> polygons;
  for (std::int32_t twist = 1; twist <= 6; ++twist) polygons.push_back({8, twist, 129});
  for (const Polygon& reader : polygons) {
    SCOPED_TRACE("twist " + std::to_string(reader.Twist));
    auto scratch = std::make_unique<VertexAngles>();
    VertexAnglesFor(reader.Sides, reader.Twist, reader.RowCount, *scratch);  // kept: the next call reads it
    const auto got = FetchInterrupted<VertexAngles>(
        4, [&](VertexAngles& table) { VertexAnglesFor(reader.Sides, reader.Twist, reader.RowCount, table); },
        [&] {
          for (const Polygon& other : polygons) {
            if (other.Twist != reader.Twist) VertexAnglesFor(other.Sides, other.Twist, other.RowCount, *scratch);
          }
        });
    EXPECT_EQ(FirstDifference(got->Vertices, DirectVertices(reader).Vertices, reader.Used()), "");
  }
}

TEST(RowAngles, AReadOverlappedByAnotherThreadsWriteIsNotKept) {
  // 128 rows: 8 KB, two pages; the second one read-only.
  std::vector<Steps> steps;
  for (int k = 1; k <= 6; ++k) steps.push_back({0.049087385212340517 * k, 0.14726215563702155 * k, 129});
  for (const Steps& reader : steps) {
    SCOPED_TRACE("sweep step " + std::to_string(reader.Sweep));
    auto scratch = std::make_unique<RowAngles>();
    RowAnglesFor(reader.Sweep, reader.Wind, reader.RowCount, *scratch);
    const auto got = FetchInterrupted<RowAngles>(
        1, [&](RowAngles& table) { RowAnglesFor(reader.Sweep, reader.Wind, reader.RowCount, table); },
        [&] {
          for (const Steps& other : steps) {
            if (other.Sweep != reader.Sweep) RowAnglesFor(other.Sweep, other.Wind, other.RowCount, *scratch);
          }
        });
    EXPECT_EQ(FirstDifference(*got, Direct(reader), reader.RowCount), "");
  }
}

}  // namespace
