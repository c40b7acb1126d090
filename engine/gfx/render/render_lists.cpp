// Render lists: material classes, the bucket state taken from a material, the per-scene
// list arrays and the per-material section count.
#include "engine/gfx/render/render_lists.h"

#include <algorithm>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/scene/scene.h"

namespace {

// The alpha reference of the default alpha level: a stage that keeps it asks for no test.
constexpr uint32_t kDefaultAlphaReference = 191;
// The render word that counts a material's registered sections.
constexpr int kSectionCountWord = 0;

bool AsksForAlphaTest(const TextureStage& stage) { return stage.alphaReference != kDefaultAlphaReference; }

class CountingRegistry final : public MeshSectionRegistry {
 public:
  void Register(MeshSection& section) override {
    if (section.material != nullptr) ++section.material->renderWords[kSectionCountWord];
  }
  void Unregister(MeshSection& section) override {
    if (section.material != nullptr && section.material->renderWords[kSectionCountWord] > 0)
      --section.material->renderWords[kSectionCountWord];
  }
};

}  // namespace

ListKind ListKindFor(uint32_t f) {
  const bool transparent = (f & material_class::kTransparent) != 0;
  if ((f & material_class::kFarLayer) != 0) return transparent ? ListKind::kFarTransparent : ListKind::kFarOpaque;
  return transparent ? ListKind::kNearTransparent : ListKind::kNearOpaque;
}

uint32_t MaterialRenderFlags(const Material& m) {
  uint32_t flags = render_flags::kGouraud;
  if (m.BlendPair() != blend_pair::kOneZero) flags |= render_flags::kAlphaBlend;
  const int stages = std::min<int>(m.StageCount(), GraphicsDevice::kStageCount);
  for (int i = 0; i < stages; ++i)
    if (AsksForAlphaTest(m.Stages()[i])) flags |= render_flags::kAlphaTest;
  return flags;
}

uint32_t MaterialAlphaReference(const Material& m) {
  for (const TextureStage& s : m.Stages())
    if (AsksForAlphaTest(s)) return s.alphaReference;
  return kDefaultAlphaReference;
}

StageDescriptor StageDescriptorFor(const TextureStage& stage) {
  StageDescriptor d;
  // The stage's operation is a colour mode of the stage cache (4 modulate, 2 add, ...).
  d.colorMode = stage.operation <= 12 ? stage.operation : material_format::kOperationModulate;
  d.alphaMode = 2;  // texture alpha times the alpha before (the vertex alpha at stage 0)
  d.texCoordIndex = stage.coordSet > 0 ? static_cast<uint32_t>(std::min(stage.coordSet, kDeviceCoordSets - 1)) : 0;
  d.mipFilter = (stage.flags & (stage_flags::kMipMode4 | stage_flags::kMipMode8)) != 0 ? 1 : 0;
  return d;
}

TextureFrame* StageDeviceFrame(const TextureStage& stage, int32_t selector) {
  const TextureFrameArray* array = stage.frames;
  if (array == nullptr || array->frames.empty()) return nullptr;
  const int index = selector > 0 ? StageImageIndex(stage, selector) : 0;
  if (index < 0 || index >= array->FrameCount()) return nullptr;
  StageImage* image = array->frames[static_cast<size_t>(index)].image.get();
  return image != nullptr ? image->DeviceFrame() : nullptr;
}

void RenderList::Refresh() {
  if (material == nullptr) return;
  renderFlags = MaterialRenderFlags(*material);
  alphaRef = MaterialAlphaReference(*material);
  stageCount = static_cast<uint32_t>(std::min<int>(material->StageCount(), GraphicsDevice::kStageCount));
  for (uint32_t i = 0; i < stageCount; ++i) stages[i] = StageDescriptorFor(material->Stages()[i]);
}

void RenderList::Reserve(int n) {
  capacity = std::max(n, 0);
  entries = std::make_unique<RenderEntry[]>(static_cast<size_t>(capacity));
  count = 0;
}

bool RenderList::Append(const RenderEntry& e) {
  if (count >= capacity) return false;  // a full list drops the entry for this view
  entries[count++] = e;
  return true;
}

RenderList& SceneRenderLists::ListFor(Material& m) {
  std::vector<RenderList>& array = lists[static_cast<int>(ListKindFor(m.Flags()))];
  const size_t slot = static_cast<size_t>(m.renderSlot);
  RenderList* list = nullptr;
  if (m.renderSlot >= 0 && slot < array.size() && array[slot].material == &m) {
    list = &array[slot];
  } else {
    // A new material, or one whose class changed since it was filed last: a list of its
    // own at the end of its array. A list left behind in the old array stays empty.
    m.renderSlot = static_cast<int32_t>(array.size());
    list = &array.emplace_back();
    list->material = &m;
  }
  if (list->count == 0) {
    list->Refresh();
    const int wanted = std::max<int>(minimumCapacity, static_cast<int>(RenderSectionCount(m)));
    if (list->capacity < wanted) list->Reserve(wanted);
  }
  return *list;
}

void SceneRenderLists::ResetCounts() {
  for (std::vector<RenderList>& array : lists)
    for (RenderList& l : array) l.count = 0;
}

bool SceneRenderLists::AnyFiled(ListKind kind) const {
  for (const RenderList& l : lists[static_cast<int>(kind)])
    if (l.count > 0) return true;
  return false;
}

int SceneRenderLists::FiledCount() const {
  int n = 0;
  for (const std::vector<RenderList>& array : lists)
    for (const RenderList& l : array) n += l.count;
  return n;
}

SceneRenderLists& RenderListsOf(Scene& scene) {
  if (scene.renderLists == nullptr) scene.renderLists = std::make_shared<SceneRenderLists>();
  return *scene.renderLists;
}

uint32_t RenderSectionCount(const Material& m) { return m.renderWords[kSectionCountWord]; }

void InstallRenderSectionRegistry() {
  static CountingRegistry registry;
  SetMeshSectionRegistry(&registry);
}
