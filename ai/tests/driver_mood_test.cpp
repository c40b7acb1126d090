// The race mood: the give-way table kept by slot id for a field whose slot ids differ from its
// in-use indices, and the mood's bounds and repetition with the simulation stream's seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/driver.h"
#include "ai/track_info.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Time readings that repeat for one seed.
class SeededSource : public RandomSource {
 public:
  explicit SeededSource(uint32_t seed) : calls_(seed) {}
  uint32_t TickCount() override { return static_cast<uint32_t>(++calls_ * 7919u); }
  uint64_t TimeStampCounter() override { return ++calls_ * 104729u; }

 private:
  uint64_t calls_;
};

// Six cars in slots 1, 3, 4, 6, 8 and 9: in-use indices 0-5.
constexpr int kInUse[] = {1, 3, 4, 6, 8, 9};

bool InUse(int id) { return std::find(std::begin(kInUse), std::end(kInUse), id) != std::end(kInUse); }

class MoodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (int id : kInUse) dyn.GetSlotById(id)->GetVehicle().SetControlMode(kModeSimplified, 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    Driver::ResetSharedTraffic();
    Seed(5);
  }
  void TearDown() override {
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    Driver::ResetSharedTraffic();
    GetSimulationRandom().SetSource(nullptr);
  }
  void Seed(uint32_t seed) {
    source_ = SeededSource(seed);
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
  }
  static VehicleSlot& Car(int id) { return *GetDynMan().GetSlotById(id); }
  // Every car's ratings that decide its give-way draws.
  static void Rate(float aggression, float status, float courtesy) {
    for (int id : kInUse) {
      Car(id).aggression = aggression;
      Car(id).status = status;
      Car(id).courtesy = courtesy;
    }
  }

  SeededSource source_{0};
};

TEST_F(MoodTest, TheGiveWayTableIsKeptBySlotId) {
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 6);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(dyn.GetSlot(i)->GetSlotId(), kInUse[i]);

  // Courtesy beyond any draw: every car gives way to every other car in use, written at the
  // other car's slot id; nothing is written for slots not in use or for the car itself.
  Rate(0.0f, 1.0f, 10.0f);
  for (int id : kInUse) Car(id).UpdateRaceMood();
  for (int own = 0; own < Driver::kRivals; ++own) {
    for (int id = 0; id < Driver::kRivals; ++id) {
      const int expected = own != id && InUse(own) && InUse(id) ? 1 : 0;
      EXPECT_EQ(Driver::giveWay[own][id], expected) << own << " to " << id;
    }
  }

  // Aggression beyond any draw: every entry of the car's row for a car in use is cleared;
  // the entries of slots not in use keep what they held.
  std::memset(Driver::giveWay, 1, sizeof Driver::giveWay);
  Rate(10.0f, 0.0f, 0.0f);
  Car(8).UpdateRaceMood();
  for (int id = 0; id < Driver::kRivals; ++id) EXPECT_EQ(Driver::giveWay[8][id], InUse(id) && id != 8 ? 0 : 1) << id;

  // Neither draw decides: the entry copies the other car's entry for this car.
  Driver::ResetSharedTraffic();
  Driver::giveWay[3][8] = 1;
  Driver::giveWay[9][8] = 1;
  Driver::giveWay[5][8] = 1;  // slot 5 is not in use
  Rate(0.0f, 0.0f, 0.0f);
  Car(8).UpdateRaceMood();
  for (int id = 0; id < Driver::kRivals; ++id) EXPECT_EQ(Driver::giveWay[8][id], id == 3 || id == 9 ? 1 : 0) << id;
}

// One driver's mood over 500 updates (83 minutes of a race) on a superspeedway, at the back
// of the field with a pace above what its stamina holds: the values after every update.
struct MoodTrace {
  std::vector<float> confidence, pacePush, pace, draftPush;
  std::vector<int> giveWay;
};

MoodTrace RunMood(VehicleSlot& car, float concentration) {
  GetTrackInfo().SetTrackType(TrackInfo::kSuperspeedway);
  car.concentration = concentration;
  car.fitness = 0.2f;
  car.status = 0.1f;
  car.aggression = 0.5f;
  car.courtesy = 0.5f;
  car.powerFactor = 0.96f;
  car.effectivePace = 0.9f;
  car.referenceFactor[0] = 1.0f;
  car.mood = Driver::Mood();
  car.mood.confidence = 1.0f;
  car.plan.draftPush = 1.0f;
  car.GetStatus().SetPlace(5);
  MoodTrace t;
  for (int i = 0; i < 500; ++i) {
    car.UpdateRaceMood();
    t.confidence.push_back(car.mood.confidence);
    t.pacePush.push_back(car.mood.pacePush);
    t.pace.push_back(car.referenceFactor[0]);
    t.draftPush.push_back(car.plan.draftPush);
    for (int id : kInUse) t.giveWay.push_back(Driver::giveWay[car.GetSlotId()][id]);
  }
  return t;
}

TEST_F(MoodTest, TheMoodStaysInItsBoundsAndRepeatsWithTheSeed) {
  for (float concentration : {1.0f, 0.7f, 0.4f}) {
    SCOPED_TRACE(concentration);
    Seed(5);
    const MoodTrace a = RunMood(Car(4), concentration);
    bool fell = false;
    for (size_t i = 0; i < a.confidence.size(); ++i) {
      EXPECT_GE(a.confidence[i], 0.5f) << i;
      EXPECT_LE(a.confidence[i], std::max(0.5f, concentration)) << i;
      EXPECT_GE(a.draftPush[i], Car(4).powerFactor) << i;
      EXPECT_LE(a.draftPush[i], 1.0f) << i;
      fell = fell || a.confidence[i] < std::max(0.5f, concentration);
    }
    // The driver tires: its confidence drops at some update (below 0.5 Concentration it is
    // held at 0.5 throughout).
    EXPECT_EQ(fell, concentration > 0.5f);
    Seed(5);
    const MoodTrace b = RunMood(Car(4), concentration);
    EXPECT_EQ(a.confidence, b.confidence);
    EXPECT_EQ(a.pacePush, b.pacePush);
    EXPECT_EQ(a.pace, b.pace);
    EXPECT_EQ(a.draftPush, b.draftPush);
    EXPECT_EQ(a.giveWay, b.giveWay);
    Seed(6);
    const MoodTrace c = RunMood(Car(4), concentration);
    EXPECT_TRUE(a.confidence != c.confidence || a.giveWay != c.giveWay || a.draftPush != c.draftPush);
  }
}

}  // namespace
