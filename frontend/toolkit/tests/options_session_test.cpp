// The end of a session in the front end: in career mode the player's car's laps reach the
// career's wear for the race; in any other mode, or without a player's car, nothing does.
#include <gtest/gtest.h>

#include "frontend/toolkit/options.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

TEST(OptionsSession, CareerWearIsAddedAfterEverySessionOfACareerWeekend) {
  PlayerFile& profile = GetPlayerFile();
  const int savedMode = profile.game.settingsType.Get();
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  VehicleSlot& slot = *dyn.GetSlotById(0);
  slot.GetVehicle().SetControlMode(1, 0);
  slot.GetStatus().laps = 7;
  struct Case {
    int mode;
    bool player;
    uint32_t added;
  };
  const Case cases[] = {{8, true, 7}, {8, false, 0}, {4, true, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " player " << c.player);
    profile.game.settingsType.Set(c.mode);
    dyn.SetPlayerVehicleBySlot(c.player ? 0 : 1);  // slot 1 is unused: no player's car
    const uint32_t before = GetCareer().GetLapsThisRace();
    Options options;
    options.Post();
    EXPECT_EQ(GetCareer().GetLapsThisRace() - before, c.added);
  }
  profile.game.settingsType.Set(savedMode);
  dyn.ResetSlots();
}

}  // namespace
