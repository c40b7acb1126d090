/*
 * Builds animation files in memory with the tool-side writer, parses them and checks what comes
 * out, from the parsed keys up to posed mesh nodes. Most inputs come from two small helpers whose
 * key positions grow by a fixed step, so an expected position follows directly from a time and a
 * frame rate. Controllers are tested by sampling at given times and by stepping on a fake clock
 * that moves only when told to. The last test goes through the engine's search path and an open
 * archive, which are global state it has to undo.
 */
#include "engine/gfx/animation/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/core/engine_core.h"
#include "engine/gfx/mesh/mesh.h"
#include "tools/lib/anm_writer.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "tools/lib/mas_writer.h"

namespace {

using FakeClock = FakeTickClock;

// Key k sits at x = step * k, so a sampled x tells which key was used: with step 0.5, key 4 is at
// x = 2.
AnmNodeOut Node(const std::string& name, int id, int keys, float step) {
  AnmNodeOut n;
  n.name = name;
  n.id = id;
  for (int k = 0; k < keys; ++k) {
    AnmKeyOut key;
    key.position[0] = step * static_cast<float>(k);
    n.keys.push_back(key);
  }
  return n;
}

// The byte vector is gone when this returns, so the tests rely on Parse keeping no pointer into
// it.
std::unique_ptr<Animation> ParseOut(const AnmFileOut& out) {
  const std::vector<uint8_t> bytes = WriteAnmFile(out);
  return Animation::Parse(bytes.data(), bytes.size());
}

TEST(Animation, RoundTripThroughTheWriter) {
  AnmFileOut out;
  out.name = "flag_wave";
  out.frameRate = 20.0f;
  out.nodes = {Node("Pole", 0, 10, 1.0f), Node("Cloth", 1, 20, 0.5f)};
  // The writer stores w at index 0 and y at index 2, so this key must come back with orientation.y
  // = 1.
  out.nodes[1].keys[3].orientation[0] = 0.0f;
  out.nodes[1].keys[3].orientation[2] = 1.0f;
  auto anim = ParseOut(out);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->Name(), "FLAG_WAVE");
  // The longest node decides: 10 and 20 keys give 20.
  EXPECT_EQ(anim->KeyCount(), 20);
  EXPECT_FLOAT_EQ(anim->Duration(), 1.0f);  // 20 keys at 20 frames per second
  ASSERT_EQ(anim->Nodes().size(), 2u);
  EXPECT_EQ(anim->Nodes()[1].name, "Cloth");
  // Key 4 at 20 frames per second falls at 4 / 20 = 0.2 s.
  EXPECT_FLOAT_EQ(anim->Nodes()[1].keys[4].time, 0.2f);
  EXPECT_FLOAT_EQ(anim->Nodes()[1].keys[3].orientation.y, 1.0f);
  EXPECT_EQ(anim->FindNode("Cloth"), 1);
  // Node lookup is case-sensitive and node names keep their case, unlike the animation's name,
  // which comes back in upper case.
  EXPECT_EQ(anim->FindNode("cloth"), -1);

  AnmFileOut tracks;
  tracks.typeFlags = 3;  // track animations are read first
  tracks.tracks = {{{std::vector<uint8_t>(36, 7)}, {}}};
  auto t = ParseOut(tracks);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Tracks().size(), 1u);
  // Index 35 is the last byte of the 36-byte key, so the key was not cut short.
  EXPECT_EQ(t->Tracks()[0].keySets[0][0][35], 7);
}

TEST(Animation, HostileFilesAreRefused) {
  AnmFileOut good;
  good.nodes = {Node("A", 0, 4, 1.0f)};
  const std::vector<uint8_t> bytes = WriteAnmFile(good);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t(0), size_t(10), size_t(27), size_t(40), bytes.size() - 1}) {
    cases.push_back({"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)});
  }
  // Overwrites four bytes of a copy in little-endian order, leaving the good bytes intact for the
  // other cases and for the final check.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> d = bytes;
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return d;
  };
  cases.push_back({"node count beyond the file", patched(28, 0x7FFFFFFF)});
  // The node count is at byte 28 and the first node follows at 32; its id is 32 bytes in (byte 64)
  // and its key count 36 bytes in (byte 68).
  cases.push_back({"key count beyond the file", patched(28 + 4 + 36, 0xFFFFFFFF)});
  cases.push_back({"no keys", patched(28 + 4 + 36, 0)});
  // With a single node in the file only id 0 is in range.
  cases.push_back({"id outside the nodes", patched(28 + 4 + 32, 5)});
  cases.push_back({"negative id", patched(28 + 4 + 32, 0xFFFFFFFF)});
  cases.push_back({"zero frame rate", patched(20, 0)});
  // As float bits 0xBF800000 is -1.0; the next case is a NaN, which a plain "rate <= 0" test would
  // let through because comparisons with NaN are false.
  cases.push_back({"negative frame rate", patched(20, 0xBF800000)});
  cases.push_back({"NaN frame rate", patched(20, 0x7FC00000)});
  for (const Case& c : cases) EXPECT_EQ(Animation::Parse(c.data.data(), c.data.size()), nullptr) << c.what;
  // The unpatched bytes still parse, so each refusal above comes from the damage and not from the
  // base file.
  EXPECT_NE(Animation::Parse(bytes.data(), bytes.size()), nullptr);
}

TEST(AnimController, SamplingClampsPerNodeAndPastTheEnd) {
  AnmFileOut out;
  out.frameRate = 20.0f;
  out.nodes = {Node("Short", 0, 10, 1.0f), Node("Long", 1, 20, 1.0f)};
  auto anim = ParseOut(out);
  ASSERT_NE(anim, nullptr);
  // The third binding matches no node in the file and starts at 9, 9, 9 to show that sampling
  // leaves it alone.
  AnimController c(anim.get(), {{"Short", {}, {}}, {"Long", {}, {}}, {"Other", {}, {9, 9, 9}}});
  struct Case {
    float t;
    float shortX, longX;
  } cases[] = {
      {0.0f, 0.0f, 0.0f},
      {0.125f, 2.5f, 2.5f},   // halfway between keys 2 and 3
      {0.45f, 9.0f, 9.0f},    // key 9: the short node's last
      {0.6f, 9.0f, 12.0f},    // the short node holds its last key
      {1.0f, 9.0f, 19.0f},
      {5.0f, 9.0f, 19.0f},    // past the end: the last key
  };
  // Expected x is t * 20, capped at each node's own last key: 0.6 s gives 12 for the long node but
  // 9 for the short one, and 5 s gives 100, capped to 19 and 9.
  for (const Case& k : cases) {
    c.WritePose(k.t);
    EXPECT_NEAR(c.Bindings()[0].record.position.x, k.shortX, 1e-4) << k.t;
    EXPECT_NEAR(c.Bindings()[1].record.position.x, k.longX, 1e-4) << k.t;
  }
  EXPECT_EQ(c.Bindings()[2].node, -1);
  EXPECT_FLOAT_EQ(c.Bindings()[2].record.position.x, 9.0f) << "an unmatched node keeps its pose";
  EXPECT_TRUE(c.Flags() & AnimController::kPoseWritten);
}

TEST(AnimController, LoopAndHoldOnAFakeClock) {
  AnmFileOut out;
  out.frameRate = 10.0f;
  out.nodes = {Node("N", 0, 10, 1.0f)};  // one second
  auto anim = ParseOut(out);
  FakeClock clock;
  // Both passes share one clock, so the second starts with it already 1.45 s on; playback has to
  // count from its own start and not from clock zero.
  for (bool hold : {false, true}) {
    AnimationSet set;
    AnimController* c = set.Register(anim.get(), {}, clock);
    EXPECT_FALSE(c->IsPlaying()) << "registering rewinds but does not start";
    c->SetHold(hold);
    c->RequestStart();
    EXPECT_TRUE(c->IsPlaying());
    set.UpdateAll();
    clock.Advance(0.55);
    set.UpdateAll();
    // 0.55 s at 10 frames per second is frame 5.5, so the current key is 5.
    EXPECT_EQ(c->CurrentKey(), 5);
    clock.Advance(0.6);  // past the end
    set.UpdateAll();
    // 1.15 s is past the one-second length; this update shows the last key whether holding or
    // looping.
    EXPECT_NEAR(c->Bindings()[0].record.position.x, 9.0f, 1e-4);
    clock.Advance(0.3);
    set.UpdateAll();
    if (hold) {
      EXPECT_EQ(c->CurrentKey(), 9) << "holding stays on the last frame";
      set.Resume(anim->Name().c_str());
      EXPECT_FALSE(c->Flags() & AnimController::kHold);
    } else {
      // The loop counts from the update that passed the end: 0.3 s * 10 = key 3. Carrying over the
      // 0.15 s overrun would give 0.45 s and key 4.
      EXPECT_EQ(c->CurrentKey(), 3) << "looping starts again from key 0";
    }
    EXPECT_EQ(set.Find("NOPE"), nullptr);
  }
}

TEST(AnimController, MeshPoseMovesNodesFromTheirRestPose) {
  // A cloth node resting 5 m up a pole swings a quarter turn about the pole and rises 1 m.
  AnmFileOut out;
  out.frameRate = 1.0f;
  AnmNodeOut cloth;
  cloth.name = "CLOTH";
  cloth.keys.resize(2);
  for (AnmKeyOut& k : cloth.keys) k.position[1] = 5.0f;
  cloth.keys[1].position[1] = 6.0f;
  // A quaternion holds the cosine and sine of half the angle; for a quarter turn both are
  // sqrt(0.5).
  const float h = std::sqrt(0.5f);
  cloth.keys[1].orientation[0] = h;  // w
  cloth.keys[1].orientation[2] = h;  // y
  out.nodes = {cloth};
  auto anim = ParseOut(out);
  ASSERT_NE(anim, nullptr);

  Mesh mesh;
  mesh.nodes = {{"POLE", {}, {}}, {"CLOTH", {}, {0.0f, 5.0f, 0.0f}}};
  FakeClock clock;
  AnimController* c = mesh.RegisterAnimation(anim.get(), clock);
  ASSERT_EQ(mesh.poses.size(), 1u);
  EXPECT_TRUE(mesh.poses[0]->state & MeshPose::kPoseWritten) << "registering writes the first pose";
  EXPECT_FALSE(mesh.poses[0]->state & MeshPose::kPlaying);
  EXPECT_EQ(mesh.UpdateAnimations(), 0) << "not started: nothing to step";
  c->RequestStart();
  EXPECT_EQ(mesh.UpdateAnimations(), 1);
  EXPECT_TRUE(mesh.poses[0]->state & MeshPose::kPlaying);

  // Traced for key 1: less the rest position (0, 5, 0) the corner is (2, 0, 0), the turn makes it
  // (0, 0, -2), and the key's position (0, 6, 0) brings it to (0, 6, -2).
  const Vec3f corner{2.0f, 5.0f, 0.0f};  // the cloth's far corner at rest, in mesh coordinates
  struct Case {
    float t;
    Vec3f cloth;
  } cases[] = {
      {0.0f, {2.0f, 5.0f, 0.0f}},   // key 0 is the rest pose
      {1.0f, {0.0f, 6.0f, -2.0f}},  // a quarter turn about +y takes +x to -z
  };
  for (const Case& k : cases) {
    // Poses the mesh at a given time directly; the fake clock never advances in this test.
    mesh.SampleAnimation(c, k.t);
    const MeshPose& pose = *mesh.poses[0];
    ASSERT_EQ(pose.nodes.size(), 2u);
    EXPECT_EQ(pose.nodes[0], Mat4f()) << "an unbound node stays where it rests";
    const Vec3f p = TransformPoint(corner, pose.nodes[1]);
    EXPECT_NEAR(p.x, k.cloth.x, 1e-5) << k.t;
    EXPECT_NEAR(p.y, k.cloth.y, 1e-5) << k.t;
    EXPECT_NEAR(p.z, k.cloth.z, 1e-5) << k.t;
  }
}

TEST(AnimationFiles, LoadFromDiskAndArchiveThroughTheEngine) {
  AnmFileOut out;
  out.name = "wave";
  out.nodes = {Node("N", 0, 3, 1.0f)};
  const std::vector<uint8_t> bytes = WriteAnmFile(out);
  char tmpl[] = "/tmp/vortrek_anm_XXXXXX";
  // mkdtemp fills in the X characters in place, so the template has to be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything loads it.
  std::ofstream(dir + "/WAVE.ANM", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::ofstream(dir + "/BAD.ANM", std::ios::binary) << "garbage";

  MasWriter mas;
  mas.AddCompressed("PACKED.ANM", bytes);
  mas.AddPlain("BROKEN.ANM", std::vector<uint8_t>{1, 2, 3});
  ASSERT_TRUE(mas.WriteFile(dir + "/ANIMS.MAS"));

  EngineCore::AddSearchPath(dir.c_str());
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (dir + "/ANIMS.MAS").c_str()), 0);

  struct Case {
    const char* name;
    int result;
    const char* message;
  } cases[] = {
      {"wave.anm", 0, nullptr},
      {"PACKED.ANM", 0, nullptr},
      {"BAD.ANM", -1, "Error loading animation file BAD.ANM"},
      {"BROKEN.ANM", -1, "Error loading MAS animation file BROKEN.ANM"},
      {"MISSING.ANM", -1, "Could not locate mesh file MISSING.ANM"},
      {"flag.txt", -1, "Illegal mesh file name flag.txt"},
      {"", -1, "Illegal mesh file name "},
  };
  // Loose files come through the search path and the packed ones through the archive; "wave.anm"
  // finds WAVE.ANM, so the lookup ignores case.
  for (const Case& c : cases) {
    std::unique_ptr<Animation> anim;
    EXPECT_EQ(LoadAnimationFile(c.name, &anim), c.result) << c.name;
    if (c.result == 0) {
      ASSERT_NE(anim, nullptr) << c.name;
      EXPECT_EQ(anim->KeyCount(), 3);
    } else {
      EXPECT_EQ(anim, nullptr) << c.name;
      EXPECT_STREQ(EngineCore::LastErrorText(), c.message) << c.name;
    }
  }
  // The archive and search path are engine-wide, so they are undone here to keep them out of later
  // tests.
  EngineCore::CloseMasFile(archive);
  EngineCore::RemoveSearchPath(dir.c_str());
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
