/*
 * Keeps one real time per benchmark name as runs are reported, then, once all have run, prints
 * each goal's ratio and each absolute time goal with a met or NOT MET verdict, and last the raw
 * medians. ReportRuns fills medians_ and Finalize only reads it; both call ConsoleReporter first,
 * so the usual table still prints.
 */
#include "ratio_reporter.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace bench {
namespace {

void Print(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed 512-byte buffer, so a longer line is cut to 511 characters by vsnprintf.
void Print(std::ostream& out, const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  out << line;
}

}  // namespace

RatioReporter::RatioReporter(std::vector<RatioGoal> ratios, std::vector<TimeGoal> times)
    : ratios_(std::move(ratios)), times_(std::move(times)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration;
    if (!median && !single) continue;
    const std::string& name = run.run_name.function_name;
    // With repetitions, the first repetition's time is stored until the median for the same name
    // replaces it; later repetitions are skipped.
    if (single && medians_.count(name) != 0) continue;  // a median, once there, wins
    // Converts from the run's unit to nanoseconds: 3.2 in milliseconds gives 3.2 / 1e3 * 1e9 =
    // 3.2e6 ns.
    medians_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
  }
}

std::optional<double> RatioReporter::Nanoseconds(const std::string& name) const {
  const auto found = medians_.find(name);
  if (found == medians_.end()) return std::nullopt;
  return found->second;
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  Print(out, "\nGoals, from the medians of this run:\n");
  for (const RatioGoal& goal : ratios_) {
    const std::optional<double> top = Nanoseconds(goal.Numerator);
    double bottom = 0;
    bool complete = top.has_value();
    for (const std::string& name : goal.Denominator) {
      const std::optional<double> part = Nanoseconds(name);
      complete = complete && part.has_value();
      if (part) bottom += *part;
    }
    // A goal is printed only if its numerator and every denominator name have a time.
    if (!complete) continue;  // filtered out of this run
    // The denominator is a sum, e.g. Floor/Read 10 us plus Floor/Compute 20 us over a 45 us whole
    // call gives 1.5.
    const double ratio = *top / bottom;
    if (!goal.Limit) {
      Print(out, "  %-58s %9.3f us / %9.3f us = %6.3f\n", goal.Label.c_str(), *top / 1e3, bottom / 1e3, ratio);
      continue;
    }
    Print(out, "  %-58s %9.3f us / %9.3f us = %6.3f  (goal <= %.2f) %s\n", goal.Label.c_str(), *top / 1e3,
                 bottom / 1e3, ratio, *goal.Limit, ratio <= *goal.Limit ? "met" : "NOT MET");
  }
  for (const TimeGoal& goal : times_) {
    const std::optional<double> value = Nanoseconds(goal.Name);
    if (!value) continue;
    Print(out, "  %-58s %9.3f us                 (goal <= %.0f us) %s\n", goal.Label.c_str(), *value / 1e3,
                 goal.LimitNanoseconds / 1e3, *value <= goal.LimitNanoseconds ? "met" : "NOT MET");
  }
  // Plain lines for scripts (scripts/bench.sh peer): "median NAME NANOSECONDS".
  for (const auto& [name, ns] : medians_) Print(out, "median %s %.1f\n", name.c_str(), ns);
  out.flush();
}

}  // namespace bench
