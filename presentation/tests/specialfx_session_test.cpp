// The effects manager in real sessions of the headless race harness: the demo installation's
// terrain materials bound to the scene, the ground tree built from Init (and its cache used,
// and rebuilt after terrain.ini changes), the track surface under grid spot 0 and the
// factors, two sessions in a row, and installations without terrain.ini or without any
// HAT-target instance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "dynamics/hat_tree.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "platform/os/os_path.h"
#include "presentation/specialfx.h"
#include "shell/vidman.h"
#include "tests/harness/private_installation.h"
#include "tests/harness/race_harness.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_trees.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::remove(path.c_str());  // a link into the demo installation is replaced, not written
  std::ofstream(path, std::ios::binary) << text;
}

using harness::PrivateInstallation;

// The ground under a point of the racing surface (or any point), as the cars ask.
const HatPoly* GroundAt(const Vec3d& p) {
  HatQuery q;
  q.x = p.x;
  q.y = p.y + 0.15;
  q.z = p.z;
  q.limit = 0.35;
  q.bestDistance = 1e37;
  return GetHatTree().FindPoly(q);
}

// The checksum computed here, apart from the engine's: every byte times a weight that starts
// at 181 and then steps by one modulo 94.
uint32_t IndependentChecksum(const std::string& bytes) {
  uint32_t sum = 0;
  uint32_t weight = 181;
  for (unsigned char c : bytes) {
    sum += c * weight;
    weight = (weight + 1) % 94;
  }
  return sum;
}

TEST(SpecialFXSessionTest, DemoSessionBindsMaterialsBuildsTheTreeAndSetsTheFactors) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  SpecialFX& fx = GetSpecialFX();
  const int grooveRequests = GetAIDatabase().GetGrooveStripRequests();
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));

  ASSERT_EQ(fx.GetTerrainMaterialCount(), static_cast<int>(track::SurfaceTable().size()));
  EXPECT_EQ(fx.GetTreeCount(), static_cast<int>(DemoTreePositions().size()));
  // Init lays the groove, and VidMan's Restart lays it again on the pools it cleared.
  EXPECT_EQ(GetAIDatabase().GetGrooveStripRequests(), grooveRequests + 2);
  EXPECT_NE(fx.GetSparkReaction(), nullptr);
  EXPECT_NE(fx.GetWallSkidReaction(), nullptr);
  EXPECT_NE(fx.GetRainReaction(), nullptr);

  // Every material of the track scene binds to its terrain record.
  Scene* scene = GetVidMan().GetTrackScene();
  ASSERT_NE(scene, nullptr);
  MaterialLibrary* library = scene->GetMaterialLibrary();
  ASSERT_NE(library, nullptr);
  int bound = 0;
  for (int i = 0; i < library->MaterialCount(); ++i) {
    Material* m = library->GetMaterial(i);
    const void* record = m->GetProperty(Material::kTerrainProperty);
    EXPECT_EQ(record, fx.GetTerrainMaterial(fx.FindTerrainMaterial(m->Name().c_str()))) << m->Name();
    if (record != nullptr) ++bound;
  }
  EXPECT_GT(bound, 0);
  Material* wall = library->FindMaterial(track::materials::kWall);
  ASSERT_NE(wall, nullptr);
  const auto* wallRecord = static_cast<const TerrainMaterial*>(wall->GetProperty(Material::kTerrainProperty));
  ASSERT_NE(wallRecord, nullptr);
  EXPECT_EQ(wallRecord->prefixes, "SOLIDWALL");
  EXPECT_TRUE(wallRecord->sparks);

  // The tree came from Init: paved and grass ground under the cars.
  const track::TrackDescription d;
  EXPECT_GT(GetHatTree().GetPolyCount(), 1000);
  const HatPoly* paved = GroundAt(d.SurfacePoint(d.Length() / 4, 0.0));
  ASSERT_NE(paved, nullptr);
  EXPECT_EQ(paved->material->prefixes, track::materials::kRacing);
  EXPECT_FLOAT_EQ(paved->material->dryGrip, 1.0f);
  const HatPoly* grass = GroundAt(d.Spine(d.Length() / 4));
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(grass->material->prefixes, track::kGrassPrefix);

  // Grid spot 0 lies on the racing surface.
  ASSERT_NE(fx.GetTrackSurface(), nullptr);
  EXPECT_EQ(fx.GetTrackSurface()->prefixes, track::materials::kRacing);
  EXPECT_FLOAT_EQ(fx.AIDryGrip, 1.0f);
  EXPECT_FLOAT_EQ(fx.AIWetGrip, 0.8f);
  EXPECT_FLOAT_EQ(fx.AITireWear, 1.0f);
  EXPECT_FLOAT_EQ(fx.PlayerFuelMult, 1.0f);
  EXPECT_EQ(fx.terrainIniChecksum,
            IndependentChecksum(test_files::ReadText(std::string(VORTREK_DEMO_DIR) + "/" + track::kTerrainIni)));

  // The demo's terrain.ini reads without a level-1 trace.
  const std::string trace = h.ReadSessionTrace();
  EXPECT_EQ(trace.find("terrain.ini"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Unrecognized reaction"), std::string::npos) << trace;

  h.EndSession();
  EXPECT_EQ(fx.GetTerrainMaterialCount(), 0);
  EXPECT_EQ(fx.GetReactionCount(), 0);
  EXPECT_EQ(fx.GetTrackSurface(), nullptr);
  EXPECT_EQ(fx.GetSparkReaction(), nullptr);
  EXPECT_EQ(GetHatTree().GetPolyCount(), 0);
  h.Finish();
}

// Where grid spot 0 stands decides the track surface and the AI grips: the grass gives the
// grass values, a spot with no ground under it keeps the grips as they were.
TEST(SpecialFXSessionTest, GridSpotZeroChoosesTheTrackSurface) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  SpecialFX& fx = GetSpecialFX();
  const track::TrackDescription d;
  struct Case {
    const char* name;
    Vec3d where;
    float dry, wet;
    const char* prefix;
  };
  const Case cases[] = {
      {"grass", d.Spine(d.Length() / 4), 0.6f, 0.4f, track::kGrassPrefix},
      {"nothing under it", Vec3d(1e5, 0.0, 1e5), 0.6f, 0.4f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::SessionPlan plan{{0}};
    // Init reads the profile's waypoint file: one whose grid has only slot 0, there.
    const std::string file = h.GetFolder() + "/spot.AIW";
    plan.beforeInit = [&] {
      std::ofstream(file) << "[GRID]\nGridIndex=0\nPos=(" << c.where.x << "," << c.where.y << "," << c.where.z << ")\n\n";
      GetPlayerFile().scene.aiDatabaseFile.Set(file.c_str());
    };
    ASSERT_TRUE(h.BeginSession(plan));
    EXPECT_FLOAT_EQ(fx.AIDryGrip, c.dry);
    EXPECT_FLOAT_EQ(fx.AIWetGrip, c.wet);
    if (c.prefix != nullptr) {
      ASSERT_NE(fx.GetTrackSurface(), nullptr);
      EXPECT_EQ(fx.GetTrackSurface()->prefixes, c.prefix);
    } else {
      EXPECT_EQ(fx.GetTrackSurface(), nullptr);
    }
    h.EndSession();
  }
  h.Finish();
}

// Two sessions in a row give the same materials, reactions and tree.
TEST(SpecialFXSessionTest, TwoSessionsInARowAreAlike) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  SpecialFX& fx = GetSpecialFX();
  struct Picture {
    std::vector<std::string> materials;
    std::vector<std::string> reactions;
    std::vector<double> heights;
    int polys = 0;
  };
  auto take = [&] {
    Picture p;
    for (int i = 0; i < fx.GetTerrainMaterialCount(); ++i) {
      const TerrainMaterial* m = fx.GetTerrainMaterial(i);
      std::ostringstream s;
      s << m->prefixes << " " << m->dryGrip << " " << m->wetGripLoss << " " << m->resistance << " "
        << m->bumpAmplitude << " " << m->reactionCount;
      for (int k = 0; k < m->reactionCount; ++k) s << " r" << m->reactions[k]->index;
      p.materials.push_back(s.str());
    }
    for (int i = 0; i < fx.GetReactionCount(); ++i) {
      const TerrainReaction* r = fx.GetReaction(i);
      std::ostringstream s;
      s << r->kind << " " << r->count << " " << r->duration << " " << r->description.texture << " "
        << r->description.particleFlags << " " << (r->system != nullptr);
      p.reactions.push_back(s.str());
    }
    const track::TrackDescription d;
    for (double s = 0.0; s < d.Length(); s += 7.0) {
      const HatPoly* poly = GroundAt(d.SurfacePoint(s, 1.0));
      p.heights.push_back(poly != nullptr ? poly->Height(d.SurfacePoint(s, 1.0).x, d.SurfacePoint(s, 1.0).z) : -1e9);
    }
    p.polys = GetHatTree().GetPolyCount();
    return p;
  };
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  const Picture first = take();
  h.EndSession();
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  const Picture second = take();
  h.EndSession();
  EXPECT_EQ(first.materials, second.materials);
  EXPECT_EQ(first.reactions, second.reactions);
  EXPECT_EQ(first.heights, second.heights);
  EXPECT_EQ(first.polys, second.polys);
  h.Finish();
}

// Without terrain.ini the session does not start: the trace names the file, Exit runs and
// the factors keep their values.
TEST(SpecialFXSessionTest, NoTerrainIniStopsTheSessionStart) {
  PrivateInstallation install;
  ASSERT_TRUE(install.Ok());
  std::remove(install.Path(track::kTerrainIni).c_str());
  harness::HarnessOptions options;
  options.installation = install.Root();
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  SpecialFX& fx = GetSpecialFX();
  fx.AIDryGrip = 0.9f;
  fx.AIWetGrip = 0.7f;
  EXPECT_FALSE(h.BeginSession(harness::SessionPlan{{0}}));
  h.Finish();
  const std::string trace = h.ReadTrace();
  EXPECT_NE(trace.find("Could not open Tracks\\terrain.ini"), std::string::npos) << trace;
  EXPECT_FLOAT_EQ(fx.AIDryGrip, 0.9f);
  EXPECT_FLOAT_EQ(fx.AIWetGrip, 0.7f);
  EXPECT_EQ(fx.terrainIniChecksum, 0u);
  EXPECT_EQ(fx.GetTerrainMaterialCount(), 0);
  EXPECT_EQ(GetHatTree().GetPolyCount(), 0);
}

// The ground tree's cache across sessions: written by the first, loaded by the next, rebuilt
// after terrain.ini was rewritten (an installation without the prebuilt tree).
TEST(SpecialFXSessionTest, TerrainIniChangeRebuildsTheCachedTree) {
  PrivateInstallation install;
  ASSERT_TRUE(install.Ok());
  ASSERT_EQ(std::remove(install.Path("Tracks/Oval/Oval.htb").c_str()), 0);
  const std::string ini = install.Path(track::kTerrainIni);
  WriteFile(ini, track::TerrainIniText());
  harness::HarnessOptions options;
  options.installation = install.Root();
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  HatTree& tree = GetHatTree();
  const std::string cache = h.GetDataFolder() + "/vortrek/HAT/Oval.hat";
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_FALSE(tree.WasLoadedFromCache());
  EXPECT_TRUE(os::FileExists(cache.c_str()));
  const int polys = tree.GetPolyCount();
  h.EndSession();
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_TRUE(tree.WasLoadedFromCache());
  h.EndSession();

  // The file is written again (a comment added), so it is newer than the cache.
  WriteFile(ini, "// changed\n" + track::TerrainIniText());
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_FALSE(tree.WasLoadedFromCache());
  EXPECT_TRUE(tree.WasCacheWritten());
  EXPECT_EQ(tree.GetPolyCount(), polys);
  h.EndSession();
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_TRUE(tree.WasLoadedFromCache());
  h.EndSession();
  h.Finish();
}

// A scene without any HAT-target instance: the session runs, the tree stays empty and every
// ground query answers null.
TEST(SpecialFXSessionTest, NoHatTargetInstanceLeavesTheTreeEmpty) {
  PrivateInstallation install;
  ASSERT_TRUE(install.Ok());
  const std::string scenePath = install.Path("Tracks/Oval/Oval.scn");
  std::string scene = test_files::ReadText(scenePath);
  ASSERT_NE(scene.find("HATTARGET=TRUE"), std::string::npos);
  for (size_t at; (at = scene.find("HATTARGET=TRUE")) != std::string::npos;) scene.replace(at, 14, "HATTARGET=FALSE");
  WriteFile(scenePath, scene);
  harness::HarnessOptions options;
  options.installation = install.Root();
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_EQ(GetHatTree().GetPolyCount(), 0);
  EXPECT_GT(GetSpecialFX().GetTerrainMaterialCount(), 0);
  EXPECT_EQ(GetSpecialFX().GetTrackSurface(), nullptr);
  const track::TrackDescription d;
  for (double s = 0.0; s < d.Length(); s += 25.0) {
    EXPECT_EQ(GroundAt(d.SurfacePoint(s, 0.0)), nullptr);
    EXPECT_EQ(GroundAt(d.Spine(s)), nullptr);
  }
  h.RunFrames(10);
  h.EndSession();
  h.Finish();
}

}  // namespace
