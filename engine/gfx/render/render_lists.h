// Render lists and the scene objects the per-frame walk and the view draw read.
//
// The walk files every visible mesh section into a render list (a material bucket) of one
// of four arrays, chosen by the material's class bits; the view draw then draws the arrays
// far opaque, far transparent, (depth clear), near opaque, near transparent. The scene,
// instance, mesh and material objects of the scene loader are seen here through the small
// render-side records below (RenderScene, RenderInstance, RenderMesh, RenderSection,
// RenderMaterial), which the loader fills; docs/render-lists.md sets out the mappings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/device/stage_cache.h"
#include "engine/math/math_types.h"

class View;
class GraphicsDevice;

namespace material_bits {
inline constexpr uint32_t kActive = 0x1;
inline constexpr uint32_t kNearLayerClass = 0x20;  // class bit: transparent near / with 0x100 far
inline constexpr uint32_t kVertexColoured = 0x20;  // same bit, read by software lighting
inline constexpr uint32_t kSpecular = 0x40;
inline constexpr uint32_t kSphereMapped = 0x80;
inline constexpr uint32_t kFarLayerClass = 0x100;  // class bit: far layer (sky) / reflection
inline constexpr uint32_t kEntryPasses = 0x400;    // draw each entry with all its passes
inline constexpr uint32_t kAlphaByIntensity = 0x4000;
inline constexpr uint32_t kTwoSided = 0x8000;
inline constexpr uint32_t kSpecularAsStored = 0x4000000;
}  // namespace material_bits

// What the render needs of a material.
struct RenderMaterial {
  uint32_t flags = material_bits::kActive;
  uint32_t slot = 0;          // render-list number within its array
  uint32_t stageCount = 0;    // 0..8
  StageDescriptor stages[8];  // frame: the stage's first texture frame (null: no texture)
  std::vector<TextureFrame*> frames[8];  // animated stages: frames by selector (optional)
  bool stageAlphaTest[8] = {};  // the stage's alpha level asks for alpha testing
  uint32_t blendSource = 2;     // 1..8 blend factors; (2, 1) is plain opaque
  uint32_t blendDest = 1;
  uint32_t alphaRef = 191;
  // Software lighting.
  float alpha = 1.0f;
  float ambient[3] = {1, 1, 1};
  float diffuse[3] = {1, 1, 1};
  float specular[3] = {0, 0, 0};
  float specularPower = 8.0f;

  uint32_t BlendPair() const { return blendSource | (blendDest << 16); }
  // The frame a stage binds for a frame selector.
  TextureFrame* StageFrame(uint32_t stage, uint32_t selector) const;
};

// The bucket render-flag word of a material: Gouraud always; blending (0x800) for any
// blend pair other than (2, 1); alpha test (0x1) only where a stage asks; two-sided
// (0x4); specular (0x400).
uint32_t MaterialRenderFlags(const RenderMaterial& m);

// The four list arrays, in drawing order indices.
enum class ListKind : int { kFarOpaque = 0, kFarTransparent = 1, kNearOpaque = 2, kNearTransparent = 3 };
inline constexpr int kListKinds = 4;
// 0x100 alone: far opaque; both: far transparent; neither: near opaque; 0x20 alone: near
// transparent.
ListKind ListKindFor(uint32_t materialFlags);

// The draw record of one mesh section: what one indexed draw needs (it is also the chunk
// that software lighting writes).
struct DrawRecord {
  static constexpr uint32_t kHasDepthBias = 0x1000;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  VertexSource stream;
  gpu::IndexBufferHandle indices;
  uint32_t baseVertex = 0;
  uint32_t startIndex = 0;
  uint32_t frameSelector = 0;
  uint32_t flags = 0;
  uint32_t depthBias = 0;
};

struct SoftLightChunk;

namespace section_bits {
inline constexpr uint32_t kRelight = 0x400;
inline constexpr uint32_t kTriangleList = 0x8000;  // else an indexed strip
}  // namespace section_bits

struct RenderSection {
  uint32_t flags = 0;
  RenderMaterial* material = nullptr;
  DrawRecord record;
  SoftLightChunk* lighting = nullptr;  // set for software-lit instances
};

namespace mesh_bits {
inline constexpr uint32_t kInside = 0x1;
inline constexpr uint32_t kOutside = 0x2;
inline constexpr uint32_t kCrossing = 0x4;
inline constexpr uint32_t kCornersDone = 0x8;
inline constexpr uint32_t kFiled = 0x20;
inline constexpr uint32_t kGetsLights = 0x100000;
inline constexpr uint32_t kSkip = 0x200000;
inline constexpr uint32_t kFiledFrame = 0x1000000;
inline constexpr uint32_t kShadowObject = 0x2000000;
inline constexpr uint32_t kCentreDone = 0x20000000;
}  // namespace mesh_bits

struct RenderMesh {
  uint32_t flags = 0;
  bool boxed = false;      // the mesh has a bounding box (corners below)
  bool animated = false;
  Vec3f centre;            // object space
  float radius = 0.0f;
  Vec3f corners[8];        // object space
  Vec3f worldCentre;
  Vec3f worldCorners[8];
  std::vector<RenderSection> sections;
  std::function<void(RenderMesh&)> animate;  // animated meshes: update and transform
};

namespace instance_bits {
inline constexpr uint32_t kNotDrawn = 0x2;
inline constexpr uint32_t kNotUpdated = 0x4;
inline constexpr uint32_t kMoving = 0x10;
inline constexpr uint32_t kSoftwareLit = 0x40000000;  // see docs/render-lists.md
}  // namespace instance_bits

struct RenderInstance {
  uint32_t flags = 0;
  uint32_t visibilityGroups = 0;  // 0: in every group
  RenderInstance* parent = nullptr;
  RenderInstance* firstChild = nullptr;
  RenderInstance* next = nullptr;
  std::vector<RenderMesh*> meshes;
  Mat4f world;
  bool transformChanged = true;  // set by whoever moves it; the walk consumes it
};

namespace group_bits {
inline constexpr uint32_t kInside = 0x1;
inline constexpr uint32_t kOutside = 0x2;
inline constexpr uint32_t kCrossing = 0x4;
inline constexpr uint32_t kBeyondFar = 0x8;
inline constexpr uint32_t kHidden = 0x10;
inline constexpr uint32_t kTestBits = 0xF;
inline constexpr uint32_t kStorageKind = 64;
}  // namespace group_bits

struct RenderGroup {
  uint32_t kind = 0;
  uint32_t flags = 0;
  Vec3f centre;
  float radius = 0.0f;
  Vec3f corners[8];
  RenderInstance* instances = nullptr;  // first of a sibling chain
  std::vector<RenderGroup*> links;      // null entries: links that resolved to nothing
};

// One list: a material bucket and the entries filed into it this view.
struct RenderEntry {
  RenderInstance* instance = nullptr;
  RenderMesh* mesh = nullptr;
  RenderSection* section = nullptr;
  RenderMaterial* material = nullptr;
};

struct RenderList {
  RenderMaterial* material = nullptr;
  uint32_t renderFlags = 0;
  StageDescriptor stages[8];
  int capacity = 0;
  int count = 0;
  std::unique_ptr<RenderEntry[]> entries;

  void Reserve(int n);
  // Appends unless full; returns false when the entry was dropped.
  bool Append(const RenderEntry& e);
};

namespace scene_bits {
inline constexpr uint32_t kChanged = 0x800;
inline constexpr uint32_t kLinkSingle = 0x1000;
inline constexpr uint32_t kDynamic = 0x2000;
inline constexpr uint32_t kGroupMethod = 0x3000;
inline constexpr uint32_t kShadowsOff = 0x8000;
inline constexpr uint32_t kFogChanged = 0x10000;
inline constexpr uint32_t kFogLinear = 0x20000;
inline constexpr uint32_t kFogExp = 0x40000;
inline constexpr uint32_t kFogExp2 = 0x80000;
inline constexpr uint32_t kFogModes = 0xE0000;
}  // namespace scene_bits

struct RenderScene {
  uint32_t flags = 0;
  View* views = nullptr;  // first view of the scene's list
  RenderInstance* topLevel = nullptr;
  std::vector<RenderGroup*> groups;
  RenderGroup* currentGroup = nullptr;
  std::function<RenderGroup*(const View&)> findViewGroup;
  std::vector<RenderList> lists[kListKinds];
  // Fog and ambient.
  float ambient[3] = {0, 0, 0};
  uint32_t textureFactor = 0xFFFFFFFF;  // last sent; none yet
  uint32_t fogModeSent = 0;             // the fog-mode word last applied
  bool fogOn = false;
  uint16_t fogColor[3] = {0, 0, 0};
  float fogDensity = 0.0f, fogStart = 0.0f, fogEnd = 1.0f;
  // Hooks.
  std::function<void(View&)> drawParticles;
  std::function<void(RenderScene&, View&)> preRender;  // called with the view's user words
  // Software lighting for a section's chunk (set when the lighting is wired).
  std::function<void(RenderSection&, RenderInstance&, const View&)> lightSection;

  // The list a material files into (made on first use, with `capacity` entries).
  RenderList& ListFor(RenderMaterial* m, int capacity = 256);
  void ResetCounts();
};

// The engine-wide visibility-group mask.
uint32_t& VisibilityGroupMask();
