// A named surface description: four colours, a blend pair, a reflection level and up to
// eight texture stages, with the reference counts that let meshes and callers share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gfx/material/material_format.h"
#include "engine/gfx/material/texture_stage.h"
#include "engine/math/math_types.h"

class MaterialLibrary;
struct TextureFrameArray;

// One record of a library's level list: a reflection level shared by the materials with
// flag 0x40 that use the same value.
struct ReflectionLevel {
  static constexpr int32_t kCapacity = 1024;
  float level = 0.0f;
  int32_t capacity = kCapacity;
};

class Material {
 public:
  static constexpr size_t kNameCapacity = 63;  // characters a name keeps, tag included
  static constexpr size_t kTagLength = 4;       // characters of a per-instance tag

  // Stage-object selectors; the low 12 bits name the stage.
  static constexpr uint32_t kStageFrames = 4096;
  static constexpr uint32_t kStageMovie = 8192;

  Material();
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  // ---------------------------------------------------------------- names
  // Copies and upper-cases the name (cut to the capacity) and sets the library.
  void SetName(const char* name, MaterialLibrary* library);
  const std::string& Name() const { return name_; }
  // Copies the name into `buffer` (cut to size - 1).
  void GetName(char* buffer, size_t size) const;
  // Appends a per-instance tag to the name and remembers it (private texture copies
  // carry it in their frame names).
  void AppendInstanceTag(const std::string& tag);
  const std::string& InstanceTag() const { return tag_; }
  MaterialLibrary* Library() const { return library_; }
  void SetLibrary(MaterialLibrary* library) { library_ = library; }

  // ---------------------------------------------------------------- colours and blending
  // Colours are numbered 1 to 4; other numbers change nothing (and read as black).
  void SetColor(int number, uint32_t rgb);  // 0xRRGGBB, alpha kept
  void SetColorAlpha(int number, int alpha);  // 0..255, stored as alpha / 255
  int GetColorAlpha(int number) const;        // stored alpha x 255, truncated
  Vec4f GetColor(int number) const;
  void SetColorFloats(int number, const Vec4f& rgba);
  // Each factor is taken when it lies in 1 to 8; unless the pair is then (one, zero) the
  // material becomes blended.
  void SetBlend(int source, int destination);
  uint16_t BlendSource() const { return blendSource_; }
  uint16_t BlendDestination() const { return blendDestination_; }
  // Source in the low half, destination in the high half.
  uint32_t BlendPair() const { return blendSource_ | (uint32_t{blendDestination_} << 16); }
  void SetReflectionLevel(float level) { reflectionLevel_ = level; }
  float GetReflectionLevel() const { return reflectionLevel_; }
  ReflectionLevel* LevelRecord() const { return levelRecord_; }

  // ---------------------------------------------------------------- flags and counts
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t bits) { flags_ |= bits; }
  void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
  void SetFlagWord(uint32_t flags) { flags_ = flags; }
  bool IsPending() const { return (flags_ & material_flags::kTexturesPending) != 0; }
  int32_t RefCount() const { return refCount_; }
  int32_t UseCount() const { return useCount_; }
  void AddRef();
  // -2 while textures are pending or other references remain; at the last reference the
  // stage frame arrays are released, the material becomes active and pending again, and
  // the result is 0.
  int Release();

  // Primitives drawn this frame (two counters), summed by the library's statistics.
  int32_t primitives[2] = {0, 0};
  // The render list slot the scene walk files the material under (-1: none yet).
  int32_t renderSlot = -1;
  // Two words kept for the render code.
  uint32_t renderWords[2] = {0, 0};

  // ---------------------------------------------------------------- stages
  std::vector<TextureStage>& Stages() { return stages_; }
  const std::vector<TextureStage>& Stages() const { return stages_; }
  int StageCount() const { return static_cast<int>(stages_.size()); }
  TextureStage* Stage(int index);
  // Applies a stage kind: stores it and sets what the kind implies (coordinate reset,
  // operation, environment flag). -1 when the stage does not exist.
  int SetStageKind(int stage, uint32_t kind);
  void SetStageObject(void* value, uint32_t selector);
  void* GetStageObject(uint32_t selector) const;

  // ---------------------------------------------------------------- user data
  // A pointer the game attaches with a flag word that says what it points at (4096: the
  // terrain record of the surface); the engine never looks at it. Apart from the stage
  // objects, whose selector 4096 names a stage's frame array.
  static constexpr uint32_t kTerrainProperty = 4096;
  void SetUserData(void* data, uint32_t flag) {
    userData_ = data;
    userDataFlag_ = flag;
  }
  // The user data stored with `flag`, else null.
  void* GetProperty(uint32_t flag) const { return flag == userDataFlag_ ? userData_ : nullptr; }

  // ---------------------------------------------------------------- textures
  // Loads the textures of one stage (or all for -1) through the library's shared frame
  // arrays; 0, or -1 at the first failure. Does nothing unless active and pending.
  int LoadTextures(int stage);
  // Re-targets one stage (lowest set bit of the mask; none means stage 0) to another
  // texture and loads it: 0 or -1.
  int SetStageTexture(uint32_t stageMask, const char* baseName);

 private:
  friend class MaterialLibrary;

  int LoadStage(TextureStage& stage);
  int LoadFrames(TextureStage& stage, bool plain);

  std::string name_;
  std::string tag_;
  Vec4f colours_[4];  // colours 1 to 4
  int32_t useCount_ = 0;
  int32_t refCount_ = 0;
  uint32_t flags_ = 0;
  std::vector<TextureStage> stages_;
  uint16_t blendSource_ = material_format::kBlendOne;
  uint16_t blendDestination_ = material_format::kBlendZero;
  float reflectionLevel_ = 1.0f;
  ReflectionLevel* levelRecord_ = nullptr;
  MaterialLibrary* library_ = nullptr;
  void* userData_ = nullptr;
  uint32_t userDataFlag_ = 0;
};
