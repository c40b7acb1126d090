// A light car on the demo oval meets a loose object: the object's mesh against the car's
// box gives one contact that pushes the car back from the object, with the impulse both
// bodies' responses call for; an object clear of the box gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/dyn_object.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/point_meshes.h"
#include "tools/lib/track_description.h"
#include "engine/gfx/scene/scene.h"
#include "shell/vidman.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// A cone-sized box body of 2.5 kg with its own instance, as a record of `kind`.
struct LooseObject {
  Instance instance;
  DynBody body;
  DynObject record;
  explicit LooseObject(int kind) {
    instance.AdoptMesh(point_meshes::Make(point_meshes::Box(0.15f, 0.35f, 0.15f)));
    body.SetMass(2.5, Vec3d(0.25, 0.2, 0.25));
    record.kind = kind;
    record.user = &body;
    record.radius = 0.4f;
  }
  void Place(const Vec3f& at) {
    instance.SetPosition(at.x, at.y, at.z);
    instance.UpdateTransform(nullptr, nullptr);
    body.SetInstance(&instance);
    record.centre = at;
  }
};

TEST(HarnessObjects, ALooseObjectInsideTheCarsBoxPushesTheCarBack) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_NE(car.GetGraphics().GetRootInstance(), nullptr);
  const track::TrackDescription track;
  // The car's nose is its body -z.
  const Vec3f forward = ToF(track.Heading(60.0));
  const Vec3f up(0, 1, 0);
  const Vec3f left = Cross(up, -forward);
  const Mat3f orientation = Mat3f::FromRows(left, up, -forward).Transposed();
  const Vec3f at = ToF(track.SurfacePoint(60.0, 0.0)) + Vec3f(0, 0.55f, 0);
  car.SetMotion(at, orientation, forward * 20.0f);
  const float nose = -(car.GetGraphics().GetBoxLow().z + car.GetGraphicsOffset().z);

  const int kinds[] = {DynObjectManager::kKindCone, DynObjectManager::kKindPost, DynObjectManager::kKindWheel,
                       DynObjectManager::kKindWing, DynObjectManager::kKindPart};
  for (int kind : kinds) {
    SCOPED_TRACE(kind);
    LooseObject object(kind);
    // Its back corners 5 cm inside the car's nose.
    object.Place(at + forward * (nose + 0.1f) + up * 0.1f);
    GetContactList().Clear();
    object.record.CollideWithVehicle(&car);
    ASSERT_EQ(GetContactList().Count(), 1);
    const ContactRecord& c = GetContactList()[0];
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.probe, -1);
    EXPECT_EQ(c.other, &object.record);
    // The car is pushed back along its nose, by a tenth of the vertex's depth.
    EXPECT_LT(Dot(c.normal, forward), -0.9f);
    EXPECT_NEAR(c.depth, 0.005f, 0.002f);
    // Closing at 20 m/s: the impulse stops the approach of a 2.5 kg body against the car.
    float vn = 0.0f;
    const float k = car.GetPointResponse(c.contactPoint, c.normal, &vn, nullptr);
    double objectK = 0.0, objectVn = 0.0;
    object.body.body.GetPointResponse(Vec3d(c.contactPoint.x, c.contactPoint.y, c.contactPoint.z),
                                      Vec3d(c.normal.x, c.normal.y, c.normal.z), &objectVn, &objectK);
    EXPECT_NEAR(Dot(c.impulseDirection, c.normal) * c.impulse, -vn / (k + static_cast<float>(objectK)),
                0.01f * c.impulse);
    // A corner of a 2.5 kg body presents less than its mass; the car's side is ~1550 kg.
    EXPECT_GT(c.impulse, 10.0f);
    EXPECT_LT(c.impulse, 50.0f);

    // Clear of the box: no contact.
    object.Place(at + forward * (nose + 0.5f));
    GetContactList().Clear();
    object.record.CollideWithVehicle(&car);
    EXPECT_EQ(GetContactList().Count(), 0);
  }
  GetContactList().Clear();
}

// A cone placed in the track scene before the session builds its objects, and a light car
// driven into it at 20 m/s along the front straight.
TEST(HarnessObjects, ACarHitsAConeAt20MetresASecond) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  const track::TrackDescription track;
  const double s = 60.0;
  const Vec3f forward = ToF(track.Heading(s));
  const Vec3f up(0, 1, 0);
  const Vec3f conePlace = ToF(track.SurfacePoint(s + 7.0, 0.0)) + Vec3f(0, 0.36f, 0);
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  DynObjectManager& objects = GetDynObjectManager();
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  DynBody* cone = nullptr;
  const Vec3f left = Cross(up, -forward);
  const Mat3f orientation = Mat3f::FromRows(left, up, -forward).Transposed();
  const Vec3f start = ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0, 0.55f, 0);
  bool placed = false, hit = false;
  float carImpulse = 0.0f, coneMomentum = 0.0f, fastest = 0.0f, carSpeedAtHit = 0.0f;
  h.RunFrames(120, [&](RaceHarness&) {
    if (!placed) {
      // The cone joins the scene and the objects are built again, with the car's record.
      auto* instance = new Instance;  // the scene owns it
      Scene* scene = GetVidMan().GetTrackScene();
      instance->SetScene(&scene->InstanceLists());
      instance->SetName("DSCONE99");
      instance->ChangeOwnFlags(instance_flags::kMoving, 0);
      instance->AdoptMesh(point_meshes::Make(point_meshes::Box(0.15f, 0.35f, 0.15f)));
      instance->SetPosition(conePlace.x, conePlace.y, conePlace.z);
      instance->UpdateTransform(nullptr, nullptr);
      scene->AddInstance(instance);
      objects.Build();
      objects.RegisterCar(&slot);
      // The scene's own cones come first; this one is the record carrying its instance.
      for (int n = 0; n < objects.GetKindCount(DynObjectManager::kKindCone); ++n) {
        if (objects.GetBody(DynObjectManager::kKindCone, n)->GetInstance() == instance) {
          cone = objects.GetBody(DynObjectManager::kKindCone, n);
        }
      }
      car.SetMotion(start, orientation, forward * 20.0f);
      car.SetControls(0.0f, 0.0f, 0.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    const ContactList& list = GetContactList();
    if (!hit) {
      for (int i = 0; i < list.Count(); ++i) {
        if (list[i].kind != DynObjectManager::kKindCone) continue;
        hit = true;
        // The impulse the car took (its sign flipped once applied) along the travel.
        carImpulse += -list[i].impulse * Dot(list[i].impulseDirection, forward);
      }
      if (hit) {
        coneMomentum = static_cast<float>(cone->body.mass) * Dot(ToF(cone->body.velocity), forward);
        carSpeedAtHit = Dot(car.GetVelocity(), forward);
      }
    }
    if (cone != nullptr) fastest = std::max(fastest, Dot(ToF(cone->body.velocity), forward));
    return RaceHarness::kGoOn;
  });
  ASSERT_NE(cone, nullptr);
  ASSERT_TRUE(hit);
  // The first touch gives the cone the momentum the car lost; the touches stop the closing
  // motion, so the cone is thrown ahead at the car's speed.
  EXPECT_GT(coneMomentum, 0.0f);
  EXPECT_NEAR(coneMomentum, -carImpulse, 0.01f * coneMomentum);
  EXPECT_GT(carSpeedAtHit, 15.0f);
  EXPECT_GT(fastest, 0.9f * carSpeedAtHit);
  GetContactList().Clear();
}

}  // namespace
