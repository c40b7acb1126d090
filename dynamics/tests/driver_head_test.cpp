// The driver's head: its physics file (the demo's read back, hostile ones refused), the spring
// kinds, settling and the view offset with the player's options and the file's limits.
#include "dynamics/driver_head.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/tests/tire_test_fixture.h"
#include "player/plrfile.h"
#include "tools/lib/demo_head.h"

namespace {

class DriverHeadTest : public TireTest {
 protected:
  void SetUp() override {
    TireTest::SetUp();
    chassis_.Init("body", 1300.0, {2600.0, 2700.0, 480.0});
    chassis_.position = {1.0, 0.5, -2.0};
    body_math::AnglesToMatrix({0.02, 0.6, -0.01}, chassis_.orientation);
    chassis_.UpdateWorldInertia();
    headBody_.Init("driver_head", 5.0, {0.02, 0.02, 0.02});
  }
  void TearDown() override {
    GetPlayerFile().graphics.headPhysics.Reset();
    GetPlayerFile().graphics.headRotation.Reset();
    TireTest::TearDown();
  }

  // Builds the head from a file text with the head body at its rest point, unturned
  // against the chassis.
  void BuildHead(const std::string& text, const Vec3d& rest = {0.37, 0.6, 0.15}) {
    const std::string path = Write("head.ini", text);
    headBody_.position = chassis_.position + body_math::MulVec(chassis_.orientation, rest);
    headBody_.orientation = chassis_.orientation;
    headBody_.UpdateWorldInertia();
    head_.Build(&headBody_, path.c_str(), rest, Vec3d());
  }
  // The head's force after one evaluation of its springs.
  Vec3d SpringForce() {
    headBody_.ClearForces();
    head_.AddSpringForces(chassis_);
    return headBody_.GetForce();
  }

  PhysicsBody chassis_, headBody_;
  DriverHead head_;
};

TEST_F(DriverHeadTest, TheDemoHeadFileReadsBackAndSettles) {
  // The file the generator wrote into the demo installation.
  std::ifstream in(std::string(VORTREK_DEMO_DIR) + "/" + demo_head::kFile, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), demo_head::HeadText());
  BuildHead(written.str());
  EXPECT_EQ(TakeTrace(), "");
  ASSERT_EQ(head_.GetHead(), &headBody_);
  EXPECT_EQ(headBody_.mass, demo_head::kMass);
  EXPECT_EQ(headBody_.inverseMass, 1.0 / demo_head::kMass);
  EXPECT_EQ(headBody_.inertia.y, demo_head::kInertia);
  EXPECT_EQ(head_.GetMaxPosition().z, demo_head::kPositionLimit);
  EXPECT_EQ(head_.GetMinOrientation().x, -demo_head::kOrientationLimit * 0.017453292519943295);
  ASSERT_EQ(head_.GetSpringCount(), demo_head::kSprings + 1);
  EXPECT_EQ(head_.GetSpringCapacity(), 6);  // grown by three at a time
  EXPECT_EQ(head_.GetSpring(3).kind, HeadSpring::kFreeDamping);
  const HeadSpring& behind = head_.GetSpring(2);
  EXPECT_EQ(behind.kind, HeadSpring::kNormal);
  EXPECT_EQ(behind.stiffness, demo_head::kStiffness);
  EXPECT_EQ(behind.damping, demo_head::kDamping);
  // The anchor in chassis coordinates: the rest point plus the file's value.
  EXPECT_NEAR(behind.chassisPoint.z, 0.15 + demo_head::kBehind, 1e-12);
  EXPECT_NEAR(behind.chassisPoint.y, 0.6 + demo_head::kBelow + demo_head::AnchorRaise(), 1e-12);

  // Moved off its rest point, it comes back to rest inside its limits.
  headBody_.position = headBody_.position + Vec3d{0.01, -0.02, 0.005};
  Vec3d offset{9, 9, 9};
  EXPECT_TRUE(head_.Settle(chassis_, &offset));
  for (double v : {offset.x, offset.y, offset.z}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), demo_head::kPositionLimit);
  }
  EXPECT_NEAR(Length(offset), 0.0, 1e-3);  // the anchors' centre holds it near its rest point
}

TEST_F(DriverHeadTest, SpringKinds) {
  // The head at the rest point; the anchor 0.1 m above it in chassis axes.
  const std::string spring = "Spring=%s\nSpringBody=(0,0.1,0)\nSpringParams=(1000,50)\n";
  auto file = [&](const char* kind, const char* more = "") {
    std::string text = "HeadMass=5\n";
    char line[256];
    std::snprintf(line, sizeof line, spring.c_str(), kind);
    return text + line + more;
  };
  const Vec3d up = chassis_.orientation.Column(1), side = chassis_.orientation.Column(0);

  // A normal spring pulls the head towards its anchor; moving apart stiffens it.
  BuildHead(file("normal"));
  EXPECT_NEAR(Length(SpringForce() - up * 100.0), 0.0, 1e-9);
  headBody_.velocity = up * -1.0;
  EXPECT_NEAR(Length(SpringForce() - up * 150.0), 0.0, 1e-9);
  headBody_.velocity = Vec3d();

  // A collision length of 0.15: nothing within it; beyond it only the push or pull its
  // stretch says.
  BuildHead(file("NORMAL", "SpringCollLen=0.15\n"));
  EXPECT_EQ(Length(SpringForce()), 0.0);  // |s| = 0.1
  headBody_.position = headBody_.position - up * 0.1;  // stretched to 0.2
  EXPECT_NEAR(Dot(SpringForce(), up), 200.0, 1e-9);
  headBody_.velocity = up * 5.0;  // closing fast: the sum would push
  EXPECT_EQ(Length(SpringForce()), 0.0);
  headBody_.velocity = Vec3d();

  // A sliding spring acts along its own line only.
  BuildHead(file("Sliding", "SpringDir=(1,0,0)\n"));
  headBody_.position = headBody_.position - side * 0.02;
  EXPECT_NEAR(Length(SpringForce() - side * 20.0), 0.0, 1e-9);

  // Free damping damps across its line as well as along it.
  BuildHead(file("FREEDAMPING"));
  headBody_.velocity = side * 2.0;
  const Vec3d f = SpringForce();
  EXPECT_NEAR(Dot(f, side), -100.0, 1e-9);
  EXPECT_NEAR(Dot(f, up), 100.0, 1e-9);

  // An unknown kind starts no spring; the keys after it are not given to the one before.
  BuildHead(file("NORMAL") + "Spring=ROPE\nSpringParams=(7,7)\n");
  ASSERT_EQ(head_.GetSpringCount(), 1);
  EXPECT_EQ(head_.GetSpring(0).stiffness, 1000.0);
}

TEST_F(DriverHeadTest, OffsetsWithTheOptionsAndLimits) {
  const std::string limits = "HeadMass=5\nMinPos=(-0.05,-0.05,-0.05)\nMaxPos=(0.05,0.05,0.05)\n"
                             "MinOri=(-10,-10,-10)\nMaxOri=(10,10,10)\n";
  struct Case {
    const char* what;
    float physics, rotation;
    Vec3d move, turn;  // head motion in chassis axes, its turn as angles
    Vec3d position, orientation;
  };
  const Case kCases[] = {
      {"as it moved", 1.0f, 1.0f, {0.01, -0.02, 0.03}, {0.05, 0.0, 0.0}, {0.01, -0.02, 0.03}, {0.05, 0.0, 0.0}},
      {"halved", 0.5f, 1.0f, {0.01, -0.02, 0.03}, {0.0, 0.08, 0.0}, {0.005, -0.01, 0.015}, {0.0, 0.04, 0.0}},
      {"held at the limits", 1.0f, 2.0f, {0.2, -0.2, 0.0}, {0.0, 0.0, -0.15}, {0.05, -0.05, 0.0},
       {0.0, 0.0, -0.17453292519943295}},
      {"no head physics", 0.0f, 1.0f, {0.02, 0.02, 0.02}, {0.1, 0.1, 0.1}, {}, {}},
  };
  for (const Case& c : kCases) {
    GetPlayerFile().graphics.headPhysics.Set(c.physics);
    GetPlayerFile().graphics.headRotation.Set(c.rotation);
    BuildHead(limits);
    headBody_.position = headBody_.position + body_math::MulVec(chassis_.orientation, c.move);
    Mat3d turn;
    body_math::AnglesToMatrix(c.turn, turn);
    body_math::Multiply(chassis_.orientation, turn, headBody_.orientation);
    Vec3d position, orientation;
    head_.GetOffset(chassis_, &position, &orientation);
    EXPECT_NEAR(Length(position - c.position), 0.0, 1e-12) << c.what;
    EXPECT_NEAR(Length(orientation - c.orientation), 0.0, 1e-12) << c.what;
  }
}

TEST_F(DriverHeadTest, HostileFilesAndMissingParts) {
  std::string many = "HeadMass=5\n";
  for (int i = 0; i < 10000; ++i) many += "Spring=NORMAL\nSpringParams=(10,1)\n";
  struct Case {
    const char* what;
    std::string text;
    bool head;
    int springs;
    const char* trace;  // null: none
  };
  const Case kCases[] = {
      {"zero mass", "HeadMass=0\nSpring=NORMAL\n", false, 1, "must be positive"},
      {"NaN mass", "HeadMass=nan\n", true, 0, "not a number"},
      {"negative inertia", "HeadInertia=(0.01,-1,0.01)\n", false, 0, "must be positive"},
      {"10000 springs", many, true, DriverHead::kMaxSprings, "more than 64 springs"},
      {"unknown kinds and keys before any spring", "SpringParams=(5,5)\nSpring=COIL\nSpring=\n", true, 0, nullptr},
  };
  for (const Case& c : kCases) {
    TakeTrace();
    headBody_.Init("driver_head", 5.0, {0.02, 0.02, 0.02});
    BuildHead(c.text);
    const std::string trace = TakeTrace();
    EXPECT_EQ(head_.GetHead() != nullptr, c.head) << c.what;
    EXPECT_EQ(head_.GetSpringCount(), c.springs) << c.what;
    if (c.trace != nullptr) {
      EXPECT_TRUE(Has(trace, c.trace)) << c.what << ": " << trace;
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1) << c.what << ": " << trace;
    } else {
      EXPECT_EQ(trace, "") << c.what;
    }
  }

  // Without a head body or without a file: nothing, and zero offsets.
  Vec3d position{1, 1, 1}, orientation{1, 1, 1};
  head_.Build(nullptr, Write("head.ini", demo_head::HeadText()).c_str(), {0.3, 0.6, 0.1}, Vec3d());
  EXPECT_FALSE(head_.Settle(chassis_, &position));
  head_.GetOffset(chassis_, &position, &orientation);
  EXPECT_EQ(Length(position) + Length(orientation), 0.0);
  head_.Build(&headBody_, (folder_ / "missing.ini").c_str(), {0.3, 0.6, 0.1}, Vec3d());
  EXPECT_EQ(head_.GetSpringCount(), 0);

  // A head that cannot come to rest (nothing holds it against gravity) leaves the offset 0.
  BuildHead("HeadMass=5\nMinPos=(-1,-1,-1)\nMaxPos=(1,1,1)\n");
  position = {1, 1, 1};
  EXPECT_FALSE(head_.Settle(chassis_, &position));
  EXPECT_EQ(Length(position), 0.0);
}

// Broken spring values must neither reach the settling nor keep it busy: the non-finite
// and the absurd are refused with a line each, and what remains settles or gives up within
// a bounded number of steps (files like these once ran the settling for a second).
TEST_F(DriverHeadTest, AbsurdValuesAreRefusedAndSettlingEndsSoon) {
  std::string undamped = "HeadMass=6\n";
  for (int i = 0; i < DriverHead::kMaxSprings; ++i) undamped += "Spring=NORMAL\nSpringBody=(0,0.1,0)\nSpringParams=(300,0)\n";
  struct Case {
    const char* what;
    std::string text;
    int traceLines;  // one for each refused key
    bool settles;
    int maxSteps;
  };
  const Case kCases[] = {
      {"not finite",
       demo_head::HeadText() + "Spring=NORMAL\nSpringParams=(2e308,60)\nSpringParams=(nan,1)\n"
                               "SpringBody=(inf,0,0)\nSpringParam8s=nan\nSpring,1e308)\nHeadMass=-inf\n",
       4, true, 1000},
      {"huge but finite",
       "HeadMass=1e308\nHeadInertia=(1e300,1e300,1e300)\nMinPos=(-1e308,-1e308,-1e308)\nMaxOri=(1e300,0,0)\n"
       "Spring=NORMAL\nSpringBody=(0,1e308,0)\nSpringHead=(1e200,0,0)\nSpringParams=(1e308,1e308)\n"
       "SpringCollLen=1e300\nSpring=SLIDING\nSpringParams=(3000,1e9)\n",
       9, false, 1000},
      {"stiff springs on a light head",
       "HeadMass=1e-6\nHeadInertia=(1e-9,1e-9,1e-9)\nSpring=NORMAL\nSpringBody=(0,0.1,0)\nSpringParams=(1e7,1e4)\n", 0,
       false, 1000},
      // Nothing damps it: it swings until the settling's work for 64 springs is spent.
      {"64 undamped springs", undamped, 0, false, DriverHead::kSettleIterations / 16},
  };
  for (const Case& c : kCases) {
    TakeTrace();
    headBody_.Init("driver_head", 5.0, {0.02, 0.02, 0.02});
    BuildHead(c.text);
    const std::string trace = TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), c.traceLines) << c.what << ": " << trace;
    ASSERT_EQ(head_.GetHead(), &headBody_) << c.what;
    EXPECT_TRUE(std::isfinite(headBody_.mass) && headBody_.mass <= 100.0) << c.what;
    for (int i = 0; i < head_.GetSpringCount(); ++i) {
      const HeadSpring& s = head_.GetSpring(i);
      EXPECT_LE(std::fabs(s.stiffness) + std::fabs(s.damping) + Length(s.chassisPoint) + s.collisionLength, 1e8)
          << c.what << ", spring " << i;
    }
    Vec3d offset{9, 9, 9};
    EXPECT_EQ(head_.Settle(chassis_, &offset), c.settles) << c.what;
    EXPECT_LE(head_.GetSettleSteps(), c.maxSteps) << c.what;
    for (double v : {offset.x, offset.y, offset.z}) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0) << c.what;
    if (!c.settles) {
      EXPECT_EQ(Length(offset), 0.0) << c.what;
    }
  }
}

}  // namespace
