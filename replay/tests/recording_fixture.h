// What the replay tests record from: one scripted car in slot 0 that is its own recorded
// field, a recorder on a stepped sampling clock, and a scratch replay folder.
#pragma once

#include <cmath>
#include <string>

#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "race/packed_state.h"
#include "replay/recorded_car.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "vehicles/vehicle_state.h"

namespace replay_fixture {

// The player's car in slot 0, a "Vehicles\CAR03.veh" driven by "Driver", and the field of the
// recording (itself alone). Its path: standing at the origin, along x at 20 m/s, or along x
// while weaving 2 m either side in z.
class OneCar : public RecordedCar, public RecordedCars {
 public:
  enum Path { kStill, kStraight, kWeaving };
  explicit OneCar(Path path) : path_(path) {}

  int GetSlotId() const override { return 0; }
  bool IsPlayer() const override { return true; }
  void CaptureSample(float time, EventRecord& out) const override {
    out.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, 0, time, 0);
    out.ClearPayload(0, EventRecord::kPayloadCapacity);
    if (path_ == kStill) return;
    out.SetF32(VehicleStateLayout::kPosition, 20.0f * time);
    if (path_ == kWeaving) out.SetF32(VehicleStateLayout::kPosition + 8, 2.0f * std::sin(4.0f * time));
  }
  std::string GetDriverName() const override { return "Driver"; }
  std::string GetVehicleFile() const override { return "Vehicles\\CAR03.veh"; }
  bool GetGraphicsEntry(std::string* name) const override {
    *name = "CAR03.tga";
    return true;
  }
  const PartSet* GetAppearance() const override { return nullptr; }
  int Gather(const RecordedCar* out[kMaxCars]) override {
    out[0] = this;
    return 1;
  }

 private:
  Path path_;
};

// A replay recording `cars` as a session does: Setup, Init and Restart (the profile's
// recording options decide the mode), its samples taken on `clock`, which the caller
// advances frame by frame before each RecordFrame.
struct Recorder {
  Replay replay;
  FakeTickClock clock;

  explicit Recorder(OneCar& cars) {
    replay.SetRecordedCars(&cars);
    replay.GetTape().SetSampleSource(&cars);
    replay.Setup();
    replay.Init();
    replay.Restart();
    replay.GetTape().SetSamplingClock(clock);
  }
};

// While it lives, the game is in its frame loop and the profile records replays at fidelity
// 1, as a recording test needs; the phase and both settings are put back at its end.
class RecordingSettings {
 public:
  RecordingSettings()
      : phase_(GetGame().GetPhase()),
        replays_(GetPlayerFile().game.recordReplays.Get()),
        fidelity_(GetPlayerFile().game.replayFidelity.Get()) {
    GetGame().SetPhase(kPhaseFrame);
    GetPlayerFile().game.recordReplays.Set(true);
    GetPlayerFile().game.replayFidelity.Set(1);
  }
  ~RecordingSettings() {
    GetPlayerFile().game.recordReplays.Set(replays_);
    GetPlayerFile().game.replayFidelity.Set(fidelity_);
    GetGame().SetPhase(phase_);
  }
  RecordingSettings(const RecordingSettings&) = delete;
  RecordingSettings& operator=(const RecordingSettings&) = delete;

 private:
  int phase_;
  bool replays_;
  int fidelity_;
};

// A scratch folder that is the replay folder while it lives.
class ReplayFolder : public TempFolder {
 public:
  ReplayFolder() : oldReplayDir_(GetConfig().GetReplayDir()) {
    GetConfig().SetReplayDir((Path() + "/").c_str());
  }
  ~ReplayFolder() { GetConfig().SetReplayDir(oldReplayDir_.c_str()); }

 private:
  std::string oldReplayDir_;
};

}  // namespace replay_fixture
