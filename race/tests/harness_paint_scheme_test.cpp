// The paint scheme the field selection chooses for a slot is the one its car's graphics
// load: each demo car finds every livery of its folder, so the choice picks among ten.
#include <gtest/gtest.h>

#include "presentation/vehgfx.h"
#include "race/field_selector.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

TEST(HarnessPaintSchemes, EachCarLoadsTheSchemeChosenForItsSlot) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeSimplified, kModeSimplified}};
  plan.beforeInit = [] {
    SetSlotPaintScheme(0, -1);  // no choice
    SetSlotPaintScheme(1, 4);
    SetSlotPaintScheme(2, 7);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  DynMan& dyn = GetDynMan();
  const VehicleDefinition* d = GetVehicleList().GetDefinition(dyn.GetSlotById(1)->GetDefinitionIndex());
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->paintSchemeCount, 8) << "the demo car finds the liveries of its folder";
  EXPECT_EQ(dyn.GetSlotById(0)->GetVehicle().GetGraphics().GetSchemeIndex(), 0);
  EXPECT_EQ(dyn.GetSlotById(1)->GetVehicle().GetGraphics().GetSchemeIndex(), 4);
  EXPECT_EQ(dyn.GetSlotById(2)->GetVehicle().GetGraphics().GetSchemeIndex(), 7);
  h.EndSession();
  for (int i = 0; i < 3; ++i) SetSlotPaintScheme(i, -1);
  h.Finish();
}

}  // namespace
