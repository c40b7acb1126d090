/*
 * Runs the attachment steps of scene instances against real files in a temporary folder. Steps are
 * applied first by hand through ApplyInstanceAttachment, then from scene text through the mesh
 * instance builder, and finally on a scene loaded and unloaded by the engine. The fixture writes
 * an animation file, puts its folder on the search path and empties the shared actor registry
 * before and after each test. Callbacks log their name, data word and the two instances that met,
 * which lets dispatch be compared call by call.
 */
#include "engine/gfx/actor/instance_attachments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_builder.h"
#include "tools/lib/anm_writer.h"
#include "tools/lib/demo_flag.h"

namespace {

std::vector<std::string> gCalls;

// Reads both instances' names, so it can only serve dispatches whose record has acting and met
// set. Names set in lower case are expected back in upper case, as in "timing:10:CAR>LINE".
int Record(const char* who, ActorDispatch* r) {
  gCalls.push_back(std::string(who) + ":" + std::to_string(r->data) + ":" + r->acting->Name() + ">" +
                   r->met->Name());
  return static_cast<int>(r->data);
}
int Vehicle(ActorDispatch* r) { return Record("vehicle", r); }
int Timing(ActorDispatch* r) { return Record("timing", r); }
int Pitstop(ActorDispatch* r) { return Record("pitstop", r); }

// A folder on the search path holding WAVE.ANM (nodes "FLAG" and "POLE", 4 keys).
class AttachmentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vortrek_attach_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    AnmFileOut out;
    out.name = "wave";
    out.frameRate = 4.0f;
    for (const char* name : {"FLAG", "POLE"}) {
      AnmNodeOut n;
      n.name = name;
      // Taken before the push, so the id equals the node's index: FLAG gets 0 and POLE gets 1. The
      // binding checks below rely on these indices.
      n.id = static_cast<int32_t>(out.nodes.size());
      n.keys.resize(4);
      out.nodes.push_back(n);
    }
    const std::vector<uint8_t> bytes = WriteAnmFile(out);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a test loads it.
    std::ofstream(dir_ + "/WAVE.ANM", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EngineCore::AddSearchPath(dir_.c_str());
    // Registrations left by an earlier test would make AddActor return -1 for a name used again.
    GetActorRegistry().Clear();
  }
  void TearDown() override {
    GetActorRegistry().Clear();
    EngineCore::RemoveSearchPath(dir_.c_str());
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Gives the instance a mesh with the named nodes.
  static Mesh* AddMesh(Instance& instance, std::vector<std::string> nodeNames) {
    Mesh* mesh = new Mesh;
    for (const std::string& name : nodeNames) mesh->nodes.push_back({name, {}, {}});
    instance.AppendMesh(mesh);
    return mesh;
  }
  // Builds the step a scene line would give. For a response, text is the response and text2 its
  // actor; for an animation file, flag stands for AUTOSTART.
  static SceneInstanceStep Step(SceneInstanceStep::Kind kind, const char* text, const char* text2 = "",
                                bool flag = false) {
    SceneInstanceStep s;
    s.kind = kind;
    s.text = text;
    s.text2 = text2;
    s.flag = flag;
    return s;
  }

  std::string dir_;
};

TEST_F(AttachmentFiles, AnimFileRegistersWithEveryMeshOrTheInstance) {
  Scene scene;
  Instance twoMeshes, bare;
  // The node order is the reverse of the file's, so binding by position would give 0 and 1 where
  // binding by name gives 1 and 0.
  Mesh* first = AddMesh(twoMeshes, {"POLE", "FLAG"});
  Mesh* second = AddMesh(twoMeshes, {"ROPE"});
  EXPECT_EQ(ApplyInstanceAttachment(scene, twoMeshes, Step(SceneInstanceStep::kAnimFile, "wave.anm", "", true)), 0);
  EXPECT_EQ(ApplyInstanceAttachment(scene, bare, Step(SceneInstanceStep::kAnimFile, "WAVE.ANM")), 0);
  // One animation per applied step: the two meshes share the first, while the second step loads
  // the same file again for the bare instance.
  ASSERT_EQ(scene.Animations().size(), 2u);

  for (Mesh* mesh : {first, second}) {
    AnimController* c = mesh->FindAnimation("WAVE");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsPlaying()) << "AUTOSTART requests the start";
    ASSERT_EQ(mesh->poses.size(), 1u);
    EXPECT_EQ(mesh->poses[0], &c->Pose()) << "the mesh applies the controller's pose";
    EXPECT_EQ(c->Pose().nodes.size(), mesh->nodes.size());
  }
  // Bound by name, not by the file's order.
  EXPECT_EQ(first->FindAnimation("WAVE")->Bindings()[0].node, 1);
  EXPECT_EQ(first->FindAnimation("WAVE")->Bindings()[1].node, 0);
  // ROPE has no node of that name in the animation, so it stays unbound and its pose matrix is
  // never written.
  EXPECT_EQ(second->FindAnimation("WAVE")->Bindings()[0].node, -1);
  // With meshes present, the controllers belong to them and the instance's own set stays empty.
  EXPECT_EQ(twoMeshes.animations.Count(), 0u);

  ASSERT_EQ(bare.animations.Count(), 1u);
  AnimController* own = bare.animations.Find("WAVE");
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->IsPlaying()) << "without AUTOSTART the animation waits";
  // An instance without meshes offers no node table, so the controller makes a single binding to
  // node 0.
  ASSERT_EQ(own->Bindings().size(), 1u);
  EXPECT_EQ(own->Bindings()[0].node, 0);

  EXPECT_EQ(ApplyInstanceAttachment(scene, bare, Step(SceneInstanceStep::kAnimFile, "GONE.ANM")), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate mesh file GONE.ANM");
  // Refused on the name alone, since it does not contain ANM; no lookup takes place.
  EXPECT_EQ(ApplyInstanceAttachment(scene, bare, Step(SceneInstanceStep::kAnimFile, "WAVE.MTS")), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Illegal mesh file name WAVE.MTS");
  EXPECT_EQ(bare.animations.Count(), 1u);
  EXPECT_EQ(scene.Animations().size(), 2u) << "a failed load keeps nothing";

  // Keys that are not attachments are left to the builder.
  EXPECT_EQ(ApplyInstanceAttachment(scene, bare, Step(SceneInstanceStep::kMeshFile, "GONE.MTS")), 0);
}

TEST_F(AttachmentFiles, ActorStepsAndDispatchBetweenInstances) {
  Scene scene;
  ASSERT_EQ(EngineCore::AddActor("VEHICLE", Vehicle, 1), 0);
  ASSERT_EQ(EngineCore::AddActor("PACE", nullptr, 2), 0);
  ASSERT_EQ(EngineCore::AddResponse("TIMING", Timing, 10), 0);
  ASSERT_EQ(EngineCore::AddResponse("PITSTOP", Pitstop, 20), 0);

  Instance car, paceCar, line, pitBox;
  car.SetName("car");
  paceCar.SetName("pace");
  line.SetName("line");
  pitBox.SetName("box");
  // The cases run in order on shared instances, so line's bindings build up from case to case. A
  // failed actor or response step still returns 0, unlike a failed animation file, so the error
  // text is what shows the miss.
  struct Case {
    Instance* instance;
    SceneInstanceStep step;
    int result;
    const char* message;
  } cases[] = {
      {&car, Step(SceneInstanceStep::kHatActor, "VEHICLE"), 0, nullptr},
      {&paceCar, Step(SceneInstanceStep::kActor, "PACE"), 0, nullptr},
      // RESPONSE=TIMING,VEHICLE: the response first, its actor second.
      {&line, Step(SceneInstanceStep::kResponse, "TIMING", "VEHICLE"), 0, nullptr},
      {&line, Step(SceneInstanceStep::kResponse, "PITSTOP", "VEHICLE"), 0, nullptr},
      {&line, Step(SceneInstanceStep::kResponse, "TIMING", "PACE"), 0, nullptr},
      {&pitBox, Step(SceneInstanceStep::kResponse, "TIMING", "VEHICLE"), 0, nullptr},
      // Reported, and the instance goes on without them.
      {&pitBox, Step(SceneInstanceStep::kActor, "vehicle"), 0, "Could not find actor vehicle"},
      {&pitBox, Step(SceneInstanceStep::kResponse, "TIMING", "TRUCK"), 0, "Could not find actor TRUCK"},
      {&pitBox, Step(SceneInstanceStep::kResponse, "SCORING", "VEHICLE"), 0, "Could not find resposne SCORING"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyInstanceAttachment(scene, *c.instance, c.step), c.result) << c.step.text;
    if (c.message != nullptr) {
      EXPECT_STREQ(EngineCore::LastErrorText(), c.message);
    }
  }
  // The hat form of the actor step attaches with height 1, the plain form with 0.
  EXPECT_EQ(car.actors.heightAboveTrackMark, 1);
  EXPECT_EQ(paceCar.actors.heightAboveTrackMark, 0);
  // Actor names compare exactly, so "vehicle" does not find VEHICLE and pitBox is left without an
  // actor.
  EXPECT_EQ(pitBox.actors.actor, nullptr);
  EXPECT_EQ(pitBox.actors.bindings.size(), 1u);
  ASSERT_EQ(line.actors.bindings.size(), 3u);
  EXPECT_EQ(line.actors.bindings[0], pitBox.actors.bindings[0]) << "one binding per pair, shared";
  // The pairs are TIMING with VEHICLE, PITSTOP with VEHICLE and TIMING with PACE. The fourth
  // successful response step repeats the first pair and adds none.
  EXPECT_EQ(GetActorRegistry().BindingCount(), 3u);

  // Responses come from the met instance and are filtered by the acting one's actor. So car runs
  // two of line's three bindings, paceCar runs the remaining one, and pitBox, having no actor,
  // runs nothing and yields 0.
  struct Meeting {
    Instance* acting;
    Instance* met;
    std::vector<std::string> calls;
    int result;
  } meetings[] = {
      {&car, &line, {"timing:10:CAR>LINE", "pitstop:20:CAR>LINE", "vehicle:1:CAR>LINE"}, 1},
      // An actor without a callback runs only the met instance's responses for it.
      {&paceCar, &line, {"timing:10:PACE>LINE"}, 10},
      {&car, &paceCar, {"vehicle:1:CAR>PACE"}, 1},
      {&pitBox, &line, {}, 0},
  };
  for (const Meeting& m : meetings) {
    gCalls.clear();
    ActorDispatch record;
    record.acting = m.acting;
    record.met = m.met;
    EXPECT_EQ(GetActorRegistry().Dispatch(&record), m.result) << m.acting->Name();
    EXPECT_EQ(gCalls, m.calls) << m.acting->Name();
  }
}

TEST_F(AttachmentFiles, SceneFileBlocksAttachThroughTheInstanceBuilder) {
  // Both demo files go into the fixture's folder, where the scene text finds them by bare name.
  for (const auto& [name, bytes] : {std::pair{demo_flag::kMesh, DemoFlagMesh()},
                                    std::pair{demo_flag::kAnimation, DemoFlagAnimation()}}) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(EngineCore::AddActor("VEHICLE", Vehicle, 1), 0);
  ASSERT_EQ(EngineCore::AddResponse("TIMING", Timing, 10), 0);
  MeshInstanceBuilder builder;
  Scene scene;
  // Set before the text is read, because the blocks are built while ReadSceneText runs.
  scene.SetInstanceBuilder(&builder);
  // FLAG names its mesh before its animation and EARLY does the reverse, which decides who owns
  // the controller. The SCORING response is unregistered on purpose and must not fail the block.
  const std::string text =
      "INSTANCE=FLAG\n{\n  MESHFILE=FLAGPOLE.MTS\n  ANIMFILE=FLAGWAVE.ANM AUTOSTART=TRUE\n"
      "  HATACTOR=VEHICLE\n  RESPONSE=TIMING,VEHICLE\n  RESPONSE=SCORING,VEHICLE\n}\n"
      "INSTANCE=EARLY\n{\n  ANIMFILE=FLAGWAVE.ANM\n  MESHFILE=FLAGPOLE.MTS\n}\n";
  ASSERT_EQ(scene.ReadSceneText(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0)
      << EngineCore::LastErrorText();

  Instance* flag = scene.FindInstance("FLAG");
  ASSERT_NE(flag, nullptr);
  AnimController* wave = flag->FirstMesh()->FindAnimation(demo_flag::kAnimationName);
  ASSERT_NE(wave, nullptr);
  EXPECT_TRUE(wave->IsPlaying());
  EXPECT_EQ(wave->Bindings()[1].node, 1) << "the cloth node is bound";
  EXPECT_EQ(flag->actors.heightAboveTrackMark, 1);
  ASSERT_NE(flag->actors.actor, nullptr);
  EXPECT_EQ(flag->actors.bindings.size(), 1u) << "the unknown response was skipped";

  // An ANIMFILE before any MESHFILE stays with the instance; the mesh loaded later has none.
  Instance* early = scene.FindInstance("EARLY");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->animations.Count(), 1u);
  EXPECT_EQ(early->FirstMesh()->animations.Count(), 0u);
  // Each of the two ANIMFILE lines loads its own animation, even though both name the same file.
  EXPECT_EQ(scene.Animations().size(), 2u);

  // A missing animation file fails the whole block and the read, where an unknown response is only
  // skipped.
  const std::string failing = "INSTANCE=BAD\n{\n  MESHFILE=FLAGPOLE.MTS\n  ANIMFILE=MISSING.ANM\n}\n";
  EXPECT_EQ(scene.ReadSceneText(reinterpret_cast<const uint8_t*>(failing.data()), failing.size()), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate mesh file MISSING.ANM");
  EXPECT_EQ(scene.FindInstance("BAD"), nullptr) << "the failed block leaves nothing";
}

TEST_F(AttachmentFiles, UnloadingASceneEmptiesTheRegistry) {
  // Starts the engine without graphics; the scene is likewise loaded with the flag for no device
  // resources, so the test needs no display.
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics), 0);
  std::ofstream(dir_ + "/T.SCN") << "AMBIENTCOLOR=(1,1,1)\n";
  EngineCore::AddActor("VEHICLE", Vehicle, 1);
  EngineCore::AddResponse("TIMING", Timing, 1);
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, (dir_ + "/T.SCN").c_str(), scene_flags::kNoDeviceResources), 0)
      << EngineCore::LastErrorText();
  Instance* line = nullptr;
  ASSERT_EQ(scene->CreateInstance(&line, "LINE", nullptr, 0), 0);
  scene->AddInstance(line);
  // Creates a binding first, so that the zero binding count after unloading proves something was
  // removed.
  ASSERT_EQ(scene->AttachResponse(line, "VEHICLE", "TIMING"), 0);
  // The registry is shared by the process rather than owned by the scene, yet unloading the scene
  // empties it; callbacks must be registered again for the next one.
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EXPECT_EQ(GetActorRegistry().ActorCount(), 0u);
  EXPECT_EQ(GetActorRegistry().ResponseCount(), 0u);
  EXPECT_EQ(GetActorRegistry().BindingCount(), 0u);
  EXPECT_EQ(EngineCore::AddActor("VEHICLE", Vehicle, 1), 0) << "the name can be registered again";
  EngineCore::Shutdown();
}

}  // namespace
