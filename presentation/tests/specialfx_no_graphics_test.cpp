// The effects manager's Init on an engine started without graphics, as a server runs it:
// the terrain materials still bind to the track scene, the ground tree is built and the
// track's factors are set, while no particle system can be made.
#include <gtest/gtest.h>

#include <string>

#include "ai/ai_db.h"
#include "dynamics/hat_tree.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"
#include "vehicles/scene_list.h"

namespace {

TEST(SpecialFXNoGraphicsTest, InitBindsMaterialsBuildsTheTreeAndSetsTheFactors) {
  const std::string demo = VORTREK_DEMO_DIR;
  const std::string previousFolder = os::CurrentDirectory();
  ASSERT_TRUE(os::ChangeDirectory(demo.c_str()));
  TempFolder user;
  Config& config = GetConfig();
  const std::string previousTracks = config.GetTracksDir(), previousUser = config.GetUserDataDir();
  config.SetTracksDir("Tracks\\");
  config.SetUserDataDir((user.Path() + "/").c_str());
  PlayerFile& profile = GetPlayerFile();
  const std::string previousScene = profile.scene.sceneFile.Get();
  profile.scene.sceneFile.Set("Tracks\\Oval\\Oval.scn");
  GetGameDatabase().Clear();
  ASSERT_TRUE(GetGameDatabase().Load("Season04/game.gdb"));
  ASSERT_EQ(GetSceneList().LoadFrom("Tracks\\"), 1);
  ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  harness::FillSpotsFromDemoTrack();

  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics), 0);
  ASSERT_FALSE(EngineCore::IsGraphicsEnabled());
  EngineCore::AddSearchPath("Tracks\\Oval");
  Scene* scene = nullptr;
  // Without a device a scene loads without its device resources.
  ASSERT_EQ(EngineCore::LoadScene(&scene, "Tracks\\Oval\\Oval.scn", scene_flags::kNoDeviceResources), 0)
      << EngineCore::LastErrorText();
  GetVidMan().SetTrackScene(scene);

  SpecialFX& fx = GetSpecialFX();
  fx.AIDryGrip = fx.AIWetGrip = 0.0f;  // set again by Init from the surface under grid spot 0
  ASSERT_EQ(fx.Init(), 0);

  // Every material of the scene is bound to its terrain record.
  MaterialLibrary* library = scene->GetMaterialLibrary();
  ASSERT_NE(library, nullptr);
  int bound = 0;
  for (int i = 0; i < library->MaterialCount(); ++i) {
    Material* m = library->GetMaterial(i);
    const void* record = m->GetProperty(Material::kTerrainProperty);
    EXPECT_EQ(record, fx.GetTerrainMaterial(fx.FindTerrainMaterial(m->Name().c_str()))) << m->Name();
    bound += record != nullptr;
  }
  EXPECT_GT(bound, 0);

  // The tree answers for the racing surface, and grid spot 0 set the track's factors.
  const track::TrackDescription d;
  EXPECT_GT(GetHatTree().GetPolyCount(), 1000);
  HatQuery q;
  const Vec3d p = d.SurfacePoint(d.Length() / 4, 0.0);
  q.x = p.x;
  q.y = p.y + 0.15;
  q.z = p.z;
  q.limit = 0.35;
  const HatPoly* paved = GetHatTree().FindPoly(q);
  ASSERT_NE(paved, nullptr);
  EXPECT_EQ(paved->material->prefixes, track::materials::kRacing);
  ASSERT_NE(fx.GetTrackSurface(), nullptr);
  EXPECT_EQ(fx.GetTrackSurface()->prefixes, track::materials::kRacing);
  EXPECT_FLOAT_EQ(fx.AIDryGrip, 1.0f);
  EXPECT_FLOAT_EQ(fx.AIWetGrip, 0.8f);
  // Without a device no particle system was made.
  EXPECT_EQ(scene->particleSystems.Count(), 0);

  fx.Post();
  GetVidMan().SetTrackScene(nullptr);
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EngineCore::RemoveSearchPath("Tracks\\Oval");
  EngineCore::Shutdown();
  profile.scene.sceneFile.Set(previousScene.c_str());
  config.SetTracksDir(previousTracks.c_str());
  config.SetUserDataDir(previousUser.c_str());
  GetSceneList().LoadFrom((user.Path() + "/none/").c_str());
  GetGameDatabase().Clear();
  ASSERT_TRUE(os::ChangeDirectory(previousFolder.c_str()));
}

}  // namespace
