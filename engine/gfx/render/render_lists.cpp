#include "engine/gfx/render/render_lists.h"

#include <algorithm>

#include "engine/gfx/device/graphics_device.h"

TextureFrame* RenderMaterial::StageFrame(uint32_t stage, uint32_t selector) const {
  if (stage >= 8) return nullptr;
  const auto& f = frames[stage];
  if (!f.empty()) return f[selector % f.size()];
  return stages[stage].frame;
}

uint32_t MaterialRenderFlags(const RenderMaterial& m) {
  uint32_t flags = render_flags::kGouraud;
  if (m.BlendPair() != blend_pair::kOneZero) flags |= render_flags::kAlphaBlend;
  for (uint32_t i = 0; i < m.stageCount && i < 8; ++i)
    if (m.stageAlphaTest[i]) flags |= render_flags::kAlphaTest;
  if (m.flags & material_bits::kTwoSided) flags |= render_flags::kTwoSided;
  if (m.flags & material_bits::kSpecular) flags |= render_flags::kSpecular;
  return flags;
}

ListKind ListKindFor(uint32_t f) {
  const bool near = (f & material_bits::kNearLayerClass) != 0;
  const bool far = (f & material_bits::kFarLayerClass) != 0;
  if (far) return near ? ListKind::kFarTransparent : ListKind::kFarOpaque;
  return near ? ListKind::kNearTransparent : ListKind::kNearOpaque;
}

void RenderList::Reserve(int n) {
  entries = std::make_unique<RenderEntry[]>(size_t(std::max(n, 0)));
  capacity = std::max(n, 0);
  count = 0;
}

bool RenderList::Append(const RenderEntry& e) {
  if (count >= capacity) return false;  // a full list drops the entry for this view
  entries[count++] = e;
  return true;
}

RenderList& RenderScene::ListFor(RenderMaterial* m, int capacity) {
  auto& array = lists[int(ListKindFor(m->flags))];
  if (array.size() <= m->slot) array.resize(m->slot + 1);
  RenderList& l = array[m->slot];
  if (l.material == nullptr) {
    l.material = m;
    l.renderFlags = MaterialRenderFlags(*m);
    std::copy(std::begin(m->stages), std::end(m->stages), std::begin(l.stages));
    l.Reserve(capacity);
  }
  return l;
}

void RenderScene::ResetCounts() {
  for (auto& array : lists)
    for (RenderList& l : array) l.count = 0;
}
