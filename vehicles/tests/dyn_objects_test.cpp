// Trackside objects: records from the scene by name, the cars' pieces first, recentring,
// stepping with removal, the motion events and their application, replay placement,
// releasing a piece and the restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/searchgrid.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "tools/lib/point_meshes.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using M = DynObjectManager;

class DynObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetPlayerFile().game.crashRecovery.Set(0);
    GetSecondRaceEventQueue().Clear();
  }
  void TearDown() override {
    GetDynObjectManager().Release();
    GetPlayerFile().game.crashRecovery.Reset();
    GetReplay().SetState(Replay::kStateOff);
    GetSecondRaceEventQueue().Clear();
  }

  // A moving instance named `name` at `at` with a box mesh offset by `offset` from its origin.
  Instance* Add(const char* name, const Vec3f& at, const Vec3f& offset = Vec3f(), bool target = true) {
    auto* instance = new Instance;  // the scene owns it
    instance->SetScene(&scene_.InstanceLists());
    instance->SetName(name);
    instance->ChangeOwnFlags(instance_flags::kMoving, 0);
    std::vector<Vec3f> box = point_meshes::Box(0.2f, 0.4f, 0.2f);
    for (Vec3f& p : box) p += offset;
    Mesh* mesh = point_meshes::Make(box);
    if (target) mesh->flags |= mesh_flags::kCollisionTarget;
    instance->AdoptMesh(mesh);
    instance->SetPosition(at.x, at.y, at.z);
    instance->UpdateTransform(nullptr, nullptr);
    scene_.AddInstance(instance);
    return instance;
  }

  Scene scene_;
};

TEST_F(DynObjectsTest, KindsByNamePrefix) {
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {
      {"DSCONE01", M::kKindCone}, {"CONE7", M::kKindCone},   {"XCONE", -1},          {"cone1", -1},
      {"POST01", M::kKindPost},   {"SIGN01", M::kKindSign},  {"WHEEL2", M::kKindWheel}, {"WING", M::kKindWing},
      {"PART11", M::kKindPart},   {"DSPOLY3", M::kKindPolygon}, {"DSINDICATOR1", M::kKindPolygon}, {"TREE", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(M::KindForName(c.name), c.kind) << c.name;
}

TEST_F(DynObjectsTest, SceneObjectsFollowTheCarsPiecesAndAreRecentred) {
  Instance* cone = Add("DSCONE01", Vec3f(10, 0, 5), Vec3f(1, 0, 0));
  Instance* sign = Add("SIGN01", Vec3f(20, 0, 5), Vec3f(1, 0, 0));
  Instance* tree = Add("TREE01", Vec3f(30, 0, 5));
  Add("WHEEL01", Vec3f(40, 0, 5));
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  EXPECT_EQ(m.GetKindCount(M::kKindCone), 1);
  EXPECT_EQ(m.GetKindCount(M::kKindSign), 1);
  EXPECT_EQ(m.GetKindCount(M::kKindPost), 0);
  EXPECT_EQ(m.GetKindCount(M::kKindWheel), M::kCarWheelRecords + 1);
  EXPECT_EQ(m.GetKindCount(M::kKindWing), M::kCarWingRecords);
  EXPECT_EQ(m.GetKindCount(M::kKindPart), M::kCarPartRecords);
  // The scene's wheel follows the cars' 44; the cars' pieces have no instance yet.
  EXPECT_EQ(m.GetBody(M::kKindWheel, M::kCarWheelRecords)->GetInstance()->Position().x, 40.0f);
  EXPECT_EQ(m.GetBody(M::kKindWheel, 0)->GetInstance(), nullptr);
  // No prefix: no record, and no longer a collision target.
  EXPECT_EQ(tree->IsCollisionTarget(), 0);
  EXPECT_EQ(cone->IsCollisionTarget(), 0);
  // The box sits 1 m off the origin in x; every vertex's mean is there too, so both weights
  // move the origin by 1 m.
  EXPECT_NEAR(cone->Position().x, 11.0f, 1e-5f);
  EXPECT_NEAR(sign->Position().x, 21.0f, 1e-5f);
  EXPECT_EQ(m.GetBody(M::kKindCone, 0)->GetProbeCount(), 9);
  EXPECT_EQ(m.FindSignObject(sign), m.GetObject(M::kKindSign, 0));
  EXPECT_EQ(m.FindSignObject(cone), nullptr);
  EXPECT_NEAR(m.GetBody(M::kKindCone, 0)->body.mass, 2.5, 1e-12);
  EXPECT_NEAR(m.GetBody(M::kKindCone, 0)->GetK(), 1425.6, 1e-9);
}

TEST_F(DynObjectsTest, RecenteringWeighsTheBoxAndTheVertexMean) {
  // Vertices 0, 0, 0, 4 along x: box centre 2, mean 1.
  for (int kind : {M::kKindCone, M::kKindSign}) {
    Instance instance;
    instance.AdoptMesh(point_meshes::Make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}}));
    const Vec3f o = RecenterInstance(&instance, kind);
    const float w = kind == M::kKindSign ? 0.35f : 0.7f;
    EXPECT_NEAR(o.x, w * 2.0f + (1.0f - w) * 1.0f, 1e-6f);
    EXPECT_NEAR(instance.Position().x, o.x, 1e-6f);
    EXPECT_NEAR(instance.FirstMesh()->sections[0].vertices[3].position.x, 4.0f - o.x, 1e-6f);
  }
}

TEST_F(DynObjectsTest, RemovingWhileSteppingStillStepsTheLastRecord) {
  for (int i = 0; i < 3; ++i) Add("DSCONE", Vec3f(10.0f * i, 0, 0));
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  ASSERT_EQ(m.GetKindCount(M::kKindCone), 3);
  for (int i = 0; i < 3; ++i) {
    DynObjectState s;
    s.time = 0.0f;
    s.position = Vec3f(10.0f * i, 5, 0);
    m.SetState(*m.GetObject(M::kKindCone, i), s);
  }
  ASSERT_EQ(m.GetActiveCount(), 3);
  // The first one's time is up: it leaves, the last moves into its place and is stepped.
  m.GetBody(M::kKindCone, 0)->expiryTime = 0.0f;
  m.Update(0.025);
  EXPECT_EQ(m.GetActiveCount(), 2);
  EXPECT_EQ(m.GetObject(M::kKindCone, 0)->activeIndex, -1);
  EXPECT_FLOAT_EQ(m.GetBody(M::kKindCone, 1)->time, 0.025f);
  EXPECT_FLOAT_EQ(m.GetBody(M::kKindCone, 2)->time, 0.025f);
  EXPECT_LT(m.GetBody(M::kKindCone, 2)->GetPosition().y, 5.0f);
  // Its motion went out as it left.
  EXPECT_EQ(GetSecondRaceEventQueue().GetCount(), 1);
}

TEST_F(DynObjectsTest, MotionEventsSaturateAndCarryTheReplicationState) {
  Add("DSCONE", Vec3f(0, 0, 0));
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  DynObject& cone = *m.GetObject(M::kKindCone, 0);
  DynBody& body = *m.GetBody(M::kKindCone, 0);
  m.SetState(cone, DynObjectState{});
  body.time = 3.5f;
  body.body.velocity = Vec3d(511.98, -600.0, std::numeric_limits<double>::quiet_NaN());
  body.body.angularVelocity = Vec3d(std::numeric_limits<double>::quiet_NaN(), 255.99, 1.0);
  ContactRecord push;
  push.normal = Vec3f(0, 1, 0);
  push.depth = 0.1f;
  cone.PushOut(push);
  EXPECT_EQ(m.GetReplicationState(M::kKindCone, 0), M::kReplicationMoved);
  m.PostStateEvent(cone);
  EXPECT_EQ(m.GetReplicationState(M::kKindCone, 0), M::kReplicationCurrent);
  EventQueue& q = GetSecondRaceEventQueue();
  ASSERT_EQ(q.GetCount(), 1);
  EventRecord e;
  q.Rewind();
  ASSERT_TRUE(q.GetNext(e));
  EXPECT_EQ(e.GetClass(), EventRecord::kClassState);
  EXPECT_EQ(e.GetType(), 1);
  EXPECT_EQ(e.GetSize(), PackedState::kObjectStateSize);
  EXPECT_EQ(e.GetFlags(), M::kReplicationMoved);
  EXPECT_FLOAT_EQ(e.GetArgumentFloat(), 3.5f);
  EXPECT_EQ(e.GetI16(14), 32767);
  EXPECT_EQ(e.GetI16(16), -32767);
  EXPECT_EQ(e.GetI16(18), -32767);
  EXPECT_EQ(e.GetI16(20), -32767);
  EXPECT_EQ(e.GetI16(22), 32767);
  EXPECT_EQ(e.GetI16(24), 128);
  EXPECT_NEAR(PackedState::UnpackObjectState(e.Payload()).position.y, 0.1f, 1.0f / 128.0f);
}

TEST_F(DynObjectsTest, ReceivedAndReplayedStatesPlaceTheObjects) {
  Instance* cone = Add("DSCONE", Vec3f(0, 0, 0));
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  PackedState::ObjectState s;
  s.index = 0;
  s.position = Vec3f(3, 1, -2);
  s.velocity = Vec3f(4, 0, 0);
  uint8_t payload[PackedState::kObjectStateSize];
  PackedState::PackObjectState(s, payload);
  m.ApplyEvent(M::kKindCone, 2, payload, 7.0f);
  EXPECT_EQ(m.GetActiveCount(), 1);
  EXPECT_FLOAT_EQ(m.GetBody(M::kKindCone, 0)->time, 7.0f);
  EXPECT_NEAR(m.GetBody(M::kKindCone, 0)->body.velocity.x, 4.0, 1e-6);
  EXPECT_EQ(cone->Position(), s.position);
  // An index outside the array is ignored.
  s.index = 1;
  PackedState::PackObjectState(s, payload);
  m.ApplyEvent(M::kKindCone, 2, payload, 8.0f);
  EXPECT_FLOAT_EQ(m.GetBody(M::kKindCone, 0)->time, 7.0f);

  // A car's wheel whose slot does not hold a networked car here: not applied.
  s.index = 4 * 3 + 1;
  PackedState::PackObjectState(s, payload);
  ASSERT_NE(GetDynMan().GetSlotById(3)->GetVehicle().GetControlMode(), kModeNetworked);
  m.ApplyEvent(M::kKindWheel, 2, payload, 8.0f);
  EXPECT_EQ(m.GetObject(M::kKindWheel, 13)->activeIndex, -1);

  // During playback nothing is stepped or drawn by extrapolation: replay records place them.
  GetReplay().SetState(Replay::kStatePlayingBack);
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, 1, PackedState::kObjectStateSize, 2, 9.0f, 1);
  s.index = 0;
  s.position = Vec3f(-5, 2, 6);
  PackedState::PackObjectState(s, r.Bytes() + EventRecord::kPayloadOffset);
  m.ApplyReplayRecord(r);
  m.UpdateFrame(9.5f);
  EXPECT_EQ(cone->Position(), s.position);
  // A piece being released while playing back stays where it is.
  const int active = m.GetActiveCount();
  m.ReleasePartObject(cone);
  EXPECT_EQ(m.GetActiveCount(), active);
}

// A received state puts a cone beyond a wall from where it lay: its next step starts there,
// it is not swept back through the wall between.
TEST_F(DynObjectsTest, AnObjectPlacedAnewIsNotSweptBackThroughAWall) {
  GetSearchGrid().Place(-50.0f, 50.0f, -50.0f, 50.0f);
  Add("DSCONE", Vec3f(0, 1, 0));
  // A fixed wall in the plane x = 5, seen from the cone's side.
  auto* wall = new Instance;  // the scene owns it
  wall->SetScene(&scene_.InstanceLists());
  wall->SetName("WALL");
  Mesh* mesh = point_meshes::Make({{5, -5, -5}, {5, 5, -5}, {5, 5, 5}, {5, -5, 5}}, true, Vec3f(1, 0, 0));
  mesh->flags |= mesh_flags::kCollisionTarget;
  wall->AdoptMesh(mesh);
  wall->UpdateTransform(nullptr, nullptr);
  scene_.AddInstance(wall);
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  ASSERT_EQ(m.GetFixedCount(), 1);
  PackedState::ObjectState s;
  s.index = 0;
  s.position = Vec3f(10, 3, 0);
  uint8_t payload[PackedState::kObjectStateSize];
  PackedState::PackObjectState(s, payload);
  m.ApplyEvent(M::kKindCone, 2, payload, 7.0f);
  m.Update(7.025);
  const Vec3f at = m.GetBody(M::kKindCone, 0)->GetPosition();
  EXPECT_NEAR(at.x, 10.0f, 1e-3f);
  EXPECT_LT(at.y, 3.0f);  // falling
  GetSearchGrid().Clear();
}

TEST_F(DynObjectsTest, RestartPutsObjectsBackAtRest) {
  Instance* cone = Add("DSCONE", Vec3f(2, 0, 1));
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&scene_);
  const Vec3f placed = cone->Position();
  DynObjectState s;
  s.position = Vec3f(30, 4, 2);
  s.velocity = Vec3f(1, 2, 3);
  m.SetState(*m.GetObject(M::kKindCone, 0), s);
  m.Update(0.025);
  ASSERT_EQ(m.GetActiveCount(), 1);
  m.Restart();
  EXPECT_EQ(m.GetActiveCount(), 0);
  EXPECT_EQ(cone->Position(), placed);
  EXPECT_EQ(m.GetBody(M::kKindCone, 0)->GetPosition(), placed);
  EXPECT_EQ(LengthSquared(m.GetBody(M::kKindCone, 0)->body.velocity), 0.0);
}

}  // namespace
