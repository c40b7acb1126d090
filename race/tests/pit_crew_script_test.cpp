// The crew script reader without a scene: the generated scripts' actors and times, actors
// shared by name across sets, hostile scripts that fail only their own set, long lines and
// absurd numbers, and the crew's timing over every generated set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "engine/archive/mas_archive.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "platform/gpu/image/image.h"
#include "race/pit_crew.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "tools/lib/demo_pit_crew.h"

namespace {

// Feeds crew scripts to a PitCrew, from the generated demo folders or from text written in the
// test, and checks the actors, moves and times that come out. A script is loaded into a numbered
// set, the sets share one list of actors, and the timing test loads and selects a set before
// asking for its length. The fixture gives each test a crew of its own and catches the error log,
// so that the reason for refusing a script can be checked. The last test leaves the crew aside and
// reads the mesh and animation archives through the engine's loaders.
std::string ScriptPath(int set, bool mirrored) {
  return std::string(VORTREK_DEMO_DIR) + "/PITS/" + DemoCrewSetFolder(set, mirrored) + "/PITCREW.SCR";
}

class PitCrewScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::tmpfile();
    // The trace log is shared by the whole program, so TearDown has to undo this.
    GetTraceLog().SetErrorStream(errors_);
    crew_.Release();
  }
  void TearDown() override {
    crew_.Release();
    // The log lets go of the stream before it is closed, or a later trace would write to a closed
    // file.
    GetTraceLog().SetErrorStream(nullptr);
    if (errors_ != nullptr) std::fclose(errors_);
  }
  // Returns the text logged since SetUp, older messages included, because it reads from the start.
  // The rewind allows the switch from writing to reading, and reading on to the end of the file
  // allows the log to write again afterwards.
  std::string Errors() {
    std::string s;
    std::rewind(errors_);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, errors_) != nullptr) s += buffer;
    return s;
  }
  PitCrew crew_;
  FILE* errors_ = nullptr;
};

TEST_F(PitCrewScriptTest, GeneratedScriptsGiveTheirActorsParentsAndAnimations) {
  for (bool mirrored : {false, true}) {
    // The first description of an actor stands, so without this the mirrored pass would keep the
    // positions of the first pass, such as x = 1.4 for LOLLIPOPMAN.
    crew_.Release();
    for (int set = 0; set < PitCrew::kSets; ++set) {
      SCOPED_TRACE(DemoCrewSetFolder(set, mirrored));
      ASSERT_TRUE(crew_.LoadSet(set, ScriptPath(set, mirrored).c_str()));
      EXPECT_FLOAT_EQ(crew_.GetSetTime(set), static_cast<float>(DemoCrewTime(set, mirrored)));
      EXPECT_EQ(crew_.GetSound(set), std::string("Pits\\") + demo_pit_crew::kSound);
      for (const DemoCrewActor& a : DemoCrewActors(set, mirrored)) {
        const PitCrew::Actor* actor = crew_.FindActor(a.name.c_str());
        ASSERT_NE(actor, nullptr) << a.name;
        EXPECT_TRUE(actor->InSet(set)) << a.name;
        // An actor has one move per set, found by the set's number.
        const PitCrew::Move& move = actor->moves[static_cast<size_t>(set)];
        EXPECT_EQ(move.file, a.animation);
        EXPECT_EQ(move.name, a.animation);
        EXPECT_FLOAT_EQ(move.delay, static_cast<float>(a.delay));
        EXPECT_EQ(actor->mesh, a.mesh);
        EXPECT_EQ(actor->lollipopMan, a.lollipopMan);
        EXPECT_EQ(actor->lollipop, a.lollipop);
      }
    }
    EXPECT_EQ(crew_.GetLoadedSetCount(), PitCrew::kSets);
    // The first description builds an actor; the mirror negates the lateral position.
    const PitCrew::Actor* man = crew_.FindActor("LOLLIPOPMAN");
    ASSERT_NE(man, nullptr);
    EXPECT_FLOAT_EQ(man->position.x, mirrored ? -1.4f : 1.4f);
    // The angle is held in radians, so half a turn is compared as pi.
    EXPECT_NEAR(man->rotation, 180.0f * PitCrew::kDegreesToRadians, 1e-6f);
    EXPECT_EQ(man->parent, "LOCATOR1");
    EXPECT_EQ(crew_.FindActor("LOLLIPOP")->parent, "LOLLIPOPMAN");
  }
}

TEST_F(PitCrewScriptTest, AnActorNamedInTwoSetsIsOneActorOfBoth) {
  const char* first = "ACTOR MAN\nMESH A.MTS\nPOSITION 1 2 3\nMOVE FUEL_IN FUEL_IN 0.5\n";
  // The name differs in case from the first script's, and still has to find the same actor.
  const char* second = "ACTOR man\nMESH B.MTS\nPOSITION 9 9 9\nMOVE FUEL_OUT FUEL_OUT 1\n";
  ASSERT_TRUE(crew_.LoadSetFromText(2, first));
  ASSERT_TRUE(crew_.LoadSetFromText(7, second));
  ASSERT_EQ(crew_.GetActors().size(), 1u);
  const PitCrew::Actor& a = crew_.GetActors()[0];
  EXPECT_TRUE(a.InSet(2));
  EXPECT_TRUE(a.InSet(7));
  EXPECT_FALSE(a.InSet(3));
  EXPECT_EQ(a.mesh, "A.MTS");  // the first description stands
  EXPECT_FLOAT_EQ(a.position.z, 3.0f);
  EXPECT_EQ(a.moves[2].name, "FUEL_IN");
  EXPECT_EQ(a.moves[7].name, "FUEL_OUT");
}

TEST_F(PitCrewScriptTest, HostileScriptsFailOnlyTheirSet) {
  ASSERT_TRUE(crew_.LoadSetFromText(0, "Time=3\nACTOR KEEP\nMESH A.MTS\nMOVE X X 0\n"));
  struct Case {
    const char* name;
    const char* script;
    const char* trace;
  };
  // Parents may be named before they are described: C1 names C2 a line ahead of its ACTOR. They
  // can therefore be resolved only once the script has been read, and a forward name must not
  // count as unknown.
  const Case cases[] = {
      {"cycle of two", "ACTOR A\nPARENT B\nMOVE X X 0\nACTOR B\nPARENT A\nMOVE X X 0\n", "is its own ancestor"},
      {"self", "ACTOR A\nPARENT A\nMOVE X X 0\n", "is its own ancestor"},
      {"unknown parent", "ACTOR A\nPARENT NOBODY\nMOVE X X 0\n", "has an unknown parent NOBODY"},
      {"cycle of three", "ACTOR C1\nPARENT C2\nACTOR C2\nPARENT C3\nACTOR C3\nPARENT C1\n", "is its own ancestor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(crew_.LoadSetFromText(5, c.script));
    EXPECT_FALSE(crew_.IsSetLoaded(5));
    EXPECT_NE(Errors().find(c.trace), std::string::npos) << Errors();
  }
  // The set loaded before is untouched, and set 5 loads once it is sound.
  EXPECT_TRUE(crew_.IsSetLoaded(0));
  EXPECT_FLOAT_EQ(crew_.GetSetTime(0), 3.0f);
  // KEEP is the one actor left; A, B and C1 to C3 of the refused scripts must not stay in the
  // shared list.
  ASSERT_EQ(crew_.GetActors().size(), 1u);
  // KEEP comes from set 0, so a parent is looked up among the actors of other sets too.
  EXPECT_TRUE(crew_.LoadSetFromText(5, "ACTOR B\nPARENT KEEP\nMOVE X X 0\n"));
  EXPECT_EQ(crew_.GetActors().size(), 2u);
}

TEST_F(PitCrewScriptTest, LongLinesAndAbsurdNumbersLoadBounded) {
  std::string script = "Time=1e30\nACTOR " + std::string(400, 'Q') + "\n";
  // The values aim at separate limits: the position at kMaxDistance and at NaN, the rotation at a
  // bounded angle, the detail at kMaxDetail and the negative delay at 0.
  script += "POSITION 1e38 -1e38 nan\nROTATE 1e30\nDETAIL 2147483647\nMOVE " + std::string(390, 'M') + " N -5\n";
  // The unknown key must be passed over without failing the script.
  script += "ACTOR SECOND\nDETAIL -7\nPOSITION 0.5\nMOVE \"F\" G 1e9\nUNKNOWN KEY 3\n";
  ASSERT_TRUE(crew_.LoadSetFromText(4, script));
  EXPECT_FLOAT_EQ(crew_.GetSetTime(4), PitCrew::kMaxTime);
  // At least two, which leaves open how the overlong ACTOR line is read, as long as SECOND is
  // still found.
  ASSERT_GE(crew_.GetActors().size(), 2u);
  for (const PitCrew::Actor& a : crew_.GetActors()) {
    EXPECT_LE(a.name.size(), PitCrew::kMaxName);
    for (float v : {a.position.x, a.position.y, a.position.z}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(std::fabs(v), PitCrew::kMaxDistance);
    }
    EXPECT_TRUE(std::isfinite(a.rotation));
    // A full turn is about 6.283, so 7 holds for an angle brought back to within one turn.
    EXPECT_LE(std::fabs(a.rotation), 7.0f);
    EXPECT_GE(a.detail, 0);
    EXPECT_LE(a.detail, PitCrew::kMaxDetail);
    for (const PitCrew::Move& m : a.moves) {
      EXPECT_LE(m.file.size(), PitCrew::kMaxName);
      EXPECT_GE(m.delay, 0.0f);
      EXPECT_LE(m.delay, PitCrew::kMaxTime);
    }
  }
  const PitCrew::Actor* second = crew_.FindActor("SECOND");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->moves[4].file, "F");  // quotes removed
  EXPECT_FLOAT_EQ(second->moves[4].delay, PitCrew::kMaxTime);
  EXPECT_FLOAT_EQ(second->position.x, 0.0f);  // a short POSITION is not read
}

// Every generated set: the length is target + extra (the script's "Time" over the speed
// factor), or "Time" itself when the factor is not positive.
TEST_F(PitCrewScriptTest, LengthIsTargetPlusExtraForEveryGeneratedSet) {
  // The session is global, so it is kept here and put back at the end.
  const int session = GetGame().GetSession();
  GetGame().SetSession(race::kRace);
  const bool mirrored = !GetAIDatabase().IsPlayerPitOnLeft();
  for (int set = 0; set < PitCrew::kSets; ++set) {
    ASSERT_TRUE(crew_.LoadSet(set, ScriptPath(set, mirrored).c_str()));
  }
  for (int set = 0; set < PitCrew::kSets; ++set) {
    SCOPED_TRACE(set);
    crew_.SelectSet(set);  // clears the extra
    const float target = PitCrew::GetTarget(set);
    // SelectSet has cleared the extra, so the factor is asked for first and GetExtraTime then
    // gives the extra that went into it.
    const float factor = crew_.GetSpeedFactor(set);
    const float extra = crew_.GetExtraTime();
    EXPECT_GE(extra, 0.0f);
    EXPECT_LE(extra, 0.2f * target + 1e-5f);
    if (target > 0.0f) {
      // With a "Time" of 15, a target of 10 and an extra of 2, the factor is 15 / 12 = 1.25 and
      // the length 15 / 1.25 = 12.
      EXPECT_NEAR(factor, crew_.GetSetTime(set) / (target + extra), 1e-5f);
      EXPECT_NEAR(crew_.GetLength(set), target + extra, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(factor, 1.0f);
      EXPECT_FLOAT_EQ(crew_.GetLength(set), crew_.GetSetTime(set));
    }
    // The extra is drawn once per selection.
    EXPECT_FLOAT_EQ(crew_.GetSpeedFactor(set), factor);
  }
  // An extra drawn as 0 (a bell draw below -0.7, about one selection in four) is drawn: the
  // next calls neither draw again nor change the factor or the length.
  int timed = 0;
  while (timed < PitCrew::kSets && PitCrew::GetTarget(timed) <= 0.0f) ++timed;
  // If no set had a target, the search would end at kSets, which is not a set number.
  ASSERT_LT(timed, PitCrew::kSets);
  GetSimulationRandom().Seed();
  bool zeroSeen = false;
  // With about one chance in four per selection, 400 tries without a zero are practically
  // impossible.
  for (int i = 0; i < 400 && !zeroSeen; ++i) {
    crew_.SelectSet(-1);  // a new selection draws again
    crew_.SelectSet(timed);
    const float factor = crew_.GetSpeedFactor(timed);
    if (crew_.GetExtraTime() != 0.0f) continue;
    zeroSeen = true;
    // An extra of 0 must not be taken for one not drawn yet. An unchanged index after the calls
    // below shows that they took nothing from the generator.
    const uint32_t drawn = GetSimulationRandom().GetIndex();
    EXPECT_NEAR(crew_.GetLength(timed), PitCrew::GetTarget(timed), 1e-4f);
    EXPECT_FLOAT_EQ(crew_.GetSpeedFactor(timed), factor);
    EXPECT_EQ(crew_.GetExtraTime(), 0.0f);
    EXPECT_EQ(GetSimulationRandom().GetIndex(), drawn);
  }
  EXPECT_TRUE(zeroSeen);
  // A script "Time" of 0 for a set with a target: factor 0, the length is the "Time".
  ASSERT_TRUE(crew_.LoadSetFromText(13, "Time=0\n"));
  crew_.SelectSet(13);
  EXPECT_FLOAT_EQ(crew_.GetSpeedFactor(13), 0.0f);
  // Dividing "Time" by the factor would be 0 / 0 here, which is NaN, so the length has to take the
  // other path.
  EXPECT_FLOAT_EQ(crew_.GetLength(13), 0.0f);
  crew_.Reset();
  GetGame().SetSession(session);
}

// Every entry of the crew's two archives reads back through the engine: the meshes with
// their one node and the crew's materials, the animations by their names, the pictures.
TEST(PitCrewArchives, EveryEntryReadsBack) {
  const std::string demo = VORTREK_DEMO_DIR;
  MasArchive meshes, animations;
  ASSERT_EQ(meshes.Open((demo + "/PITS/PITS.MAS").c_str()), 0);
  ASSERT_EQ(animations.Open((demo + "/PITS/PITANIMS.MAS").c_str()), 0);
  // The list has to count the pictures too, since the loop below treats entries without .MTS as
  // images.
  EXPECT_EQ(meshes.EntryCount(), DemoCrewMeshes().size());
  for (uint32_t i = 0; i < meshes.EntryCount(); ++i) {
    const std::string name = meshes.Entry(i).name;
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    ASSERT_EQ(meshes.ReadEntry(name.c_str(), &bytes, &size), 0);
    if (name.find(".MTS") != std::string::npos) {
      // A new library for each mesh, so a material found below was brought in by this mesh and not
      // by an earlier one.
      MaterialLibrary library;
      MeshLoadContext context;
      context.sceneLibrary = &library;
      std::unique_ptr<Mesh> mesh;
      ASSERT_EQ(MeshFile::Read(context, bytes.data(), bytes.size(), &mesh), 0);
      EXPECT_FALSE(mesh->sections.empty());
      ASSERT_EQ(mesh->nodes.size(), 1u);
      EXPECT_EQ(mesh->nodes[0].name, demo_pit_crew::kNode);
      if (name.find("WHEEL") != std::string::npos) {
        EXPECT_NE(library.FindMaterial("pcrims"), nullptr);
      }
      if (name.size() == 5) {  // A, B, C
        EXPECT_NE(library.FindMaterial("pc_pcrew_helmet"), nullptr);
      }
    } else {
      gpu::ImageInfo info;
      EXPECT_EQ(gpu::GetImageInfo(bytes.data(), bytes.size(), &info), gpu::kOk);
    }
  }
  EXPECT_EQ(animations.EntryCount(), std::size(demo_pit_crew::kAnimations));
  for (const char* name : demo_pit_crew::kAnimations) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    ASSERT_EQ(animations.ReadEntry((std::string(name) + ".ANM").c_str(), &bytes, &size), 0);
    std::unique_ptr<Animation> a = Animation::Parse(bytes.data(), bytes.size());
    ASSERT_NE(a, nullptr);
    // The stored name is cut to kNameSize, so the expected one is cut in the same way.
    EXPECT_EQ(a->Name(), std::string(name).substr(0, Animation::kNameSize));
    EXPECT_GT(a->Duration(), 0.0f);
    // This is the node name that the meshes above carry, and it must be the animation's first
    // node.
    EXPECT_EQ(a->FindNode(demo_pit_crew::kNode), 0);
  }
}

}  // namespace
