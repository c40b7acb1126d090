// A lifecycle-step runner that times the steps it wraps by name (the harness's runner, or
// the game's own), for the benchmarks that say where a race's or a load's time goes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_process.h"
#include "shell/game.h"

namespace benchsteps {


// Times the steps of the frame loop that the shares need through the runner it wraps (the
// harness's), adding race control's (event queue, Steward, pit manager), DynMan's and the
// render's apart. Each step is sorted once, by its name (the game's step table holds the
// names, so one name is one pointer); the others run untimed, as two clock reads a step
// (29 steps a frame) would weigh on the figure. With VORTREK_BENCH_SECTIONS set every step is
// timed and the ones that took the most are printed.
class StepTimer : public GameStepRunner {
 public:
  // `timeAll`: every step timed, not only the shares' (a load, where two clock reads a step
  // weigh nothing).
  // `trackMemory`: each step's growth of the resident memory is kept too (a load).
  explicit StepTimer(bool timeAll = SectionsAsked(), bool trackMemory = false)
      : timeAll_(timeAll), trackMemory_(trackMemory) {}
  static bool SectionsAsked() { return std::getenv("VORTREK_BENCH_SECTIONS") != nullptr; }

  void Wrap(GameStepRunner* inner) { inner_ = inner; }

  int Run(Game& game, const GameStep& step) override {
    Section* section = SectionFor(step.name);
    if (section == nullptr || (section->kind == kOther && !timeAll_)) return RunInner(game, step);
    const double residentBefore = trackMemory_ ? benchproc::ResidentMegabytes() : 0.0;
    const auto start = std::chrono::steady_clock::now();
    const int result = RunInner(game, step);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    section->seconds += spent;
    if (trackMemory_) section->residentGrowth += benchproc::ResidentMegabytes() - residentBefore;
    if (section->kind == kRaceControl) raceControl += spent;
    if (section->kind == kDynMan) dynMan += spent;
    if (section->kind == kRender) render += spent;
    return result;
  }

  // With VORTREK_BENCH_SECTIONS set: the steps that took the most, their milliseconds and
  // their share of `wall` (and the resident memory each added, when tracked), to the error
  // stream.
  void PrintSections(double wall) const {
    if (!SectionsAsked()) return;
    std::vector<std::pair<double, int>> order;
    for (int i = 0; i < sectionCount_; ++i) order.emplace_back(sections_[i].seconds, i);
    std::sort(order.rbegin(), order.rend());
    for (size_t i = 0; i < order.size() && i < 12; ++i) {
      const Section& s = sections_[order[i].second];
      std::fprintf(stderr, "  %-40s %8.1f ms %6.1f %%", s.name, s.seconds * 1e3, 100.0 * s.seconds / wall);
      if (trackMemory_) std::fprintf(stderr, " %+8.1f MB", s.residentGrowth);
      std::fprintf(stderr, "\n");
    }
  }

  static bool IsRaceControl(const char* name) {
    return std::strncmp(name, "EventQueue::", 12) == 0 || std::strncmp(name, "Steward::", 9) == 0 ||
           std::strncmp(name, "PitMan::", 8) == 0;
  }

  double raceControl = 0.0;
  double dynMan = 0.0;
  double render = 0.0;

 private:
  enum Kind { kOther, kRaceControl, kDynMan, kRender };
  struct Section {
    const char* name;
    Kind kind;
    double seconds;
    double residentGrowth;  // megabytes, while memory is tracked
  };

  int RunInner(Game& game, const GameStep& step) { return inner_ != nullptr ? inner_->Run(game, step) : step.call(game); }

  // The step's section, sorted when its name is first seen; nothing is allocated while the
  // race is timed. Null once the table is full (the step then runs untimed). The frame's
  // steps come in the same order every frame, so the section after the last one found is
  // tried before the table is searched.
  Section* SectionFor(const char* name) {
    if (next_ < sectionCount_ && sections_[next_].name == name) return &sections_[next_++];
    for (int i = 0; i < sectionCount_; ++i) {
      if (sections_[i].name == name) {
        next_ = i + 1;
        return &sections_[i];
      }
    }
    if (sectionCount_ == kSections) return nullptr;
    Kind kind = kOther;
    if (IsRaceControl(name)) {
      kind = kRaceControl;
    } else if (std::strcmp(name, "DynMan::Update") == 0) {
      kind = kDynMan;
    } else if (std::strcmp(name, "Render::Update") == 0) {
      kind = kRender;
    }
    sections_[sectionCount_] = {name, kind, 0.0, 0.0};
    next_ = sectionCount_ + 1;
    return &sections_[sectionCount_++];
  }

  static constexpr int kSections = 128;
  Section sections_[kSections] = {};
  int sectionCount_ = 0;
  int next_ = 0;  // the section tried first
  GameStepRunner* inner_ = nullptr;
  const bool timeAll_;
  const bool trackMemory_;
};

}  // namespace benchsteps
