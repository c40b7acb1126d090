// Render lists: the material buckets the scene walk files visible mesh sections into and
// the view draw draws. A scene keeps four arrays of lists, one array per material class
// (far opaque, far transparent, near opaque, near transparent); within its array a
// material owns one list, found by the material's render slot. A list keeps only what the
// draw needs of its material (the render-flag word, the alpha reference and the stage
// descriptors), refreshed from the material whenever the list starts a view.
// docs/render-lists.md sets out the mappings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gfx/device/stage_cache.h"
#include "engine/timer/engine_timer.h"

class Instance;
class Material;
class Mesh;
class Scene;
struct MeshSection;
struct TextureFrame;
struct TextureStage;

// The four list arrays, by drawing order.
enum class ListKind : int { kFarOpaque = 0, kFarTransparent = 1, kNearOpaque = 2, kNearTransparent = 3 };
inline constexpr int kListKinds = 4;

// Material class bits that choose the array.
namespace material_class {
inline constexpr uint32_t kTransparent = 0x20;  // the blended bit
inline constexpr uint32_t kFarLayer = 0x100;    // drawn behind everything (sky, horizon)
}  // namespace material_class

// 0x100 alone: far opaque; both: far transparent; neither: near opaque; 0x20 alone: near
// transparent.
ListKind ListKindFor(uint32_t materialFlags);

// The render-flag word of a material's list: Gouraud always; blending (0x800) for any blend
// pair other than (2, 1); alpha test (0x1) only when a stage's alpha level asks for it.
uint32_t MaterialRenderFlags(const Material& material);
// The alpha reference of the first stage whose alpha level asks for alpha testing (the
// default level's 191 otherwise).
uint32_t MaterialAlphaReference(const Material& material);
// What the stage cache binds for a material stage (its frame is looked up at draw time).
StageDescriptor StageDescriptorFor(const TextureStage& stage);
// The device frame a stage draws for a frame selector (a section's texture frame; -1 and 0
// show the first image); null for a stage without a loaded picture.
TextureFrame* StageDeviceFrame(const TextureStage& stage, int32_t selector);

struct RenderEntry {
  Instance* instance = nullptr;
  Mesh* mesh = nullptr;
  MeshSection* section = nullptr;
  Material* material = nullptr;
};

struct RenderList {
  Material* material = nullptr;
  uint32_t renderFlags = 0;
  uint32_t alphaRef = 0;
  uint32_t stageCount = 0;
  StageDescriptor stages[8];
  int capacity = 0;
  int count = 0;  // entries filed this view
  std::unique_ptr<RenderEntry[]> entries;

  // Takes the material's flag word, alpha reference and stages.
  void Refresh();
  // Room for `n` entries; what was filed is dropped.
  void Reserve(int n);
  // Appends unless full; false when the entry was dropped.
  bool Append(const RenderEntry& entry);
};

// Every list of one scene, with the draw state the scene keeps between frames.
struct SceneRenderLists {
  static constexpr int kDefaultCapacity = 256;
  static constexpr uint32_t kNoFactor = 0xFFFFFFFF;

  std::vector<RenderList> lists[kListKinds];
  // A material's list holds at least this many entries, and more when more sections with
  // device buffers use the material (RenderSectionCount).
  int minimumCapacity = kDefaultCapacity;
  // The texture factor last stored (the complement of the ambient colour).
  uint32_t textureFactor = kNoFactor;
  // The fog-mode word last applied.
  uint32_t fogModeSent = 0;
  bool fogOn = false;
  // The instance whose world transform was sent last in the view being drawn.
  const Instance* lastInstance = nullptr;
  // Times the scene's frames for texture animation.
  EngineTimer frameTimer;
  bool frameTimerStarted = false;

  // The material's list, made on first use; a list starting a view takes the material's
  // current state and grows to the material's section count.
  RenderList& ListFor(Material& material);
  void ResetCounts();
  // True when some list of that kind holds an entry.
  bool AnyFiled(ListKind kind) const;
  int FiledCount() const;
};

// The render lists of a scene (made on first use).
SceneRenderLists& RenderListsOf(Scene& scene);

// Sections with device buffers are counted per material (in the material's first render
// word) while they are registered, so that a material's list has room for every one of them.
uint32_t RenderSectionCount(const Material& material);
// Installs the counting registration with the mesh code; the engine does this at start-up.
void InstallRenderSectionRegistry();
