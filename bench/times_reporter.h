// Runs the benchmarks of a program and keeps each one's time per iteration
// by name, so that the program can print its ratios to its peers after the
// table.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorbench {

// Time per iteration by benchmark name (the clock chosen below); processor
// time also under the name + "/cpu".
using Times = std::map<std::string, double>;

// The machine is shared: processor time measures the code, not its turns on
// the processor. Benchmarks that wait for other processes use wall time.
enum class Clock { cpu, wall };

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter(std::function<void(Times&)> after, Clock clock)
      : after_(std::move(after)), clock_(clock) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark: it is reported
    // after the runs it sums up, and replaces them.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.str()] = clock_ == Clock::cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
      times_[r.run_name.str() + "/cpu"] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    after_(times_);
  }

 private:
  Times times_;
  std::function<void(Times&)> after_;
  Clock clock_;
};

// The whole program: runs what the command line selects, then `after`.
inline int run_with_ratios(int argc, char** argv, std::function<void(Times&)> after,
                           Clock clock = Clock::wall) {
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter(std::move(after), clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qorbench
