// The standings in playback: a race of four cars recorded with the real countdown, green,
// line crossings and running orders, then played back through every kind of move (play,
// scans both ways, seeks, Begin, a wrap). At each cursor time every car must have the laps
// and the place it had at that time of the recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "replay/tests/recording_fixture.h"
#include "shell/config.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace replay_standings_test {

constexpr int kCars = 4;
constexpr double kStep = 0.05;
constexpr double kLength = 40.0;
constexpr float kGreen = 2.0f;

struct Standing {
  int laps[kCars];
  int place[kCars];
};

VehicleStatus& Car(int id) { return GetDynMan().GetSlotById(id)->GetStatus(); }

Standing Standings() {
  Standing s{};
  for (int i = 0; i < kCars; ++i) {
    s.laps[i] = Car(i).laps;
    s.place[i] = Car(i).GetPlace();
  }
  return s;
}

class ReplayStandingsTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    folder_ = std::make_unique<replay_fixture::ReplayFolder>();
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(20);
    p.raceConditions.flagRules[0].Set(2);
    p.game.recordReplays.Set(true);
    p.game.recordHotlaps.Set(false);
    p.game.replayFidelity.Set(1);
    GetGame().SetPhase(kPhaseFrame);
    GetGame().SetSession(race::kRace);
    GetSteward().Restart();
    GetSteward().SetRaceLength(20);
    Field(std::vector<int>(kCars, kModeSimplified), kModeSimplified);
    for (int i = 0; i < kCars; ++i) {
      Car(i).Reset();
      Car(i).SetPlace(i + 1);
    }
    Record();
  }
  void TearDown() override {
    if (replay_) replay_->CloseReplay();
    replay_.reset();
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Reset();
    p.raceConditions.flagRules[0].Reset();
    p.game.recordReplays.Reset();
    p.game.recordHotlaps.Reset();
    p.game.replayFidelity.Reset();
    GetGame().SetPhase(0);
    folder_.reset();
    RaceEventTest::TearDown();
  }

  // Car i laps in 6 + 1.5 i seconds from the green, its crossings the real ones of a car
  // driven here; the countdown, the green and a running order every second go through the
  // local queue as in a race. The standings after each frame are logged by its time.
  void Record() {
    // One car sampled: the recording needs a car for its entries; the standings are what
    // counts.
    replay_fixture::OneCar car(replay_fixture::OneCar::kStill);
    replay_fixture::Recorder session(car);
    Replay& recorder = session.replay;
    ASSERT_EQ(recorder.GetState(), Replay::kStateRecording);
    EventQueue& queue = GetSecondRaceEventQueue();
    queue.Clear();
    double nextCrossing[kCars];
    int line[kCars];
    for (int i = 0; i < kCars; ++i) {
      nextCrossing[i] = kGreen + 1.0 + 0.3 * i;  // the first crossing after the green
      line[i] = 1;  // from the grid the first line met is sector 1's
    }
    for (int n = 1; n * kStep <= kLength + 1e-9; ++n) {
      const double t = n * kStep;
      const float ft = static_cast<float>(t);
      session.clock.Advance(kStep);
      if (n == 20) {
        EventRecord& r = queue.Append();
        r.SetHeader(EventRecord::kClassRace, 20, 8, EventRecord::kNoCar, ft, 3);
        r.SetF32(0, ft);
        r.SetF32(4, kGreen);
      }
      if (std::abs(t - kGreen) < 1e-9) GetSteward().GiveGreenFlag(kGreen, EventRecord::kNoCar);
      for (int i = 0; i < kCars && t > kGreen; ++i) {
        if (t + 1e-9 < nextCrossing[i]) continue;
        Car(i).OnLineCrossing(line[i], ft);
        line[i] = (line[i] + 1) % 3;
        nextCrossing[i] += (6.0 + 1.5 * i) / 3.0;
      }
      if (n % 20 == 0 && t > kGreen) PostRunningOrder(ft);
      recorder.RecordFrame(kStep, t);
      queue.ProcessAll();
      logged_[ft] = Standings();
    }
    recorder.Post();
    path_ = recorder.GetReplayName();
    ASSERT_GT(Car(0).laps, 4);
    ASSERT_NE(Car(0).laps, Car(kCars - 1).laps);
  }

  // The cars by laps, then by the distance run since their last crossing (how the Steward
  // orders them on track).
  static void PostRunningOrder(float time) {
    std::vector<int> order;
    for (int i = 0; i < kCars; ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return Car(a).laps > Car(b).laps; });
    EventRecord& r = GetSecondRaceEventQueue().Append();
    constexpr int kHeader = 13;
    r.SetHeader(EventRecord::kClassRace, 7, kHeader + kCars, EventRecord::kNoCar, time, 3);
    r.ClearPayload(0, kHeader + kCars);
    for (int i = 0; i < kCars; ++i) r.SetU8(kHeader + i, static_cast<uint8_t>(order[static_cast<size_t>(i)]));
  }

  void StartPlayback() {
    // The cars now play back from their starting state.
    Field(std::vector<int>(kCars, kModeReplay), kModeSimplified);
    for (int i = 0; i < kCars; ++i) {
      Car(i).Reset();
      Car(i).SetPlace(i + 1);
    }
    GetGame().SetSessionPhase(0);
    replay_ = std::make_unique<Replay>();
    ASSERT_TRUE(replay_->OpenReplayForPlayback(path_.c_str()));
    replay_->SetState(Replay::kStatePlayingBack);
    replay_->ApplyAtCursor();
  }

  // The cars' standings against those logged at the last recorded frame at or before the
  // cursor; counts the checks.
  void Check(const char* how) {
    const float t = replay_->GetTape().GetTime();
    auto at = logged_.upper_bound(t);
    ASSERT_NE(at, logged_.begin());
    const Standing& want = std::prev(at)->second;
    const Standing got = Standings();
    for (int i = 0; i < kCars; ++i) {
      ASSERT_EQ(got.laps[i], want.laps[i]) << how << " car " << i << " at " << t;
      ASSERT_EQ(got.place[i], want.place[i]) << how << " car " << i << " at " << t;
    }
    ++checks_;
  }

  void Run(int command, int frames, double dt, const char* how) {
    replay_->SetPlaybackCommand(command);
    for (int i = 0; i < frames; ++i) {
      replay_->StepPlayback(dt);
      Check(how);
    }
  }

  std::unique_ptr<replay_fixture::ReplayFolder> folder_;
  std::string path_;
  std::map<float, Standing> logged_;
  std::unique_ptr<Replay> replay_;
  int checks_ = 0;
};

TEST_F(ReplayStandingsTest, EveryCarHasTheLapsAndPlaceOfTheRecordingAtTheCursor) {
  StartPlayback();
  Check("start");
  Run(6, 400, 1.0 / 60.0, "play");
  Run(7, 200, 1.0 / 60.0, "forward scan");
  Run(2, 150, 1.0 / 60.0, "fast reverse scan");
  Run(3, 60, 1.0 / 60.0, "reverse scan");
  Run(4, 60, 1.0 / 60.0, "play backwards");
  for (float fraction : {0.9f, 0.25f, 0.75f, 0.1f}) {
    replay_->SeekToFraction(fraction);
    replay_->ApplyAtCursor();
    Check("seek");
  }
  Run(0, 1, 0.0, "begin");
  EXPECT_EQ(Standings().laps[0], 0);
  Run(1, 1, 0.0, "end");
  EXPECT_GT(Standings().laps[0], 4);
  // Through the end and round to the start again.
  Run(8, 40, 1.0 / 60.0, "wrap");
  EXPECT_EQ(replay_->GetTape().GetWrapCount(), 1);
  EXPECT_GT(checks_, 900);
}

}  // namespace replay_standings_test
