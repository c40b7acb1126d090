// Loading scenes through the engine core: the demo track on the recording device with its
// progress, instance blocks built into instances (meshes, flags, shadows, children,
// placement), group resolution and bounds from real meshes, and the failure paths, which
// leave nothing behind (the leak checker of the sanitizer build watches these).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/tests/test_folder.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "engine/gfx/view/view.h"
#include "tools/lib/demo_flag.h"
#include "tools/lib/demo_race_lights.h"
#include "tools/lib/demo_race_lines.h"
#include "tools/lib/demo_trackside.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/mts_writer.h"
#include "tools/lib/track_description.h"

namespace {

std::vector<std::pair<int, float>> g_calls;

// The scene reader keeps names in upper case, whatever case the file writes them in.
std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
void Record(int code, float percent) { g_calls.emplace_back(code, percent); }

// The load-time mask the default shadow detail gives (bits 1, 2, 4, 8; not 16).
void DefaultDetail() {
  EngineCore::SetLoadVisGroupMask(0xF, 1);
  EngineCore::SetLoadVisGroupMask(0x10, 0);
}

class SceneLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
    View::SetScreenSize(640, 480);
    g_calls.clear();
  }
  void TearDown() override {
    EngineCore::SetSceneProgressCallback(nullptr);
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }
  Instance* Top(Scene& scene, int n) {
    Instance* i = scene.InstanceLists().firstTopLevel;
    while (i != nullptr && n-- > 0) i = i->NextSibling();
    return i;
  }
};

const std::string kDemoScene = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";

TEST_F(SceneLoadTest, DemoTrackLoadsWithItsProgressAndUnloadsCleanly) {
  EngineCore::AddSearchPath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval").c_str());
  DefaultDetail();
  EngineCore::SetSceneProgressCallback(Record);
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, kDemoScene.c_str(), 0), 0) << EngineCore::LastErrorText();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(EngineCore::CurrentScene(), scene);

  // Code 16 once, first; then parse percentages up to 20, build percentages from 20 to
  // 100, never going back, and 100 last.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls.front(), std::make_pair(16, 0.0f));
  int counted = 0, parse = 0, build = 0;
  float last = 0.0f;
  for (size_t i = 1; i < g_calls.size(); ++i) {
    const auto [code, percent] = g_calls[i];
    counted += code == 16;
    EXPECT_EQ(code, 0);
    EXPECT_GE(percent, last) << "call " << i;
    EXPECT_LE(percent, 100.0f);
    last = percent;
    (percent <= 20.0f ? parse : build)++;
  }
  EXPECT_EQ(counted, 0);
  EXPECT_GT(parse, 0);
  EXPECT_GT(build, 1);
  EXPECT_EQ(g_calls.back().second, 100.0f);

  // What the file describes.
  View* view = scene->FindView("MAINVIEW");
  ASSERT_NE(view, nullptr);
  int left, top, width, height;
  view->GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({0, 0, 640, 480}));
  const Vec3f eye = view->EyePosition();
  EXPECT_NEAR(eye.z, -190.0f, 1e-3f);
  ASSERT_NE(scene->GetLight(0), nullptr);
  EXPECT_EQ(scene->GetLight(0)->Type(), 1u);
  EXPECT_EQ(scene->FogMode(), fog_modes::kLinear);

  Group* circuit = scene->FindGroup("CIRCUIT");
  Group* stands = scene->FindGroup("GRANDSTAND");
  ASSERT_NE(circuit, nullptr);
  ASSERT_NE(stands, nullptr);
  ASSERT_EQ(circuit->Instances().size(), 3u) << "one TRACK of the two detail variants";
  EXPECT_EQ(circuit->Links()[0].group, stands);
  EXPECT_EQ(stands->Adjacent()[0].group, circuit);
  EXPECT_GT(circuit->Radius(), 100.0f);
  Instance* track = scene->FindInstance("TRACK");
  ASSERT_NE(track, nullptr);
  const uint32_t trackFlags = track->FirstMesh()->flags;
  EXPECT_NE(trackFlags & scene_mesh_bits::kHatTarget, 0u);
  EXPECT_NE(trackFlags & scene_mesh_bits::kShadowReceiver, 0u);
  EXPECT_NE(scene->FindInstance("WALLS")->FirstMesh()->flags & scene_mesh_bits::kCollisionTarget, 0u);
  EXPECT_EQ(scene->ReceiverCount(), 1);
  EXPECT_EQ(scene->ReceiverTable(), std::vector<Instance*>{track});
  // Only the sky and its three cloud decks, the shadow-casting car, the five swaying infield
  // trees, race control's line polygons and the trackside objects with their collision floor
  // stay at the top level, in file order; the car's shadow is the scene's one shadow; every
  // mesh has its device buffers.
  const char* sky[4] = {"SKYBOXI", "CLOUDS", "CLOUDSNY", "CLOUDRNY"};
  for (int n = 0; n < 4; ++n) {
    ASSERT_NE(scene->FindInstance(sky[n]), nullptr) << sky[n];
    EXPECT_EQ(Top(*scene, n), scene->FindInstance(sky[n])) << sky[n];
  }
  Instance* car = scene->FindInstance("SHADOWCAR");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(Top(*scene, 4), car);
  for (int n = 0; n < 5; ++n) {
    const std::string tree = "LPTREE0" + std::to_string(n + 1);
    ASSERT_NE(Top(*scene, 5 + n), nullptr) << tree;
    EXPECT_EQ(Top(*scene, 5 + n)->Name(), tree);
  }
  std::vector<std::string> rest;
  for (const DemoRaceLine& line : DemoRaceLines()) rest.push_back(line.name);
  for (const DemoRaceLight& light : DemoRaceLights()) {
    rest.push_back(Upper(light.light));
    rest.push_back(Upper(light.glow));
  }
  for (const DemoTracksideInstance& t : DemoTracksideInstances()) rest.push_back(t.name);
  for (size_t n = 0; n < rest.size(); ++n) {
    const Instance* i = Top(*scene, 10 + static_cast<int>(n));
    ASSERT_NE(i, nullptr) << rest[n];
    EXPECT_EQ(i->Name(), rest[n]);
  }
  EXPECT_EQ(Top(*scene, 10 + static_cast<int>(rest.size())), nullptr);
  // A still instance is culled by its mesh's own coordinates: whatever the scene places away
  // from the origin by POS (the shadow car, the waving flag, the trackside objects) is moving.
  std::vector<const Instance*> placed;
  for (const Instance* i = scene->InstanceLists().firstTopLevel; i != nullptr; i = i->NextSibling()) placed.push_back(i);
  placed.push_back(scene->FindInstance(demo_flag::kInstance));
  for (const Instance* i : placed) {
    ASSERT_NE(i, nullptr);
    const Vec3f& p = i->Position();
    if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) {
      EXPECT_NE(i->Flags() & instance_flags::kMoving, 0u) << i->Name() << " is placed by position but still";
    }
  }
  // Race control's lights: the lamps' and the glow's material has one frame per display state,
  // which nothing steps on its own, and the glow adds itself to the picture.
  for (const DemoRaceLight& light : DemoRaceLights()) {
    for (const char* name : {light.light, light.glow}) {
      const Instance* i = scene->FindInstance(Upper(name).c_str());
      ASSERT_NE(i, nullptr) << name;
      ASSERT_FALSE(i->FirstMesh()->sections.empty()) << name;
      const Material* material = i->FirstMesh()->sections[0].material;
      ASSERT_NE(material, nullptr) << name;
      ASSERT_GE(material->StageCount(), 1) << name;
      const TextureStage& stage = material->Stages()[0];
      EXPECT_EQ(stage.frameCount, demo_race_lights::kFrames) << name;
      EXPECT_EQ(stage.animation.firstRunLength, demo_race_lights::kFrames) << name;
      EXPECT_EQ(stage.frameRate, 0u) << name;
      EXPECT_EQ(i->FirstMesh()->sections[0].textureFrame, 0) << name;
    }
  }
  ASSERT_NE(car->ShadowObject(), nullptr);
  EXPECT_TRUE(car->ShadowObject()->IsSetUp());
  EXPECT_EQ(scene->InstanceLists().shadows.Entries(), std::vector<Shadow*>{car->ShadowObject()});
  for (int i = 0; i < scene->GetInstanceCount(); ++i) {
    for (Mesh* m = scene->GetInstance(i)->FirstMesh(); m != nullptr; m = m->next) {
      EXPECT_NE(m->flags & mesh_flags::kBuffersExist, 0u) << scene->GetInstance(i)->Name();
    }
  }
  EXPECT_EQ(GraphicsDevice::Global().CurrentScene(), &scene->DeviceSceneLink());

  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EXPECT_EQ(EngineCore::CurrentScene(), nullptr);
  EXPECT_EQ(GraphicsDevice::Global().CurrentScene(), nullptr);
}

TEST_F(SceneLoadTest, LowestShadowDetailLoadsTheTrackWithoutShadows) {
  EngineCore::AddSearchPath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval").c_str());
  EngineCore::SetLoadVisGroupMask(0xF, 0);
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, kDemoScene.c_str(), scene_flags::kNoDeviceResources), 0);
  Instance* track = scene->FindInstance("TRACK");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->FirstMesh()->flags & scene_mesh_bits::kShadowReceiver, 0u);
  EXPECT_EQ(scene->FindGroup("CIRCUIT")->Instances().size(), 3u);
  EXPECT_EQ(scene->ReceiverCount(), 0);
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

// Race control's caution lights: the scene names each light and its glow as race control
// looks them up ("Caution_Light" + suffix, "Caution_Glow" + the same suffix, kept in upper
// case like every scene name), one over the
// start line on the gantry beside the start lights and one on top of the outer wall halfway
// down the back straight.
TEST_F(SceneLoadTest, CautionLightsStandOnTheGantryAndTheBackStraightsOuterWall) {
  EngineCore::AddSearchPath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval").c_str());
  DefaultDetail();
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, kDemoScene.c_str(), scene_flags::kNoDeviceResources), 0);
  const track::TrackDescription d;
  const track::Layout& l = d.layout();
  struct Case {
    const char* light;
    const char* glow;
    double s, t;       // where the lamp box stands along and across the track
    double minHeight;  // its centre at least this far above the racing surface's point there
  };
  const Case cases[] = {
      {"Caution_Light01", "Caution_Glow01", 0.0, -demo_race_lights::kGantryCautionOffset,
       demo_race_lights::kGantryHeight - 0.5},
      {"Caution_Light02", "Caution_Glow02", demo_race_lights::kBackStraightCaution,
       -(l.halfWidth + 0.5 * l.wallWidth), l.wallHeight},
  };
  int found = 0;
  for (int i = 0; i < scene->GetInstanceCount(); ++i) {
    found += scene->GetInstance(i)->Name().find("CAUTION_LIGHT") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(found, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    for (const char* name : {c.light, c.glow}) {
      Instance* i = scene->FindInstance(Upper(name).c_str());
      ASSERT_NE(i, nullptr) << name;
      float x, y, z;
      i->GetWorldCentre(&x, &y, &z);
      double s, t;
      d.Project(Vec3d(x, y, z), &s, &t);
      EXPECT_NEAR(std::remainder(s - c.s, d.Length()), 0.0, 0.5) << name;
      EXPECT_NEAR(t, c.t, 0.5) << name;
      EXPECT_GT(y, d.SurfacePoint(c.s, c.t).y + c.minHeight) << name;
      // The lamps' and the glow's frames are the display states: 1 yellow, 2 red, 3 green.
      const TextureStage& stage = i->FirstMesh()->sections[0].material->Stages()[0];
      EXPECT_EQ(stage.frameCount, demo_race_lights::kFrames) << name;
    }
  }
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

// Small meshes written into a private folder.
class SceneBuildTest : public SceneLoadTest {
 protected:
  void SetUp() override {
    SceneLoadTest::SetUp();
    EngineCore::AddSearchPath(folder.Path().c_str());
    folder.Write("CUBE.MTS", BuildMts(Cube(1.0f)));
    folder.Write("SMALL.MTS", BuildMts(Cube(0.25f)));
  }
  static MtsMesh Cube(float h) {
    MtsMesh m;
    MaterialDesc material;
    material.name = "PLAIN";
    material.stages = {MaterialStageDesc{}};
    m.materials = {material};
    MtsSection s;
    for (int i = 0; i < 8; ++i) {
      const Vec3f p((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
      s.vertices.push_back(MakeVertex(p, Normalized(p)));
    }
    s.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6};
    m.sections = {s};
    AddTrianglesFromSections(m);
    return m;
  }
  int Load(const std::string& text, Scene** scene, uint32_t flags = scene_flags::kNoDeviceResources) {
    folder.Write("T.SCN", text);
    EngineCore::FlushFileCache();
    return EngineCore::LoadScene(scene, folder.At("T.SCN").c_str(), flags);
  }
  TestFolder folder;
};

TEST_F(SceneBuildTest, InstanceBlocksBecomeInstanceTrees) {
  Scene* scene = nullptr;
  ASSERT_EQ(Load("LIGHT=SUN\nTYPE=DIRECTIONAL DIR=(0,-1,0)\n}\n"
                 "INSTANCE=Car\n"
                 "MESHFILE=cube.mts LODOUT=(300.0) ZBIAS=(3)\n"
                 "SHADOWCASTER=TRUE SHADOWRECEIVER=TRUE MOVEABLE=TRUE\n"
                 "MESHFILE=small.mts SHADOWCASTER=TRUE SHADOWRECEIVER=TRUE REFLECTOR=TRUE\n"
                 "SPECIAL1=(7) PLANES=(4) POS=(10,0,5) ORIENT=(0,1.5,0)\n"
                 "  INSTANCE=Wheel\n"
                 "  MESHFILE=small.mts SHADOWCASTER=TRUE POS=(1,0,1)\n"
                 "  }\n"
                 "  INSTANCE=Ghost\n"
                 "  RENDER=FALSE\n"
                 "  }\n"
                 "REFLECTOR=TRUE\n"
                 "}\n"
                 "INSTANCE=Empty\n"
                 "}\n",
                 &scene),
            0)
      << EngineCore::LastErrorText();
  Instance* car = scene->InstanceLists().firstTopLevel;
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->Name(), "CAR") << "the block's name, not the mesh file's";
  EXPECT_EQ(car->NextSibling(), nullptr) << "an instance without a mesh is not kept";
  ASSERT_EQ(car->GetMeshCount(), 2);
  Mesh* body = car->GetMesh(0);
  Mesh* second = car->GetMesh(1);
  EXPECT_EQ(body->lodOut, 300.0f);
  EXPECT_EQ(body->sections[0].zBias, 3u);
  EXPECT_NE(body->flags & scene_mesh_bits::kShadowReceiver, 0u);
  EXPECT_EQ(body->flags & scene_mesh_bits::kReflector, 0u);
  EXPECT_NE(second->flags & (scene_mesh_bits::kShadowReceiver | scene_mesh_bits::kReflector), 0u);
  EXPECT_EQ(body->viewPlaneCount, 4);
  EXPECT_EQ(second->viewPlaneCount, 4);
  // Receivers count once per instance, reflectors once per key (the last REFLECTOR line
  // acts on the last mesh again).
  EXPECT_EQ(scene->ReceiverCount(), 1);
  EXPECT_EQ(scene->ReflectorCount(), 2);
  EXPECT_NE(car->Flags() & instance_flags::kMoving, 0u);
  uint32_t special = 0;
  car->GetSpecial(&special, instance_flags::kSpecial1);
  EXPECT_EQ(special, 7u);
  EXPECT_EQ(car->Position(), Vec3f(10, 0, 5));
  EXPECT_FLOAT_EQ(car->Orientation().y, 1.5f);

  // One shadow for the car, made from its first mesh; the wheel's merges into it.
  ASSERT_NE(car->ShadowObject(), nullptr);
  EXPECT_EQ(car->ShadowObject()->Caster().Radius(), body->radius);
  Instance* wheel = car->FirstChild();
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->Name(), "WHEEL");
  EXPECT_EQ(wheel->NextSibling(), nullptr) << "the mesh-less nested block is dropped";
  EXPECT_EQ(wheel->Position(), Vec3f(1, 0, 1));
  ASSERT_NE(wheel->ShadowObject(), nullptr);
  EXPECT_TRUE(wheel->ShadowObject()->IsChild());
  EXPECT_EQ(car->ShadowObject()->FirstChild(), wheel->ShadowObject());
  EXPECT_EQ(scene->InstanceLists().shadows.Entries(), std::vector<Shadow*>{car->ShadowObject()});
  EXPECT_EQ(scene->GetStatistics().instances, 2);
  EXPECT_EQ(scene->GetStatistics().meshes, 3);
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

TEST_F(SceneBuildTest, GroupsTakeTheirInstancesAndGetTheirBounds) {
  Scene* scene = nullptr;
  ASSERT_EQ(Load("GROUP=Box\nTYPE=INSTANCE\nINSTANCE=Cube\nLINK=Box\nLINK=Nowhere\nADJACENT=Store\nLIGHT=Lamp\n}\n"
                 "GROUP=Store\nTYPE=STORAGE\n}\n"
                 "LIGHT=Lamp\nTYPE=STATICOMNI POS=(0,0,0)\n}\n"
                 "INSTANCE=Cube\nMESHFILE=CUBE.MTS\n}\n"
                 "INSTANCE=Other\nMESHFILE=SMALL.MTS\n}\n",
                 &scene),
            0)
      << EngineCore::LastErrorText();
  Group* box = scene->FindGroup("BOX");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->Instances().size(), 1u);
  EXPECT_EQ(box->Instances()[0]->Name(), "CUBE");
  EXPECT_EQ(scene->InstanceLists().firstTopLevel->Name(), "OTHER");
  EXPECT_EQ(scene->InstanceLists().firstTopLevel->NextSibling(), nullptr);
  ASSERT_EQ(box->Lights().size(), 1u);
  EXPECT_EQ(scene->LightCount(4), 0) << "a group's light leaves the scene's lists";
  EXPECT_EQ(box->Links()[0].group, box);
  EXPECT_EQ(box->Links()[1].group, nullptr);
  EXPECT_EQ(box->Adjacent()[0].group, scene->FindGroup("STORE"));
  // The cube of side 2 about the origin.
  EXPECT_FLOAT_EQ(box->Radius(), 1.7320508f);
  EXPECT_EQ(box->Corner(0), Vec3f(1, -1, -1));
  EXPECT_EQ(box->Plane(0), Vec4f(-1, 0, 0, 1));
  EXPECT_EQ(box->Plane(4), Vec4f(0, -1, 0, 1));
  // A group without instances holds nothing, and has no NaN in its bounds.
  Group* store = scene->FindGroup("STORE");
  EXPECT_EQ(store->Radius(), 0.0f);
  EXPECT_FALSE(store->HoldsPoint(Vec3f(0, 0, 0)));
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

TEST_F(SceneBuildTest, FailedLoadsLeaveNothingBehind) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing mesh", "VIEW=V\n}\nINSTANCE=A\nMESHFILE=CUBE.MTS\n}\nINSTANCE=B\nMESHFILE=NONE.MTS\n}\n"},
      {"missing nested mesh", "INSTANCE=A\nMESHFILE=CUBE.MTS SHADOWCASTER=TRUE\nINSTANCE=B\nMESHFILE=NONE.MTS\n}\n}\n"},
      {"self include", "INCLUDEFILE=T.SCN\n"},
      {"missing archive", "MASFILE=NOWHERE.MAS\n"},
  };
  for (const auto& [what, text] : cases) {
    Scene* scene = reinterpret_cast<Scene*>(0x1);
    EXPECT_EQ(Load(text, &scene), -1) << what;
    EXPECT_EQ(scene, nullptr) << what;
    EXPECT_TRUE(EngineCore::Scenes().empty()) << what;
  }
  Scene* scene = reinterpret_cast<Scene*>(0x1);
  EXPECT_EQ(EngineCore::LoadScene(&scene, "NOSUCH.SCN", 0), -1);
  EXPECT_EQ(scene, nullptr);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate scene file NOSUCH.SCN");
}

TEST_F(SceneBuildTest, ProgressWithoutMeshesAndWithoutCallback) {
  // No INSTANCE block: nothing below 20 is reported.
  EngineCore::SetSceneProgressCallback(Record);
  Scene* scene = nullptr;
  ASSERT_EQ(Load("VIEW=V\n}\n", &scene), 0);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.front().first, 16);
  for (size_t i = 1; i < g_calls.size(); ++i) EXPECT_GE(g_calls[i].second, 20.0f);
  EXPECT_EQ(g_calls.back().second, 100.0f);
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);

  EngineCore::SetSceneProgressCallback(nullptr);
  g_calls.clear();
  ASSERT_EQ(Load("INSTANCE=A\nMESHFILE=CUBE.MTS\n}\n", &scene), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

TEST_F(SceneBuildTest, SceneStoredCompressedInAnArchiveLoadsWithoutCounting) {
  MasWriter mas;
  mas.AddCompressed("PACKED.SCN", std::string("INSTANCE=A\nMESHFILE=CUBE.MTS\n}\n"));
  ASSERT_TRUE(mas.WriteFile(folder.At("PACK.MAS")));
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, folder.At("PACK.MAS").c_str()), 0);
  EngineCore::SetSceneProgressCallback(Record);
  EngineCore::ResetError();
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, "PACKED.SCN", scene_flags::kNoDeviceResources), 0)
      << EngineCore::LastErrorText();
  EXPECT_NE(scene->FindInstance("A"), nullptr);
  // The disk-only count fails: no code 16, no parse percentages, and no stale error.
  EXPECT_EQ(EngineCore::LastErrorCode(), 0) << EngineCore::LastErrorText();
  ASSERT_FALSE(g_calls.empty());
  for (const auto& [code, percent] : g_calls) {
    EXPECT_EQ(code, 0);
    EXPECT_GE(percent, 20.0f);
  }
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EngineCore::CloseMasFile(archive);
}

// The engine may close a scene's archives itself (its temporary archives dropped, or the
// engine stopped) while the scene stays loaded: the scene then forgets them, and unloading
// it later closes nothing twice and leaves archives opened since then alone.
TEST_F(SceneBuildTest, ArchivesTheEngineClosesAreForgottenByTheirScene) {
  MasWriter extra;
  extra.AddPlain("X.TXT", std::string("x"));
  ASSERT_TRUE(extra.WriteFile(folder.At("EXTRA.MAS")));
  const std::vector<std::pair<const char*, void (*)()>> closers = {
      {"temporary archives dropped", [] { EngineCore::CloseTemporaryMasFiles(); }},
      {"engine stopped", [] { EngineCore::Shutdown(); }},
  };
  for (const auto& [what, close] : closers) {
    EngineCore::AddSearchPath(folder.Path().c_str());
    Scene* scene = nullptr;
    ASSERT_EQ(Load("MASFILE=EXTRA.MAS\nINSTANCE=A\nMESHFILE=CUBE.MTS\n}\n", &scene), 0) << what;
    ASSERT_EQ(scene->Archives().size(), 1u) << what;
    close();
    EXPECT_TRUE(scene->Archives().empty()) << what;
    MasArchive* later = nullptr;
    ASSERT_EQ(EngineCore::OpenMasFile(&later, folder.At("EXTRA.MAS").c_str()), 0) << what;
    EXPECT_EQ(EngineCore::UnloadScene(scene), 0) << what;
    EXPECT_EQ(EngineCore::ArchiveCount(), 1) << what;
    EXPECT_EQ(EngineCore::CloseMasFile(later), 0) << what;
    // A pointer the engine no longer lists is left alone.
    EXPECT_EQ(EngineCore::CloseMasFile(later), 0) << what;
    EXPECT_EQ(EngineCore::ArchiveCount(), 0) << what;
  }
}

TEST_F(SceneBuildTest, DeviceResourcesFollowTheScene) {
  Scene* scene = nullptr;
  ASSERT_EQ(Load("LIGHT=SUN\nTYPE=DIRECTIONAL DIR=(0,-1,0)\n}\n"
                 "INSTANCE=Caster\nMESHFILE=SMALL.MTS SHADOWCASTER=TRUE MOVEABLE=TRUE\n}\n"
                 "INSTANCE=Floor\nMESHFILE=CUBE.MTS SHADOWRECEIVER=TRUE\n}\n",
                 &scene, 0),
            0)
      << EngineCore::LastErrorText();
  Instance* caster = scene->FindInstance("CASTER");
  Instance* floor = scene->FindInstance("FLOOR");
  ASSERT_NE(caster, nullptr);
  EXPECT_EQ(scene->ShadowTextures().size(), 1u);
  EXPECT_TRUE(caster->ShadowObject()->HasVertexBuffer());
  EXPECT_EQ(scene->ReceiverTable(), std::vector<Instance*>{floor});
  EXPECT_NE(floor->FirstMesh()->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_NE(scene->flags & scene_flags::kShadowResources, 0u);

  ASSERT_EQ(scene->ReleaseDeviceResources(), 0);
  EXPECT_TRUE(scene->ShadowTextures().empty());
  EXPECT_FALSE(caster->ShadowObject()->HasVertexBuffer());
  EXPECT_EQ(floor->FirstMesh()->flags & mesh_flags::kBuffersExist, 0u);
  ASSERT_EQ(scene->CreateDeviceResources(), 0);
  EXPECT_NE(floor->FirstMesh()->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_TRUE(caster->ShadowObject()->HasVertexBuffer());

  // A device reset goes through the scene the device was given at load.
  GraphicsDevice& device = GraphicsDevice::Global();
  ASSERT_EQ(device.CurrentScene(), &scene->DeviceSceneLink());
  device.ReleaseResources(device.CurrentScene());
  EXPECT_EQ(floor->FirstMesh()->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_TRUE(scene->ShadowTextures().empty());
  ASSERT_EQ(device.RestoreResources(device.CurrentScene()), 0);
  EXPECT_NE(floor->FirstMesh()->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_EQ(scene->ShadowTextures().size(), 1u);
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
}

}  // namespace
