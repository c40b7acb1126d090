// The harness fills the field from the demo definitions: the profile's car for the player,
// the "DEMO" cars for the others, the pace car's own definition, or each slot's by prefix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/screens/career_number_text.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_drivers.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

TEST(HarnessDefinitions, PlayerDemoCarsAndPaceCarCarryTheirDefinitions) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
  DynMan& dyn = GetDynMan();
  const VehicleList& list = GetVehicleList();
  ASSERT_EQ(list.GetCount(), 13);  // the pace car, ten race cars, two career cars
  // The player's profile names car 3; the other nine are the remaining demo cars in order.
  std::vector<int> numbers;
  for (int id = 0; id < 10; ++id) {
    const VehicleSlot& slot = *dyn.GetSlotById(id);
    const VehicleDefinition* d = list.GetDefinition(slot.GetDefinitionIndex());
    ASSERT_NE(d, nullptr) << id;
    numbers.push_back(slot.GetCarNumber());
    // The player's car is driven under the profile's name.
    EXPECT_STREQ(slot.GetDriverName(), id == 0 ? "Player" : d->driverName) << id;
    EXPECT_STREQ(slot.GetDescription(), d->description) << id;
    EXPECT_STREQ(slot.GetTeam(), d->team) << id;
    EXPECT_STREQ(slot.GetShortText(), d->number) << id;
    EXPECT_EQ(slot.GetVehicleFile(), d->filePath) << id;
    char text[8];
    slot.GetNumberText(text, sizeof text);
    EXPECT_STREQ(text, d->number) << id;
  }
  EXPECT_EQ(numbers, (std::vector<int>{3, 8, 11, 17, 24, 31, 42, 48, 55, 88}));
  EXPECT_STREQ(dyn.GetSlotById(1)->GetShortName(), "D. RENFRO");
  EXPECT_STREQ(dyn.GetSlotById(9)->GetShortName(), "J. MOREAU");
  EXPECT_STREQ(dyn.GetSlotById(0)->GetVehicleFile(), "VEHICLES\\STOCK\\CAR03.VEH");
  const VehicleSlot& pace = *dyn.GetSlotById(DynMan::kPaceCarSlot);
  EXPECT_STREQ(pace.GetDescription(), demo_drivers::kPaceCarDescription);
  EXPECT_STREQ(pace.GetDriverName(), "Pace Car");
  h.RunFrames(5);
  const std::string trace = h.ReadTrace();
  for (const char* error : {"Could not", "Failed reading", "No vehicle definition", "too long"}) {
    EXPECT_EQ(trace.find(error), std::string::npos) << error << "\n" << trace;
  }
  h.EndSession();

  // Each slot named by prefix; a prefix nothing matches takes the first definition.
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1}, {"car88", "CAR4", "nothing"}}));
  EXPECT_EQ(dyn.GetSlotById(0)->GetCarNumber(), 88);
  EXPECT_EQ(dyn.GetSlotById(1)->GetCarNumber(), 42);
  EXPECT_EQ(dyn.GetSlotById(2)->GetDefinitionIndex(), 0);
  EXPECT_STREQ(dyn.GetSlotById(2)->GetDescription(), "pace car");
  // In a career the player's career car shows the career's own number text.
  PlayerFile& profile = GetPlayerFile();
  const int savedMode = profile.game.settingsType.Get();
  profile.game.settingsType.Set(8);  // the career
  SetCareerVehicleFile("Vehicles\\Stock\\car88.veh");
  SetCareerNumberText("88X");
  char text[8] = "keep";
  struct Case {
    int slot;
    int size;
    const char* text;
  };
  const Case kCases[] = {{0, 8, "88X"}, {0, 3, "88"}, {1, 8, "42"}, {1, 1, ""}, {1, 0, "keep"}};
  for (const Case& c : kCases) {
    std::snprintf(text, sizeof text, "keep");
    dyn.GetSlotById(c.slot)->GetNumberText(text, c.size);
    EXPECT_STREQ(text, c.text) << c.slot << " " << c.size;
  }
  dyn.GetSlotById(0)->GetNumberText(nullptr, 8);  // nothing happens
  profile.game.settingsType.Set(savedMode);
  dyn.GetSlotById(0)->GetNumberText(text, 8);
  EXPECT_STREQ(text, "88");
  SetCareerVehicleFile("");
  h.EndSession();
}

// The slots hand their definitions' physics files to the cars: every car of the demo field
// is built from the stock car's .hdv, whose pass timing (2 passes per tick, rotation
// threshold 0.05 rad/s) replaces the defaults set here to other values.
TEST(HarnessDefinitions, DemoCarsAreBuiltFromTheirPhysicsFiles) {
  VehicleDescription::Defaults& defaults = VehicleDescription::GetDefaults();
  const VehicleDescription::Defaults saved = defaults;
  defaults.aiMinPassesPerTick = 5;
  defaults.aiRotationThreshold = 0.3f;
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
  DynMan& dyn = GetDynMan();
  for (int id = 0; id <= DynMan::kPaceCarSlot; ++id) {
    VehicleSlot& slot = *dyn.GetSlotById(id);
    const std::string physics = slot.GetPhysicsFile();
    ASSERT_GE(physics.size(), 12u) << id;
    EXPECT_EQ(physics.substr(physics.size() - 12), "StockCar.HDV") << id;
    EXPECT_EQ(slot.GetVehicle().GetPassesPerTick(), 2) << id;
    EXPECT_NEAR(slot.GetVehicle().GetRotationThresholdSquared(), 0.0025f, 1e-7f) << id;
  }
  // The pace car's file is found below the vehicles folder, the race cars' beside them.
  EXPECT_NE(std::string(dyn.GetSlotById(DynMan::kPaceCarSlot)->GetPhysicsFile()).find("Stock\\StockCar.HDV"),
            std::string::npos);
  h.RunFrames(5);
  const std::string trace = h.ReadSessionTrace();
  for (const char* error : {"Could not", "missing", "unknown tire", "illegal"}) {
    EXPECT_EQ(trace.find(error), std::string::npos) << error << "\n" << trace;
  }
  h.EndSession();
  defaults = saved;
}

}  // namespace
