// Models in motion with the car's gains and step: pendulums, a hinged door and a bar chain
// keep their constraints and their energy; MoveBodies carries connected bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dynamics/body_math.h"
#include "dynamics/multi_body.h"
#include "dynamics/tests/multibody_test_support.h"
#include "tools/lib/pm_writer.h"

namespace {

using body_math::MulVec;

// Gives the ground an enormous mass instead of marking it as fixed. A constraint pulling with 100
// N accelerates it by only 1e-10 m/s², so over a minute it stays in place as far as the limits
// below can tell.
void Ground(PmWriter& pm, const Vec3d& pos) {
  pm.Section("BODY").Name("name", "ground").Number("mass", 1e12).Vector("inertia", {1e12, 1e12, 1e12}).Vector("pos", pos);
}
void Ball(PmWriter& pm, const std::string& name, double mass, const Vec3d& inertia, const Vec3d& pos) {
  pm.Section("BODY").Name("name", name).Number("mass", mass).Vector("inertia", inertia).Vector("pos", pos);
}


// Both fields hold the worst value met after any step, not the last one, so a short excursion in
// the middle of a run still fails the test.
struct Motion {
  double worstSeparation = 0.0;
  double worstEnergyDrift = 0.0;  // relative to the scale given
};

// Runs the model under gravity for `seconds` in car steps.
Motion RunUnderGravity(MultiBody& model, double seconds, double energyScale) {
  Motion out;
  const double e0 = mbtest::Energy(model);
  double t = 0.0;
  while (t < seconds) {
    // Time advances by what StepModel returns, so the run ends at the first step that reaches or
    // passes `seconds`. Gravity goes in as a callback, leaving the step to decide when forces are
    // gathered.
    t += mbtest::StepModel(model, mbtest::kCarStep, [&] { mbtest::AddGravity(model); });
    out.worstSeparation = std::max(out.worstSeparation, mbtest::WorstSeparation(model));
    // Gains and losses count alike. The divisor is the energy the motion exchanges, not e0, so the
    // percentage doesn't depend on where height zero lies. It must not be zero.
    out.worstEnergyDrift = std::max(out.worstEnergyDrift, std::fabs(mbtest::Energy(model) - e0) / energyScale);
  }
  return out;
}

// Each block below writes one model and works out by hand how much energy its motion trades
// between height and speed. The loop at the end then holds all of them to the same two limits.
TEST(MultiBodyDynamicsTest, PendulumDoorAndChainKeepConstraintsAndEnergy) {
  // Set before any model is stepped, so all the runs use the car's gains.
  mbtest::ScopedGains gains(mbtest::kCarKp, mbtest::kCarKd);
  mbtest::ModelFolder folder;
  struct Case {
    const char* what;
    std::string text;
    double energyScale;  // the energy the motion exchanges
  };
  std::vector<Case> cases;
  {
    PmWriter pm;
    // A 2 m pendulum let go at 0.3 rad.
    Ground(pm, {0, 3, 0});
    // With 0.3 rad this puts the bob at about (0.591, 1.089, 0), which is exactly 2 m from the
    // joint at (0, 3, 0).
    Ball(pm, "bob", 1.0, {0.01, 0.01, 0.01}, {2 * std::sin(0.3), 3 - 2 * std::cos(0.3), 0});
    pm.Section("JOINT").Name("posbody", "bob").Name("negbody", "ground").Vector("pos", {0, 3, 0});
    // The bob's height above its lowest point is 2 * (1 - cos 0.3) = 0.0893 m, so about 0.88 J is
    // exchanged and the 1% limit allows a drift of less than 0.009 J.
    cases.push_back({"pendulum", pm.Text(), 1.0 * mbtest::kGravity * 2 * (1 - std::cos(0.3))});
  }
  {
    PmWriter pm;
    // A door on an axis leaning 0.3 rad from the vertical, let go 0.3 rad from where its
    // centre hangs lowest (along the part of gravity square to the axis).
    const double lean = 0.3, swing = 0.3, arm = 0.5;
    // Square to the axis (0, 1, lean), since the dot product is -lean + lean = 0, and pointing
    // downwards because y is negative.
    const Vec3d down = Normalized(Vec3d{0, -lean, 1});
    // `down` and the x axis are perpendicular unit vectors, so the cosine and sine mix is again a
    // unit vector and the centre lies exactly `arm` from the pivot for any swing.
    const Vec3d centre = Vec3d{0, 1, 0} + (down * std::cos(swing) + Vec3d{1, 0, 0} * std::sin(swing)) * arm;
    Ground(pm, {0, 1, 0});
    Ball(pm, "door", 20.0, {2.0, 1.5, 0.6}, centre);
    // The joint takes three freedoms by pinning the point and the hinge takes two by holding the
    // axis. That leaves the door only its turn about the axis.
    pm.Section("JOINT&HINGE")
        .Name("name", "hinge")
        .Name("posbody", "door")
        .Name("negbody", "ground")
        .Vector("pos", {0, 1, 0})
        .Vector("axis", {0, 1, lean});
    // The part of gravity along the axis can't turn the door. The part square to it is g * lean /
    // sqrt(1 + lean²), here 0.287 g, and the door swings like a pendulum in that weaker field.
    const double gSquare = mbtest::kGravity * lean / std::sqrt(1 + lean * lean);
    cases.push_back({"hinged door", pm.Text(), 20.0 * gSquare * arm * (1 - std::cos(swing))});
  }
  {
    PmWriter pm;
    Ground(pm, {0, 3, 0});
    // Hanging from the ground, its lowest ball pulled 0.3 m aside.
    const Vec3d p[3] = {{0.05, 2.5, 0}, {0.15, 2.0, 0.02}, {0.3, 1.5, 0.05}};
    for (int i = 0; i < 3; ++i) Ball(pm, "ball" + std::to_string(i), 1.0, {0.01, 0.01, 0.01}, p[i]);
    // Each bar runs from ball centre to ball centre, so its force has no lever arm on a ball and
    // the chain's energy stays in height and straight-line speed.
    pm.Section("BAR").Name("posbody", "ball0").Name("negbody", "ground").Vector("pos", p[0]).Vector("neg", {0, 3, 0});
    pm.Section("BAR").Name("posbody", "ball1").Name("negbody", "ball0").Vector("pos", p[1]).Vector("neg", p[0]);
    pm.Section("BAR").Name("posbody", "ball2").Name("negbody", "ball1").Vector("pos", p[2]).Vector("neg", p[1]);
    // The energy it can exchange: its height above the chain hanging straight down.
    double rest = 0.0, y = 3.0;
    for (int i = 0; i < 3; ++i) {
      // `y` steps down by each bar's length, giving the height of that ball in a straight hanging
      // chain. The bars are about 0.502, 0.510 and 0.523 m, so the balls start 0.0025, 0.0128 and
      // 0.0357 m above it, 0.051 m together. The balls weigh 1 kg each, so this sum times gravity
      // is the energy.
      y -= Length(p[i] - (i == 0 ? Vec3d{0, 3, 0} : p[i - 1]));
      rest += p[i].y - y;
    }
    cases.push_back({"bar chain", pm.Text(), mbtest::kGravity * rest});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiBody model;
    ASSERT_EQ(model.Load(folder.Write("m.pm", c.text).c_str()), 0) << folder.ErrorText();
    const Motion m = RunUnderGravity(model, 60.0, c.energyScale);
    EXPECT_LT(m.worstSeparation, 1e-3);
    EXPECT_LT(m.worstEnergyDrift, 0.01);
  }
}

// Measures the swing time over ten periods and compares it with the small-angle formula for a body
// with inertia of its own. At 0.05 rad the amplitude lengthens the period by only about 0.016%,
// far inside the 0.5% limit.
TEST(MultiBodyDynamicsTest, CompoundPendulumPeriod) {
  mbtest::ScopedGains gains(mbtest::kCarKp, mbtest::kCarKd);
  mbtest::ModelFolder folder;
  const double m = 2.0, ic = 0.05, d = 0.5, angle = 0.05;
  PmWriter pm;
  Ground(pm, {0, 2, 0});
  Ball(pm, "bob", m, {ic, ic, ic}, {d * std::sin(angle), 2 - d * std::cos(angle), 0});
  pm.Section("JOINT").Name("posbody", "bob").Name("negbody", "ground").Vector("pos", {0, 2, 0});
  MultiBody model;
  ASSERT_EQ(model.Load(folder.Write("p.pm", pm.Text()).c_str()), 0) << folder.ErrorText();
  PhysicsBody& bob = *model.FindBody("bob");
  // Times at which the bob passes the bottom moving in -x.
  std::vector<double> crossings;
  double t = 0.0, lastX = bob.position.x;
  // Eleven crossings enclose ten full periods. The time limit ends the loop if the bob doesn't
  // swing.
  while (crossings.size() < 11 && t < 60.0) {
    const double h = mbtest::StepModel(model, mbtest::kCarStep, [&] { mbtest::AddGravity(model); });
    const double x = bob.position.x;
    // Places the crossing inside the step by a straight line between the two positions. From 0.003
    // to -0.001 it lies three quarters of the way through. `t` is still the step's start here, so
    // it may only be advanced afterwards. The strict test on lastX counts a landing on exactly
    // zero once and keeps the divisor positive.
    if (lastX > 0.0 && x <= 0.0) crossings.push_back(t + h * lastX / (lastX - x));
    lastX = x;
    t += h;
  }
  ASSERT_EQ(crossings.size(), 11u);
  const double period = (crossings.back() - crossings.front()) / 10.0;
  // Inertia about the pivot is 0.05 + 2 * 0.5² = 0.55, which gives a period of about 1.49 s.
  // Leaving out the bob's own inertia would shorten it by almost 5%, so the test would notice.
  const double expected = 2 * M_PI * std::sqrt((ic + m * d * d) / (m * mbtest::kGravity * d));
  EXPECT_NEAR(period, expected, 0.005 * expected);
}

TEST(MultiBodyDynamicsTest, MoveBodiesCarriesConnectedBodiesAndKeepsMomenta) {
  mbtest::ModelFolder folder;
  PmWriter pm;
  Ball(pm, "root", 2.0, {1, 2, 3}, {0, 1, 0});
  Ball(pm, "kid", 1.0, {1, 1, 2}, {1, 1, 0});
  Ball(pm, "lone", 1.0, {2, 1, 1}, {-1, 1, 0});
  Ball(pm, "free", 1.0, {1, 1, 1}, {0, 5, 0});
  pm.Section("JOINT").Name("name", "kid_joint").Name("posbody", "kid").Name("negbody", "root").Vector("pos", {0.5, 1, 0});
  pm.Section("JOINT").Name("name", "lone_joint").Name("posbody", "lone").Name("negbody", "root").Vector("pos", {-0.5, 1, 0});
  const std::string path = folder.Write("move.pm", pm.Text());

  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    MultiBody model;
    ASSERT_EQ(model.Load(path.c_str()), 0) << folder.ErrorText();
    // Joint 1 is lone_joint, the second in the file. Disabling it must cut the link, so a
    // connected move leaves "lone" behind just like "free", which has no joint at all.
    model.GetJoint(1)->flags |= kConstraintDisabled;
    std::vector<Vec3d> positions, velocities, momenta;
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      PhysicsBody& b = *model.GetBody(i);
      b.velocity = {0.1 * i, 1.0, -0.5};
      // The orientation is set before the angular velocity because the angular momentum saved
      // below depends on how the body's unequal inertias are turned.
      b.SetOrientation({0.1 * i, 0.2, -0.1});
      b.SetAngularVelocity({1.0, -0.5 * i, 0.25});
      positions.push_back(b.position);
      velocities.push_back(b.velocity);
      momenta.push_back(b.angularMomentum);
    }
    const MultiBodyJoint& j = *model.GetJoint(0);
    // Turning the bodies about their own centres has already pulled the joint's two points apart,
    // so the move is checked against this gap and not against zero.
    const double gap =
        Length(mbtest::World(*j.posBody, j.posPoint->local) - mbtest::World(*j.negBody, j.negPoint->local));
    PhysicsBody* root = model.FindBody("root");
    const Mat3d before = root->orientation;
    const Vec3d target{3, 2, 1}, angles{0.1, 1.2, -0.3};
    model.MoveBodies(root, target, angles, connected);

    Mat3d after, turn;
    body_math::AnglesToMatrix(angles, after);
    Mat3d beforeT;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) beforeT(r, c) = before(c, r);
    // The transpose of a rotation is its inverse, so `turn` is the rotation that takes the root
    // from its old orientation to the new one.
    body_math::Multiply(after, beforeT, turn);
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      PhysicsBody& b = *model.GetBody(i);
      SCOPED_TRACE(b.GetName());
      const bool moves = !connected || b.GetName() == "ROOT" || b.GetName() == "KID";
      // Bodies that move swing rigidly around the root's old position and are then set down around
      // the target. For the root itself the offset is zero, which leaves just the target. With
      // `connected` false every body moves, joined or not.
      const Vec3d expected = moves ? MulVec(turn, positions[i] - positions[0]) + target : positions[i];
      EXPECT_LT(Length(b.position - expected), 1e-12);
      EXPECT_EQ(b.velocity, velocities[i]);
      EXPECT_LT(Length(b.angularMomentum - momenta[i]), 1e-12);
      // The move turns the body but keeps its world angular momentum, so the angular velocity has
      // to be worked out again from the turned inertia.
      EXPECT_LT(Length(MulVec(b.worldInverseInertia, b.angularMomentum) - b.angularVelocity), 1e-12);
    }
    EXPECT_LT(Length(root->orientation.Row(0) - after.Row(0)), 1e-12);
    // Root and kid move as one: their joint's gap is kept.
    EXPECT_NEAR(Length(mbtest::World(*j.posBody, j.posPoint->local) - mbtest::World(*j.negBody, j.negPoint->local)),
                gap, 1e-12);
  }
}

TEST(MultiBodyDynamicsTest, DisabledBarCarriesNoForceAndRestLengthFollowsThePose) {
  mbtest::ModelFolder folder;
  PmWriter pm;
  Ball(pm, "a", 1.0, {1, 1, 1}, {0, 0, 0});
  Ball(pm, "b", 1.0, {1, 1, 1}, {1, 0, 0});
  pm.Section("BAR").Name("name", "link").Name("posbody", "b").Name("negbody", "a").Vector("pos", {1, 0, 0}).Vector("neg", {0, 0, 0});
  MultiBody model;
  ASSERT_EQ(model.Load(folder.Write("bar.pm", pm.Text()).c_str()), 0);
  MultiBodyBar* bar = model.FindBar("Link");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->posPoint->restLength, 1.0);
  PhysicsBody& b = *model.FindBody("b");
  b.position = {2, 0, 0};
  // Moving a body doesn't change the rest length by itself. This call takes the present distance,
  // 2, as the new one, and both end points must receive it.
  model.SetBarLengthFromPose(bar);
  EXPECT_EQ(bar->posPoint->restLength, 2.0);
  EXPECT_EQ(bar->negPoint->restLength, 2.0);
  // Pulled apart: the bar pulls back while enabled, and carries nothing when disabled.
  b.position = {2.5, 0, 0};
  model.ClearForces();
  model.Solve();
  model.ApplyConstraintForces();
  EXPECT_LT(b.GetForce().x, 0.0);
  bar->flags |= kConstraintDisabled;
  // Forces accumulate on the bodies, so without clearing them the pull from the enabled solve
  // would still be there and the zero below would fail.
  model.ClearForces();
  model.Solve();
  model.ApplyConstraintForces();
  // The bar is the model's only constraint and has one row, so entry 0 is its whole solution.
  EXPECT_EQ(model.GetVector()[0], 0.0);
  EXPECT_EQ(b.GetForce().x, 0.0);
}

}  // namespace
