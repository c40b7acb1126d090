// Contacts on the demo oval in the headless harness: a light car driven head-on into the
// outer wall is stopped along the wall's normal by one contact pass, moved out of it, and
// given the impulse its effective mass and approach speed call for; two light cars that touch
// share the push-out by mass and exchange equal and opposite impulses; the full-model car gets
// the impulse as a force held for one pass only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/gfx/scene/scene.h"
#include "net/netcomm.h"
#include "platform/gpu/recording_device.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/vidman.h"
#include "tools/lib/demo_race_lines.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/oval_pose.h"
#include "vehicles/vehicle_slot.h"
#include "race/vehicle_status.h"
#include "race/pit_stop.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

using oval_pose::Facing;
using oval_pose::Horizontal;
using oval_pose::ToF;

int Count(const char* call) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) n += std::string(e.call) == call ? 1 : 0;
  return n;
}

// The harness started with a race session of one light car in session phase `phase`.
void StartOneLightCar(RaceHarness& h, int phase) {
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = phase;
  ASSERT_TRUE(h.BeginSession(plan));
}

// On the front straight, 4 m from the outer wall (the track's right, -Left) and facing it.
struct WallApproach {
  Vec3f out, position;
  Mat3f orientation;
  WallApproach() {
    const track::TrackDescription track;
    const double s = 60.0;
    out = -ToF(track.Left(s));
    const Vec3f up(0, 1, 0);
    const Vec3f left = Cross(up, -out);
    orientation = Mat3f::FromRows(left, up, -out).Transposed();
    position = ToF(track.SurfacePoint(s, -5.0)) + Vec3f(0, 0.55f, 0);
  }
};

TEST(HarnessContacts, ALightCarHeadOnIntoTheOuterWallAt30MetresASecond) {
  RaceHarness h(FieldTickFrames());
  ASSERT_NO_FATAL_FAILURE(StartOneLightCar(h, 3));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_NE(car.GetGraphics().GetRootInstance(), nullptr);
  // The track's walls are filed in the search grid when the session is built.
  EXPECT_GT(GetDynObjectManager().GetFixedCount(), 0);
  const WallApproach wall;
  const Vec3f out = wall.out;
  constexpr float kSpeed = 30.0f;
  bool placed = false, hit = false;
  float approach = 0.0f, after = 0.0f, impulse = 0.0f, expected = 0.0f, leftDepth = 0.0f;
  h.RunFrames(80, [&](RaceHarness&) {
    if (!placed) {
      car.SetMotion(wall.position, wall.orientation, out * kSpeed);
      car.SetControls(0.0f, 0.0f, 0.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    const ContactList& list = GetContactList();
    if (!hit && list.Count() > 0) {
      hit = true;
      after = Dot(car.GetVelocity(), list[0].normal);
      float largest = 0.0f;
      for (int i = 0; i < list.Count(); ++i) {
        const ContactRecord& c = list[i];
        impulse += std::fabs(c.impulse);
        if (std::fabs(c.impulse) > largest) {
          largest = std::fabs(c.impulse);
          expected = approach / car.GetPointResponse(c.contactPoint, c.normal, nullptr, nullptr);
        }
        // What is left of the probe's way past the surface.
        const Vec3f end = car.GetPosition() + car.GetOrientation() * car.GetProbe(c.probe);
        leftDepth = std::max(leftDepth, Dot(c.hitPoint - end, c.normal));
      }
    }
    if (!hit) approach = -Dot(car.GetVelocity(), -out);
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(hit);
  EXPECT_GT(approach, 0.9f * kSpeed);
  EXPECT_LE(std::fabs(after), 0.05f * approach);
  EXPECT_LT(leftDepth, 0.05f);
  EXPECT_NEAR(impulse, expected, 0.05f * expected);
  h.EndSession();
  h.Finish();
}

// Two computer-driven light cars on the back straight, scripted and solid (a computer car
// waiting in this phase is not), tested against each other every pass; car B weighs half of
// car A. `centre` is a place on the centre line the cars start from, `width` a car's width.
struct TwoLightCars {
  Vehicle* a = nullptr;
  Vehicle* b = nullptr;
  Vec3f ahead, left, centre;
  float width = 0.0f;
};

void StartTwoLightCars(RaceHarness& h, TwoLightCars* out) {
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  plan.beforeInit = [] { GetPlayerFile().game.aiToAICollisionRate.Set(40); };
  ASSERT_TRUE(h.BeginSession(plan));
  ASSERT_EQ(GetDynObjectManager().GetCollisionPeriod(), 8);
  DynMan& dyn = GetDynMan();
  Vehicle& a = dyn.GetSlotById(0)->GetVehicle();
  Vehicle& b = dyn.GetSlotById(1)->GetVehicle();
  for (int s = 0; s < 2; ++s) {
    dyn.GetSlotById(s)->SetScriptedControl(true);
    dyn.GetSlotById(s)->SetCollidable(true);
  }
  b.SetEmptyMass(b.GetEmptyMass() - (b.GetMass() - 0.5f * a.GetMass()));
  ASSERT_NEAR(b.GetMass(), 0.5f * a.GetMass(), 0.01f);
  const track::TrackDescription track;
  const double s0 = track.Length() / 2;
  out->a = &a;
  out->b = &b;
  out->ahead = ToF(track.Heading(s0));
  out->left = ToF(track.Left(s0));
  out->centre = ToF(track.SurfacePoint(s0, 0.0)) + Vec3f(0.0f, 0.55f, 0.0f);
  out->width = a.GetGraphics().GetBoxHigh().x - a.GetGraphics().GetBoxLow().x;
}

// Two computer-driven light cars on the back straight, tested against each other every pass;
// car B weighs half of car A. Standing 15 cm into each other they take no impulse, and the
// push-out moves the lighter car twice as far as the heavier.
// A light car probes for walls only near one; wherever it probed last, the car is still
// drawn where it is now: driven into the outer wall of the front straight and then put on
// the middle of the back straight, the model's drawn origin stays on the car's own pose.
TEST(HarnessContacts, ALightCarAwayFromTheWallsIsDrawnWhereItIs) {
  RaceHarness h(FieldTickFrames());
  ASSERT_NO_FATAL_FAILURE(StartOneLightCar(h, 3));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  Instance* root = car.GetGraphics().GetRootInstance();
  ASSERT_NE(root, nullptr);
  const track::TrackDescription track;
  struct Place {
    Vec3f position, along;
  };
  auto placeAt = [&track](double s, double t) {
    return Place{ToF(track.SurfacePoint(s, t)) + Vec3f(0, 0.55f, 0), ToF(track.Heading(s))};
  };
  const WallApproach wall;
  const Place middle = placeAt(track.Length() * 0.5 + 60.0, 0.0);
  // The drawing is seen (the recording device keeps its calls): an unseen frame moves the root
  // but leaves its angles and its tree to the next seen frame, which places it whole.
  auto* recording = dynamic_cast<gpu::RecordingSystem*>(GraphicsDevice::Global().System());
  ASSERT_NE(recording, nullptr);
  recording->Log().SetKeeping(true);
  int frame = 0;
  float worstNear = 0.0f, worstAway = 0.0f, worstTurn = 0.0f;
  h.RunFrames(60, [&](RaceHarness&) {
    recording->Log().Clear();
    if (frame == 0) car.SetMotion(wall.position, wall.orientation, wall.out * 10.0f);
    if (frame == 20) car.SetMotion(middle.position, Facing(middle.along), middle.along * 30.0f);
    car.SetControls(0.0f, 0.0f, 0.0f);
    if (frame > 1 && frame != 20 && frame != 21) {
      root->UpdateTransform(nullptr, nullptr);
      const VehicleGraphics& g = car.GetGraphics();
      const Vec3f drawn = root->WorldMatrix().Translation();
      const Vec3f pose = g.GetPosition() + g.GetOrientation() * car.GetGraphicsOffset();
      float& worst = frame < 20 ? worstNear : worstAway;
      worst = std::max(worst, Length(drawn - pose));
      // Turned as the body is: each row of the drawn rotation is a body axis.
      const Mat3f turn = root->WorldMatrix().Rotation();
      for (int axis = 0; axis < 3; ++axis) {
        worstTurn = std::max(worstTurn, Length(turn.Row(axis) - g.GetOrientation().Column(axis)));
      }
    }
    ++frame;
    return RaceHarness::kGoOn;
  });
  EXPECT_LT(worstNear, 0.05f) << "the car was drawn away from its pose by the wall";
  EXPECT_LT(worstAway, 0.05f) << "the car was drawn away from its pose away from the walls";
  EXPECT_LT(worstTurn, 0.01f) << "the car was drawn turned away from its body's axes";
  recording->Log().SetKeeping(false);
  recording->Log().Clear();
  h.EndSession();
  h.Finish();
}

TEST(HarnessContacts, TwoStandingLightCarsShareThePushOutByMass) {
  RaceHarness h(FieldTickFrames());
  TwoLightCars cars;
  ASSERT_NO_FATAL_FAILURE(StartTwoLightCars(h, &cars));
  DynMan& dyn = GetDynMan();
  Vehicle& a = *cars.a;
  Vehicle& b = *cars.b;
  const Vec3f ahead = cars.ahead, left = cars.left, aAt = cars.centre;
  const float width = cars.width;

  // 1. Standing side by side, 15 cm into each other: no impulse, and the push-out moves the
  // lighter car twice as far as the heavier.
  const Vec3f bSide = aAt + left * (width - 0.15f);
  h.RunFrames(1, [&](RaceHarness&) {
    for (int s = 0; s < 2; ++s) dyn.GetSlotById(s)->SetCollidable(true);
    a.SetMotion(aAt, Facing(ahead), Vec3f());
    b.SetMotion(bSide, Facing(ahead), Vec3f());
    for (Vehicle* car : {&a, &b}) car->SetControls(0.0f, 1.0f, 0.0f);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(1);
  const Vec3f movedA = Horizontal(a.GetPosition() - aAt), movedB = Horizontal(b.GetPosition() - bSide);
  EXPECT_GT(Dot(movedB, left), 0.005f);
  EXPECT_LT(Dot(movedA, left), -0.0025f);
  EXPECT_NEAR(Dot(movedB, left), -2.0f * Dot(movedA, left), 0.1f * Dot(movedB, left));

  h.EndSession();
  h.Finish();
}

// Two computer-driven light cars on the back straight, tested against each other every pass:
// A runs into the flank of B, which weighs half of A. The pass that finds the touch gives the
// two cars equal and opposite impulses along a normal bent onto the line between them, and
// race control's contact record and the spotter hook fire.
TEST(HarnessContacts, TwoLightCarsCollidingExchangeEqualImpulses) {
  RaceHarness h(FieldTickFrames());
  TwoLightCars cars;
  ASSERT_NO_FATAL_FAILURE(StartTwoLightCars(h, &cars));
  DynMan& dyn = GetDynMan();
  Vehicle& a = *cars.a;
  Vehicle& b = *cars.b;
  const Vec3f ahead = cars.ahead, left = cars.left, bAt = cars.centre;

  // A, 7.8 m behind and 3.8 m to the left, turned 20 degrees towards B, runs into B's left
  // flank at 10 m/s while B rolls at 5 m/s, both coasting with their engines running (a car
  // whose engine stands holds its brakes on). B's contact pass runs last in the field's tick,
  // so the contact list read after the frame holds what its probes found.
  const float turn = 20.0f * kPi / 180.0f;
  const Vec3f aAhead = ahead * std::cos(turn) - left * std::sin(turn);
  const Vec3f aStart = bAt - ahead * 7.8f + left * 3.8f;
  h.SetCallLogging(true);
  bool placed = false, hit = false, glancing = false;
  Vec3f previous, before, after, lineAtHit, bLeftAtHit;
  float bentDot = 0.0f;
  h.RunFrames(30, [&](RaceHarness&) {
    for (int s = 0; s < 2; ++s) dyn.GetSlotById(s)->SetCollidable(true);
    for (Vehicle* car : {&a, &b}) car->SetControls(0.0f, 0.0f, 0.0f);
    if (!placed) {
      b.SetMotion(bAt, Facing(ahead), Vec3f());
      b.SetVelocity(ahead * 5.0f);
      a.SetMotion(aStart, Facing(aAhead), Vec3f());
      a.SetVelocity(aAhead * 10.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    // Along the ground: the tyres hold the cars up, which changes their vertical momentum.
    const Vec3f momentum = Horizontal(a.GetVelocity() * a.GetMass() + b.GetVelocity() * b.GetMass());
    if (!hit && Count("Commentary::OnSpotterCheck") > 0) {
      hit = true;
      after = momentum;
      const ContactList& list = GetContactList();
      for (int i = 0; i < list.Count(); ++i) {
        if (list[i].kind != kContactCar) continue;
        const Vehicle* self = list[i].otherCar == &a ? &b : &a;
        const Vehicle* other = list[i].otherCar;
        Vec3f line = self->GetPosition() - other->GetPosition();
        line = line * (1.0f / Length(line));
        lineAtHit = line;
        bLeftAtHit = b.GetOrientation().Column(0);
        bentDot = Dot(list[i].normal, line);
        glancing = true;
      }
    }
    if (!hit) {
      previous = before;
      before = momentum;
    }
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(hit);
  // Equal and opposite impulses: over the frame of the touch the pair's momentum changes by
  // what the tyres, the air and the engines took from it in the frame before, within 1 %.
  EXPECT_LT(Length((after - before) - (before - previous)), 0.01f * Length(before));
  // The touch was glancing (B's flank faces well away from the line between the cars), and
  // the contact's normal was bent onto that line.
  ASSERT_TRUE(glancing);
  EXPECT_LT(std::fabs(Dot(bLeftAtHit, lineAtHit)), 0.9f);
  EXPECT_GT(bentDot, 0.95f);
  // Race control's contact record and the spotter hook.
  EXPECT_GT(Count("VehicleStatus::RecordContact"), 0);
  EXPECT_GT(Count("Commentary::OnSpotterCheck"), 0);
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
}

// A computer-driven car running into the back of the car ahead: the contact pass tells both
// drivers, each with the direction the push acts on its own car. The car that ran in takes
// grip from its front wheels and counts a front contact; the car hit from behind takes grip
// from its rear wheels. Both hold their reaction for a second.
TEST(HarnessContacts, ARearEndTouchReachesBothDrivers) {
  RaceHarness h(FieldTickFrames());
  TwoLightCars cars;
  ASSERT_NO_FATAL_FAILURE(StartTwoLightCars(h, &cars));
  DynMan& dyn = GetDynMan();
  VehicleSlot& behind = *dyn.GetSlotById(0);
  VehicleSlot& front = *dyn.GetSlotById(1);
  Vehicle& a = *cars.a;
  Vehicle& b = *cars.b;
  const Vec3f ahead = cars.ahead, bAt = cars.centre;
  const float length = a.GetGraphics().GetBoxHigh().z - a.GetGraphics().GetBoxLow().z;
  const float aFront = a.GetWheel(0).grip, aRear = a.GetWheel(2).grip;
  const float bFront = b.GetWheel(0).grip, bRear = b.GetWheel(2).grip;
  ASSERT_GT(aFront, 0.0f);
  ASSERT_GT(bRear, 0.0f);
  h.SetCallLogging(true);
  bool placed = false, touched = false;
  int reactions = 0, touches = 0, frontContacts[2] = {0, 0};
  float grip[2][4] = {}, timer[2] = {0.0f, 0.0f};
  h.RunFrames(40, [&](RaceHarness&) {
    for (int s = 0; s < 2; ++s) dyn.GetSlotById(s)->SetCollidable(true);
    for (Vehicle* car : {&a, &b}) car->SetControls(0.0f, 0.0f, 0.0f);
    if (!placed) {
      // A, straight behind B with 1.5 m between them, closes at 7 m/s.
      b.SetMotion(bAt, Facing(ahead), Vec3f());
      b.SetVelocity(ahead * 5.0f);
      a.SetMotion(bAt - ahead * (length + 1.5f), Facing(ahead), Vec3f());
      a.SetVelocity(ahead * 12.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    if (!touched && Count("Commentary::OnSpotterCheck") > 0) {
      // What the frame of the first touch left.
      touched = true;
      touches = Count("Commentary::OnSpotterCheck");
      reactions = Count("Driver::ReactToContact");
      const VehicleSlot* slots[2] = {&behind, &front};
      for (int k = 0; k < 2; ++k) {
        for (int w = 0; w < 4; ++w) grip[k][w] = slots[k]->GetVehicle().GetWheel(w).grip;
        frontContacts[k] = slots[k]->traffic.frontContacts;
        timer[k] = slots[k]->plan.restoreTimer;
      }
    }
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(touched) << "the cars never touched";
  EXPECT_EQ(reactions, 2 * touches);
  // The car behind: front wheels at 95 %, the rear untouched, one front contact counted.
  EXPECT_FLOAT_EQ(grip[0][0], aFront * 0.95f);
  EXPECT_FLOAT_EQ(grip[0][1], aFront * 0.95f);
  EXPECT_FLOAT_EQ(grip[0][2], aRear);
  EXPECT_GT(frontContacts[0], 0);
  EXPECT_GT(timer[0], 0.0f);
  // The car ahead: rear wheels at 92.5 %, the front untouched.
  EXPECT_FLOAT_EQ(grip[1][2], bRear * 0.925f);
  EXPECT_FLOAT_EQ(grip[1][3], bRear * 0.925f);
  EXPECT_FLOAT_EQ(grip[1][0], bFront);
  EXPECT_EQ(frontContacts[1], 0);
  EXPECT_GT(timer[1], 0.0f);
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
}

// A light car at 60 m/s across the finish line on the front straight: race control's line is
// a trigger, never a wall.
TEST(HarnessContacts, ATimingLineCrossedAtSpeedIsReportedAndMakesNoContact) {
  RaceHarness h(FieldTickFrames());
  ASSERT_NO_FATAL_FAILURE(StartOneLightCar(h, 3));
  Instance* finish = GetSteward().GetLinePolygon(Steward::kFinishLine);
  ASSERT_NE(finish, nullptr);
  ASSERT_NE(GetDynObjectManager().FindPolygonObject(finish), nullptr);
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  slot.SetScriptedControl(true);
  const track::TrackDescription track;
  const double s = track.Length() - 30.0;
  const Vec3f ahead = ToF(track.Heading(s));
  int frame = 0;
  std::vector<int> reportFrames;
  std::vector<ProbeHitRecord> reports;
  SetCollisionReportSink([&](const ProbeHitRecord& r) {
    if (r.target != finish) return;
    reportFrames.push_back(frame);
    reports.push_back(r);
  });
  float largestDrop = 0.0f, fastest = 0.0f, previous = 0.0f;
  int contacts = 0;
  h.RunFrames(40, [&](RaceHarness&) {
    if (frame == 0) {
      car.SetMotion(ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0.0f, 0.55f, 0.0f), Facing(ahead), Vec3f());
      car.SetVelocity(ahead * 60.0f);  // in the gear for the speed
      car.SetControls(0.0f, 0.0f, 0.0f);
    } else {
      const float v = Dot(car.GetVelocity(), ahead);
      largestDrop = std::max(largestDrop, previous - v);
      fastest = std::max(fastest, v);
      contacts += GetContactList().Count();
    }
    previous = Dot(car.GetVelocity(), ahead);
    ++frame;
    return RaceHarness::kGoOn;
  });
  SetCollisionReportSink(nullptr);
  double crossedS = 0.0, t = 0.0;
  track.Project(Vec3d(car.GetPosition().x, 0.0, car.GetPosition().z), &crossedS, &t);
  ASSERT_GT(crossedS, 20.0);
  ASSERT_LT(crossedS, 100.0);  // over the line
  // No contact: no pass took more than the car's own drag and engine braking from its speed
  // (a wall there would have stopped it along the line's normal).
  EXPECT_EQ(contacts, 0);
  EXPECT_LT(largestDrop, 1.0f);
  EXPECT_LE(fastest, 60.0f);
  // The crossing went to the collision reports: the car's probes, running forwards through
  // the line, in the passes whose probe segments (from the last pass's contact centre to the
  // probe points, about 5 m at this speed) reach across it, and never again.
  ASSERT_FALSE(reports.empty());
  EXPECT_LE(reportFrames.back() - reportFrames.front(), 2);
  for (const ProbeHitRecord& r : reports) {
    EXPECT_EQ(r.prober, car.GetGraphics().GetRootInstance());
    EXPECT_GT(Dot(r.normal, ahead), 0.99f);
  }
  h.EndSession();
  h.Finish();
}

// The demo scene's six line polygons, as race control finds them: each with its identity
// number, and bound to race control's response for the cars' "VEHICLE" actor (the timing
// lines to "TIMING", the pit lines to "PITSTOP"). The finish line's crossing then reaches race
// control from the car's probes inside the contact pass, and a car driven through the pit-in
// line on pit road is heard entering pit road once, although its probes reach across the line
// in more than one pass. A car moved across a line crosses nothing.
TEST(HarnessContacts, TheDemoLinePolygonsReportTheCarsCrossingsThroughTheirResponses) {
  RaceHarness h(FieldTickFrames());
  ASSERT_NO_FATAL_FAILURE(StartOneLightCar(h, 5));
  Steward& steward = GetSteward();
  const struct {
    const char* name;
    int id;
    const char* response;
  } kLines[] = {
      {"XPITIN", Steward::kPitInLine, "PITSTOP"},   {"XPITOUT", Steward::kPitOutLine, "PITSTOP"},
      {"XPITBAD", Steward::kPitBadLine, "PITSTOP"}, {"XFINISH", Steward::kFinishLine, "TIMING"},
      {"XSECTOR1", Steward::kSector1Line, "TIMING"}, {"XSECTOR2", Steward::kSector2Line, "TIMING"},
  };
  ASSERT_EQ(DemoRaceLines().size(), std::size(kLines));
  for (const auto& line : kLines) {
    SCOPED_TRACE(line.name);
    const Instance* polygon = steward.GetLinePolygon(line.id);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->Name(), line.name);
    uint32_t id = 0;
    polygon->GetSpecial(&id, 0x800);
    EXPECT_EQ(static_cast<int32_t>(id), line.id);
    ASSERT_EQ(polygon->actors.bindings.size(), 1u);
    const ActorBinding* binding = polygon->actors.bindings[0];
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->actor->name, "VEHICLE");
    EXPECT_EQ(binding->response->name, line.response);
  }
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  slot.SetScriptedControl(true);
  const Instance* root = car.GetGraphics().GetRootInstance();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->actors.actor, nullptr);
  EXPECT_EQ(root->actors.actor->name, "VEHICLE");
  const track::TrackDescription track;
  const auto count = [](const char* call, bool inTicks) {
    int n = 0;
    for (const CallLogEntry& e : GetCallLog().Entries())
      n += std::string(e.call) == call && (e.counter >= 0) == inTicks ? 1 : 0;
    return n;
  };

  // Placed at `at` facing `ahead`, coasting at `speed`.
  const auto drive = [&](const Vec3f& at, const Vec3f& ahead, float speed, int frames) {
    bool placed = false;
    h.RunFrames(frames, [&](RaceHarness&) {
      if (!placed) {
        car.SetMotion(at, Facing(ahead), Vec3f());
        car.SetVelocity(ahead * speed);
        placed = true;
      }
      car.SetControls(0.0f, 0.0f, 0.0f);
      return RaceHarness::kGoOn;
    });
  };
  h.SetCallLogging(true);

  // 0. Moved across the finish line standing still (as the skip and the harness place cars):
  // no crossing, so no lap counted from a placement.
  slot.GetStatus().SetLineState(2);
  const auto at = [&](double d) { return ToF(track.SurfacePoint(track.Wrap(d), 0.0)) + Vec3f(0.0f, 0.55f, 0.0f); };
  drive(at(-20.0), ToF(track.Heading(track.Wrap(-20.0))), 0.0f, 10);
  drive(at(20.0), ToF(track.Heading(20.0)), 0.0f, 10);
  EXPECT_EQ(Count("Steward::OnTimingCrossing"), 0);
  EXPECT_EQ(slot.GetStatus().GetLineState(), 2);
  GetCallLog().Clear();

  // 1. Across the finish line at 40 m/s, the car's line state waiting for it.
  const double s = track.Length() - 30.0;
  slot.GetStatus().SetLineState(2);
  drive(ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0.0f, 0.55f, 0.0f), ToF(track.Heading(s)), 40.0f, 45);
  EXPECT_GE(count("Steward::OnTimingCrossing", true), 1);
  EXPECT_EQ(count("Steward::OnTimingCrossing", false), 0);
  EXPECT_EQ(slot.GetStatus().GetLineState(), 0);

  // 2. Through the pit-in line on pit road at 15 m/s.
  DemoRaceLine in{};
  for (const DemoRaceLine& line : DemoRaceLines()) {
    if (std::string(line.name) == "XPITIN") in = line;
  }
  ASSERT_NE(in.name, nullptr);
  const double before = track.Wrap(in.distance - 8.0);
  const Vec3f pitAt = ToF(track.GroundPoint(before, 0.5 * (in.inner + in.outer))) + Vec3f(0.0f, 0.55f, 0.0f);
  GetCallLog().Clear();
  drive(pitAt, ToF(track.Heading(before)), 15.0f, 40);
  double passed = 0.0, t = 0.0;
  track.Project(Vec3d(car.GetPosition().x, 0.0, car.GetPosition().z), &passed, &t);
  ASSERT_GT(track.Wrap(passed - in.distance), 5.0);  // well past the line
  ASSERT_LT(track.Wrap(passed - in.distance), 30.0);
  EXPECT_EQ(Count("Driver::HandleRaceEvent(4)"), 1);
  EXPECT_TRUE(car.GetPitStop().IsOnPitRoad());
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
}

// A networked car (its state received) standing on the back straight is hit in the flank by
// a light car: the push goes into the received state it follows, so it keeps moving away
// until the next sample puts it where the sender says.
TEST(HarnessContacts, ANetworkedCarThatIsHitIsPushedThroughItsReceivedStateUntilTheNextSample) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeNetworked}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  DynMan& dyn = GetDynMan();
  VehicleSlot& mine = *dyn.GetSlotById(0);
  VehicleSlot& remote = *dyn.GetSlotById(1);
  ASSERT_EQ(remote.GetVehicle().GetControlMode(), kModeNetworked);
  mine.SetScriptedControl(true);
  mine.SetCollidable(true);
  remote.SetCollidable(true);
  Vehicle& hitter = mine.GetVehicle();
  Vehicle& other = remote.GetVehicle();
  const track::TrackDescription track;
  const double s0 = track.Length() / 2;
  const Vec3f ahead = ToF(track.Heading(s0)), left = ToF(track.Left(s0));
  const Vec3f lift(0.0f, 0.55f, 0.0f);
  const Vec3f standing = ToF(track.SurfacePoint(s0, -2.0)) + lift;
  // A sample of the networked car standing there, as its sender would post it.
  const auto sendSample = [&](const Vec3f& at) {
    other.SetMotion(at, Facing(ahead), Vec3f());
    EventRecord r;
    // Stamped as a sender's frame stamps its states: with the frame's game time.
    const float time = static_cast<float>(GetVidMan().GetGameTime());
    remote.FillStateRecord(r, time);
    GetNetComm().RecordRemoteState(1, r, time);
  };
  int frame = 0, hitFrame = -1;
  Vec3f pushed, pushedAt;
  std::vector<float> speeds, awayFromStand;
  h.RunFrames(60, [&](RaceHarness&) {
    ++frame;
    mine.SetCollidable(true);
    remote.SetCollidable(true);
    hitter.SetControls(0.0f, 0.0f, 0.0f);
    if (frame == 1) {
      sendSample(standing);
      hitter.SetMotion(ToF(track.SurfacePoint(s0, 2.6)) + lift, Facing(-left), -left * 8.0f);
      return RaceHarness::kGoOn;
    }
    if (hitFrame < 0 && Length(other.GetVelocity()) > 0.1f) {
      hitFrame = frame;
      pushed = other.GetVelocity();
      pushedAt = other.GetPosition();
      // The hitter stops where it is, so that the networked car is touched once.
      hitter.SetMotion(hitter.GetPosition() + left * 1.0f, hitter.GetOrientation(), Vec3f());
    } else if (hitFrame > 0 && frame <= hitFrame + 5) {
      speeds.push_back(Length(other.GetVelocity() - pushed));
      awayFromStand.push_back(Dot(other.GetPosition() - standing, -left));
    }
    if (hitFrame > 0 && frame == hitFrame + 5) sendSample(standing + ahead * 3.0f);
    return RaceHarness::kGoOn;
  });
  ASSERT_GT(hitFrame, 0);
  // Pushed away from the hitter, towards the outside of the track.
  EXPECT_GT(Dot(pushed, -left), 0.3f);
  EXPECT_GT(Dot(pushedAt - standing, -left), 0.0f);
  // Every step until the next sample follows the received state with the push in it: the
  // frame-to-frame smoothing brings the car's velocity about halfway closer each step (each
  // step's ratio lies between 0.45 and 0.61 here).
  ASSERT_EQ(speeds.size(), 5u);
  for (size_t i = 1; i < speeds.size(); ++i) EXPECT_LE(speeds[i], speeds[i - 1] * 0.65f) << i;
  EXPECT_LT(speeds.back(), 1.0f / 8.0f);
  for (float d : awayFromStand) EXPECT_GE(d, Dot(pushedAt - standing, -left) - 1e-3f);
  // The next sample brings it where the sender says, standing (over the ground: with no
  // waypoints here, the carried-forward state sinks by its gravity term).
  const Vec3f off = other.GetPosition() - (standing + ahead * 3.0f);
  EXPECT_LT(std::hypot(off.x, off.z), 1e-2f);
  EXPECT_LT(Length(other.GetVelocity()), 1e-3f);
  h.EndSession();
  h.Finish();
}

// The full model put beyond the outer wall by its own placement, the contact pass not told (as
// a test ground or the model's own reset does): the next pass sweeps from where the car now
// is. Swept from its grid spot, its probes would cross the wall from the track and the car
// would be thrown back through it by the whole way.
TEST(HarnessContacts, AFullModelCarPutElsewhereIsNotSweptAcrossTheTrackFromWhereItWas) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel}})) << h.ReadSessionTrace();
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  h.RunFrames(10);
  const track::TrackDescription track;
  double s = 0.0, t = 0.0;
  const Vec3f was = car.GetPosition();
  track.Project(Vec3d(was.x, was.y, was.z), &s, &t);
  const float above = was.y - static_cast<float>(track.SurfacePoint(s, t).y);
  // 8 m beyond the back of the outer wall, on the outfield's slope.
  const track::Layout& l = track.layout();
  const Vec3f foot = ToF(track.SurfacePoint(s, -track.HalfWidth(s))) - ToF(track.Left(s)) * float(l.wallWidth);
  Vec3f beyond = foot - ToF(track.Left(s)) * 8.0f;
  beyond.y = foot.y * (1.0f - 8.0f / 40.0f) + above + 0.02f;
  Mat3d r;
  const Mat3f o = car.GetOrientation();
  for (int i = 0; i < 9; ++i) r[i] = o[i];
  GetHDVehicle().Teleport(Vec3d(beyond.x, beyond.y, beyond.z), r);
  int contacts = 0;
  h.RunFrames(3, [&](RaceHarness&) {
    contacts += GetContactList().Count();
    return RaceHarness::kGoOn;
  });
  EXPECT_EQ(contacts, 0);
  const Vec3f now = car.GetPosition();
  EXPECT_LT(Length(Vec3f(now.x - beyond.x, 0.0f, now.z - beyond.z)), 0.5f);
  track.Project(Vec3d(now.x, now.y, now.z), &s, &t);
  EXPECT_LT(t, -(track.HalfWidth(s) + l.wallWidth + 6.0));
  h.EndSession();
  h.Finish();
}

TEST(HarnessContacts, TheFullModelCarFeelsATouchForOnePassOnly) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel}})) << h.ReadSessionTrace();
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  HDVehicle& model = GetHDVehicle();
  h.RunFrames(10);
  // A touch hands the full model its impulse as 40 x impulse held over one pass (1/40 s).
  const Vec3f before = car.GetVelocity();
  const Vec3f at = car.GetPosition();
  const float impulse = 0.5f * car.GetMass();  // 0.5 m/s sideways
  model.AddExternalForce(Vec3d(at.x, at.y, at.z), Vec3d(40.0 * impulse, 0.0, 0.0));
  h.RunFrames(1);
  const double* f = model.GetExternalAccumulator();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], 0.0) << i;  // the next pass starts without it
  EXPECT_GT(car.GetVelocity().x - before.x, 0.05f);  // pushed (the tyres hold the rest)
  // Later passes carry nothing of it: the car does not keep gaining speed sideways.
  h.RunFrames(40);
  EXPECT_LT(std::fabs(car.GetVelocity().x), 1.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
