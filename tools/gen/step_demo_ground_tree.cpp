// The demo oval's ground tree, built once here and shipped beside its scene ("Oval.htb"):
// the scene is loaded the way the game loads it (the recording device, the default shadow
// detail's groups) and the tree built from it with the installation's terrain.ini, so that a
// race weekend's first load takes the tree instead of building it.
#include <cstdio>
#include <string>

#include "dynamics/hat_tree.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/scene/scene.h"
#include "presentation/specialfx.h"
#include "shell/vidman.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/track_surfaces.h"

namespace {

// The profile's default shadow detail, whose groups the game's scene load takes.
constexpr int kDefaultShadowDetail = 3;
// Smoothing and refinement, as the game builds.
constexpr int kBuildMode = 2;

bool WriteDemoGroundTree(GenContext& ctx) {
  const std::string scenePath = ctx.Path("Tracks/Oval/Oval.scn");
  const std::string treePath = HatTree::PrebuiltPath(scenePath.c_str());
  GraphicsDevice::Global().SetSystemFactory(nullptr);  // the recording device
  bool ok = EngineCore::Init(nullptr, 0, 0, 0) == 0 && EngineCore::BuildAdapterList(0) >= 1 &&
            EngineCore::SelectDisplayMode(0, 1024, 768, 7, 60, 1, 0) == 0;
  Scene* scene = nullptr;
  if (ok) {
    const VisGroupBits load = LoadVisGroupBits(kDefaultShadowDetail);
    EngineCore::SetLoadVisGroupMask(load.set, 1);
    EngineCore::SetLoadVisGroupMask(load.clear, 0);
    EngineCore::AddSearchPath(ctx.Path("Tracks/Oval").c_str());
    ok = EngineCore::LoadScene(&scene, scenePath.c_str(), 0) == 0 && scene != nullptr;
  }
  if (ok) {
    TerrainMaterialTable table;
    table.ReadText(track::TerrainIniText());
    HatTree tree;
    ok = tree.WritePrebuilt(kBuildMode, scene, table, treePath.c_str()) == 0 && tree.GetPolyCount() > 0;
  }
  if (scene != nullptr) EngineCore::UnloadScene(scene);
  EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
  if (!ok) std::fprintf(stderr, "Could not build the demo oval's ground tree into %s\n", treePath.c_str());
  return ok;
}

}  // namespace

// After every step that writes the track, before the install medium packs the installation.
VORTREK_GEN_STEP("demo_ground_tree", 990, WriteDemoGroundTree);
