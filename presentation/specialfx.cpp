// SpecialFX: the session's terrain materials, reactions and their particle systems, the
// scene's material binding, the ground tree, the track surface and the per-track factors.
#include "presentation/specialfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/ai_db.h"
#include "dynamics/hat_tree.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/particle/particle_system.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/ascii.h"
#include "engine/util/file_names.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/scene_list.h"

namespace {

// CreationPass answers 0 to 3, so this bound has to stay one above its largest answer; a kind
// given a later pass would never get a particle system.
constexpr int kPasses = 4;
constexpr double kGridSpotSearchHeight = 10.0;  // a grid spot looks for its ground from here
constexpr double kSearchBelow = 1e37;
constexpr int kGrooveZBias = 2;
constexpr int kWallSkidZBias = 1;
// Descriptor particle flags the engine does not take: the emitters' own fade.
constexpr uint32_t kAlphaFade = 0x800;

// The name prefix of swaying trees, compared without regard to case.
constexpr char kTreePrefix[] = "LPTREE";

// Copies the bit pattern instead of converting the value, so 1.0f comes back as 0x3F800000 and not
// as 1.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// A name too long for the buffer is cut and still terminated: a size of 8 keeps 7 characters.
void CopyName(char* out, size_t size, const std::string& name) {
  std::snprintf(out, size, "%s", name.c_str());
}

}  // namespace

void GetTerrainIniPath(char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s%sterrain.ini", "", GetConfig().GetTracksDir());
}

// The manager is built on the first call, and every later call returns the same object.
SpecialFX& GetSpecialFX() {
  static SpecialFX manager;
  return manager;
}

// These four hooks only write a trace line; the session's state is built in Init and torn down in
// Post.
void SpecialFX::Enter() { TRACE(2, "Entered SpecialFX::Enter()"); }
void SpecialFX::Setup() { TRACE(2, "Entered SpecialFX::Setup()"); }
void SpecialFX::Restart() { TRACE(2, "Entered SpecialFX::Restart()"); }
void SpecialFX::Exit() { TRACE(2, "Entered SpecialFX::Exit()"); }

// Orders creation by kind, not by place in the table: flames, dust and skid listed in that order
// are created as skid (0), dust (2), flames (3).
int SpecialFX::CreationPass(int kind) {
  using namespace reaction_kind;
  switch (kind) {
    case kSkid: case kSoftSkid: case kWetSkid: case kGroove: case kWetGroove:
    case kRedStrip: case kGreenStrip: case kWhiteStrip: case kWallSkid:
      return 0;
    case kParticle: case kSpark: case kRain:
      return 1;
    case kFlames:
      return 3;
    default:  // dust, smokes, spray and unrecognised kinds
      return 2;
  }
}

// The three skid kinds share pass 0 with the grooves but are scaled, so this list is not the same
// as the one for pass 0. An unrecognised kind counts as scaled.
bool SpecialFX::IsScaledKind(int kind) {
  using namespace reaction_kind;
  switch (kind) {
    case kGroove: case kWetGroove: case kRedStrip: case kGreenStrip: case kWhiteStrip: case kWallSkid:
      return false;
    default:
      return true;
  }
}

// A count of 200 gives 200 at level 4, 100 at level 3, 25 at level 1 and 0 at level 0. Levels
// above 4 are capped so that the shift cannot go negative. Small counts can vanish: 5 at level 1
// is 5 >> 3 = 0, and the reaction then gets no system.
int SpecialFX::ParticleCount(int kind, int count, int specialFx, bool raceGroove) {
  if (!IsScaledKind(kind)) return raceGroove ? count : 0;
  return specialFx <= 0 ? 0 : count >> (kMaxDetail - std::min(specialFx, kMaxDetail));
}

void SpecialFX::FillDescriptor(const TerrainReaction& reaction, ParticleDescriptor* out) {
  const ReactionDescription& d = reaction.description;
  ParticleDescriptor p;
  std::snprintf(p.name, sizeof(p.name), "%s", d.name);
  p.flags = d.particleFlags & ~kAlphaFade;
  p.particleCount = d.count;
  // The scales travel as raw float bits, so a fraction such as 0.5 is not lost in the integer
  // fields.
  for (int i = 0; i < 3; ++i) p.unused[i] = FloatBits(d.scale[i]);
  CopyName(p.templateFile, sizeof(p.templateFile), d.mesh);
  p.materialFlags = particle_material_flags::kKeepBlend;
  p.materialValue = d.vertexFlags;
  p.stageValueB = d.pixelFlags;
  p.alphaLevel = d.chroma;
  p.colour = d.colour;
  // One 32-bit value carries both blend halves: 0x00050002 gives low 2 and high 5.
  p.blendLow = static_cast<uint16_t>(d.blend & 0xFFFFu);
  p.blendHigh = static_cast<uint16_t>(d.blend >> 16);
  CopyName(p.texture, sizeof(p.texture), d.texture);
  CopyName(p.secondTexture, sizeof(p.secondTexture), d.environment);
  *out = p;
}

int SpecialFX::Init() {
  TRACE(2, "Entered SpecialFX::Init()");
  TerrainIniContext context;
  const char* scene = GetSceneList().GetCurrentName();
  // A null name must become an empty string here, because a std::string cannot be assigned from a
  // null pointer.
  context.sceneName = scene != nullptr ? scene : "";
  context.gameMode = GetPlayerFile().game.settingsType.Get();
  context.waypointCount = GetAIDatabase().GetWaypointCount();
  context.defaultSearchPath = std::string("") + GetConfig().GetVehiclesDir();
  context.seasonRaceValue = [](const char* key, std::string* value) {
    char text[128];
    // Zero means the key was found; on any other result the caller's value is left untouched.
    if (GameDatabase::GetSeasonRaceValue(text, sizeof(text), key) != 0) return false;
    *value = text;
    return true;
  };

  char path[512];
  GetTerrainIniPath(path, sizeof(path));
  // Taken before the table is read, so the checksum is refreshed even when Init returns 1 below.
  FileChecksum(path, kChecksumModulus, kChecksumStartWeight, &terrainIniChecksum);
  if (!materials_.Read(path, context)) {
    TRACE(1, "Could not open %s", path);
    return 1;
  }

  Scene* trackScene = GetVidMan().GetTrackScene();
  // The search path and the archive are in place only while the particle systems are created,
  // since that is when their meshes and textures are named to the engine. The archive pointer
  // stays null if opening sets nothing, hence the test before closing.
  EngineCore::AddSearchPath(materials_.GetSearchPath().c_str());
  MasArchive* archive = nullptr;
  EngineCore::OpenMasFile(&archive, materials_.GetMasFile().c_str());
  CreateParticleSystems(trackScene);
  EngineCore::RemoveSearchPath(materials_.GetSearchPath().c_str());
  if (archive != nullptr) EngineCore::CloseMasFile(archive);

  BindSceneMaterials(trackScene);
  CacheReactions();
  GetHatTree().Build(2);
  GetAIDatabase().LayGrooveStrips();
  // Queries the ground tree, so it has to follow the Build call above.
  FindTrackSurface();
  // Must come after FindTrackSurface: both write AIDryGrip and AIWetGrip, and the season's values
  // are meant to win over those of the surface.
  ApplySeasonRaceFactors();
  CollectTrees(trackScene);
  return 0;
}

void SpecialFX::CreateParticleSystems(Scene* scene) {
  scene_ = scene;
  // A scene that already has hooks keeps them. hooksLent_ records that ours were installed, so
  // that Post takes back only what was lent.
  if (scene != nullptr && scene->particleHooks == nullptr) {
    scene->particleHooks = &hooks_;
    hooksLent_ = true;
  }
  hooks_.SetLibrary(scene != nullptr ? scene->GetMaterialLibrary() : nullptr);
  const PlayerFile& profile = GetPlayerFile();
  // Clamping keeps detailShift, computed as kMaxDetail minus this level, within 0 to 4.
  const int specialFx = std::clamp(profile.graphics.specialFX.Get(), 0, kMaxDetail);
  const bool raceGroove = profile.graphics.raceGroove.Get();
  // The whole table is scanned once per pass, so reactions of the same pass keep their table
  // order.
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int i = 0; i < materials_.GetReactionCount(); ++i) {
      TerrainReaction& reaction = *materials_.GetReaction(i);
      if (CreationPass(reaction.kind) == pass) CreateParticleSystem(scene, reaction, specialFx, raceGroove);
    }
  }
}

void SpecialFX::CreateParticleSystem(Scene* scene, TerrainReaction& reaction, int specialFx, bool raceGroove) {
  if (IsScaledKind(reaction.kind)) reaction.detailShift = kMaxDetail - specialFx;
  // The scaled count replaces the one read from the table, so this may run only once per loaded
  // table: at level 3 a count of 200 becomes 100, and a second run would make it 50.
  reaction.count = ParticleCount(reaction.kind, reaction.count, specialFx, raceGroove);
  if (reaction.count <= 0) return;

  ReactionDescription& d = reaction.description;
  std::snprintf(d.name, sizeof(d.name), "Reaction%02d", reaction.index);
  // The description must receive the reduced count and the scales before FillDescriptor, which
  // reads only the description.
  d.count = reaction.count;
  std::copy(reaction.scale, reaction.scale + 3, d.scale);
  ParticleDescriptor descriptor;
  FillDescriptor(reaction, &descriptor);
  ParticleSystem* system = nullptr;
  // Missing graphics, a null scene and a failed creation all end with a null system and share the
  // error path below.
  if (!EngineCore::IsGraphicsEnabled()) {
    EngineCore::ReportError(-1, "No graphics device for particle system %s", d.name);
  } else if (scene == nullptr || scene->CreateParticleSystem(&system, descriptor) != 0) {
    system = nullptr;
  }
  reaction.system = system;
  // A duration of 0.5 gives 2; zero or less gives 0 instead of a division by zero.
  reaction.inverseDuration = reaction.duration > 0.0f ? 1.0f / reaction.duration : 0.0f;
  reaction.nextIndex = 0;
  if (system == nullptr) {
    // Zeroed so that the trace prints an empty text if no error is written into it.
    char error[256] = {};
    EngineCore::GetLastError(nullptr, error, sizeof(error));
    TRACE(1, "Could not create %d-particle system using MTS:%s or BMP:%s with flags 0x%08x", reaction.count,
          d.mesh.c_str(), d.texture.c_str(), d.particleFlags);
    TRACE(1, "TOLK Error: %s", error);
    // Without a system the emitters leave the reaction alone: no pool is kept for it.
    return;
  }
  InitParticleStates(reaction);
  if (reaction.kind == reaction_kind::kRain) MakeRainTables();
  if (reaction.kind == reaction_kind::kGroove) system->SetZBias(kGrooveZBias);
  if (reaction.kind == reaction_kind::kWallSkid) system->SetZBias(kWallSkidZBias);
}

void SpecialFX::BindSceneMaterials() { BindSceneMaterials(GetVidMan().GetTrackScene()); }

void SpecialFX::BindSceneMaterials(Scene* scene) {
  MaterialLibrary* library = scene != nullptr ? scene->GetMaterialLibrary() : nullptr;
  if (library == nullptr) return;
  for (int i = 0; i < library->MaterialCount(); ++i) {
    Material* material = library->GetMaterial(i);
    if (material == nullptr) continue;
    TerrainMaterial* record = materials_.GetMaterial(materials_.Find(material->Name().c_str()));
    // The user data is a plain pointer into the terrain table, which keeps ownership; materials
    // have to be bound again after the table is reloaded.
    material->SetUserData(record, Material::kTerrainProperty);
  }
}

// Later entries overwrite earlier ones, so the last reaction of a kind wins. A reaction is cached
// even if it has no particle system, so users of these pointers must check for that.
void SpecialFX::CacheReactions() {
  for (int i = 0; i < materials_.GetReactionCount(); ++i) {
    TerrainReaction* r = materials_.GetReaction(i);
    switch (r->kind) {
      case reaction_kind::kSpark: spark_ = r; break;
      case reaction_kind::kRain: rain_ = r; break;
      case reaction_kind::kWhiteSmoke: whiteSmoke_ = r; break;
      case reaction_kind::kBlackSmoke: blackSmoke_ = r; break;
      case reaction_kind::kFlames: flames_ = r; break;
      case reaction_kind::kWallSkid: wallSkid_ = r; break;
      default: break;
    }
  }
}

// The ground under starting-grid spot 0 (the pole), searched from 10 m above it.
void SpecialFX::FindTrackSurface() {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(1);
  HatQuery query;
  query.x = spot.position.x;
  query.y = spot.position.y;
  query.z = spot.position.z;
  query.limit = kGridSpotSearchHeight;
  query.bestDistance = kSearchBelow;
  const HatPoly* poly = GetHatTree().FindPoly(query);
  // With no ground found, the track surface and both grips keep the values they had before.
  if (poly == nullptr || poly->material == nullptr) return;
  trackSurface_ = poly->material;
  AIDryGrip = trackSurface_->dryGrip;
  // The table stores the wet grip as a loss from the dry one: dry 1.0 with a loss of 0.2 gives
  // 0.8.
  AIWetGrip = trackSurface_->dryGrip - trackSurface_->wetGripLoss;
}

void SpecialFX::ApplySeasonRaceFactors() {
  // Only the wear and fuel factors restart at 1; the grips are left out because FindTrackSurface
  // has just set them.
  AITireWear = AIFuelMult = PlayerTireWear = PlayerFuelMult = 1.0f;
  struct Factor {
    const char* key;
    float* value;
  };
  const Factor factors[] = {{"AIDryGrip", &AIDryGrip},           {"AIWetGrip", &AIWetGrip},
                            {"AITireWear", &AITireWear},         {"AIFuelMult", &AIFuelMult},
                            {"PlayerTireWear", &PlayerTireWear}, {"PlayerFuelMult", &PlayerFuelMult}};
  for (const Factor& f : factors) {
    char text[64];
    // A key the season race lacks leaves its factor as it stands.
    if (GameDatabase::GetSeasonRaceValue(text, sizeof(text), f.key) == 0) *f.value = std::strtof(text, nullptr);
  }
}

void SpecialFX::CollectTrees(Scene* scene) {
  trees_.clear();
  if (scene == nullptr) return;
  // Leaves out the terminating zero, so six characters are compared and "lptree12" matches.
  const size_t prefix = sizeof(kTreePrefix) - 1;
  for (int i = 0; i < scene->GetInstanceCount(); ++i) {
    Instance* instance = scene->GetInstance(i);
    // Instances without the moving flag are never collected, whatever their name.
    if (instance == nullptr || (instance->Flags() & instance_flags::kMoving) == 0) continue;
    const std::string& name = instance->Name();
    if (name.size() >= prefix && AsciiCompareNoCaseN(name.c_str(), kTreePrefix, prefix) == 0) {
      TreeRecord tree;
      MakeTreeRecord(instance, &tree);
      trees_.push_back(std::move(tree));
    }
  }
}

void SpecialFX::Post() {
  TRACE(2, "Entered SpecialFX::Post()");
  trees_.clear();
  strips_.clear();
  flow_.clear();
  // The tree's polygons point at terrain materials, so it is emptied before the table is cleared
  // further down.
  GetHatTree().Clear();
  for (int i = 0; i < materials_.GetReactionCount(); ++i) {
    TerrainReaction* r = materials_.GetReaction(i);
    r->particles.clear();
    r->liveTable.clear();
    r->liveCount = 0;
    // Systems are destroyed through the scene that made them, so this has to run while scene_ and
    // the reaction table are still intact.
    if (r->system != nullptr && scene_ != nullptr) scene_->DestroyParticleSystem(r->system);
    r->system = nullptr;
  }
  // The hooks are withdrawn only if the scene still uses ours; hooks installed by someone else in
  // the meantime stay.
  if (hooksLent_ && scene_ != nullptr && scene_->particleHooks == &hooks_) scene_->particleHooks = nullptr;
  hooksLent_ = false;
  hooks_.SetLibrary(nullptr);
  materials_.Clear();
  // These pointers refer to entries of the table just cleared and would dangle if kept.
  spark_ = rain_ = whiteSmoke_ = blackSmoke_ = flames_ = wallSkid_ = nullptr;
  trackSurface_ = nullptr;
  scene_ = nullptr;
}

