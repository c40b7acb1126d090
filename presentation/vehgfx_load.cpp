// VehicleGraphics: loading the car into the track scene (scene file, paint, root, wheels,
// parts, arms, definition vectors, level of detail), Restart and Unload.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <vector>
#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/ascii.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "presentation/graphics_file.h"
#include "presentation/graphics_utils.h"
#include "presentation/specialfx.h"
#include "presentation/vehgfx.h"
#include "presentation/vehgfx_damage.h"
#include "race/event_queue.h"
#include "race/pitman.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

// The load's trace lines are not written while the frame loop runs.
#define VEHGFX_TRACE(...)                      \
  do {                                         \
    if (GetGame().GetPhase() != kPhaseFrame) { \
      TRACE(1, __VA_ARGS__);                   \
    }                                          \
  } while (0)

namespace {

constexpr char kSceneFile[] = "vehgen.scn";
constexpr float kWheelSizeFactor = 0.3675f;
// The damage-reset race event: class 2, type 8, 4 bytes.
constexpr int kDamageResetClass = 2;
constexpr int kDamageResetType = 8;

// The instance of that name in the tree below `root` (not the root's siblings: those are
// the other cars).
Instance* FindBelow(Instance* root, const char* name) {
  if (root == nullptr) return nullptr;
  for (Instance* child = root->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (AsciiEqualNoCase(child->Name().c_str(), name)) return child;
    if (Instance* found = FindBelow(child, name)) return found;
  }
  return nullptr;
}

bool MeshUsesMaterial(const Mesh& mesh, const char* name) {
  for (const MeshSection& s : mesh.sections) {
    if (s.material != nullptr && AsciiEqualNoCase(s.material->Name().c_str(), name)) return true;
  }
  return false;
}

// Moves the instance's vertices so that their box is centred on the instance's origin and
// the instance by as much the other way: the part is drawn where it was, and it turns
// about its own centre.
void RecentreInstance(Instance* instance) {
  Vec3f low, high;
  if (instance == nullptr || !ComputeInstanceBounds(*instance, &low, &high)) return;
  const Vec3f c = (low + high) * 0.5f;
  if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) return;
  for (int i = 0; i < instance->GetMeshCount(); ++i) {
    Mesh* mesh = instance->GetMesh(i);
    for (MeshSection& s : mesh->sections) {
      for (MeshVertex& v : s.vertices) v.position = v.position - c;
      s.flags |= section_marks::kVerticesChanged;
    }
    mesh->ComputeBounds(1);
  }
  instance->Translate(c.x, c.y, c.z);
}

// The search paths and temporary archives a car's scene file added: dropped again once its
// meshes and textures are loaded, so that eleven cars a session do not pile up open files.
class SceneFileAdditions {
 public:
  SceneFileAdditions() : archives_(EngineCore::ArchiveCount()) {
    for (int i = 0; i < EngineCore::SearchPathCount(); ++i) paths_.insert(EngineCore::SearchPath(i));
  }
  ~SceneFileAdditions() {
    for (int i = EngineCore::ArchiveCount() - 1; i >= archives_; --i) {
      MasArchive* a = EngineCore::Archive(i);
      if (a != nullptr && (a->Flags() & EngineCore::kArchiveTemporary) != 0) EngineCore::CloseMasFile(a);
    }
    std::vector<std::string> added;
    for (int i = 0; i < EngineCore::SearchPathCount(); ++i) {
      const char* p = EngineCore::SearchPath(i);
      if (p != nullptr && paths_.count(p) == 0 && (EngineCore::SearchPathFlags(i) & EngineCore::kSearchPathTemporary) != 0) {
        added.emplace_back(EngineCore::SearchPathOnDisk(i));
      }
    }
    for (const std::string& p : added) EngineCore::RemoveSearchPath(p.c_str());
  }
  SceneFileAdditions(const SceneFileAdditions&) = delete;
  SceneFileAdditions& operator=(const SceneFileAdditions&) = delete;

 private:
  int archives_;
  std::set<std::string> paths_;
};

// Copies a file byte for byte (game paths); false when it cannot be read or written whole.
bool CopyPicture(const char* from, const char* to) {
  std::ifstream in(os::ResolvePath(from), std::ios::binary);
  if (!in) return false;
  std::ofstream out(os::WriteTargetPath(to), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << in.rdbuf();
  out.close();
  if (!out) {
    os::RemoveFile(to);
    return false;
  }
  return true;
}

}  // namespace

void VehicleGraphics::FillPart(PartRecord* record, Instance* instance, bool recentre, bool usePartOrigin) {
  *record = PartRecord();
  if (instance == nullptr) return;
  if (recentre) RecentreInstance(instance);
  record->instance = instance;
  record->position = instance->Position();
  record->angles = instance->Orientation();
  EulerToMatrix(EulerAngles{record->angles.x, record->angles.y, record->angles.z}, record->matrix);
  record->attached = 1;
  record->shownAtLoad = (instance->Flags() & instance_flags::kNotDrawn) == 0 ? 1 : 0;
  record->usePartOrigin = usePartOrigin ? 1 : 0;
}

// ------------------------------------------------------------------ load

void VehicleGraphics::Load(bool setupScene) {
  ClearRecords();
  loaded_ = true;
  // A slot without a vehicle-list entry has no graphics file: it is drawn nowhere, and that
  // is no failure of any file.
  const VehicleDefinition* definition =
      owner_ != nullptr ? GetVehicleList().GetDefinition(owner_->GetDefinitionIndex()) : nullptr;
  if (definition != nullptr) {
    LoadScene();
    if (setupScene) GetSpecialFX().BindSceneMaterials();
    FindRoot();
    // The paint goes on the car's own materials, found below its root.
    if (setupScene) ApplyPaint();
  }
  if (root_ != nullptr) {
    FindWheels();
    FindParts();
    FindArms(definition->animBaseName.c_str());
  }
  TakeDefinition();
  if (root_ != nullptr) {
    FillShapes();
    PrepareSuspension();
    // The parts recentred above were changed after their device buffers were made.
    UploadChangedSections(*root_, true);
  }
  // Level of detail: the track's factor becomes the car's base.
  char value[64];
  if (GameDatabase::GetSeasonRaceValue(value, sizeof(value), "Vehicle LOD") == 0) {
    const float m = static_cast<float>(std::atof(value));
    if (m > 0.0f) {
      SetLODMultiplier(m);
      lodMultiplier_ = 1.0f;
    }
  }
  LogCall("DynObjectManager::AttachVehicleParts", SlotId());
  GetDynObjectManager().AttachVehicleParts(SlotId(), 1);
  lightsAvailable_ = 1;
}

void VehicleGraphics::LoadScene() {
  // A game without graphics (a dedicated server, tools) has no scene to load cars into.
  Scene* scene = GetVidMan().GetTrackScene();
  if (scene == nullptr || owner_ == nullptr) return;
  const std::string path = std::string(GetConfig().GetSaveDir()) + kSceneFile;
  SceneFileAdditions additions;
  GraphicsFilePreprocessor(path.c_str(), owner_->GetDefinitionIndex(), SlotId(), nullptr);
  // The engine's folder listings were read before this file was written.
  EngineCore::FlushFileCache();
  EngineCore::ResetError();
  if (scene->InstanceBuilder() == nullptr || scene->ReadSceneFile(path.c_str()) != 0) {
    VEHGFX_TRACE("Unable to read %s: %s", path.c_str(), EngineCore::LastErrorText());
    EngineCore::ResetError();
  }
  char name[16];
  std::snprintf(name, sizeof(name), "SLOT%03d", SlotId());
  Instance* root = scene->FindInstance(name);
  if (root == nullptr) return;
  // The car's own meshes: bounds and planes (the probes test them), then, for drawing, the
  // textures and the device buffers when a device draws them.
  scene->PrepareMeshes(root, false);
  const bool drawn = (scene->flags & scene_flags::kNoDeviceResources) == 0 && GraphicsDevice::Global().Device() != nullptr;
  if (!drawn) return;
  EngineCore::ResetError();
  if (MaterialLibrary* library = scene->GetMaterialLibrary()) library->LoadAllTextures({});
  if (scene->BuildMeshBuffers(root, false) != 0) {
    VEHGFX_TRACE("Unable to setup after reading %s: %s", path.c_str(), EngineCore::LastErrorText());
  }
}

void VehicleGraphics::FindRoot() {
  char name[16];
  std::snprintf(name, sizeof(name), "SLOT%03d", SlotId());
  Scene* scene = GetVidMan().GetTrackScene();
  if (scene == nullptr) return;
  root_ = scene->FindInstance(name);
  if (root_ == nullptr) {
    VEHGFX_TRACE("Could not find instance \"%s\"", name);
    return;
  }
  root_->SetVisible(1, 1, 0, 0);
  root_->SetSpecial(static_cast<uint32_t>(SlotId()) | kRootSpecialFlag, instance_flags::kSpecial1);
  if (!ComputeInstanceBounds(*root_, &loadBoxLow_, &loadBoxHigh_)) loadBoxLow_ = loadBoxHigh_ = Vec3f();
  shiftBoxLow_ = loadBoxLow_;
  shiftBoxHigh_ = loadBoxHigh_;
  root_->SetCollisionTarget(0);
}

void VehicleGraphics::FindWheels() {
  static const char* const kTires[kWheels] = {"LFTIRE", "RFTIRE", "LRTIRE", "RRTIRE"};
  static const char* const kSpindles[kWheels] = {"LFSPINDLE", "RFSPINDLE", "LRSPINDLE", "RRSPINDLE"};
  for (int n = 0; n < kWheels; ++n) {
    WheelRecord& w = wheels_[n];
    RefreshWheelAngles(w);  // the angles kept apart stay those of the last pose
    FillPart(&w.tire, FindBelow(root_, kTires[n]), true, true);
    FillPart(&w.spindle, FindBelow(root_, kSpindles[n]), false, true);
    // The brake discs' glow: the last meshes first, the tire's then the spindle's.
    int found = 0;
    for (Instance* holder : {w.tire.instance, w.spindle.instance}) {
      if (holder == nullptr) continue;
      for (int i = holder->GetMeshCount() - 1; i >= 0 && found < 2; --i) {
        Mesh* mesh = holder->GetMesh(i);
        if (MeshUsesMaterial(*mesh, "DISCGLOW")) w.glow[found++] = mesh;
      }
    }
  }
}

void VehicleGraphics::FindParts() {
  FillPart(&frontWing_, FindBelow(root_, "FWING"), true, true);
  FillPart(&rearWing_, FindBelow(root_, "RWING"), true, true);
  for (int d = 0; d < kDebris; ++d) {
    char name[16];
    std::snprintf(name, sizeof(name), "DEBRIS%d", d);
    FillPart(&debris_[d], FindBelow(root_, name), true, true);
  }
  for (int n = 0; n < kNamedCount; ++n) named_[n] = FindBelow(root_, kNamedInstances[n]);
  intact_ = FindBelow(root_, "INTACT");
  partOff_ = FindBelow(root_, "PARTOFF");
  for (int h = 0; h < 3; ++h) {
    if (named_[kHelmet + h] != nullptr) helmetPositions_[h] = named_[kHelmet + h]->Position();
  }
  // The damage model, from the physics description's damage file.
  LoadDamageModel(GetVehicleDescription().damageFile.CStr());
  // The parts follow the box they are shifted against; at load both boxes are the root's.
  const Vec3f shift = (shiftBoxLow_ + shiftBoxHigh_) * 0.5f - (loadBoxLow_ + loadBoxHigh_) * 0.5f;
  const auto move = [&shift](PartRecord& r) {
    if (r.instance == nullptr) return;
    r.position = r.position + shift;
    r.instance->SetPosition(r.position.x, r.position.y, r.position.z);
  };
  for (WheelRecord& w : wheels_) {
    move(w.tire);
    move(w.spindle);
  }
  move(frontWing_);
  move(rearWing_);
  for (PartRecord& d : debris_) {
    if (d.shownAtLoad != 0) move(d);
  }
}

void VehicleGraphics::FindArms(const char* animationBase) {
  const bool plain = animationBase == nullptr || animationBase[0] == '\0';
  armAnimation_[0] = plain ? std::string("L_ARM_STEER") : std::string(animationBase) + "_L_ARM_STEER";
  armAnimation_[1] = plain ? std::string("R_ARM_STEER") : std::string(animationBase) + "_R_ARM_STEER";
  armAnimationsFound_ = 0;
  const auto take = [&](Instance* arm, Mesh** meshes, int* count, const std::string& animation) {
    *count = arm != nullptr ? std::min(arm->GetMeshCount(), 2) : 0;
    for (int i = 0; i < *count; ++i) {
      meshes[i] = arm->GetMesh(i);
      if (meshes[i]->FindAnimation(animation.c_str()) != nullptr) ++armAnimationsFound_;
    }
  };
  take(named_[kLeftArm], leftArmMeshes_, &leftArmMeshCount_, armAnimation_[0]);
  take(named_[kRightArm], rightArmMeshes_, &rightArmMeshCount_, armAnimation_[1]);
  Instance* morph = named_[kRightArmMorph];
  if (rightArmMeshCount_ > 0 && morph != nullptr && morph->GetMeshCount() > 0) {
    rightArmMeshes_[0]->morphTarget = morph->GetMesh(0);
  }
}

void VehicleGraphics::TakeDefinition() {
  if (owner_ != nullptr) {
    if (const VehicleDefinition* d = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex())) {
      const float* vectors[5] = {d->eyePoint, d->cameraTarget, d->mirrorPos, d->steeringWheelAxis, d->flowCenter};
      for (int i = 0; i < 5; ++i) definition_[i] = Vec3f(vectors[i][0], vectors[i][1], vectors[i][2]);
      headOffset_ = Vec3f();
      rawSteer_ = filteredSteer_ = 0.0f;
    }
  }
  for (WheelRecord& w : wheels_) {
    if (w.tire.instance == nullptr) continue;
    w.spin = 0.0f;
    w.tire.position = w.tire.instance->Position();
    if (!ComputeInstanceBounds(*w.tire.instance, &w.boxLow, &w.boxHigh)) w.boxLow = w.boxHigh = Vec3f();
    w.size = (w.boxHigh.x - w.boxLow.x) * kWheelSizeFactor;
    w.blur = 0;
    w.tire.instance->SetTextureFrame(0, nullptr, 0);
  }
  SetHelmetTilt(0.0f);
  MaterialLibrary* library = GetMaterialLibrary(nullptr);
  tread_ = library != nullptr ? library->FindMaterial("TREAD") : nullptr;
  wheelsShown_ = driverShown_ = 1;
  blink_ = 0;
  brakeWanted_ = 0;
  brakeLight_ = 1;
}

// The simplified model's view of the car: the body's box, the wheels' and wings' boxes at
// their places, and the wheel centres.
void VehicleGraphics::FillShapes() {
  ClearParts();
  // The body's box is the "BODY" mesh's (the root's own mesh is the collision hull).
  Vec3f low, high;
  if (named_[kBody] != nullptr && ComputeInstanceBounds(*named_[kBody], &low, &high)) {
    SetPart(kPartBody, low + named_[kBody]->Position(), high + named_[kBody]->Position(), Vec3f());
  } else {
    SetPart(kPartBody, loadBoxLow_, loadBoxHigh_, Vec3f());
  }
  for (int n = 0; n < kWheels; ++n) {
    const WheelRecord& w = wheels_[n];
    if (w.tire.instance == nullptr) continue;
    SetPart(kPartWheelFL + n, w.boxLow, w.boxHigh, w.tire.position);
    SetWheelCentre(n, w.tire.position);
  }
  const auto wing = [this, &low, &high](int id, const PartRecord& r) {
    if (r.instance != nullptr && ComputeInstanceBounds(*r.instance, &low, &high)) SetPart(id, low, high, r.position);
  };
  wing(kPartFrontWing, frontWing_);
  wing(kPartRearWing, rearWing_);
}

// Each vertex of the suspension mesh (LOD-in 0) follows the nearest tire.
void VehicleGraphics::PrepareSuspension() {
  suspensionMesh_ = nullptr;
  Instance* suspension = named_[kSuspension];
  if (suspension == nullptr) return;
  for (int i = 0; i < suspension->GetMeshCount(); ++i) {
    if (suspension->GetMesh(i)->lodIn == 0.0f) {
      suspensionMesh_ = suspension->GetMesh(i);
      break;
    }
  }
  if (suspensionMesh_ == nullptr) return;
  const Vec3f origin = suspension->Position();
  for (WheelRecord& w : wheels_) {
    w.suspension.clear();
    w.loadTireMatrix = w.tire.matrix;
  }
  const int count = suspensionMesh_->GetVertexCount();
  for (int v = 0; v < count; ++v) {
    const MeshVertex* vertex = suspensionMesh_->GetVertex(v);
    const Vec3f p = vertex->position + origin;
    int nearest = -1;
    float best = FLT_MAX;
    for (int n = 0; n < kWheels; ++n) {
      if (wheels_[n].tire.instance == nullptr) continue;
      const Vec3f d = p - wheels_[n].tire.position;
      const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (d2 < best) {
        best = d2;
        nearest = n;
      }
    }
    if (nearest < 0) continue;
    WheelRecord& w = wheels_[nearest];
    SuspensionVertex sv;
    sv.index = v;
    sv.rest = vertex->position;
    sv.offset = w.loadTireMatrix.Transposed() * (p - w.tire.position);
    const float divisor = std::fabs(w.tire.position.x) - 0.1f - 0.09f;
    sv.weight = divisor > 0.0f ? (std::fabs(p.x) - 0.1f) / divisor : 0.0f;
    w.suspension.push_back(sv);
  }
}

// ------------------------------------------------------------------ paint

void VehicleGraphics::ApplyPaint() {
  if (GetNetComm().IsDedicatedServer()) {
    skinPending_ = 1;
    return;
  }
  const PlayerFile& profile = GetPlayerFile();
  if (GetNetComm().IsNetworkGame() && GetGame().GetPhase() == kPhaseFrame && !GetGame().IsPaused() &&
      profile.multiplayer.delaySkinning.Get()) {
    ApplyScheme();
    skinPending_ = 0;
    return;
  }
  ApplyScheme();
  ApplyCustomSkin();
}

namespace {

// The car's own materials of that name below its root: a per-instance material has a copy
// for each instance of each car (its name carries the copy's tag), so the first material of
// the name in the scene's library may be another car's.
std::vector<Material*> OwnMaterials(Instance* root, const char* name) {
  std::vector<Material*> found;
  if (root == nullptr || name == nullptr) return found;
  const std::function<void(Instance*)> walk = [&](Instance* instance) {
    for (int i = 0; i < instance->GetMeshCount(); ++i) {
      for (const MeshSection& section : instance->GetMesh(i)->sections) {
        Material* m = section.material;
        if (m != nullptr && IsMaterialNamed(*m, name) && std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
      }
    }
    for (Instance* child = instance->FirstChild(); child != nullptr; child = child->NextSibling()) walk(child);
  };
  walk(root);
  return found;
}

// The sections drawn with a repainted material get their draw copies again (a colour-only
// stage that took a picture no longer tints its vertices); the load uploads them.
void MarkMaterialSections(Instance* instance, const Material* material) {
  for (int i = 0; i < instance->GetMeshCount(); ++i) {
    for (MeshSection& section : instance->GetMesh(i)->sections) {
      if (section.material == material) section.flags |= section_marks::kVerticesChanged;
    }
  }
  for (Instance* child = instance->FirstChild(); child != nullptr; child = child->NextSibling()) {
    MarkMaterialSections(child, material);
  }
}

// Gives each of the car's own materials of that name the first candidate picture that
// applies; a trace line when the car has the material and none applied.
void PaintOwnMaterial(Instance* root, const char* material, const char* first, const char* second) {
  for (Material* m : OwnMaterials(root, material)) {
    if (SetMaterialStageTextures(*m, 0, first, second, nullptr) != 0) {
      VEHGFX_TRACE("Unable to adjust texture for material: %s, tex1=%s, tex2=%s", m->Name().c_str(),
                   first != nullptr ? first : "(null)", second != nullptr ? second : "(null)");
      continue;
    }
    MarkMaterialSections(root, m);
  }
}

// The scheme's picture for one paint material: the per-slot picture first, then the
// scheme's own.
void PaintMaterial(Instance* root, const char* material, const std::string& slotBase, const std::string& base,
                   const char* suffix, const std::string& extension) {
  const std::string first = slotBase + suffix + extension;
  const std::string second = base + suffix + extension;
  PaintOwnMaterial(root, material, first.c_str(), second.c_str());
}

}  // namespace

void VehicleGraphics::ApplyScheme() {
  if (owner_ == nullptr || root_ == nullptr) return;
  const VehicleDefinition* d = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex());
  if (d == nullptr) return;
  // The chosen scheme; without a choice (index 0) the car's own, named like its file: every
  // car of a folder lists its neighbours' schemes too.
  const std::string path = PitMan::GetCarSkin(owner_);
  if (path.empty()) return;
  const size_t dot = path.rfind('.');
  const size_t folder = path.find_last_of("\\/");
  const bool hasExtension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
  const std::string base = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  char slot[8];
  std::snprintf(slot, sizeof(slot), "_%02d", SlotId());
  const std::string slotBase = base + slot;
  PaintMaterial(root_, "pccarbody", slotBase, base, "", extension);
  PaintMaterial(root_, "pcrims", slotBase, base, "rim", extension);
  PaintMaterial(root_, "pccardriver", slotBase, base, "driver", extension);
  PaintMaterial(root_, "pc_driver_arm", slotBase, base, "_driver_arm", extension);
  PaintMaterial(root_, "pcdriverhelm", slotBase, base, "_driverHelm", extension);
}

// The custom skin: the paint shop's current skin from the part set, saved (which writes the
// composite picture), the picture copied under the slot's own name for the body.
void VehicleGraphics::ApplyCustomSkin() {
  if (!hasPartSet_ || owner_ == nullptr || root_ == nullptr) return;
  const int slot = SlotId();
  CreateACar& paintShop = GetCreateACar();
  LogCall("CreateACar::SelectModel", slot);
  paintShop.SelectModel(partSet_.model.c_str());
  LogCall("CreateACar::SelectStyle", slot);
  paintShop.SelectStyle(partSet_.style.c_str());
  LogCall("CreateACar::SetWordText", slot);
  paintShop.SetWordText(partSet_.wordText.c_str());
  LogCall("CreateACar::SelectDecal", slot);
  paintShop.SelectDecal(partSet_.decal.c_str());
  LogCall("CreateACar::SetWordFont", slot);
  paintShop.SetWordFont(partSet_.wordFont.c_str());
  for (size_t i = 0; i < partSet_.layerColours.size(); ++i) {
    LogCall("CreateACar::SetLayerColor", slot);
    paintShop.SetLayerColor(static_cast<int>(i), partSet_.layerColours[i]);
  }
  for (size_t i = 0; i < partSet_.wordValues.size(); ++i) {
    LogCall("CreateACar::SetWordColor", slot);
    paintShop.SetWordColor(static_cast<int>(i), static_cast<uint32_t>(partSet_.wordValues[i]));
  }
  for (size_t i = 0; i < partSet_.decals.size(); ++i) {
    LogCall("CreateACar::SelectDecal", slot);
    paintShop.SelectDecal(partSet_.decals[i].c_str());
  }
  LogCall("CreateACar::SaveSkinAs", slot);
  char profileFolder[520] = {};
  GetPlayerFile().GetProfileFolder(profileFolder, sizeof(profileFolder));
  const std::string skin = std::string(profileFolder) + "_tmpCreateACar.skn";
  paintShop.SaveSkinAs(skin.c_str());
  os::RemoveFile(skin.c_str());
  const std::string folder = std::string(GetConfig().GetSaveDir()) + GetConfig().GetPaintShopSaveDir();
  const std::string picture = folder + "_createACar.tga";
  char own[32];
  std::snprintf(own, sizeof(own), "_createACar_%02d.tga", slot);
  const std::string copy = folder + own;
  if (CopyPicture(picture.c_str(), copy.c_str())) PaintOwnMaterial(root_, "pccarbody", copy.c_str(), nullptr);
  const VehicleDefinition* d = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex());
  char scheme[520];
  if (d == nullptr || !d->GetPaintSchemePath(0, scheme, sizeof(scheme))) return;
  std::string schemeFolder(scheme);
  const size_t cut = schemeFolder.find_last_of("\\/");
  schemeFolder = cut == std::string::npos ? std::string() : schemeFolder.substr(0, cut + 1);
  const struct {
    const char* material;
    const char* picture;
  } others[] = {{"pcrims", "rims.bmp"},
                {"pccardriver", "driver.bmp"},
                {"pc_driver_arm", "_driver_arm.bmp"},
                {"pcdriverhelm", "driverhelm.bmp"}};
  for (const auto& o : others) {
    const std::string path = schemeFolder + o.picture;
    PaintOwnMaterial(root_, o.material, path.c_str(), nullptr);
  }
}

bool VehicleGraphics::SelectEntryFile(const char* prefix) {
  if (owner_ == nullptr || prefix == nullptr) return false;
  const VehicleDefinition* d = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex());
  if (d == nullptr) return false;
  const size_t length = std::strlen(prefix);
  for (int n = 0; n < d->paintSchemeCount; ++n) {
    char scheme[520];
    if (!d->GetPaintSchemePath(n, scheme, sizeof(scheme))) continue;
    // The file's name follows the last folder separator of either kind.
    const char* name = scheme;
    for (const char* p = scheme; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') name = p + 1;
    if (AsciiCompareNoCaseN(name, prefix, length) == 0) {
      schemeIndex_ = n;
      return true;
    }
  }
  return false;
}

void VehicleGraphics::SetPartSet(const PartSet* set) {
  if (set == nullptr) {
    partSet_.ClearLists();
    return;
  }
  partSet_ = *set;
  hasPartSet_ = true;
}

// ------------------------------------------------------------------ restart and unload

void VehicleGraphics::Restart(bool keepDamage) {
  // 1. Rain light off.
  if (Instance* light = named_[kRainLight]) light->SetTextureFrame(0, nullptr, 0);
  rainLight_ = 0;
  // 2. Each car switches its lights at its own light level.
  headlightThreshold_ = 0.01f + 0.14f * GetRandom().NextUniform();
  // 3. Every part back on the car.
  for (int part = 0; part < kPartNumbers; ++part) SetPartDetached(part, false);
  // 4. The body: dents kept (history applied, then forgotten) or reset by a race event.
  if (keepDamage) {
    for (auto& part : deformable_) part->KeepAndForget();
  } else if (owner_ != nullptr) {
    const int mode = owner_->GetVehicle().GetUpdateMode();
    if (mode == 0 || mode == 1) {
      const float time = static_cast<float>(GameTime());
      EventRecord& r = GetSecondRaceEventQueue().Append();
      r.SetHeader(kDamageResetClass, kDamageResetType, 4, SlotId(), time, 0);
      r.SetF32(0, time);
    }
  }
  // 5. Everything shown, the view mode again, the base level of detail.
  wheelsShown_ = driverShown_ = 1;
  SetViewMode(viewMode_, true);
  blink_ = 0;
  SetLODMultiplier(1.0f);
  // 6. Packed values, backfire and emitters cleared.
  visual_ = VisualState();
  backfireFrame_ = -1;
  backfireStart_ = -FLT_MAX;
  backfireDuration_ = 32.0 / std::max(static_cast<double>(GetPlayerFile().graphics.backfireAnimSpeed.Get()), 1.0);
  for (Emitter& e : emitters_) e = Emitter();
  activeEmitters_ = 0;
}

void VehicleGraphics::Unload() {
  for (int part = 0; part < kPartNumbers; ++part) SetPartDetached(part, false);
  if (root_ != nullptr) {
    // The root leaves the scene only while that scene still holds it. It is looked for by
    // address: after a track change the old scene freed it, and its name can no longer be
    // read.
    if (Scene* scene = GetVidMan().GetTrackScene(); scene != nullptr) {
      for (int i = 0; i < scene->GetInstanceCount(); ++i) {
        if (scene->GetInstance(i) != root_) continue;
        scene->DestroyInstance(root_);
        break;
      }
    }
    root_ = nullptr;
  }
  if (loaded_) {
    LogCall("DynObjectManager::AttachVehicleParts", SlotId());
    GetDynObjectManager().AttachVehicleParts(SlotId(), 0);
  }
  ReleaseDamageModel();
  for (WheelRecord& w : wheels_) w.suspension.clear();
  partSet_.Release();
  hasPartSet_ = false;
  ClearRecords();
  // The shapes and wheel centres were the released model's; a car built before its next
  // model is loaded (or without graphics at all) takes them from its own files again.
  ClearParts();
  loaded_ = false;
}
