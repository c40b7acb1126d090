// The whole-field tick in its order, read from the call log: race control's step, track
// positions and the running order, the AI, the dynamic-object step of every car, contacts,
// effects, then the once-a-second, eight-times-a-second, rule and logger services on the
// ticks they belong to.
#include <cstring>
#include <memory>
#include <string>

#include "race/steward.h"
#include "shell/game.h"
#include "tests/unit_support/temp_data_home.h"
#include "vehicles/tests/dynman_fixture.h"

namespace {

std::vector<std::string> EntriesAt(int counter) {
  std::vector<std::string> out;
  for (const CallLogEntry& e : GetCallLog().Entries()) {
    if (e.counter == counter) out.push_back(CallLog::Format(e));
  }
  return out;
}

std::string Call(const char* name, int slot) { return std::string(name) + "(" + std::to_string(slot) + ")"; }

void SimplifiedStep(std::vector<std::string>* out, int slot) {
  out->push_back(Call("PitStop::Step", slot));
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* stage : {"SimpleModel::Drivetrain", "SimpleModel::BodyForces", "SimpleModel::EngineAndBrakes",
                              "SimpleModel::WheelsAndTyres", "SimpleModel::Integrate"}) {
      out->push_back(Call(stage, slot));
    }
  }
}

// Pace car 10 (mode 1), then in-use slots 0 (playerMode), 1 (mode 1), 2 (mode 2).
std::vector<std::string> FieldTick(int counter, int playerMode) {
  const int cars[] = {10, 0, 1, 2};
  // Race control's step first, on the race's clock of this tick; in a frame that ran a field
  // tick before, that tick's events are handed on first (the frame runs from counter 0).
  std::vector<std::string> e;
  if (counter != 0) e.push_back("EventQueue::DispatchPending");
  for (const char* call : {"AIDatabase::Update", "Steward::Step"}) e.push_back(call);
  for (int s : cars) e.push_back(Call("Driver::UpdateTrackPosition", s));
  e.push_back("RunningOrder::Sort");
  e.push_back("NearbyCarRecord::SetNeedsUpdate");
  for (int s : cars) e.push_back(Call("Driver::Update", s));
  e.push_back("DynObjectManager::Update");
  // The dynamic-object manager steps the cars in the order they were registered.
  for (int s : cars) {
    e.push_back(Call("DynObjectManager:Vehicle::Step", s));
    const int mode = s == 0 ? playerMode : (s == 2 ? kModeNetworked : kModeSimplified);
    if (mode == kModeSimplified) SimplifiedStep(&e, s);
    if (mode == kModeFullModel) {
      e.push_back(Call("PitStop::Step", s));
      e.push_back(Call("HDVehicle::Step", s));
    }
    if (mode == kModeNetworked) e.push_back(Call("Vehicle::StepNetworked", s));
  }
  for (int s : cars) e.push_back(Call("Vehicle::UpdateContacts", s));
  for (int s : cars) e.push_back(Call("Vehicle::UpdateEffects", s));
  if (counter % 320 == 0) e.push_back(Call("Vehicle::UpdateWear", 1));  // mode-1 cars only
  if (counter % 40 == 0) {
    e.push_back("DynMan::UpdateDraft");
    for (int s : {0, 1, 2}) e.push_back(Call("Vehicle::UpdateRecovery", s));
    e.push_back(Call("Vehicle::UpdateBrakeTemperatures", 1));
  }
  if (playerMode == kModeFullModel || playerMode == kModeSimplified) e.push_back(Call("VehicleStatus::RunRuleChecks", 0));
  if (counter % 4 == 0) e.push_back("DataLogger::WriteSample");
  if (counter == 0) e.push_back("DataLogger::WriteAidStatus");
  return e;
}

TEST_F(DynManTest, WholeFieldTickRunsItsStepsInOrder) {
  // "Half Rate" 0: the player's car steps on every counter, not only on the even ones.
  GetPlayerFile().drivingAids.halfRate.Set(0);
  for (int playerMode : {kModeFullModel, kModeNetworked}) {
    SCOPED_TRACE(playerMode);
    // A race: outside one the AI parks its computer cars in their stalls, unstepped.
    const int session = GetGame().GetSession();
    GetGame().SetSession(7);
    // Race control as a session starts it: its running-order clock, which earlier frames
    // (of this test's first round or of other tests) moved on, would post an order mid-run.
    std::destroy_at(&GetSteward());
    std::construct_at(&GetSteward());
    Session({playerMode, kModeSimplified, kModeNetworked});
    // A log of the race, sampled every 4 ticks.
    const TempDataHome home;
    auto& aids = GetPlayerFile().drivingAids;
    aids.telemetryRate.Set(40);
    aids.telemetryInRace.Set(true);
    GetDataLogger().Open();
    ASSERT_TRUE(GetDataLogger().IsOpen());
    GetDataLogger().SetSampleInterval(4);
    GetCallLog().SetEnabled(true);
    GetCallLog().Clear();
    FrameAt(41.0 / 320);  // counters 0 .. 40
    for (int counter : {0, 8, 40}) EXPECT_EQ(EntriesAt(counter), FieldTick(counter, playerMode)) << counter;
    // Between field ticks only the player's car in mode 0 steps, directly.
    const std::vector<std::string> expected =
        playerMode == kModeFullModel
            ? std::vector<std::string>{"Vehicle::Step(0)", "PitStop::Step(0)", "HDVehicle::Step(0)"}
            : std::vector<std::string>{};
    for (int counter : {1, 7, 39}) EXPECT_EQ(EntriesAt(counter), expected) << counter;
    // After the ticks: the drawn placement of the dynamic objects.
    EXPECT_EQ(EntriesAt(-1), std::vector<std::string>{"DynObjectManager::UpdateFrame"});
    GetCallLog().SetEnabled(false);
    GetDataLogger().Close();
    aids.telemetryRate.Reset();
    aids.telemetryInRace.Reset();
    dyn().Post();
    GetGame().SetSession(session);
  }
}

}  // namespace
