// The material library: materials in list order with their class counts, the shared
// texture-frame arrays, reflection levels and the animated list.
#include "engine/gfx/material/material_library.h"

#include <algorithm>

#include "engine/core/engine_names.h"

// Holds materials in list order, with the texture-frame arrays they share, and finds either by
// linear search, so the earliest match wins. CreateMaterial reuses a material of the same name or
// builds one and passes it to AddMaterial, which records its class; ReleaseMaterial undoes that
// once the last reference goes. classes_ runs parallel to materials_, so both must change at the
// same index. animated_ holds bare pointers into materials_, so an entry must leave it before its
// material is destroyed.
MaterialLibrary::~MaterialLibrary() {
  // Materials point into the arrays; both go together.
  animated_.clear();
  materials_.clear();
  arrays_.clear();
  levels_.clear();
}

// Flags 0x120 (blended and second class) give kBlendedSecond, 0x20 alone gives kBlendedOther and 0
// gives kOpaqueOther.
MaterialLibrary::Class MaterialLibrary::ClassOf(uint32_t flags) {
  const bool blended = (flags & material_flags::kBlended) != 0;
  const bool second = (flags & material_flags::kSecondClass) != 0;
  if (blended) return second ? kBlendedSecond : kBlendedOther;
  return second ? kOpaqueSecond : kOpaqueOther;
}

// ------------------------------------------------------------------ materials

int MaterialLibrary::AddMaterial(std::unique_ptr<Material> material) {
  if (material == nullptr) return MaterialCount();
  material->SetLibrary(this);
  // The class is fixed here and stored, so ReleaseMaterial lowers the same counter even when the
  // material's flags have changed since.
  const Class c = ClassOf(material->Flags());
  ++classCounts_[c];
  classes_.push_back(c);
  materials_.push_back(std::move(material));
  return MaterialCount();
}

int MaterialLibrary::CreateMaterial(const char* name, uint32_t materialFlags, uint32_t stage0Flags,
                                    const char* textureName, const char* environmentName,
                                    Material** out) {
  if (out != nullptr) *out = nullptr;
  const std::string upper = EngineUpper(name);
  // With flag 0x100 the search is skipped, so two materials may carry one name; name lookups then
  // return the earlier. When a material is reused, the flag and texture arguments are ignored.
  if ((stage0Flags & stage_flags::kPrivateCopy) == 0) {
    Material* existing = FindMaterialExact(upper.c_str());
    if (existing != nullptr) {
      existing->AddRef();
      if (out != nullptr) *out = existing;
      return 0;
    }
  }
  auto material = std::make_unique<Material>();
  material->SetName(upper.c_str(), this);
  const bool hasEnvironment = environmentName != nullptr && environmentName[0] != '\0';
  material->Stages().resize(hasEnvironment ? 2 : 1);
  TextureStage& first = material->Stages()[0];
  first.flags = stage0Flags;
  const bool textured = textureName != nullptr && textureName[0] != '\0';
  if (textured) first.name = EngineUpper(textureName).substr(0, TextureStage::kNameCapacity);
  material->SetStageKind(0, textured ? material_format::kKindPlain : material_format::kKindUntextured);
  if (hasEnvironment) {
    material->Stages()[1].name = EngineUpper(environmentName).substr(0, TextureStage::kNameCapacity);
    material->SetStageKind(1, material_format::kKindEnvironment);
  }
  // These flags must be set before AddMaterial, which reads them to choose the class counter.
  material->SetFlags(materialFlags);
  material->AddRef();
  // The plain pointer is taken first because the move below empties the unique_ptr.
  Material* added = material.get();
  AddMaterial(std::move(material));
  added->SetFlags(material_flags::kActive | material_flags::kTexturesPending);
  if (out != nullptr) *out = added;
  return 0;
}

int MaterialLibrary::ReleaseMaterial(Material* material) {
  if (material == nullptr) return -1;
  const int result = material->Release();
  // A material that is still referenced, or whose Release reports anything but 0, stays in the
  // list.
  if (result != 0 || material->RefCount() != 0) return result;
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (materials_[i].get() != material) continue;
    // Must come before the erase from materials_, which destroys the object and would leave a
    // dangling pointer here.
    animated_.erase(std::remove(animated_.begin(), animated_.end(), material), animated_.end());
    --classCounts_[classes_[i]];
    classes_.erase(classes_.begin() + static_cast<std::ptrdiff_t>(i));
    materials_.erase(materials_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  return result;
}

// Materials loaded before a failure stay loaded, and afterEach is not called for the one that
// failed. The callback must not add or release materials, since the loop is iterating over the
// list.
int MaterialLibrary::LoadAllTextures(const std::function<void()>& afterEach) {
  for (const auto& material : materials_) {
    if (material->LoadTextures(-1) != 0) return -1;
    if (afterEach) afterEach();
  }
  return 0;
}

// Carries on after a -1, and unlike ReleaseMaterial it unlinks nothing, even at a count of zero.
int MaterialLibrary::ReleaseAll() {
  int result = 0;
  for (const auto& material : materials_) {
    if (material->Release() == -1) result = -1;
  }
  return result;
}

Material* MaterialLibrary::FindMaterialExact(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& material : materials_) {
    if (material->Name() == name) return material.get();
  }
  return nullptr;
}

Material* MaterialLibrary::FindMaterial(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::string upper = EngineUpper(name);
  for (const auto& material : materials_) {
    const std::string& own = material->Name();
    if ((material->Flags() & material_flags::kPerInstance) != 0) {
      // The length is tested first because the subtraction is unsigned and would wrap for a name
      // shorter than the tag. The owner's tag is not compared, so the first instance in the list
      // is returned.
      if (own.size() >= Material::kTagLength && own.compare(0, own.size() - Material::kTagLength, upper) == 0 &&
          own.size() - Material::kTagLength == upper.size()) {
        return material.get();
      }
    } else if (own == upper) {
      return material.get();
    }
  }
  return nullptr;
}

Material* MaterialLibrary::GetMaterial(int index) const {
  // Index 0x10002 selects position 2, and -1 becomes 65535, which gives null unless the list is
  // that long.
  const size_t position = static_cast<uint32_t>(index) & 0xFFFFu;
  if (position >= materials_.size()) return nullptr;
  return materials_[position].get();
}

// ------------------------------------------------------------------ textures

namespace {

std::string WithoutExtension(const std::string& name) {
  // Cuts at the last dot only: "A.B.TGA" becomes "A.B".
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

StageFrame* MaterialLibrary::FindTexture(const char* name) const {
  if (name == nullptr) return nullptr;
  std::string wanted = EngineUpper(name);
  // "brick.tga" is cut to "BRICK" and matches a frame "BRICK.DDS"; plain "brick" is compared with
  // the full frame name and does not.
  const bool cut = wanted.find('.') != std::string::npos;
  if (cut) wanted = WithoutExtension(wanted);
  for (const auto& array : arrays_) {
    for (const StageFrame& frame : array->frames) {
      if ((cut ? WithoutExtension(frame.name) : frame.name) == wanted) {
        // The match may be a later frame of an animation, but callers get the first frame of its
        // array.
        return array->frames.empty() ? nullptr : &array->frames[0];
      }
    }
  }
  return nullptr;
}

void MaterialLibrary::VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) {
  for (const auto& array : arrays_) {
    for (StageFrame& frame : array->frames) {
      TextureFrame* device = frame.image != nullptr ? frame.image->DeviceFrame() : nullptr;
      // A false from the visitor ends the whole walk, not just this array; frames without an image
      // or device frame are passed over.
      if (device != nullptr && !visit(*device)) return;
    }
  }
}

TextureFrameArray* MaterialLibrary::FindTextureArray(const std::string& key) const {
  for (const auto& array : arrays_) {
    if (array->key == key) return array.get();
  }
  return nullptr;
}

TextureFrameArray* MaterialLibrary::AddTextureArray(std::unique_ptr<TextureFrameArray> array) {
  arrays_.push_back(std::move(array));
  // The pointer survives later growth of arrays_, since each array is a separate heap object. The
  // reference count is left as the caller set it.
  return arrays_.back().get();
}

void MaterialLibrary::RemoveTextureArray(TextureFrameArray* array) {
  auto it = std::find_if(arrays_.begin(), arrays_.end(), [array](const auto& a) { return a.get() == array; });
  if (it != arrays_.end()) arrays_.erase(it);
}

void MaterialLibrary::ReleaseTextureArray(TextureFrameArray* array) {
  if (array == nullptr) return;
  // After the last reference the array is gone, so the caller must drop its pointer.
  if (--array->refCount <= 0) RemoveTextureArray(array);
}

// ------------------------------------------------------------------ levels, animation

ReflectionLevel* MaterialLibrary::FindLevel(float level) const {
  for (const auto& record : levels_) {
    if (record->level == level) return record.get();
  }
  return nullptr;
}

// Does not look for an equal level, so call FindLevel first to avoid duplicates.
ReflectionLevel* MaterialLibrary::AddLevel(float level) {
  auto record = std::make_unique<ReflectionLevel>();
  record->level = level;
  levels_.push_back(std::move(record));
  return levels_.back().get();
}

void MaterialLibrary::AddAnimated(Material* material) {
  if (std::find(animated_.begin(), animated_.end(), material) == animated_.end()) animated_.push_back(material);
}

void MaterialLibrary::CollectStats() {
  stats[0] = stats[1] = 0;
  for (const auto& material : materials_) {
    // A pending material keeps its counters, which are added by the first call after it stops
    // being pending.
    if (material->IsPending()) continue;
    stats[0] += material->primitives[0];
    stats[1] += material->primitives[1];
    material->primitives[0] = material->primitives[1] = 0;
  }
}
