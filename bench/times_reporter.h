// A console reporter that keeps each benchmark's adjusted real time by name,
// so that a benchmark program can print ratios between them at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qorbench {

using Times = std::map<std::string, double>;

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimesReporter(std::function<void(const Times&)> summary) : summary_(std::move(summary)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(times_);
  }

 private:
  std::function<void(const Times&)> summary_;
  Times times_;
};

// The body of a benchmark program's main with `summary` printed at the end.
inline int run_benchmarks(int argc, char** argv, std::function<void(const Times&)> summary) {
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qorbench
