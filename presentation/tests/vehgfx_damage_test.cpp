// Body damage: the damage file's spheres, adjacency on a box, the impact history's rules,
// deformation (falloff, limits, force fields, repairs), replay rewinds, the race-event
// routes and the packed visual state.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/util/tests/temp_folder.h"
#include "presentation/tests/vehgfx_shapes.h"
#include "presentation/vehgfx.h"
#include "presentation/vehgfx_damage.h"
#include "tools/lib/demo_car_physics.h"

namespace {

// Damage is tested as the distance between a vertex's current and rest position. A DamageFile
// supplies spheres and limits, Build gives the vertices of a box their limits, Add enters impact
// records or repair marks in the history and moves the vertices, and ApplyUpTo sets the shape to
// that of another time. The VehicleGraphics tests drive the same parts through its public calls,
// so the damage model must be loaded before an impact is added. Another test packs the visual
// state into bytes, and the last reads the demo car's own damage file.
float Distance(const Vec3f& a, const Vec3f& b) {
  const Vec3f d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(DamageFile, SpheresLimitsAndPasses) {
  DamageFile f;
  f.ReadText(
      "// a comment\n"
      "DefaultLimit=0.3\n"
      "RestrictionSphere=(0,0.5,-1,0.4)\n"
      "RestrictionLimit=0.05\n"
      "RestrictionSphere=(0.8,0.3,1.5,0.45)\n"
      "ForceFieldSphere=(0,0.4,-1.8,0.5)\n"
      "RestrictionSphere=(1,1,1,0)\n"        // radius not positive: ignored
      "RestrictionSphere=(nan,1,1,1)\n"      // centre not finite: ignored
      "RestrictionSphere=(1,1,1)\n");        // three values: not a sphere
  // Of five RestrictionSphere lines two survive. The others are skipped without ending the read,
  // as the force field line among them is also kept.
  ASSERT_EQ(f.restriction.size(), 2u);
  // Limits and radii are stored squared, 0.3 as 0.09 here and the radius 0.4 as 0.16 below.
  EXPECT_FLOAT_EQ(f.defaultLimit2, 0.09f);
  EXPECT_FLOAT_EQ(f.restriction[0].limit2, 1.0f);  // before any RestrictionLimit
  EXPECT_FLOAT_EQ(f.restriction[0].radius2, 0.16f);
  // A RestrictionLimit applies to the spheres that follow it, so the second sphere has 0.05
  // squared. The first stands before it and has 1.0, not the file's DefaultLimit.
  EXPECT_FLOAT_EQ(f.restriction[1].limit2, 0.0025f);
  ASSERT_EQ(f.forceField.size(), 1u);
  EXPECT_FLOAT_EQ(f.forceField[0].radius2, 0.25f);

  // The file read from disk gives the same; a missing file none and the default 1.0.
  TempFolder folder;
  const std::string path = folder / "damage.ini";
  {
    FILE* out = std::fopen(path.c_str(), "w");
    std::fputs("DefaultLimit=0.3\nRestrictionSphere=(0,0.5,-1,0.4)\nForceFieldSphere=(0,0.4,-1.8,0.5)\n", out);
    // The file is closed before it is read, since the text may still sit in the stream's buffer
    // until then.
    std::fclose(out);
  }
  DamageFile disk;
  EXPECT_TRUE(disk.Read(path.c_str()));
  EXPECT_EQ(disk.restriction.size(), 1u);
  EXPECT_EQ(disk.forceField.size(), 1u);
  DamageFile none;
  EXPECT_FALSE(none.Read((folder / "missing.ini").c_str()));
  EXPECT_TRUE(none.restriction.empty());
  EXPECT_EQ(none.defaultLimit2, 1.0f);
  DamageFile negative;
  negative.ReadText("DefaultLimit=-2\n");
  // A negative limit is held at 0 before it is squared; squaring -2 would give 4.
  EXPECT_EQ(negative.defaultLimit2, 0.0f);
}

TEST(DeformablePart, RestrictionSpheresLowerLimitsInsideOnly) {
  VehicleGraphicsFixtureBox box(1.0f);
  DamageFile f;
  // The limit line has to precede its sphere to take effect on it.
  f.ReadText("DefaultLimit=0.5\nRestrictionLimit=0.1\nRestrictionSphere=(1,1,1,0.2)\n");
  DeformablePart part;
  part.Build(box.instance.get(), f, false);
  int limited = 0;
  for (const auto& v : part.meshes[0].vertices) {
    // The sphere around the corner has radius 0.2 and the box's corners are 2 apart, so one corner
    // position lies inside. Its vertices get 0.1 squared = 0.01, the others the default 0.5
    // squared = 0.25.
    const bool inside = Distance(v.rest, Vec3f(1, 1, 1)) < 0.2f;
    EXPECT_FLOAT_EQ(v.limit2, inside ? 0.01f : 0.25f);
    limited += inside ? 1 : 0;
  }
  EXPECT_EQ(limited, 3);  // the corner (1,1,1) of three faces' own vertices
}

TEST(DeformablePart, CornerVerticesListTheirDistinctFaceNormalsOnce) {
  VehicleGraphicsFixtureBox box(1.0f);
  DeformablePart part;
  part.Build(box.instance.get(), DamageFile(), false);
  // Each face has its own four vertices; a corner vertex lies at three faces' corners, and
  // each face's two coplanar triangles count once: three normals per vertex.
  for (const auto& v : part.meshes[0].vertices) {
    EXPECT_EQ(v.faceCount, 3);
    for (int i = 0; i < v.faceCount; ++i) {
      for (int j = i + 1; j < v.faceCount; ++j) {
        // Two normals count as the same when all three components are equal, so the pairs in the
        // list have to differ in at least one.
        EXPECT_FALSE(v.faceNormals[i].x == v.faceNormals[j].x && v.faceNormals[i].y == v.faceNormals[j].y &&
                     v.faceNormals[i].z == v.faceNormals[j].z);
      }
    }
  }
  // Sorted by the third coordinate.
  for (size_t i = 1; i < part.meshes[0].vertices.size(); ++i) {
    // Equal neighbours are allowed, because the corners of the box have just two different z
    // values.
    EXPECT_LE(part.meshes[0].vertices[i - 1].rest.z, part.meshes[0].vertices[i].rest.z);
  }
}

ImpactRecord Impact(float time, float length) {
  ImpactRecord r;
  r.time = time;
  r.position = Vec3f(50.0f, 50.0f, 50.0f);  // far from the fixture: only the history matters
  r.vector = Vec3f(length, 0.0f, 0.0f);
  r.length = length;
  return r;
}
// Position, vector and length keep their defaults. As the tests further down show, a mark of kind
// 1 limits the dents to 0.075 and one of kind 2 removes them.
ImpactRecord Mark(float time, int kind) {
  ImpactRecord r;
  r.kind = kind;
  r.time = time;
  return r;
}

TEST(DeformablePart, HistoryKeepsTimeOrderAndEvictsTheLightest) {
  VehicleGraphicsFixtureBox box(1.0f);
  struct Case {
    const char* name;
    std::vector<ImpactRecord> records;
    std::vector<float> times;  // the history's times afterwards
  };
  std::vector<ImpactRecord> twenty;
  // Record 7 gets length 0.5 and the others 1.0, so there is exactly one lightest impact. The
  // twenty records fill the history, and the one added to full21 forces an eviction.
  for (int i = 0; i < 20; ++i) twenty.push_back(Impact(static_cast<float>(i), 1.0f + (i == 7 ? -0.5f : 0.0f)));
  std::vector<float> without7;
  for (int i = 0; i < 21; ++i) {
    if (i != 7) without7.push_back(static_cast<float>(i));
  }
  std::vector<ImpactRecord> full21 = twenty;
  full21.push_back(Impact(20.0f, 1.0f));
  // A kind-1 mark after a kind-2 mark weighs -1 and goes before the lightest impact.
  std::vector<ImpactRecord> withMarks;
  // Eighteen impacts and two marks make twenty. The last impact is the lightest with 0.1, yet it
  // enters and the mark at time 19 leaves.
  for (int i = 0; i < 18; ++i) withMarks.push_back(Impact(static_cast<float>(i), 1.0f));
  withMarks.push_back(Mark(18.0f, 2));
  withMarks.push_back(Mark(19.0f, 1));
  withMarks.push_back(Impact(20.0f, 0.1f));
  std::vector<float> marksAfter;
  for (int i = 0; i < 21; ++i) {
    if (i != 19) marksAfter.push_back(static_cast<float>(i));
  }
  // The last two rows stay far below the limit and show the other rules: an equal record is not
  // stored again, and an impact at time 2 that arrives after the one at time 3 is placed before
  // it.
  const Case cases[] = {
      {"21st evicts the smallest impact", full21, without7},
      {"a mark weighing -1 goes first", withMarks, marksAfter},
      {"identical record stored once", {Impact(1, 1), Impact(1, 1)}, {1}},
      {"late impact inserted in order", {Impact(1, 1), Impact(3, 1), Impact(2, 1)}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    DeformablePart part;
    // The cases share the box but not the part, so each starts with an empty history.
    part.Build(box.instance.get(), DamageFile(), false);
    for (const ImpactRecord& r : c.records) part.Add(r);
    std::vector<float> times;
    for (const ImpactRecord& r : part.history) times.push_back(r.time);
    EXPECT_EQ(times, c.times) << c.name;
  }
}

TEST(DeformablePart, ImpactsDentWithinReachAndLimits) {
  VehicleGraphicsFixtureBox box(1.0f);
  DamageFile f;
  f.ReadText("DefaultLimit=0.3\n");
  DeformablePart part;
  part.Build(box.instance.get(), f, false);
  ImpactRecord r;
  r.time = 1.0f;
  r.position = Vec3f(1.0f, 1.0f, 1.0f);
  r.vector = Vec3f(-0.2f, 0.0f, 0.0f);
  r.length = 0.2f;
  part.Add(r);
  // An impact reaches its own length plus 0.12, here 0.32, and its effect falls off linearly to 0
  // at that distance. The corner at the impact point moves the full 0.2, from x = 1.0 to 0.8. The
  // other corners are at least 2 away and stay.
  const float reach = 0.2f + 0.12f;
  for (const auto& v : part.meshes[0].vertices) {
    const float d = Distance(v.rest, r.position);
    const Vec3f expected = d < reach ? v.rest + r.vector * (1.0f - d / reach) : v.rest;
    EXPECT_NEAR(v.current.x, expected.x, 1e-6f);
    // The mesh's own vertex must follow the part's copy, since changing current alone would not
    // alter the mesh.
    EXPECT_EQ(v.vertex->position.x, v.current.x);
    if (d < reach) {
      // The comparison masks out the top eight bits, so it says nothing about them for a dented
      // vertex.
      EXPECT_EQ(v.vertex->colour & 0xFFFFFFu, DeformablePart::kDentColour);
    } else {
      EXPECT_EQ(v.vertex->colour, v.restColour);
    }
  }
  // A much larger vector stops at the limit.
  r.time = 2.0f;
  // With length 5 the reach is 5.12, and the far corner, about 3.46 away, would still move about
  // 1.6. The whole box is therefore pressed against the 0.3 limit, measured from rest and not from
  // the first dent.
  r.vector = Vec3f(-5.0f, 0.0f, 0.0f);
  r.length = 5.0f;
  part.Add(r);
  for (const auto& v : part.meshes[0].vertices) EXPECT_LE(Distance(v.current, v.rest), 0.3f + 1e-5f);
}

TEST(DeformablePart, ForceFieldPushesOutAlongTheLineAndRepairsRestore) {
  VehicleGraphicsFixtureBox box(1.0f);
  DamageFile f;
  // The limit of 2 is wider than the push of about 1.39, so the force field alone decides where
  // the corner ends.
  f.ReadText("DefaultLimit=2\nForceFieldSphere=(0,0,0,0.9)\n");
  DeformablePart part;
  part.Build(box.instance.get(), f, false);
  ImpactRecord r;
  r.time = 1.0f;
  r.position = Vec3f(1.0f, 1.0f, 1.0f);
  r.vector = Vec3f(-0.8f, -0.8f, -0.8f);
  r.length = std::sqrt(3.0f) * 0.8f;
  part.Add(r);
  bool pushed = false;
  for (const auto& v : part.meshes[0].vertices) {
    // Just the vertices at the struck corner are examined. The flag pushed makes the test fail if
    // the loop found none of them.
    if (Distance(v.rest, Vec3f(1, 1, 1)) > 1e-6f) continue;
    // Pushed 0.8 towards the centre (to 0.2 from it), then out to the sphere's surface.
    EXPECT_NEAR(Distance(v.current, Vec3f()), 0.9f, 1e-4f);
    pushed = true;
  }
  EXPECT_TRUE(pushed);
  // The corner is about 0.83 from rest at this point, and the mark of kind 1 brings it back to
  // within 0.075.
  part.Add(Mark(2.0f, 1));
  for (const auto& v : part.meshes[0].vertices) EXPECT_LE(Distance(v.current, v.rest), 0.075f + 1e-5f);
  part.Add(Mark(3.0f, 2));
  for (const auto& v : part.meshes[0].vertices) {
    // The comparison is exact: the full repair has to restore the rest position itself, not a
    // value near it. Normal and colour return with it.
    EXPECT_EQ(Distance(v.current, v.rest), 0.0f);
    EXPECT_EQ(v.vertex->normal.x, v.restNormal.x);
    EXPECT_EQ(v.vertex->colour, v.restColour);
  }
}

TEST(DeformablePart, ReplayRewindsAndRepeats) {
  VehicleGraphicsFixtureBox box(1.0f);
  DeformablePart part;
  part.Build(box.instance.get(), DamageFile(), false);
  ImpactRecord a;
  a.time = 1.0f;
  a.position = Vec3f(1, 1, 1);
  a.vector = Vec3f(-0.1f, 0, 0);
  a.length = 0.1f;
  // The copy keeps a's length of 0.1, which matches the new vector. Its position is the opposite
  // corner, so the two dents do not overlap.
  ImpactRecord b = a;
  b.time = 3.0f;
  b.position = Vec3f(-1, -1, -1);
  b.vector = Vec3f(0.1f, 0, 0);
  part.Add(a);
  part.Add(b);
  std::vector<Vec3f> late;
  for (const auto& v : part.meshes[0].vertices) late.push_back(v.current);
  part.ApplyUpTo(2.0f, -1);  // b undone, a kept
  for (const auto& v : part.meshes[0].vertices) {
    // The reach of a is 0.1 + 0.12 = 0.22. A vertex must be displaced exactly when it lies within
    // it, which also proves that b's dent is gone.
    const bool nearA = Distance(v.rest, a.position) < 0.22f;
    EXPECT_EQ(Distance(v.current, v.rest) > 0.0f, nearA);
  }
  part.ApplyUpTo(1.5f, -1);  // nothing in between: only the time moves
  EXPECT_EQ(part.appliedTime, 1.5f);
  part.ApplyUpTo(0.5f, -1);  // back before a: all at rest
  for (const auto& v : part.meshes[0].vertices) EXPECT_EQ(Distance(v.current, v.rest), 0.0f);
  // After the rewinds the history still holds both records, so going forward has to rebuild the
  // same floating-point values and not merely close ones.
  part.ApplyUpTo(5.0f, -1);  // forward again: the later state exactly
  for (size_t i = 0; i < late.size(); ++i) {
    EXPECT_EQ(part.meshes[0].vertices[i].current.x, late[i].x);
    EXPECT_EQ(part.meshes[0].vertices[i].current.y, late[i].y);
  }
  // Kept and forgotten: the dents stay, the history goes.
  part.KeepAndForget();
  EXPECT_TRUE(part.history.empty());
  for (size_t i = 0; i < late.size(); ++i) EXPECT_EQ(part.meshes[0].vertices[i].current.x, late[i].x);
}

TEST(VehicleGraphicsPack, GoldenTable) {
  struct Case {
    const char* name;
    std::function<void(VehicleGraphics&)> set;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"nothing", [](VehicleGraphics&) {}, std::vector<uint8_t>(18, 0)},
      {"wheel groups at counters 7, 8, 23, 24",
       [](VehicleGraphics& g) {
         const int counters[4] = {7, 8, 23, 24};
         for (int n = 0; n < 4; ++n) g.GetVisualState().wheelCounter[n] = counters[n];
         g.GetVisualState().wheelValue[0][0] = 1.0f;  // 7 in bits 5-3
         g.GetVisualState().wheelValue[3][1] = 0.5f;  // 4 in bits 2-0
       },
       {0xC4, 0x80, 0x40, 0x38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"glow 0.5 and the body byte",
       [](VehicleGraphics& g) {
         g.SetWheelGlow(0, 0.5f);
         g.SetWheelGlow(3, 1.0f);
         g.GetVisualState().bodyValue[0] = 1.0f;
         g.GetVisualState().bodyValue[1] = 0.5f;
         g.GetVisualState().bodyValue[2] = 1.0f;
       },
       {0, 0, 0, 0, 0x0F, 0x80, 0xF3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"emitters: the last one's kind, mask and velocity at and beyond the limits",
       [](VehicleGraphics& g) {
         g.SetEmitter(2, 1, 2, Vec3f(), Vec3f(1.0f, 1.0f, 1.0f));
         g.SetEmitter(16, 20, 3, Vec3f(), Vec3f(511.98f, -600.0f, -1.5f));
       },
       {0, 0, 0, 0, 0, 0, 0, 0xF3, 0x04, 0x00, 0x01, 0x00, 0xFF, 0x7F, 0x01, 0x80, 0xA0, 0xFF}},
      {"a cleared emitter leaves the mask, and the highest still set gives kind and velocity",
       [](VehicleGraphics& g) {
         // The order of setting does not matter, since the highest emitter number decides. Once 16
         // and 5 are cleared, 2 is the highest left, so its kind and its velocity of 1 are packed.
         g.SetEmitter(16, 20, 3, Vec3f(), Vec3f(2.0f, 2.0f, 2.0f));
         g.SetEmitter(2, 1, 2, Vec3f(), Vec3f(1.0f, 1.0f, 1.0f));
         g.SetEmitter(5, 3, 0, Vec3f(), Vec3f());
         g.ClearEmitter(16);
         g.ClearEmitter(5);
         g.ClearEmitter(-1);  // outside the table: nothing
       },
       {0, 0, 0, 0, 0, 0, 0, 0x12, 0x04, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00}},
  };
  for (const Case& c : cases) {
    VehicleGraphics g;
    c.set(g);
    // The buffer is left uninitialised on purpose of the check: PackState has to write its zeros
    // too, as the case that sets nothing expects 18 of them.
    uint8_t out[VehicleGraphics::kPackedStateSize];
    g.PackState(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 18), c.bytes) << c.name;
  }
}

TEST(VehicleGraphicsDamage, ImpactsRepairsAndRoutesReachEveryPart) {
  VehicleGraphicsFixtureBox box(1.0f);
  VehicleGraphics g;
  // The parts are built from the instances, so these are set before the damage model is loaded. A
  // null damage file is accepted and still gives the box its one part.
  g.SetInstances(box.instance.get(), nullptr);
  g.LoadDamageModel(nullptr);
  ASSERT_EQ(g.GetDeformablePartCount(), 1);
  const DeformablePart& part = *g.GetDeformablePart(0);
  g.AddRepairMark(0.5f, 1);  // an empty history takes no mark
  EXPECT_TRUE(part.history.empty());
  g.AddImpact(1.0f, Vec3f(1, 1, 1), Vec3f());  // zero vector ignored
  // A vector that is not a number is refused like a zero one; neither may leave a record behind.
  g.AddImpact(1.0f, Vec3f(1, 1, 1), Vec3f(NAN, 0, 0));
  EXPECT_TRUE(part.history.empty());
  // The race event's values route to the same impact as the direct call.
  const float values[6] = {1.0f, 1.0f, 1.0f, -0.2f, 0.0f, 0.0f};
  // The event carries its time as the raw bits of a float in a 32-bit word, so the bytes are
  // copied and not converted. The six values are the position followed by the vector.
  uint32_t word;
  const float key = 2.0f;
  std::memcpy(&word, &key, 4);
  g.ApplyMotionValues(values, word);
  ASSERT_EQ(part.history.size(), 1u);
  EXPECT_EQ(part.history[0].time, 2.0f);
  float worst = 0.0f;
  for (const auto& v : part.meshes[0].vertices) worst = std::max(worst, Distance(v.current, v.rest));
  // The corner lies at the impact point, so the falloff term is 0 and it moves the full 0.2.
  EXPECT_NEAR(worst, 0.2f * (1.0f - 0.0f / 0.32f), 1e-5f);
  const float repairKey = 3.0f;
  std::memcpy(&word, &repairKey, 4);
  g.ApplyRepair(word);  // pit repair: capped
  for (const auto& v : part.meshes[0].vertices) EXPECT_LE(Distance(v.current, v.rest), 0.075f + 1e-5f);
  const float resetKey = 4.0f;
  std::memcpy(&word, &resetKey, 4);
  g.ApplyEventWord(word);  // damage reset: at rest
  for (const auto& v : part.meshes[0].vertices) EXPECT_EQ(Distance(v.current, v.rest), 0.0f);
  // The repair at 3.0 and the reset at 4.0 are records in the history like the impact at 2.0. At
  // 2.5 the impact alone applies, so the dent exceeds the 0.075 that the repair allowed.
  g.ReplayDamage(2.5f);  // rewound to between the impact and the repair: dented again
  worst = 0.0f;
  for (const auto& v : part.meshes[0].vertices) worst = std::max(worst, Distance(v.current, v.rest));
  EXPECT_GT(worst, 0.075f);
  // The setup is undone in reverse order while the box still exists: first the damage model, then
  // the instances it was built from.
  g.ReleaseDamageModel();
  g.SetInstances(nullptr, nullptr);
}

}  // namespace

namespace {

TEST(DamageFile, TheDemoCarsFileGivesItsBodySpheres) {
  using namespace demo_car_physics;
  DamageFile f;
  ASSERT_TRUE(f.Read((std::string(VORTREK_DEMO_DIR) + "/" + kFolder + kDamageFile).c_str()));
  size_t restrictions = 0, fields = 0;
  // The conditional picks one of the two counters and the increment applies to that one, so the
  // spheres are counted by kind in one pass.
  for (const BodySphere& s : BodyDamageSpheres()) ++(s.kind == BodySphere::kRestriction ? restrictions : fields);
  ASSERT_EQ(f.restriction.size(), restrictions);
  ASSERT_EQ(f.forceField.size(), fields);
  // These are squares again: the default limit is 0.2 and the first sphere's limit 0.03.
  EXPECT_FLOAT_EQ(f.defaultLimit2, 0.04f);
  EXPECT_FLOAT_EQ(f.restriction[0].limit2, 0.0009f);
  EXPECT_FLOAT_EQ(f.forceField[0].centre.z, -1.75f);
}

}  // namespace
