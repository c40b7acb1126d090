// The draft field: the table's cells, and the air velocity a car receives behind, beside and
// away from the others.
#include <cmath>

#include "vehicles/draft_field.h"
#include "vehicles/tests/dynman_fixture.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

// The cell value by the table's rule, worked out here in double precision.
double Cell(int r, int c) {
  if (r == 127 || c == 15) return 0.0;
  const double a = 1.0 + r / 15.0;
  const double d = r < 16 ? (16 - r) / 16.0 : (r - 16) / 112.0;
  const double k = (1 - d) * (1 - d) * 0.195;
  if (c < a) return (1 - c / a) * k;
  if (c >= a + 5) return 0.0;
  const double m = std::min(3 / a * k, k);
  return c >= a + 2.5 ? ((a + 5) - c) * m * -0.4 : (c - a) * m * -0.4;
}

TEST(DraftTable, CellsFollowTheConeAndTheBandBesideIt) {
  DraftTable table;
  table.Build();
  EXPECT_FLOAT_EQ(table.cells[16][0], 0.195f);
  for (int c = 0; c < DraftTable::kColumns; ++c) EXPECT_EQ(table.cells[127][c], 0.0f) << c;
  for (int r = 0; r < DraftTable::kRows; ++r) EXPECT_EQ(table.cells[r][15], 0.0f) << r;
  EXPECT_EQ(table.cells[0][0], 0.0f);  // (1 - d) = 0 at row 0
  const struct {
    int row, column;
    int sign;  // of the value: +1 in the cone, -1 in the band beside it, 0 outside
  } cells[] = {{20, 0, 1}, {20, 1, 1}, {16, 3, -1}, {16, 6, -1}, {16, 8, 0}, {60, 2, 1}, {60, 7, -1}, {100, 9, -1}, {8, 1, 1}};
  for (const auto& c : cells) {
    const float v = table.cells[c.row][c.column];
    EXPECT_NEAR(v, Cell(c.row, c.column), 1e-6) << c.row << "," << c.column;
    EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.row << "," << c.column;
  }
  // Bilinear sampling between cells.
  EXPECT_NEAR(table.Sample(20.5f, 0.5f),
              (table.cells[20][0] + table.cells[20][1] + table.cells[21][0] + table.cells[21][1]) / 4, 1e-7);
}

class DraftFieldTest : public DynManTest {
 protected:
  void SetUp() override {
    DynManTest::SetUp();
    Field({kModeSimplified, kModeSimplified, kModeSimplified});
    dyn().BuildDraftTable();
  }
  Vehicle& Car(int i) { return dyn().GetSlotById(i)->GetVehicle(); }
  // Car i on the straight along -z at speed v, at lateral x and distance z.
  void Put(int i, float x, float z, float v) {
    Car(i).SetMotion(Vec3f(x, 0.5f, z), Mat3f(), Vec3f(0.0f, 0.0f, -v));
    Car(i).SetDraftVelocity(Vec3f());
  }
};

TEST_F(DraftFieldTest, AFollowerBehindGetsTheLeadersAirAndACarBesideItTheOpposite) {
  for (float gap : {5.0f, 7.5f, 10.0f}) {
    Put(0, 0.0f, 0.0f, 70.0f);       // leader
    Put(1, 0.0f, gap, 70.0f);        // follower, behind (+z)
    Put(2, 200.0f, 0.0f, 70.0f);     // far away
    dyn().UpdateDraft();
    const Vec3f air = Car(1).GetDraftVelocity();
    // Along its travel (-z), 0.1 to 0.2 of the speed.
    EXPECT_LT(air.z, -0.1f * 70.0f) << gap;
    EXPECT_GT(air.z, -0.2f * 70.0f) << gap;
    EXPECT_NEAR(air.x, 0.0f, 0.05f) << gap;
    EXPECT_EQ(air.y, 0.0f);
    // The drag at the same speed falls by 20-35 %.
    const float relative = 70.0f + air.z;
    const float ratio = relative * relative / (70.0f * 70.0f);
    EXPECT_GT(ratio, 0.65f) << gap;
    EXPECT_LT(ratio, 0.80f) << gap;
    // Nobody near the far car: it keeps what it had.
    EXPECT_EQ(Car(2).GetDraftVelocity(), Vec3f());
  }
  // Beside the cone, a car gets air against its travel.
  Put(0, 0.0f, 0.0f, 70.0f);
  Put(1, 2.5f, 10.0f, 70.0f);
  Put(2, 200.0f, 0.0f, 70.0f);
  dyn().UpdateDraft();
  EXPECT_GT(Car(1).GetDraftVelocity().z, 0.0f);
}

TEST_F(DraftFieldTest, AStandingCarInfluencesNobodyAndACarWithoutContributionKeepsItsValue) {
  Put(0, 0.0f, 0.0f, 0.0f);  // standing: influence radius 0
  Put(1, 0.0f, 5.0f, 30.0f);
  Put(2, 0.0f, 500.0f, 30.0f);
  const Vec3f kept(1.0f, 0.0f, -2.0f);
  Car(1).SetDraftVelocity(kept);
  Car(2).SetDraftVelocity(kept);
  dyn().UpdateDraft();
  EXPECT_EQ(Car(1).GetDraftVelocity(), kept);
  EXPECT_EQ(Car(2).GetDraftVelocity(), kept);
}

// The light model's drag falls with the slipstream's air velocity.
TEST_F(SimpleCarTest, TheSlipstreamLowersTheLightCarsDrag) {
  const auto drag = [](const Vec3f& draft) {
    Vehicle car;
    Build(car);
    car.SetMotion(Vec3f(0.0f, 20.0f, 0.0f), Mat3f(), Vec3f(0.0f, 0.0f, -70.0f));
    car.SetEngineSpeed(car.GetIdleSpeed());
    car.SetDraftVelocity(draft);
    double t = 0.0;
    Run(car, 0.025, &t);
    return car.GetAcceleration().z;  // drag decelerates the car along +z
  };
  const float alone = drag(Vec3f());
  const float behind = drag(Vec3f(0.0f, 0.0f, -0.15f * 70.0f));
  EXPECT_GT(alone, 0.0f);
  EXPECT_GT(behind / alone, 0.65f);
  EXPECT_LT(behind / alone, 0.80f);
}

}  // namespace

namespace {

// With a final drive of 2.8 the demo car's top speed is limited by drag, not revs: a
// follower in the leader's slipstream closes on it.
TEST_F(DraftFieldTest, WithDragLimitedGearingTheFollowerClosesOnTheLeader) {
  GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/");
  std::vector<HatInputTriangle> ground = simple_car::Ground(8, 1000.0);
  GetHatTree().BuildFromList(0, ground, simple_car::RoadTable());
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  s.gears.finalDrives = {{10, 28}};
  s.general[VehicleSetup::kFinalDrive].index = 0;
  for (int i = 0; i < 2; ++i) {
    Car(i).SetupFrom(d, s);
    Car(i).SetMotion(Vec3f(0.0f, 0.45f, 2500.0f + 8.0f * float(i)), Mat3f(), Vec3f(0.0f, 0.0f, -60.0f));
    Car(i).SetEngineSpeed(Car(i).GetIdleSpeed());
    Car(i).ShiftGear(4);
    Car(i).SetControls(1.0f, 0.0f, 0.0f);
  }
  Car(2).SetMotion(Vec3f(500.0f, 0.45f, 0.0f), Mat3f(), Vec3f());
  double t = 0.0;
  const auto gap = [&] { return Car(1).GetPosition().z - Car(0).GetPosition().z; };
  // Full throttle, both cars held on the line x = 0 (positive steering turns right, to -x).
  const auto holdLine = [&] {
    for (int i = 0; i < 2; ++i) {
      Vehicle& car = Car(i);
      const float steer = 0.02f * car.GetPosition().x + 0.02f * car.GetVelocity().x - 0.5f * car.GetAngularVelocity().y;
      car.SetControls(1.0f, 0.0f, std::clamp(steer, -0.2f, 0.2f));
    }
  };
  for (int tick = 0; tick < 40 * 4; ++tick) {  // settle into top gear at speed
    t += 0.025;
    holdLine();
    Car(0).Step(t);
    Car(1).Step(t);
    if (tick % 5 == 0) dyn().UpdateDraft();
  }
  const float before = gap();
  for (int tick = 0; tick < 40 * 20; ++tick) {
    t += 0.025;
    holdLine();
    Car(0).Step(t);
    Car(1).Step(t);
    if (tick % 5 == 0) dyn().UpdateDraft();
  }
  EXPECT_LT(Car(1).GetDraftVelocity().z, 0.0f);  // the air moves with the follower
  EXPECT_LT(gap(), before - 1.0f) << before;
  GetHatTree().Clear();
  GetTireManager().FreeAll();
}

}  // namespace
