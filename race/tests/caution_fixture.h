// A race under way without the game around it, for the caution rules: four cars in places
// 1 to 4 of a 20-lap race on a 1500 m lap with "Flag Rules" 2, the session in the green, an
// empty line-up and message log; everything set back afterwards.
#pragma once

#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_event_fixture.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

class CautionFixture : public RaceEventTest {
 public:
  static constexpr float kLap = 1500.0f;
  static constexpr int kRaceLaps = 20;

 protected:
  // Slot i of the field takes modes[i]; the pace car is a computer car.
  void SetUpRace(const std::vector<int>& modes) {
    RaceEventTest::SetUp();
    Field(modes, kModeSimplified);
    GetPlayerFile().game.raceLaps[0].Set(kRaceLaps);
    GetPlayerFile().raceConditions.flagRules[0].Set(2);
    GetAIDatabase().SetTrackValues(kLap, GetAIDatabase().GetWaypointCount());
    GetSteward().SetRaceLength(kRaceLaps);
    GetSteward().SetRoadCourse(false);
    GetGame().SetSessionPhase(race::kPhaseGreen);
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
      Status(i).Reset();
      Status(i).SetPlace(i + 1);
      GetSteward().SetRunningOrderEntry(i, i);
    }
    GetMessageLog().Clear();
    GetCautionLineup().Clear();
    GetSecondRaceEventQueue().Clear();
  }
  void TearDown() override {
    GetPaceCar().SetDeployed(false);
    GetCautionLineup().Clear();
    GetMessageLog().Clear();
    GetAIDatabase().SetTrackValues(0.0f, GetAIDatabase().GetWaypointCount());
    GetPlayerFile().game.raceLaps[0].Reset();
    GetPlayerFile().raceConditions.flagRules[0].Reset();
    for (int i = 0; i < Steward::kPlaces; ++i) GetSteward().SetRunningOrderEntry(i, Steward::kEmptyPlace);
    GetSteward().SetRoadCourse(false);
    RaceEventTest::TearDown();
  }
  static VehicleStatus& Status(int id) { return GetDynMan().GetSlotById(id)->GetStatus(); }
};
