// Recording a replay: one frame of Record for eleven cars at fidelity 4, 60 frames a second,
// streaming to a file on tmpfs (target: at most 20 us median); one thinning pass (at most
// 15 us); saving a 10-minute eleven-car recording at compression level 4 (at most 1 s). The
// save reports the sizes per minute of the temporary file and of the saved replay.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "race/packed_state.h"
#include "replay/replay_tape.h"
#include "shell/config.h"

namespace {

// Simulated time in nanoseconds: both counters return the one field that Recording::Frame
// advances, so the tape's sampling follows the simulated frames and not how fast the machine runs
// them.
class BenchClock : public TickClock {
 public:
  uint64_t Frequency() const override { return 1000000000ull; }
  uint64_t ReadCounter() const override { return ticks; }
  uint64_t ReadTimeStamp() const override { return ticks; }
  uint64_t ticks = 1;
};

// A car on a weaving line, so that thinning has work to do.
class BenchCar : public RecordedCar {
 public:
  int slot = 0;
  int GetSlotId() const override { return slot; }
  bool IsPlayer() const override { return slot == 0; }
  void CaptureSample(float t, EventRecord& out) const override {
    namespace L = VehicleStateLayout;
    out.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slot, t, 0);
    // Only odd slots weave: slot % 2 makes the amplitude 2 for slots 1, 3 and so on, and 0 for
    // even ones, which drive straight along x. Adding the slot to the phase keeps the weaving cars
    // out of step.
    const float z = 2.0f * std::sin(1.7f * t + static_cast<float>(slot)) * static_cast<float>(slot % 2);
    out.SetF32(L::kPosition, 40.0f * t);
    out.SetF32(L::kPosition + 8, z);
    out.SetF32(L::kAngles + 4, 0.1f * z);
    uint32_t m[3] = {0, 0, 0};
    PackedState::PackVelocity(Vec3f(40.0f, 0.0f, 0.0f), m);
    for (int i = 0; i < 3; ++i) out.SetU32(L::kMotion + 4 * i, m[i]);
  }
  std::string GetDriverName() const override { return "Driver " + std::to_string(slot); }
  std::string GetVehicleFile() const override { return "Vehicles\\CAR.veh"; }
  bool GetGraphicsEntry(std::string* name) const override {
    *name = "CAR.tga";
    return true;
  }
  const PartSet* GetAppearance() const override { return nullptr; }
};

class BenchCars : public RecordedCars {
 public:
  BenchCars() {
    for (int i = 0; i < kMaxCars; ++i) cars[i].slot = i;
  }
  // The pointers lead into this object's own array, so they hold only while it lives.
  int Gather(const RecordedCar* out[kMaxCars]) override {
    for (int i = 0; i < kMaxCars; ++i) out[i] = &cars[i];
    return kMaxCars;
  }
  BenchCar cars[kMaxCars];
};

std::string ScratchFolder() {
  // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/dev/shm/vortrek_rec_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "/tmp";
}

// Member order matters: folder and oldDir are filled before the constructor body changes the
// replay directory, and clock and cars, declared before tape, are destroyed after it.
struct Recording {
  std::string folder = ScratchFolder();
  std::string oldDir = GetConfig().GetReplayDir();
  BenchClock clock;
  BenchCars cars;
  ReplayTape tape;
  double time = 0.0;
  Recording() {
    GetConfig().SetReplayDir((folder + "/").c_str());
    tape.SetSamplingClock(clock);
    tape.SetSampleSource(&cars);
    tape.SetFidelity(4);
    tape.OpenForRecording((folder + "/bench.Vcr").c_str());
  }
  ~Recording() {
    tape.SavePending(false);
    // rmdir removes only an empty folder, so the replay file has to go first.
    std::remove((folder + "/bench.Vcr").c_str());
    rmdir(folder.c_str());
    GetConfig().SetReplayDir(oldDir.c_str());
  }
  void Frame() {
    // 1/60 s in nanoseconds, rounded, so the clock keeps pace with the time passed to Record.
    clock.ticks += 16666667;
    time += 1.0 / 60;
    tape.Record(nullptr, &cars, time);
  }
};

// Gives 0 when the file cannot be examined, so a missing file shows up as a zero counter.
long long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

void BM_ReplayRecordFrame(benchmark::State& state) {
  Recording r;
  for (auto _ : state) r.Frame();
}
BENCHMARK(BM_ReplayRecordFrame);

void BM_ReplayThinPass(benchmark::State& state) {
  Recording r;
  // Keeps Record from thinning the new samples itself, which leaves that work to the timed
  // ThinSlot call.
  r.tape.SetThinningEnabled(false);
  int slot = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 24; ++i) r.Frame();  // a dozen new samples per car
    state.ResumeTiming();
    r.tape.ThinSlot(slot);
    // A slot comes round again after 11 passes, that is 264 frames or 4.4 s of recording.
    slot = (slot + 1) % 11;
  }
}
BENCHMARK(BM_ReplayThinPass);

void BM_ReplaySaveTenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Recording r;
    r.tape.SetFidelity(static_cast<int>(state.range(0)));
    // 36000 frames at 60 a second make the 600 s of recording, hence the division by 10 for the
    // figures per minute.
    for (int i = 0; i < 60 * 60 * 10; ++i) r.Frame();
    const long long temporary = FileSize(r.folder + "/__vcr.tmp");
    state.ResumeTiming();
    r.tape.SavePending(true);
    state.PauseTiming();
    state.counters["saved_bytes_per_minute"] = static_cast<double>(FileSize(r.folder + "/bench.Vcr")) / 10.0;
    state.counters["temporary_bytes_per_minute_before_end"] = static_cast<double>(temporary) / 10.0;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaySaveTenMinutes)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
