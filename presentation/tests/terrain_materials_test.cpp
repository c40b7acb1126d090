// The terrain-material table: reading terrain.ini's [FEEDBACK] sections, the prefix lookup in
// file order, and the demo installation's terrain.ini against its scene.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "presentation/specialfx.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"

namespace {

// The table is checked from three sides: against text written in the test, against the track
// library's surface rows for the terrain.ini on disk, and against the materials that the demo
// scene's meshes really use. The last goes from the scene file to the names of the HAT-target
// meshes, loads those meshes, and takes the material name of each triangle through Find to
// GetMaterial. That path needs the engine core initialised before the archive is opened, and the
// archive closed before the core shuts down.
TEST(TerrainMaterialTableTest, ReadsFeedbackSectionsAndTheirValues) {
  TerrainMaterialTable table;
  table.ReadText(
      "[TRACKVARS]\nGRIPVAR=0.5\n\n"
      "[FEEDBACK]\nMATERIALS= dryasphalt , ,PAVED,\nDRY=1.0 WET=0.8 RESISTANCE=0.1\nSINK=0.02\n\n"
      "[FEEDBACK]\nMATERIALS=RUMBLE\nWET=0.7\nDRY=0.9 BUMPAMP=0.08 BUMPWAVELEN=1\n\n"
      "[FEEDBACK]\nMATERIALS=MUD\nDRY=-1 COLLFRICT=0.4 SPARKS=(1) BUMPWAVELEN=6\n"
      "DRY=GRIPVAR\n\n"
      "DRY=0.3\n");
  ASSERT_EQ(table.GetCount(), 3);
  const TerrainMaterial* paved = table.GetMaterial(0);
  // The list is normalised while it is read: blanks around a name go, letters become upper case,
  // and the empty entries between and after the commas disappear.
  EXPECT_EQ(paved->prefixes, "DRYASPHALT,PAVED");
  EXPECT_FLOAT_EQ(paved->dryGrip, 1.0f);
  EXPECT_FLOAT_EQ(paved->dryGrip - paved->wetGripLoss, 0.8f);
  EXPECT_FLOAT_EQ(paved->resistance, 0.1f);
  EXPECT_FLOAT_EQ(paved->sink, 0.02f);
  // WET on a line before DRY: the later DRY resets the loss to the whole grip (wet grip 0).
  const TerrainMaterial* rumble = table.GetMaterial(1);
  EXPECT_FLOAT_EQ(rumble->dryGrip - rumble->wetGripLoss, 0.0f);
  // A quarter of the written 0.08. The wavelength 1 in the same section counts as 3.
  EXPECT_FLOAT_EQ(rumble->bumpAmplitude, 0.02f);
  EXPECT_NEAR(rumble->bumpFrequency, 2 * 3.14159265 / 3.0, 1e-6);
  // A leading minus names a variable (undefined: the grip stays); a defined one gives its value.
  const TerrainMaterial* mud = table.GetMaterial(2);
  // DRY=-1 changes nothing, then DRY=GRIPVAR gives 0.5. The DRY=0.3 at the end comes after the
  // blank line that closed the section, so it does not reach this material.
  EXPECT_FLOAT_EQ(mud->dryGrip, 0.5f);
  EXPECT_FLOAT_EQ(mud->collisionFriction, 0.4f);
  EXPECT_TRUE(mud->sparks);
  // Wavelength 6 is above the lower bound of 3 and is used as written, about 1.047.
  EXPECT_NEAR(mud->bumpFrequency, 2 * 3.14159265 / 6.0, 1e-6);

  // A prefix must match from the first character: MUDDY binds to MUD, but ASPHALT does not bind to
  // DRYASPHALT. An empty name binds to nothing.
  const std::pair<const char*, int> lookups[] = {
      {"dryasphalt01", 0}, {"PAVED", 0}, {"Rumblestrip", 1}, {"MUDDY", 2}, {"ASPHALT", -1}, {"", -1}};
  for (auto [name, index] : lookups) EXPECT_EQ(table.Find(name), index) << name;
  // An index outside the table gives null, so the -1 that Find returns for an unknown name can be
  // passed straight to GetMaterial and tested once.
  EXPECT_EQ(table.GetMaterial(-1), nullptr);
  EXPECT_EQ(table.GetMaterial(3), nullptr);
  // A failed read leaves an empty table and not the previous one, which is why this comes after
  // the checks on the three materials.
  EXPECT_FALSE(table.Read("/nonexistent/terrain.ini"));
  EXPECT_EQ(table.GetCount(), 0);
}

TEST(TerrainMaterialTableTest, DemoTerrainIniReadsBackWithTheTableValues) {
  TerrainMaterialTable table;
  ASSERT_TRUE(table.Read((std::string(VORTREK_DEMO_DIR) + "/" + track::kTerrainIni).c_str()));
  const auto& rows = track::SurfaceTable();
  // The loop pairs materials and rows by position, so the counts must agree before a row's index
  // is used on the table.
  ASSERT_EQ(table.GetCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const TerrainMaterial* m = table.GetMaterial(static_cast<int>(i));
    const track::SurfaceRow& r = rows[i];
    SCOPED_TRACE(r.prefixes[0]);
    EXPECT_EQ(m->prefixes, r.prefixes[0]);
    EXPECT_FLOAT_EQ(m->dryGrip, r.dry);
    // A negative wet value in a row stands for a wet grip of 0, the result when no WET follows
    // DRY.
    EXPECT_FLOAT_EQ(m->dryGrip - m->wetGripLoss, r.wet >= 0 ? r.wet : 0.0f);
    EXPECT_FLOAT_EQ(m->resistance, r.resistance);
    EXPECT_FLOAT_EQ(m->bumpAmplitude, r.bumpAmplitude * 0.25f);
    // The frequency is compared just for rows with a positive wavelength, and the expected value
    // applies the same lower bound of 3 as the reader.
    if (r.bumpWavelength > 0) {
      EXPECT_NEAR(m->bumpFrequency, 2 * 3.14159265 / std::max(3.0f, r.bumpWavelength), 1e-5);
    }
    EXPECT_FLOAT_EQ(m->collisionFriction, r.collisionFriction);
    EXPECT_EQ(m->sparks, r.sparks);
    EXPECT_EQ(m->scraping, r.scraping);
    EXPECT_EQ(m->wallSkids, r.wallSkids);
    EXPECT_EQ(m->legal, r.legal ? 1 : 0);
    int codes[3] = {-1, -1, -1};
    // The row holds a sound name and the material holds codes, so the name is converted first. An
    // unknown name ends the test here instead of comparing the -1 placeholders.
    ASSERT_TRUE(terrain_ini::SoundCodes(r.sound.c_str(), codes));
    EXPECT_EQ(std::vector<int>(m->soundCodes, m->soundCodes + 3), std::vector<int>(codes, codes + 3));
    // The loop below indexes the row's reactions with the material's count, so the two must be
    // equal first.
    ASSERT_EQ(m->reactionCount, static_cast<int>(r.reactions.size()));
    for (int k = 0; k < m->reactionCount; ++k) {
      EXPECT_EQ(m->reactions[k]->kind, reaction_kind::FromName(r.reactions[k].kind.c_str()));
      // The rows name textures without an extension, and the reader completes them with .BMP.
      EXPECT_EQ(m->reactions[k]->description.texture, r.reactions[k].texture + ".BMP");
    }
  }
  // The paved surfaces share their skid, smoke and spray reactions; the racing surface adds
  // the two grooves, the grass its dust; the loose ones stand alone.
  EXPECT_EQ(table.GetMaterial(0)->reactions[0], table.GetMaterial(1)->reactions[0]);
  EXPECT_EQ(table.GetReactionCount(), 3 + 2 + 1 + static_cast<int>(track::LooseReactions().size()));
  EXPECT_EQ(table.GetMasFile(), "CMAPS.MAS");
  // File order binds: the pit wall before the outer wall, whose prefix begins the other.
  EXPECT_EQ(table.GetMaterial(table.Find(track::materials::kPitWall))->prefixes, "SOLIDWALLPIT");
  EXPECT_EQ(table.GetMaterial(table.Find(track::materials::kWall))->prefixes, "SOLIDWALL");
  EXPECT_EQ(table.GetMaterial(table.Find(track::materials::kInfield))->prefixes, "GRASS");
  EXPECT_EQ(table.GetMaterial(table.Find(track::materials::kOutfield))->prefixes, "GRASS");
}

// Every material of a HAT-target mesh of the demo scene binds to a drivable material, and
// no wall or scenery instance is a HAT target.
TEST(TerrainMaterialTableTest, DemoSceneHatTargetsAreExactlyTheDrivableInstances) {
  std::ifstream scene(std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn");
  ASSERT_TRUE(scene.good());
  std::stringstream text;
  text << scene.rdbuf();
  std::set<std::string> hatMeshes, otherMeshes;
  std::string line, mesh;
  bool inBlock = false, hat = false;
  while (std::getline(text, line)) {
    // rfind with position 0 tests whether the line begins with the word. Mesh name and target flag
    // are cleared here, so nothing carries over from the instance before.
    if (line.rfind("INSTANCE=", 0) == 0) {
      inBlock = true;
      hat = false;
      mesh.clear();
    } else if (inBlock && line.find("MESHFILE=") != std::string::npos) {
      mesh = line.substr(line.find('=') + 1);
    } else if (inBlock && line.find("HATTARGET=TRUE") != std::string::npos) {
      hat = true;
    } else if (inBlock && line == "}") {
      (hat ? hatMeshes : otherMeshes).insert(mesh);
      inBlock = false;
    }
  }
  // Equality of the sets checks both directions: no drivable mesh is left out and no other mesh is
  // a target.
  EXPECT_EQ(hatMeshes, (std::set<std::string>{track::kSurfaceMesh, track::kGrassMesh}));
  for (const char* m : {track::kWallMesh, track::kStandsMesh, track::kSkyMesh}) EXPECT_EQ(hatMeshes.count(m), 0u) << m;

  TerrainMaterialTable table;
  table.ReadText(track::TerrainIniText());
  // Meshes and materials are loaded without graphics, so the test needs no display device.
  EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (std::string(VORTREK_DEMO_DIR) + "/" + track::kArchive).c_str()), 0);
  // The library is declared outside the loop, so the contexts of both meshes point to the same one
  // and it outlives them.
  MaterialLibrary library;
  for (const std::string& name : hatMeshes) {
    MeshLoadContext context;
    context.sceneLibrary = &library;
    std::unique_ptr<Mesh> loaded;
    ASSERT_EQ(MeshFile::Locate(context, name.c_str(), &loaded), 0) << name;
    for (int t = 0; t < loaded->GetTriangleCount(); ++t) {
      const std::string material = loaded->GetTriangleMaterial(t)->Name();
      // A material that matches no prefix gives -1 and then null, which the next line reports by
      // name. The dry grip above 0 is what counts as drivable here.
      const TerrainMaterial* m = table.GetMaterial(table.Find(material.c_str()));
      ASSERT_NE(m, nullptr) << material;
      ASSERT_GT(m->dryGrip, 0.0f) << material;
    }
  }
  EngineCore::CloseMasFile(archive);
  EngineCore::Shutdown();
}

}  // namespace
