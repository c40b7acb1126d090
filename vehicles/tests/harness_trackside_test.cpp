// The demo oval's trackside objects in the headless harness: the scene's cones, sign and
// post become records at rest on the collision-only floor; a light car knocks two cones at
// 20 m/s, and each flies, comes to rest on the floor, and is removed after "Debris Removal"
// when it lies on the track or stays when it lies beside it; its motion events, applied as a
// peer would, put it where it came to rest; and a restart puts every cone back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/dyn_object.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_trackside.h"
#include "tools/lib/track_description.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/harness_trackside_plan.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using M = DynObjectManager;
using trackside_plan::Facing;
using trackside_plan::OneLightCar;
using trackside_plan::ToF;

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

// The height of the drawn ground below a point: the banked racing surface or the flat
// ground inside it (the demo's outfield lies beyond the wall, where no cone goes).
float GroundHeight(const track::TrackDescription& track, const Vec3f& p) {
  double s = 0.0, t = 0.0;
  track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
  if (std::fabs(t) <= track.HalfWidth(s)) return static_cast<float>(track.SurfacePoint(s, t).y);
  return 0.0f;
}

// The lowest point of a body's mesh in the world.
float LowestPoint(const DynBody& body) {
  float lowest = 1e30f;
  const Instance* instance = body.GetInstance();
  Mat3f m;
  for (int i = 0; i < 9; ++i) m.m[i] = static_cast<float>(body.body.orientation.m[i]);
  const Vec3f at = body.GetPosition();
  for (const MeshSection& section : instance->FirstMesh()->sections) {
    for (const MeshVertex& v : section.vertices) lowest = std::min(lowest, (at + m * v.position).y);
  }
  return lowest;
}

TEST(HarnessTrackside, TheDemoScenesObjectsRestOnTheCollisionFloor) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(OneLightCar()));
  DynObjectManager& objects = GetDynObjectManager();
  ASSERT_EQ(objects.GetKindCount(M::kKindCone), demo_trackside::kCones);
  ASSERT_EQ(objects.GetKindCount(M::kKindPost), 1);
  ASSERT_EQ(objects.GetKindCount(M::kKindSign), 1);
  // The walls and every floor piece are fixed collidable instances, each filed on its own.
  EXPECT_EQ(objects.GetFixedCount(), 1 + demo_trackside::kFloorPieces);
  Scene* scene = GetVidMan().GetTrackScene();
  Instance* sign = scene->FindInstance(demo_trackside::kSignInstance);
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(objects.FindSignObject(sign), objects.GetObject(M::kKindSign, 0));
  const track::TrackDescription track;
  std::vector<Vec3f> placed;
  for (int n = 0; n < demo_trackside::kCones; ++n) {
    const DynBody* cone = objects.GetBody(M::kKindCone, n);
    ASSERT_NE(cone, nullptr);
    // Recentred: its foot on the ground where the scene put it.
    EXPECT_NEAR(LowestPoint(*cone), GroundHeight(track, cone->GetPosition()), 0.01f) << n;
    EXPECT_LT(Length(ToF(Vec3d(cone->GetPosition().x, 0.0, cone->GetPosition().z)) -
                     ToF(Vec3d(DemoConePosition(n).x, 0.0, DemoConePosition(n).z))),
              0.2f)
        << n;
    placed.push_back(cone->GetPosition());
  }
  // A cone dropped from 1 m above its place falls onto the floor and comes to rest on it by
  // the rest thresholds, near where it fell.
  DynObject& record = *objects.GetObject(M::kKindCone, 2);
  DynBody& cone = *objects.GetBody(M::kKindCone, 2);
  const Vec3f above = placed[2] + Vec3f(0.0f, 1.0f, 0.0f);
  bool dropped = false;
  double restedAt = -1.0;
  h.RunSeconds(4.0, [&](RaceHarness&) {
    const double now = GetDynMan().GetGameClock();
    if (!dropped) {
      DynObjectState state;
      state.time = static_cast<float>(now);
      state.position = above;
      objects.SetState(record, state);
      dropped = true;
    } else if (restedAt < 0.0 && cone.restTime <= now) {
      restedAt = now;
    }
    return RaceHarness::kGoOn;
  });
  ASSERT_GT(restedAt, 0.0);
  EXPECT_LT(Length(ToF(cone.body.velocity)), 0.2f);
  EXPECT_NEAR(LowestPoint(cone), GroundHeight(track, cone.GetPosition()), 0.03f);
  EXPECT_LT(Length(cone.GetPosition() - placed[2]), 0.5f);
  // The other cones were never touched.
  for (int n : {0, 1, 3}) EXPECT_EQ(objects.GetBody(M::kKindCone, n)->GetPosition(), placed[static_cast<size_t>(n)]);
  h.EndSession();
  h.Finish();
}

// Cone 2 is knocked along the apron and comes to rest beside the track; cone 3 is knocked
// from the infield onto the racing surface.
TEST(HarnessTrackside, KnockedConesRestAreRemovedOnTheTrackReplicateAndComeBackOnRestart) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(OneLightCar()));
  DynMan& dyn = GetDynMan();
  VehicleSlot& slot = *dyn.GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  slot.SetScriptedControl(true);
  DynObjectManager& objects = GetDynObjectManager();
  ASSERT_EQ(objects.GetKindCount(M::kKindCone), demo_trackside::kCones);
  GetPlayerFile().game.debrisRemoval.Set(2);
  GetPlayerFile().game.crashRecovery.Set(1);
  const track::TrackDescription track;
  const trackside_plan::ConeRun runs[2] = {trackside_plan::AlongTheApron(track),
                                           trackside_plan::AcrossFromTheInfield(track)};
  const Vec3f alongStart = runs[0].start, along = runs[0].direction;
  const Vec3f acrossStart = runs[1].start, across = runs[1].direction;
  constexpr float kSpeed = trackside_plan::kConeSpeed;

  struct Watch {
    Watch(int c, const Vec3f& d) : cone(c), direction(d) {}
    int cone;
    Vec3f direction;
    bool hit = false;
    float carImpulse = 0.0f, coneMomentum = 0.0f;
    double restedAt = -1.0;
    Vec3f restedPose;
    std::vector<EventRecord> events;
  };
  Watch watches[2] = {{runs[0].cone, along}, {runs[1].cone, across}};
  Vec3f placed[demo_trackside::kCones];
  for (int n = 0; n < demo_trackside::kCones; ++n) placed[n] = objects.GetBody(M::kKindCone, n)->GetPosition();

  int frame = 0, phase = 0;
  h.RunSeconds(12.0, [&](RaceHarness&) {
    ++frame;
    const double now = dyn.GetGameClock();
    if (frame == 1) {
      car.SetMotion(alongStart, Facing(along), along * kSpeed);
      car.SetControls(0.0f, 0.0f, 0.0f);
    } else if (frame == 60) {
      phase = 1;
      car.SetMotion(acrossStart, Facing(across), across * kSpeed);
      car.SetControls(0.0f, 0.0f, 0.0f);
    }
    Watch& w = watches[phase];
    const ContactList& list = GetContactList();
    if (!w.hit) {
      for (int i = 0; i < list.Count(); ++i) {
        if (list[i].kind != M::kKindCone || list[i].other != objects.GetObject(M::kKindCone, w.cone)) continue;
        w.hit = true;
        w.carImpulse += -list[i].impulse * Dot(list[i].impulseDirection, w.direction);
      }
      if (w.hit) {
        const DynBody& cone = *objects.GetBody(M::kKindCone, w.cone);
        w.coneMomentum = static_cast<float>(cone.body.mass) * Dot(ToF(cone.body.velocity), w.direction);
        // The car stops where it is, clear of the flying cone.
        car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f());
      }
    }
    for (Watch& x : watches) {
      const DynBody& cone = *objects.GetBody(M::kKindCone, x.cone);
      if (x.hit && x.restedAt < 0.0 && cone.restTime <= now) {
        x.restedAt = now;
        x.restedPose = cone.GetPosition();
      }
    }
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      if (r.GetClass() != EventRecord::kClassState || r.GetType() != M::kKindCone + 1) continue;
      const int index = PackedState::UnpackObjectState(r.Payload()).index;
      for (Watch& x : watches) {
        if (index == x.cone) x.events.push_back(r);
      }
    }
    return RaceHarness::kGoOn;
  });

  for (const Watch& w : watches) {
    SCOPED_TRACE(w.cone);
    ASSERT_TRUE(w.hit);
    // The car and the cone take equal and opposite impulses.
    EXPECT_GT(w.coneMomentum, 0.0f);
    EXPECT_NEAR(w.coneMomentum, -w.carImpulse, 0.01f * w.coneMomentum);
    ASSERT_GT(w.restedAt, 0.0);
    // Its motion went out: first as moved here, at last at rest as current.
    ASSERT_GE(w.events.size(), 2u);
    EXPECT_EQ(w.events.front().GetFlags(), M::kReplicationMoved);
    EXPECT_EQ(w.events.back().GetFlags(), M::kReplicationCurrent);
  }
  // Cone 2 lies on the apron, beside the track: it stays where it came to rest, on the floor.
  const DynBody& beside = *objects.GetBody(M::kKindCone, 2);
  double s = 0.0, t = 0.0;
  track.Project(Vec3d(watches[0].restedPose.x, watches[0].restedPose.y, watches[0].restedPose.z), &s, &t);
  EXPECT_GT(t, track.HalfWidth(s) + 1.5);
  EXPECT_FALSE(beside.IsParked());
  EXPECT_EQ(beside.GetPosition(), watches[0].restedPose);
  EXPECT_NEAR(LowestPoint(beside), GroundHeight(track, beside.GetPosition()), 0.05f);
  EXPECT_GT(Length(watches[0].restedPose - placed[2]), 3.0f);
  // Cone 3 came to rest on or by the racing surface and was removed after "Debris Removal".
  track.Project(Vec3d(watches[1].restedPose.x, watches[1].restedPose.y, watches[1].restedPose.z), &s, &t);
  EXPECT_LT(std::fabs(t), track.HalfWidth(s) + 1.0);
  EXPECT_TRUE(objects.GetBody(M::kKindCone, 3)->IsParked());
  EXPECT_LT(watches[1].restedAt + 2.0, 12.0);

  // A restart puts both back at their places, at rest.
  h.RestartSession();
  h.RunFrames(1);
  for (int n = 0; n < demo_trackside::kCones; ++n) {
    const DynBody& cone = *objects.GetBody(M::kKindCone, n);
    EXPECT_FALSE(cone.IsParked()) << n;
    EXPECT_LT(Length(cone.GetPosition() - placed[n]), 1e-4f) << n;
    EXPECT_EQ(objects.GetObject(M::kKindCone, n)->activeIndex, -1) << n;
  }
  // A peer applying cone 2's events in order puts it where it came to rest, within the
  // codec's quantum (1/64 m across, 1/128 m up).
  for (const EventRecord& r : watches[0].events) objects.ApplyEvent(M::kKindCone, 1, r.Payload(), r.GetArgumentFloat());
  const Vec3f peer = objects.GetBody(M::kKindCone, 2)->GetPosition();
  EXPECT_NEAR(peer.x, watches[0].restedPose.x, 1.0f / 64.0f);
  EXPECT_NEAR(peer.y, watches[0].restedPose.y, 1.0f / 128.0f);
  EXPECT_NEAR(peer.z, watches[0].restedPose.z, 1.0f / 64.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
