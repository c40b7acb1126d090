// The player's pit prompt under a caution, on the demo oval's waypoints: when it comes up,
// what the Y and N keys do with it, and how it lapses without a message.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "platform/input/input_layer.h"
#include "presentation/onscreen.h"
#include "race/pit_stop.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"

namespace {

constexpr const char* kPrompt = "Pit This Lap? (Y/N)";
constexpr int kNoKey = 0;

// Slot 3 is the player's car, driven by race control through the caution; slot 1 another car.
class PitPromptTest : public RaceEventTest {
 protected:
  static constexpr int kPlayer = 3;
  static constexpr int kOther = 1;

  void SetUp() override {
    RaceEventTest::SetUp();
    GetGame().SetSessionPhase(5);
    GetDynMan().SetPlayerVehicleBySlot(kPlayer);
    // The lead-lap rule reads every car's laps: none is left a lap ahead by a test before.
    for (int i = 0; i < GetDynMan().GetVehicleCount(); ++i) GetDynMan().GetSlot(i)->GetStatus().Reset();
    Player().SetPitSpotIndex(0);
    AIDatabase& db = GetAIDatabase();
    db.SetDefaults();
    ASSERT_TRUE(db.ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW")));
    db.RestartWith(1.0f, TrackInfo::kSpeedway);
    ASSERT_TRUE(db.HasPlayerPitEntryDistance());
    lap_ = db.GetLapLength();
    entry_ = db.GetPlayerPitEntryDistance();
    ASSERT_GT(lap_, 0.0f);
    ASSERT_TRUE(input::Open());
    input::ResetKeyboard();
    ASSERT_EQ(GetHWInput().GetKeyboard().Create(KeyboardDevice::kModeImmediate), 0);
  }
  void TearDown() override {
    input::DiscardPendingEvents();
    input::ResetKeyboard();
    GetHWInput().GetKeyboard().Release();
    GetOnScreen().ShowInfoPage(OnScreen::kPitstopPage, false);
    GetMessageLog().Clear();
    Player().GetVehicle().SetAutoControlReasons(0);
    GetAIDatabase().SetDefaults();
    GetDynMan().SetPlayerVehicleBySlot(0);
    RaceEventTest::TearDown();
  }
  static VehicleSlot& Player() { return *GetDynMan().GetSlotById(kPlayer); }
  static PitStop& Stop() { return Player().GetVehicle().GetPitStop(); }
  static bool Shown(const char* text) { return GetMessageLog().FindLine(text) != nullptr; }
  // One keyboard frame with `key` pressed (none for kNoKey), then released for the next.
  void Frame(int key) {
    KeyboardFrameContext ctx;
    now_ += 0.1;
    ctx.now = now_;
    if (key != kNoKey) {
      ASSERT_TRUE(input::PushKeyEvent(key, true));
    }
    GetHWInput().GetKeyboard().Update(0.1, ctx);
  }
  void Release(int key) {
    if (key == kNoKey) return;
    ASSERT_TRUE(input::PushKeyEvent(key, false));
    Frame(kNoKey);
  }
  // The player's car `before` metres before its pit entry (negative: past it).
  void PlaceBeforeEntry(float before) {
    float at = entry_ - before;
    if (at < 0.0f) at += lap_;
    if (at >= lap_) at -= lap_;
    Player().GetStatus().SetLapDistance(at);
  }
  // A step of the pit record with `key` pressed in its frame.
  void Step(int key) {
    Frame(key);
    Stop().Update(t_ += 1.0f);
    Release(key);
  }
  // The player's car crosses the finish line in a scored race lap.
  void CrossTheLine() {
    VehicleStatus& status = Player().GetStatus();
    status.SetLineState(2);
    status.OnLineCrossing(0, t_ += 1.0f);
  }

  float lap_ = 0.0f;
  float entry_ = 0.0f;
  double now_ = 100.0;
  float t_ = 10.0f;
};

// The finish-line side of the prompt: a scored race lap under a caution, with the car driven
// by race control on lap 6 of 20.
class PitPromptLapTest : public PitPromptTest {
 protected:
  void SetUp() override {
    PitPromptTest::SetUp();
    GetGame().SetPhase(kPhaseFrame);
    raceLength_ = GetSteward().GetRaceLength();
    GetSteward().SetRaceLength(20);
    GetSteward().SetCautionPhase(4, 0);
    Player().GetVehicle().SetAutoControlReasons(Vehicle::kAutoControlRaceControl);
    VehicleStatus& status = Player().GetStatus();
    status.Reset();
    status.laps = 5;
    Stop().Reset();
  }
  void TearDown() override {
    GetSteward().SetRaceLength(raceLength_);
    GetCautionLineup().Clear();
    GetGame().SetPhase(0);
    PitPromptTest::TearDown();
  }
  int raceLength_ = 0;
};

TEST_F(PitPromptTest, ThePromptUnderACautionAndTheKeysThatAnswerIt) {
  struct Case {
    const char* what;
    int caution;
    bool lapped;        // another car is a lap ahead
    bool computer;      // the car is driven by race control
    float before;       // metres before the pit entry (negative: past it)
    bool finished;
    int prompt;         // before the step
    int key;
    int expected;       // after the step
    const char* message;  // shown by the step, or null
  };
  const float lap = lap_;
  const Case kCases[] = {
      // Coming up: phases 4-7, or 3 on the lead lap, within 0.3 of a lap before the entry.
      {"phase 4, 0.2 lap before", 4, false, true, 0.2f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kPromptShown, nullptr},
      {"phase 7, 0.29 lap before", 7, false, true, 0.29f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kPromptShown, nullptr},
      {"phase 5, lapped", 5, true, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kPromptShown, nullptr},
      {"phase 4, 0.35 lap before", 4, false, true, 0.35f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      {"phase 3 on the lead lap", 3, false, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kPromptShown, nullptr},
      {"phase 3, lapped", 3, true, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      {"phase 2: pits closed", 2, false, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      {"phase 8: red", 8, false, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      {"green", 0, false, true, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      {"the player drives", 4, false, false, 0.1f * lap, false, PitStop::kNoPrompt, kNoKey, PitStop::kNoPrompt, nullptr},
      // Answered.
      {"Y", 4, false, true, 0.1f * lap, false, PitStop::kPromptShown, PitStop::kKeyYes, PitStop::kPromptAccepted,
       "Pitstop Requested"},
      {"N", 4, false, true, 0.1f * lap, false, PitStop::kPromptShown, PitStop::kKeyNo, PitStop::kPromptDeclined,
       "Pitstop Declined"},
      {"another key", 4, false, true, 0.1f * lap, false, PitStop::kPromptShown, PitStop::kKeyNo + 1, PitStop::kPromptShown,
       nullptr},
      {"no key", 4, false, true, 0.1f * lap, false, PitStop::kPromptShown, kNoKey, PitStop::kPromptShown, nullptr},
      // Lapsed without a message: the car finished, or passed the entry with the prompt up.
      {"finished", 4, false, true, 0.1f * lap, true, PitStop::kPromptShown, PitStop::kKeyYes, PitStop::kPromptDeclined,
       nullptr},
      {"past the entry", 4, false, true, -5.0f, false, PitStop::kPromptShown, PitStop::kKeyYes, PitStop::kPromptDeclined,
       nullptr},
      // An answered prompt takes no more keys.
      {"declined, Y later", 4, false, true, 0.1f * lap, false, PitStop::kPromptDeclined, PitStop::kKeyYes,
       PitStop::kPromptDeclined, nullptr},
  };
  VehicleSlot& player = Player();
  Vehicle& car = player.GetVehicle();
  VehicleStatus& status = player.GetStatus();
  float t = 10.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GetSteward().SetCautionPhase(c.caution, 0);
    car.SetAutoControlReasons(c.computer ? Vehicle::kAutoControlRaceControl : 0);
    status.Reset();
    status.laps = 5;
    status.finishState = c.finished ? VehicleStatus::kFinished : VehicleStatus::kRunning;
    float at = entry_ - c.before;
    if (at < 0.0f) at += lap_;
    if (at >= lap_) at -= lap_;
    status.SetLapDistance(at);
    GetDynMan().GetSlotById(kOther)->GetStatus().laps = c.lapped ? 6 : 5;
    PitStop& p = Stop();
    p.Reset();
    p.SetPitPrompt(c.prompt);
    GetMessageLog().Clear();
    p.ShowPitPrompt();
    EXPECT_EQ(Shown(kPrompt), c.prompt == PitStop::kPromptShown);
    GetOnScreen().ShowInfoPage(OnScreen::kPitstopPage, false);
    Frame(c.key);
    p.Update(t += 1.0f);
    Release(c.key);
    EXPECT_EQ(p.GetPitPrompt(), c.expected);
    // The display's call shows the line while the prompt is up and takes it away after.
    p.ShowPitPrompt();
    EXPECT_EQ(Shown(kPrompt), c.expected == PitStop::kPromptShown);
    for (const char* m : {"Pitstop Requested", "Pitstop Declined"})
      EXPECT_EQ(Shown(m), c.message != nullptr && std::strcmp(c.message, m) == 0) << m;
    // Y asks for the stop and opens the pit page.
    const bool accepted = c.expected == PitStop::kPromptAccepted;
    EXPECT_EQ(p.GetState(), accepted ? PitStop::kRequested : PitStop::kOnTrack);
    EXPECT_EQ(GetOnScreen().GetSelectedInfoPage() == OnScreen::kPitstopPage, accepted);
  }
}

// A computer car's record keeps no prompt of its own; the display's call shows nothing for it.
TEST_F(PitPromptTest, OnlyThePlayersCarIsPrompted) {
  GetSteward().SetCautionPhase(4, 0);
  VehicleSlot& other = *GetDynMan().GetSlotById(kOther);
  other.GetVehicle().SetAutoControlReasons(Vehicle::kAutoControlRaceControl);
  other.GetStatus().SetLapDistance(entry_ - 0.1f * lap_ < 0.0f ? entry_ - 0.1f * lap_ + lap_ : entry_ - 0.1f * lap_);
  PitStop& p = other.GetVehicle().GetPitStop();
  p.Reset();
  p.Update(10.0f);
  EXPECT_EQ(p.GetPitPrompt(), PitStop::kNoPrompt);
  p.SetPitPrompt(PitStop::kPromptShown);
  GetMessageLog().Clear();
  p.ShowPitPrompt();
  EXPECT_FALSE(Shown(kPrompt));
}

}  // namespace

namespace {

// Answered with N or lapsed past the entry, the prompt stays down for the rest of the lap and
// comes up again on the next lap's approach once the car has crossed the finish line.
TEST_F(PitPromptLapTest, ADeclinedPromptComesAgainAfterTheLine) {
  ASSERT_GT(entry_, 0.3f * lap_) << "the approach window must lie after the line on this oval";
  for (int key : {PitStop::kKeyNo, kNoKey}) {
    SCOPED_TRACE(key == kNoKey ? "lapsed" : "declined");
    PitStop& p = Stop();
    PlaceBeforeEntry(0.2f * lap_);
    Step(kNoKey);
    ASSERT_EQ(p.GetPitPrompt(), PitStop::kPromptShown);
    PlaceBeforeEntry(key == kNoKey ? -5.0f : 0.1f * lap_);
    Step(key);
    EXPECT_EQ(p.GetPitPrompt(), PitStop::kPromptDeclined);
    // Still this lap: within the window again, no new prompt.
    PlaceBeforeEntry(0.05f * lap_);
    Step(kNoKey);
    EXPECT_EQ(p.GetPitPrompt(), PitStop::kPromptDeclined);
    PlaceBeforeEntry(entry_ - lap_ + 1.0f);  // just before the line
    Step(kNoKey);
    CrossTheLine();
    EXPECT_EQ(p.GetPitPrompt(), PitStop::kNoPrompt);
    // The next lap: nothing before the window, the prompt in it.
    PlaceBeforeEntry(0.5f * lap_);
    Step(kNoKey);
    EXPECT_EQ(p.GetPitPrompt(), PitStop::kNoPrompt);
    PlaceBeforeEntry(0.2f * lap_);
    Step(kNoKey);
    EXPECT_EQ(p.GetPitPrompt(), PitStop::kPromptShown);
    p.SetPitPrompt(PitStop::kNoPrompt);
  }
}

// The line clears the prompt in every pit state but the stall, where the car keeps its own.
TEST_F(PitPromptLapTest, TheLineClearsThePromptOfACarNotInItsStall) {
  const struct {
    int state;
    int prompt;
    int expected;
  } kCases[] = {
      {PitStop::kOnTrack, PitStop::kPromptShown, PitStop::kNoPrompt},
      {PitStop::kRequested, PitStop::kPromptAccepted, PitStop::kNoPrompt},
      {PitStop::kOnPitRoad, PitStop::kPromptDeclined, PitStop::kNoPrompt},
      {PitStop::kLeaving, PitStop::kPromptDeclined, PitStop::kNoPrompt},
      {PitStop::kInStall, PitStop::kPromptDeclined, PitStop::kPromptDeclined},
      {PitStop::kInStall, PitStop::kPromptAccepted, PitStop::kPromptAccepted},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", prompt " << c.prompt);
    PitStop& p = Stop();
    p.Reset();
    p.ApplyEvent(c.state, t_);
    ASSERT_EQ(p.GetState(), c.state);
    p.SetPitPrompt(c.prompt);
    CrossTheLine();
    EXPECT_EQ(p.GetPitPrompt(), c.expected);
  }
}

}  // namespace
