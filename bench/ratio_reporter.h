// A console reporter that also keeps each benchmark's median real time and,
// once every benchmark has run, prints the ratios the performance goals are
// stated in, from this one run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// A goal: the ratio of one median to the sum of others, and its limit.
struct RatioGoal {
  std::string Label;
  std::string Numerator;                 // a benchmark name
  std::vector<std::string> Denominator;  // benchmark names whose medians add up
  double Limit;                          // the ratio must not exceed it; 0: no goal, shown for reference
};

// An absolute goal on one median.
struct TimeGoal {
  std::string Label;
  std::string Name;
  double LimitNanoseconds;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<RatioGoal> ratios, std::vector<TimeGoal> times);
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::optional<double> Nanoseconds(const std::string& name) const;
  std::vector<RatioGoal> ratios_;
  std::vector<TimeGoal> times_;
  std::map<std::string, double> medians_;  // name to median real time in ns (the single run without repetitions)
};

}  // namespace bench
