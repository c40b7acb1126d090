// The replay manager's costs in the game:
// - recording in a harness race of ten cars behind the pace car at fidelity 4: the median
//   frame with the recording on against off, alternated in blocks within one session
//   (target: at most 30 us more per frame);
// - Post's saves at the end of a 10-minute race of eleven cars (the replay and the hot lap;
//   target: at most 1.5 s);
// - playback of a 10-minute replay of eleven cars in a harness session: the playback step at
//   1x (at most 300 us median), at the fast reverse scan (at most 1 ms median), a seek across
//   the replay (at most 5 ms median) and the loader's copy and index of the replay (at most
//   0.5 s).
// Each figure is taken in a child process: the game's globals exist once per process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/bench_child.h"
#include "player/plrfile.h"
#include "race/packed_state.h"
#include "race/race_control.h"
#include "replay/recorded_car.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class StepClock : public TickClock {
 public:
  uint64_t Frequency() const override { return 1000000000ull; }
  uint64_t ReadCounter() const override { return ticks; }
  uint64_t ReadTimeStamp() const override { return ticks; }
  uint64_t ticks = 1;
};

// A car running laps of a 600 m circle, each on its own lane and speed, so that thinning keeps
// a realistic share of the samples.
class LapCar : public RecordedCar {
 public:
  int slot = 0;
  std::string vehicleFile = "CAR.veh";
  std::string graphics = "CAR.tga";
  int GetSlotId() const override { return slot; }
  bool IsPlayer() const override { return slot == 0; }
  void CaptureSample(float t, EventRecord& out) const override {
    namespace L = VehicleStateLayout;
    out.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slot, t, 0);
    out.ClearPayload(0, EventRecord::kPayloadCapacity);
    const float radius = 95.0f + 2.0f * static_cast<float>(slot);
    const float speed = 40.0f + 0.3f * static_cast<float>(slot);
    const float a = speed * t / radius;
    out.SetF32(L::kPosition, radius * std::cos(a));
    out.SetF32(L::kPosition + 8, radius * std::sin(a));
    out.SetF32(L::kAngles + 4, -a);
    uint32_t m[3] = {0, 0, 0};
    PackedState::PackVelocity(Vec3f(-speed * std::sin(a), 0.0f, speed * std::cos(a)), m);
    for (int i = 0; i < 3; ++i) out.SetU32(L::kMotion + 4 * i, m[i]);
  }
  std::string GetDriverName() const override { return "Driver " + std::to_string(slot); }
  std::string GetVehicleFile() const override { return vehicleFile; }
  bool GetGraphicsEntry(std::string* name) const override {
    *name = graphics;
    return true;
  }
  const PartSet* GetAppearance() const override { return nullptr; }
};

class LapField : public RecordedCars {
 public:
  LapField() {
    for (int i = 0; i < kMaxCars; ++i) cars[i].slot = i;
  }
  // The cars take the vehicle list's definitions in turn (with the harness's game loaded).
  void TakeDefinitions() {
    const VehicleList& list = GetVehicleList();
    for (int i = 0; i < kMaxCars && list.GetCount() > 0; ++i) {
      const VehicleDefinition* d = list.GetDefinition(i % list.GetCount());
      if (d == nullptr) continue;
      cars[i].vehicleFile = d->fileName;
      char path[256] = {};
      if (d->GetPaintSchemePath(0, path, sizeof path)) {
        const std::string p = path;
        cars[i].graphics = p.substr(p.find_last_of("\\/") + 1);
      }
    }
  }
  int Gather(const RecordedCar* out[kMaxCars]) override {
    for (int i = 0; i < kMaxCars; ++i) out[i] = &cars[i];
    return kMaxCars;
  }
  LapCar cars[kMaxCars];
};

constexpr double kFrame = 1.0 / 60.0;
constexpr int kTenMinutes = 60 * 60 * 10;

// Records ten minutes of the field into the replay folder with `replay`'s own lifecycle
// (Setup, Init, Restart, a recording step a frame). False when it did not record.
bool RecordTenMinutes(Replay& replay, LapField& field, StepClock& clock) {
  PlayerFile& p = GetPlayerFile();
  p.game.recordReplays.Set(true);
  p.game.recordHotlaps.Set(true);
  p.game.replayFidelity.Set(4);
  p.game.maxReplayLength.Set(60);
  p.game.settingsType.Set(0);
  replay.SetRecordedCars(&field);
  replay.GetTape().SetSampleSource(&field);
  replay.SetBestLapSource([](float* lap, float* start) {
    *lap = 15.7f;
    *start = 301.25f;
    return true;
  });
  replay.Setup();
  replay.Init();
  replay.Restart();
  if (replay.GetState() != Replay::kStateRecording) return false;
  replay.GetTape().SetSamplingClock(clock);
  for (int i = 1; i <= kTenMinutes; ++i) {
    clock.ticks += 16666667;
    replay.RecordFrame(kFrame, i * kFrame);
  }
  return true;
}

std::string ScratchFolder() {
  char pattern[] = "/dev/shm/vortrek_replay_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? std::string(made) : std::string();
}

void RemoveFolder(const std::string& folder) {
  if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
}

// ----- Recording in a harness race -----

struct RecordingFigures {
  int ok = 0;
  double medianOn = 0.0;  // microseconds
  double medianOff = 0.0;
  int framesOn = 0;
};

void BM_ReplayRecordingInRace(benchmark::State& state) {
  for (auto _ : state) {
    const RecordingFigures f = benchchild::InChild<RecordingFigures>([] {
      RecordingFigures r;
      harness::HarnessOptions o;
      o.commandLine = "trace=1";
      o.recordReplays = true;
      harness::RaceHarness h(o);
      if (!h.Start()) return r;
      harness::SessionPlan plan{std::vector<int>(10, kModeSimplified)};
      plan.sessionType = race::kRace;
      plan.raceControl = true;
      plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
      plan.beforeInit = [] {
        PlayerFile& p = GetPlayerFile();
        p.game.replayFidelity.Set(4);
        p.game.raceLaps[0].Set(5);
        p.raceConditions.formationLap[0].Set(0);
      };
      if (!h.BeginSession(plan) || GetReplay().GetState() != Replay::kStateRecording) return r;
      // Blocks of 30 frames on and off in turn over 20 s of racing, after the cars settle.
      h.RunFrames(60);
      std::vector<double> on, off;
      for (int block = 0; block < 40; ++block) {
        const bool recording = block % 2 == 0;
        GetReplay().SetState(recording ? Replay::kStateRecording : Replay::kStateOff);
        for (int i = 0; i < 30; ++i) {
          const auto before = Clock::now();
          h.RunFrames(1);
          (recording ? on : off).push_back(Seconds(Clock::now() - before) * 1e6);
        }
      }
      GetReplay().SetState(Replay::kStateRecording);
      h.EndSession();
      r.medianOn = Median(on);
      r.medianOff = Median(off);
      r.framesOn = static_cast<int>(on.size());
      r.ok = 1;
      return r;
    });
    if (f.ok == 0) {
      state.SkipWithError("the harness race did not record");
      return;
    }
    state.SetIterationTime(f.medianOn * 1e-6);
    state.counters["median_frame_us_recording"] = f.medianOn;
    state.counters["median_frame_us_not_recording"] = f.medianOff;
    state.counters["recording_cost_us"] = f.medianOn - f.medianOff;
  }
}
BENCHMARK(BM_ReplayRecordingInRace)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// ----- Post's saves -----

struct SaveFigures {
  int ok = 0;
  double seconds = 0.0;
  double replayBytes = 0.0;
  double hotLapBytes = 0.0;
};

double FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1.0;
}

void BM_ReplayPostSavesTenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    const SaveFigures f = benchchild::InChild<SaveFigures>([] {
      SaveFigures r;
      const std::string folder = ScratchFolder();
      if (folder.empty()) return r;
      GetConfig().SetReplayDir((folder + "/").c_str());
      {
        Replay replay;
        LapField field;
        StepClock clock;
        if (RecordTenMinutes(replay, field, clock)) {
          const std::string name = replay.GetReplayName();
          const auto before = Clock::now();
          replay.Post();
          r.seconds = Seconds(Clock::now() - before);
          std::string hot = name.substr(0, name.size() - 4) + " Hot Lap.Vcr";
          for (char& c : hot) {
            if (c == '\\') c = '/';
          }
          std::string saved = name;
          for (char& c : saved) {
            if (c == '\\') c = '/';
          }
          r.replayBytes = FileBytes(saved);
          r.hotLapBytes = FileBytes(hot);
          r.ok = r.replayBytes > 0 && r.hotLapBytes > 0 ? 1 : 0;
        }
      }
      RemoveFolder(folder);
      return r;
    });
    if (f.ok == 0) {
      state.SkipWithError("the replay or the hot lap was not saved");
      return;
    }
    state.SetIterationTime(f.seconds);
    state.counters["replay_bytes"] = f.replayBytes;
    state.counters["hot_lap_bytes"] = f.hotLapBytes;
  }
}
BENCHMARK(BM_ReplayPostSavesTenMinutes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ----- Playback -----

struct PlaybackFigures {
  int ok = 0;
  double loadSeconds = 0.0;
  double playMicros = 0.0;     // median playback step at 1x
  double reverseMicros = 0.0;  // median step of the fast reverse scan
  double seekMicros = 0.0;     // median seek and application
  int cars = 0;
};

PlaybackFigures MeasurePlayback() {
  PlaybackFigures r;
  harness::HarnessOptions o;
  o.commandLine = "trace=1";
  harness::RaceHarness h(o);
  if (!h.Start()) return r;
  harness::SessionPlan plan{std::vector<int>(10, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.raceControl = true;
  std::string name;
  // Recorded within a session of the track, which names the replay and its track.
  if (!h.BeginSession(plan)) return r;
  {
    Replay recorder;
    LapField field;
    field.TakeDefinitions();
    StepClock clock;
    if (!RecordTenMinutes(recorder, field, clock)) return r;
    GetPlayerFile().game.recordHotlaps.Set(false);
    recorder.Post();
    name = recorder.GetReplayName();
  }
  h.EndSession();
  // The loader's copy and index, on its own.
  {
    Replay loader;
    const auto before = Clock::now();
    const bool opened = loader.OpenReplayForPlayback(name.c_str());
    r.loadSeconds = Seconds(Clock::now() - before);
    loader.CloseReplay();
    if (!opened) return r;
  }
  // A session that plays the replay, started as the front end starts one.
  GetReplay().SetReplayName(name.c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  if (!h.BeginSession(plan) || !GetReplay().GetTape().IsOpenForPlayback()) return r;
  Replay& replay = GetReplay();
  r.cars = GetDynMan().GetVehicleCount();
  replay.SeekToFraction(0.5f);
  replay.ApplyAtCursor();
  auto steps = [&](int command, int count) {
    std::vector<double> spent;
    replay.SetPlaybackCommand(command);
    for (int i = 0; i < count; ++i) {
      const auto before = Clock::now();
      replay.StepPlayback(kFrame);
      spent.push_back(Seconds(Clock::now() - before) * 1e6);
    }
    return Median(spent);
  };
  r.playMicros = steps(Replay::kCommandPlay, 600);
  r.reverseMicros = steps(2, 600);
  replay.SetPlaybackCommand(Replay::kCommandStop);
  std::vector<double> seeks;
  for (int i = 0; i < 40; ++i) {
    const float fraction = i % 2 == 0 ? 0.05f + 0.002f * static_cast<float>(i) : 0.95f - 0.002f * static_cast<float>(i);
    const auto before = Clock::now();
    replay.SeekToFraction(fraction);
    replay.ApplyAtCursor();
    seeks.push_back(Seconds(Clock::now() - before) * 1e6);
  }
  r.seekMicros = Median(seeks);
  h.EndSession();
  r.ok = 1;
  return r;
}

void BM_ReplayPlaybackTenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    const PlaybackFigures f = benchchild::InChild<PlaybackFigures>(MeasurePlayback);
    if (f.ok == 0) {
      state.SkipWithError("the replay did not play back");
      return;
    }
    state.SetIterationTime(f.playMicros * 1e-6);
    state.counters["cars"] = f.cars;
    state.counters["play_step_us"] = f.playMicros;
    state.counters["fast_reverse_step_us"] = f.reverseMicros;
    state.counters["seek_us"] = f.seekMicros;
    state.counters["load_ms"] = f.loadSeconds * 1e3;
  }
}
BENCHMARK(BM_ReplayPlaybackTenMinutes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
