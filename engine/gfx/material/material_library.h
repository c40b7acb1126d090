// A list of materials with the texture-frame arrays they share, their reflection levels
// and the animated ones. One library per scene holds every material of the scene's meshes;
// a short-lived one per mesh file maps the file's material indices to names while it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/texture_frames.h"

class ByteReader;
class ReflectionMapperList;

class MaterialLibrary : public TextureFrameSource {
 public:
  MaterialLibrary() = default;
  ~MaterialLibrary() override;
  MaterialLibrary(const MaterialLibrary&) = delete;
  MaterialLibrary& operator=(const MaterialLibrary&) = delete;

  // ---------------------------------------------------------------- reading
  // Reads a material record run (version 410 or 420) at the reader's position. Materials
  // of the per-instance kind get the tag of `ownerIdentity`. A record whose name the
  // library holds already is dropped and that material gains a reference. When given,
  // `recordTable` receives for each record, in record order, the library's material of
  // that name. The whole run is checked before anything is added: 0, or -1 (nothing
  // added) when it is damaged or does not fit the bytes.
  int ReadRecords(ByteReader& file, uint32_t ownerIdentity, int version,
                  std::vector<Material*>* recordTable = nullptr);
  // Loads a standalone library file (a version 410 run) found as named, under the search
  // paths or in the open archives. 0; -1 with "Unable to locate material lib %s" or
  // "Error reading material lib %s".
  int LoadFile(const char* name);

  // ---------------------------------------------------------------- materials
  // Appends a material (the library takes it), counts it in its class; returns the new
  // material count.
  int AddMaterial(std::unique_ptr<Material> material);
  // A material with one stage (two with an environment texture). When one of that name
  // exists and the stage-0 flags lack 0x100, that one gains a reference instead. 0; `out`
  // (when given) receives the material.
  int CreateMaterial(const char* name, uint32_t materialFlags, uint32_t stage0Flags,
                     const char* textureName, const char* environmentName,
                     Material** out = nullptr);
  // Releases one reference; at the last one (and with textures loaded) the material is
  // unlinked and freed. The result of Material::Release.
  int ReleaseMaterial(Material* material);
  // Loads every material's textures in list order, calling `afterEach` after each one;
  // -1 at the first failure.
  int LoadAllTextures(const std::function<void()>& afterEach = {});
  // Material::Release for every material; -1 when one returns -1.
  int ReleaseAll();

  Material* FindMaterialExact(const char* name) const;
  // Upper-cases the name; a per-instance material matches on its name without the tag.
  Material* FindMaterial(const char* name) const;
  // The material at a list position (only the low 16 bits of the index count).
  Material* GetMaterial(int index) const;
  int MaterialCount() const { return static_cast<int>(materials_.size()); }
  int OpaqueSecondClassCount() const { return classCounts_[kOpaqueSecond]; }
  int OpaqueOtherCount() const { return classCounts_[kOpaqueOther]; }
  int BlendedSecondClassCount() const { return classCounts_[kBlendedSecond]; }
  int BlendedOtherCount() const { return classCounts_[kBlendedOther]; }

  // ---------------------------------------------------------------- textures
  // The first frame of any array with a frame of that name (upper-cased; a name with an
  // extension is compared without extensions).
  StageFrame* FindTexture(const char* name) const;
  // The array shared under `key` (exact), or null.
  TextureFrameArray* FindTextureArray(const std::string& key) const;
  TextureFrameArray* AddTextureArray(std::unique_ptr<TextureFrameArray> array);
  // Unlinks and frees the array.
  void RemoveTextureArray(TextureFrameArray* array);
  // Drops one reference of an array; frees it at zero.
  void ReleaseTextureArray(TextureFrameArray* array);
  int TextureArrayCount() const { return static_cast<int>(arrays_.size()); }
  const std::vector<std::unique_ptr<TextureFrameArray>>& TextureArrays() const { return arrays_; }
  // Every loaded frame's device frame, in list order (residency, eviction, device resets).
  void VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) override;

  // ---------------------------------------------------------------- levels, animation
  ReflectionLevel* FindLevel(float level) const;  // exact compare
  ReflectionLevel* AddLevel(float level);
  int LevelCount() const { return static_cast<int>(levels_.size()); }
  const std::vector<Material*>& AnimatedMaterials() const { return animated_; }
  void AddAnimated(Material* material);

  // The scene's reflection mappers that render-target environment stages join (none:
  // such stages load without a mapper).
  void SetReflectionMappers(ReflectionMapperList* list) { mappers_ = list; }
  ReflectionMapperList* ReflectionMappers() const { return mappers_; }

  // Sums the materials' primitive counters into `stats` and clears the counters of every
  // material whose textures are loaded.
  void CollectStats();
  int32_t stats[2] = {0, 0};

 private:
  enum Class { kOpaqueSecond, kOpaqueOther, kBlendedSecond, kBlendedOther, kClassCount };
  static Class ClassOf(uint32_t flags);

  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<Class> classes_;  // the class each material was counted in, by position
  int classCounts_[kClassCount] = {0, 0, 0, 0};
  std::vector<std::unique_ptr<TextureFrameArray>> arrays_;
  std::vector<std::unique_ptr<ReflectionLevel>> levels_;
  std::vector<Material*> animated_;
  ReflectionMapperList* mappers_ = nullptr;
};
