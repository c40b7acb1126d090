// The demo oval's scene file: the sun, ambient light and fog, the main view over the front
// straight, the groups, and one INSTANCE block per placed mesh of the track's archive.
// Instance blocks come from one list (DemoSceneInstances) so that further objects are
// added there.
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_ambient.h"
#include "tools/lib/demo_flag.h"
#include "tools/lib/demo_pit_stalls.h"
#include "tools/lib/demo_race_lights.h"
#include "tools/lib/demo_race_lines.h"
#include "tools/lib/demo_sky.h"
#include "tools/lib/demo_trackside.h"
#include "tools/lib/demo_trees.h"
#include "tools/lib/shadow_car.h"
#include "tools/lib/track_description.h"

namespace {

// Load-time visibility groups: the game's shadow detail setting loads bit 16 alone at
// detail 0 and bit 8 at every higher detail (3, with bits 1, 2, 4 and 8, is the default).
constexpr int kVisNoShadows = 16;
constexpr int kVisShadows = 8;

std::string Block(const std::string& opener, const std::vector<std::string>& keys) {
  std::string s = opener + "\n{\n";
  for (const std::string& key : keys) s += "  " + key + "\n";
  return s + "}\n\n";
}

std::string Mesh(const char* file) { return std::string("MESHFILE=") + file; }

// Every placed object of the scene, in file order. Static scenery is in world coordinates
// and needs no placement. The racing surface receives shadows where the detail allows it
// and comes without them at the lowest detail.
std::vector<std::string> DemoSceneInstances() {
  std::vector<std::string> blocks = {
      Block("INSTANCE=TRACK", {"VISGROUPS=(" + std::to_string(kVisShadows) + ")", Mesh(track::kSurfaceMesh),
                               "HATTARGET=TRUE", "SHADOWRECEIVER=TRUE"}),
      Block("INSTANCE=TRACK", {"VISGROUPS=(" + std::to_string(kVisNoShadows) + ")", Mesh(track::kSurfaceMesh),
                               "HATTARGET=TRUE"}),
      Block("INSTANCE=WALLS", {Mesh(track::kWallMesh), "COLLTARGET=TRUE"}),
      Block("INSTANCE=GRASS", {Mesh(track::kGrassMesh), "HATTARGET=TRUE"}),
      Block("INSTANCE=STANDS", {Mesh(track::kStandsMesh)}),
      // The sky dome is the weather's skybox; the cloud decks ride above it.
      Block(std::string("INSTANCE=") + demo_sky::kSkyboxInstance, DemoSkyboxKeys(track::kSkyMesh)),
      Block(std::string("INSTANCE=") + demo_sky::kLayerInstance,
            DemoCloudDeckKeys(demo_sky::kLayerMesh, demo_sky::kLayerHeight)),
      Block(std::string("INSTANCE=") + demo_sky::kFairInstance, DemoCloudDeckKeys(demo_sky::kFairMesh, demo_sky::kFairHeight)),
      Block(std::string("INSTANCE=") + demo_sky::kRainInstance, DemoCloudDeckKeys(demo_sky::kRainMesh, demo_sky::kRainHeight)),
      Block(std::string("INSTANCE=") + demo_flag::kInstance, DemoFlagInstanceKeys()),
      // A car body standing just above the front straight below the main view, casting its
      // shadow on the racing surface. Placed by POS, so moving (culled where it stands).
      Block(std::string("INSTANCE=") + shadow_car::kInstance,
            {"MOVEABLE=TRUE", Mesh(shadow_car::kMesh), "POS=(0.0,0.3,-120.0)", "SHADOWCASTER=TRUE"}),
  };
  // The infield trees, which sway (moving instances named "LPTREE...").
  for (int n = 0; n < static_cast<int>(DemoTreePositions().size()); ++n) {
    blocks.push_back(Block("INSTANCE=" + DemoTreeInstanceName(n), DemoTreeInstanceKeys(n)));
  }
  // The pit stalls: a box and a lollipop board each, dressed and shown by the pit manager.
  for (int n = 0; n < demo_pit_stalls::kStalls; ++n) {
    for (const char* prefix : {demo_pit_stalls::kBoxPrefix, demo_pit_stalls::kBoardPrefix}) {
      blocks.push_back(Block("INSTANCE=" + DemoStallName(prefix, n), DemoStallInstanceKeys(prefix, n)));
    }
  }
  // Race control's timing and pit lines, which the cars' probes cross, each bound to the
  // race-control response that hears of the crossing.
  for (const DemoRaceLine& line : DemoRaceLines()) {
    blocks.push_back(
        Block(std::string("INSTANCE=") + line.name, {"MESHFILE=" + DemoRaceLineMesh(line), DemoRaceLineResponseKey(line)}));
  }
  // Race control's start lights over the line, pit lights on the pit wall and caution lights
  // on the gantry and the back straight's outer wall: a box and its glow each, showing the
  // display state race control sets as their texture's frame.
  for (const DemoRaceLight& light : DemoRaceLights()) {
    for (const char* name : {light.light, light.glow}) {
      blocks.push_back(Block(std::string("INSTANCE=") + name, {Mesh(DemoRaceLightMesh(name).c_str())}));
    }
  }
  // The cones, the sign and the post cars can knock about, and the collision-only floor
  // they come to rest on.
  for (const DemoTracksideInstance& t : DemoTracksideInstances()) blocks.push_back(Block("INSTANCE=" + t.name, t.keys));
  // The ambient sound emitters (in the grandstand's group): small markers whose SPECIAL2
  // value names the sound.
  for (const DemoEmitter& e : DemoEmitters()) {
    blocks.push_back(Block(std::string("INSTANCE=") + e.instance, DemoEmitterKeys(e)));
  }
  return blocks;
}

std::string DemoSceneText() {
  std::string s = "// Oval: the demo track's scene.\n\n";
  // Lights come first: shadow casters further down aim along the first light.
  s += Block("LIGHT=SUN", {"TYPE=DIRECTIONAL", "DIR=(-0.35,-0.85,0.40)", "COLOR=(255,246,224)", "INTENSITY=(1.0)",
                           "ACTIVE=TRUE"});
  s += "AMBIENTCOLOR=(96,96,104)\n";
  s += "FOGMODE=LINEAR\nFOGCOLOR=(182,192,206)\nFOGIN=(800.0)\nFOGOUT=(3600.0)\n\n";
  s += "MASFILE=OVAL.MAS\n";
  s += std::string("MASFILE=") + shadow_car::kArchiveName + "\n\n";
  // The main view looks down on the front straight (z = -125, running along +x) from above
  // the grandstand side; DIR is eye minus target. Its far plane takes in the sky dome.
  // The mirror's view, inactive until the camera manager takes it for the player's car, is
  // the main view's child: the engine re-applies a parent view after drawing its child, so
  // whatever is drawn over the scene afterwards (the HUD, the icon strip, the messages)
  // covers the whole screen, not only the mirror's rectangle.
  s += Block("VIEW=MAINVIEW", {"POS=(0.0,35.0,-190.0)", "DIR=(0.0,35.0,-80.0)", "FOV=(70.0,52.5)",
                               "CLIPPLANES=(1.0,4000.0)", "SIZE=(1.0,1.0)", "CENTER=(0.5,0.5)", "COLOR=(182,192,206)",
                               "CLEAR=TRUE", "VIEW=REARVIEW", "{", "  POS=(0.0,2.0,0.0)", "  DIR=(0.0,2.0,10.0)",
                               "  FOV=(60.0,20.0)", "  CLIPPLANES=(0.5,800.0)", "  SIZE=(0.4,0.15)",
                               "  CENTER=(0.5,0.075)", "  CLEAR=TRUE", "}"});
  s += Block("GROUP=CIRCUIT", {"TYPE=INSTANCE", "INSTANCE=TRACK", "INSTANCE=WALLS", "INSTANCE=GRASS",
                               "LINK=GRANDSTAND", "ADJACENT=GRANDSTAND"});
  std::vector<std::string> stands = {"TYPE=INSTANCE", "INSTANCE=STANDS", std::string("INSTANCE=") + demo_flag::kInstance};
  for (const DemoEmitter& e : DemoEmitters()) stands.push_back(std::string("INSTANCE=") + e.instance);
  // The pit stalls stand in the grandstand's group, on the pit side.
  for (int n = 0; n < demo_pit_stalls::kStalls; ++n) {
    for (const char* prefix : {demo_pit_stalls::kBoxPrefix, demo_pit_stalls::kBoardPrefix}) {
      stands.push_back("INSTANCE=" + DemoStallName(prefix, n));
    }
  }
  stands.insert(stands.end(), {"LINK=CIRCUIT", "ADJACENT=CIRCUIT"});
  s += Block("GROUP=GRANDSTAND", stands);
  for (const std::string& block : DemoSceneInstances()) s += block;
  s += "// End of scene.\n";
  return s;
}

bool WriteDemoScene(GenContext& ctx) {
  return GenMakeDirs(ctx.Path("Tracks/Oval")) && GenWriteFile(ctx.Path("Tracks/Oval/Oval.scn"), DemoSceneText());
}

}  // namespace

VORTREK_GEN_STEP("demo_scene", 52, WriteDemoScene);
