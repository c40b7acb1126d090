#include "engine/gfx/render/view_render.h"

#include <cstring>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/view/view.h"

namespace {

using gpu::RenderState;
constexpr uint32_t kApplyAll =
    view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The instance whose world transform was sent last in this view.
thread_local const RenderInstance* lastInstance = nullptr;

void SendWorld(GraphicsDevice& device, const RenderInstance* inst) {
  if (inst == lastInstance) return;
  lastInstance = inst;
  if (gpu::Device* d = device.Device()) {
    gpu::Matrix m;
    std::memcpy(m.m, inst->world.m, sizeof m.m);
    d->SetTransform(gpu::Transform::kWorld, m);
  }
}

// Binds stages first.. of the material up to the device's limit; returns the stage after
// the last bound.
uint32_t BindGroup(GraphicsDevice& device, const RenderList& list, uint32_t first, uint32_t selector) {
  const RenderMaterial& m = *list.material;
  const uint32_t maxStages = device.MaxStages() ? device.MaxStages() : 1;
  uint32_t unit = 0, stage = first;
  for (; stage < m.stageCount && unit < maxStages; ++stage, ++unit) {
    TextureFrame* frame = m.StageFrame(stage, selector);
    if (frame == nullptr) {
      device.Stage(unit).Disable();
      continue;
    }
    // A frame that cannot be made resident leaves the stage as it was.
    if (device.MakeResident(nullptr, frame) == 1) device.Stage(unit).Apply(list.stages[stage], frame);
  }
  if (unit < maxStages) device.Stage(unit).Disable();
  return stage;
}

void DrawEntry(GraphicsDevice& device, const RenderEntry& e) {
  const DrawRecord& r = e.section->record;
  gpu::Device* d = device.Device();
  device.SetVertexSource(&r.stream);
  if (d == nullptr || r.indexCount < 3) return;
  const bool bias = (r.flags & DrawRecord::kHasDepthBias) != 0;
  if (bias) device.SetRenderState(RenderState::kDepthBias, r.depthBias);
  d->SetIndices(r.indices, r.baseVertex);
  if (e.section->flags & section_bits::kTriangleList)
    d->DrawIndexedPrimitive(gpu::Primitive::kTriangleList, 0, r.vertexCount, r.startIndex, r.indexCount / 3);
  else
    d->DrawIndexedPrimitive(gpu::Primitive::kTriangleStrip, 0, r.vertexCount, r.startIndex, r.indexCount - 2);
  if (bias) device.SetRenderState(RenderState::kDepthBias, 0);
}

void Prepare(GraphicsDevice& device, RenderScene& scene, const View& view, const RenderEntry& e) {
  SendWorld(device, e.instance);
  if ((e.instance->flags & instance_bits::kSoftwareLit) && scene.lightSection)
    scene.lightSection(*e.section, *e.instance, view);
}

void DrawEntryPasses(GraphicsDevice& device, RenderScene& scene, const View& view, RenderList& list) {
  const RenderMaterial& m = *list.material;
  const bool multi = MultiPassSwitch();
  for (int i = 0; i < list.count; ++i) {
    const RenderEntry& e = list.entries[i];
    if (multi) device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
    device.ApplyRenderFlags(list.renderFlags, m.BlendPair(), m.alphaRef);
    Prepare(device, scene, view, e);
    uint32_t stage = 0;
    do {
      stage = BindGroup(device, list, stage, e.section->record.frameSelector);
      DrawEntry(device, e);
      if (!multi || stage >= m.stageCount) break;
      // The next group blends over this one by the colour mode of its first stage.
      const uint32_t mode = list.stages[stage].colorMode;
      if (mode == 4) device.ApplyRenderFlags(list.renderFlags | 0x800, 0x10009, 0);
      else if (mode == 2) device.ApplyRenderFlags(list.renderFlags | 0x800, 0x20002, 0);
      device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLessEqual);
    } while (stage > 0);
  }
}

}  // namespace

bool& MultiPassSwitch() {
  static bool on = true;
  return on;
}

uint32_t AmbientTextureFactor(const float a[3]) {
  const uint32_t r = uint32_t(a[0] * 255.0f), g = uint32_t(a[1] * 255.0f), b = uint32_t(a[2] * 255.0f);
  return 0x00FFFFFFu - ((r << 16) + (g << 8) + b);
}

void ApplyFog(GraphicsDevice& device, RenderScene& scene) {
  scene.flags &= ~scene_bits::kFogChanged;
  const uint32_t mode = scene.flags & scene_bits::kFogModes;
  if (mode == 0) {
    scene.fogOn = false;
    device.SetRenderState(RenderState::kFog, 0);
    return;
  }
  scene.fogOn = true;
  device.SetRenderState(RenderState::kFogColor,
                        (uint32_t(scene.fogColor[0] & 0xFF) << 16) | (uint32_t(scene.fogColor[1] & 0xFF) << 8) |
                            (scene.fogColor[2] & 0xFF));
  device.SetRenderState(RenderState::kFogStart, FloatBits(scene.fogStart));
  device.SetRenderState(RenderState::kFogEnd, FloatBits(scene.fogEnd));
  device.SetRenderState(RenderState::kFogDensity, FloatBits(scene.fogDensity));
  if (mode == scene.fogModeSent) return;
  scene.fogModeSent = mode;
  const uint32_t value = (mode & scene_bits::kFogLinear) ? gpu::kFogLinear
                         : (mode & scene_bits::kFogExp) ? gpu::kFogExp
                                                        : gpu::kFogExp2;
  if (device.Caps() & 0x4000) {
    device.SetRenderState(RenderState::kFogTableMode, value);
  } else if (device.Caps() & 0x8000) {
    device.SetRenderState(RenderState::kFogVertexMode, value);
  } else {
    // Neither table nor vertex fog: the scene draws without fog.
    scene.fogOn = false;
    device.SetRenderState(RenderState::kFog, 0);
  }
}

void DrawBucket(GraphicsDevice& device, RenderScene& scene, const View& view, RenderList& list) {
  if (list.count == 0 || list.material == nullptr) return;
  const RenderMaterial& m = *list.material;
  if (m.flags & material_bits::kEntryPasses) {
    DrawEntryPasses(device, scene, view, list);
    return;
  }
  const bool multi = MultiPassSwitch();
  device.ApplyRenderFlags(list.renderFlags, m.BlendPair(), m.alphaRef);
  uint32_t stage = 0;
  bool first = true;
  do {
    if (!first) {
      device.ApplyRenderFlags(list.renderFlags | 0x800, 0x10009, 0);
      device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLessEqual);
    }
    first = false;
    stage = BindGroup(device, list, stage, 0);
    for (int i = 0; i < list.count; ++i) {
      Prepare(device, scene, view, list.entries[i]);
      DrawEntry(device, list.entries[i]);
    }
  } while (multi && stage < m.stageCount);
  if (multi) device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
}

void DrawView(GraphicsDevice& device, RenderScene& scene, View& view) {
  lastInstance = nullptr;
  const float nearClip = view.NearClip(), farClip = view.FarClip();
  device.SetRenderState(RenderState::kClipping, 1);
  device.ClearView(ViewClearInfo{view.Color(), (view.Flags() & view_flags::kClear) != 0, {}}, false);
  device.SetVertexSource(nullptr);
  if (scene.flags & scene_bits::kFogChanged) ApplyFog(device, scene);
  if (scene.fogOn) device.SetRenderState(RenderState::kFog, 1);
  const uint32_t factor = AmbientTextureFactor(scene.ambient);
  if (factor != scene.textureFactor) {
    scene.textureFactor = factor;
    device.SetRenderState(RenderState::kTextureFactor, factor);
  }
  auto pass = [&](ListKind kind) {
    for (RenderList& l : scene.lists[int(kind)]) DrawBucket(device, scene, view, l);
  };
  auto bucketsIn = [&](ListKind kind) {
    for (const RenderList& l : scene.lists[int(kind)])
      if (l.count > 0) return true;
    return false;
  };
  device.SetDepthWrite(true);
  view.SetClipPlanes(1.0f, 10000.0f);
  view.Apply(view_apply::kProjection, device.Device());
  pass(ListKind::kFarOpaque);
  device.SetDepthWrite(false);
  pass(ListKind::kFarTransparent);
  if (bucketsIn(ListKind::kFarOpaque) || bucketsIn(ListKind::kFarTransparent))
    device.ClearView(ViewClearInfo{}, true);
  device.SetDepthWrite(true);
  view.SetClipPlanes(nearClip, farClip);
  view.Apply(view_apply::kProjection, device.Device());
  pass(ListKind::kNearOpaque);
  device.SetDepthWrite(false);
  pass(ListKind::kNearTransparent);
  device.SetDepthWrite(true);
  if (scene.fogOn) device.SetRenderState(RenderState::kFog, 0);
  view.Apply(kApplyAll, device.Device());
}
