// The view draw: fog, texture factor, the four passes, buckets with their stage groups and
// passes, and the draw of one section.
#include "engine/gfx/render/view_render.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/render/soft_light.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "engine/util/prefetch.h"

namespace {

using gpu::RenderState;
constexpr uint32_t kApplyAll = view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport;
// The far layer is drawn with its own clip range, so that a sky far beyond the view's far
// plane still shows.
constexpr float kFarLayerNear = 1.0f;
constexpr float kFarLayerFar = 10000.0f;
// Colour modes of a stage that choose how the next pass of an entry blends.
constexpr uint32_t kModeModulate = 4;
constexpr uint32_t kModeAdd = 2;

ShadowPassHooks& Hooks() {
  static ShadowPassHooks hooks;
  return hooks;
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// How far ahead of the entry being drawn the draw asks for what later entries read. An entry
// points at a section, its device buffers and an instance, each on the heap apart from the
// others; asked for ahead, they arrive while the entries before them are drawn. The near
// distance reads the section that the far one asked for.
constexpr int kPrefetchFar = 6;
constexpr int kPrefetchNear = 3;

void PrefetchEntries(const RenderList& list, int i) {
  if (i + kPrefetchFar < list.count) {
    const RenderEntry& far = list.entries[i + kPrefetchFar];
    PrefetchLines(far.section, sizeof(MeshSection));
    PrefetchLines(&far.instance->DrawMatrix(), sizeof(Mat4f));
  }
  if (i + kPrefetchNear < list.count) {
    if (const SectionBuffers* b = list.entries[i + kPrefetchNear].section->buffers.get())
      PrefetchLines(b, sizeof(SectionBuffers));
  }
}

// What one view draw keeps while it draws its buckets.
struct BucketDraw {
  GraphicsDevice& device;
  Scene& scene;
  const View& view;
  SceneRenderLists& lists;
  TextureFrameSource* textures;
  bool lightReady = false;
  SoftLightScene light;

  BucketDraw(GraphicsDevice& d, Scene& s, const View& v)
      : device(d), scene(s), view(v), lists(RenderListsOf(s)), textures(s.InstanceLists().library) {}

  // The instance's world transform (only when another instance was drawn last), and
  // software lighting of the section when it asks for it.
  void Prepare(const RenderEntry& e) {
    if (e.instance != lists.lastInstance) {
      lists.lastInstance = e.instance;
      gpu::Matrix m;
      std::memcpy(m.m, e.instance->DrawMatrix().m, sizeof m.m);
      device.SetWorldTransform(m);
    }
    if (SectionIsSoftwareLit(*e.section)) {
      if (!lightReady) {
        light = SoftLightScene::For(scene, view);
        lightReady = true;
      }
      LightSection(*e.instance, *e.mesh, *e.section, light);
    }
  }

  // Binds material stages from `first` up to the device's stage limit; returns the stage
  // after the last one bound.
  uint32_t BindGroup(const RenderList& list, uint32_t first, int32_t selector) {
    const Material& m = *list.material;
    uint32_t maxStages = device.MaxStages() > 0 ? device.MaxStages() : 1;
    if (StageLimit() > 0 && StageLimit() < maxStages) maxStages = StageLimit();
    uint32_t unit = 0, stage = first;
    for (; stage < list.stageCount && unit < maxStages; ++stage, ++unit) {
      TextureFrame* frame = StageDeviceFrame(m.Stages()[stage], selector);
      if (frame == nullptr) {
        device.Stage(unit).Disable();
        continue;
      }
      // A frame that cannot be made resident leaves the stage as it was.
      if (device.MakeResident(textures, frame) == 1) device.Stage(unit).Apply(list.stages[stage], frame);
    }
    if (unit < maxStages) device.Stage(unit).Disable();
    return stage;
  }

  void DrawSection(const RenderEntry& e) {
    const MeshSection& s = *e.section;
    const SectionBuffers* b = s.buffers.get();
    gpu::Device* d = device.Device();
    if (b == nullptr || d == nullptr || b->part.indices == nullptr) return;  // nothing on the device
    const int primitives = s.PrimitiveCount();
    if (primitives <= 0) return;
    device.SetVertexSource(&b->stream);
    const bool bias = (s.state & Mesh::kSectionZBiasState) != 0;
    if (bias) device.SetRenderState(RenderState::kDepthBias, s.zBias);
    device.SetLastResult(d->SetIndices(b->part.indices->buffer, b->part.firstVertex));
    device.SetLastResult(d->DrawIndexedPrimitive(
        s.IsTriangleList() ? gpu::Primitive::kTriangleList : gpu::Primitive::kTriangleStrip, 0,
        static_cast<uint32_t>(s.VertexCount()), b->part.firstIndex, static_cast<uint32_t>(primitives)));
    if (bias) device.SetRenderState(RenderState::kDepthBias, 0);
  }

  // Animated materials: each entry with all its stage groups before the next entry, each
  // group after the first blended by the colour mode of its first stage.
  void DrawEntryPasses(RenderList& list) {
    const Material& m = *list.material;
    const bool multi = MultiPassSwitch();
    for (int i = 0; i < list.count; ++i) {
      PrefetchEntries(list, i);
      const RenderEntry& e = list.entries[i];
      if (multi) device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
      uint32_t flags = list.renderFlags, pair = m.BlendPair(), alphaRef = list.alphaRef;
      device.ApplyRenderFlags(flags, pair, alphaRef);
      Prepare(e);
      uint32_t stage = 0;
      do {
        stage = BindGroup(list, stage, e.section->textureFrame);
        DrawSection(e);
        if (!multi || stage >= list.stageCount) break;
        const uint32_t mode = list.stages[stage].colorMode;
        if (mode == kModeModulate || mode == kModeAdd) {
          flags = list.renderFlags | render_flags::kAlphaBlend;
          pair = mode == kModeModulate ? blend_pair::kMultiply : blend_pair::kOneOne;
          alphaRef = 0;
          device.ApplyRenderFlags(flags, pair, alphaRef);
        }
        device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLessEqual);
      } while (true);
    }
  }

  void Draw(RenderList& list) {
    if (list.count == 0 || list.material == nullptr) return;
    const Material& m = *list.material;
    if ((m.Flags() & material_flags::kAnimated) != 0) {
      DrawEntryPasses(list);
      return;
    }
    const bool multi = MultiPassSwitch();
    device.ApplyRenderFlags(list.renderFlags, m.BlendPair(), list.alphaRef);
    uint32_t stage = 0;
    for (bool first = true;; first = false) {
      if (!first) {
        // Later groups multiply over what the first drew, where it drew.
        device.ApplyRenderFlags(list.renderFlags | render_flags::kAlphaBlend, blend_pair::kMultiply, 0);
        device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLessEqual);
      }
      stage = BindGroup(list, stage, 0);
      for (int i = 0; i < list.count; ++i) {
        PrefetchEntries(list, i);
        Prepare(list.entries[i]);
        DrawSection(list.entries[i]);
      }
      if (!multi || stage >= list.stageCount) break;
    }
    if (multi) device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
  }

  void Pass(ListKind kind) {
    for (RenderList& l : lists.lists[static_cast<int>(kind)]) Draw(l);
  }
};

// The view's background picture (an image surface in the display's format) copied over its
// viewport, as much of it as fits; when the copy fails the viewport is cleared to the view's
// colour instead, so that no earlier frame shows through.
std::function<void()> BackgroundCopy(GraphicsDevice& device, const View& view) {
  Texture* picture = view.BackgroundTexture();
  gpu::Device* d = device.Device();
  if (picture == nullptr || d == nullptr || !picture->imageSurface) return {};
  return [&device, &view, picture, d] {
    int left = 0, top = 0, width = 0, height = 0;
    view.GetViewport(&left, &top, &width, &height);
    gpu::SurfaceHandle target;
    d->GetRenderTarget(&target);
    const gpu::Rect from{0, 0, std::min(width, picture->Width()), std::min(height, picture->Height())};
    const gpu::Point to{left, top};
    const gpu::Result copied = d->CopyRects(picture->imageSurface, &from, 1, target, &to);
    device.SetLastResult(copied);
    if (gpu::Failed(copied)) device.SetLastResult(d->Clear(0, nullptr, gpu::kClearTarget, view.Color(), 1.0f, 0));
  };
}

}  // namespace

void SetShadowPassHooks(ShadowPassHooks hooks) { Hooks() = std::move(hooks); }
const ShadowPassHooks& GetShadowPassHooks() { return Hooks(); }

bool ShadowPassesWanted(Scene& scene) {
  return (scene.flags & scene_flags::kShadowsOff) == 0 && scene.InstanceLists().shadows.Count() > 0;
}

bool& MultiPassSwitch() {
  static bool on = true;
  return on;
}

uint32_t& StageLimit() {
  static uint32_t limit = 0;
  return limit;
}

uint32_t AmbientTextureFactor(const Vec3f& a) {
  const uint32_t r = static_cast<uint32_t>(a.x * 255.0f), g = static_cast<uint32_t>(a.y * 255.0f),
                 b = static_cast<uint32_t>(a.z * 255.0f);
  return 0x00FFFFFFu - ((r << 16) + (g << 8) + b);
}

void ApplyFog(GraphicsDevice& device, Scene& scene) {
  SceneRenderLists& lists = RenderListsOf(scene);
  scene.flags &= ~scene_flags::kFogChanged;
  const uint32_t mode = scene.FogMode() & (fog_modes::kLinear | fog_modes::kExp | fog_modes::kExp2);
  if (mode == 0) {
    lists.fogOn = false;
    lists.fogModeSent = 0;
    device.SetRenderState(RenderState::kFog, 0);
    return;
  }
  lists.fogOn = true;
  int red = 0, green = 0, blue = 0;
  scene.GetFogColor(&red, &green, &blue);
  device.SetRenderState(RenderState::kFogColor, (static_cast<uint32_t>(red & 0xFF) << 16) |
                                                    (static_cast<uint32_t>(green & 0xFF) << 8) |
                                                    static_cast<uint32_t>(blue & 0xFF));
  float start = 0.0f, end = 0.0f, density = 0.0f;
  scene.GetFogRange(&start, &end);
  scene.GetFogDensity(&density);
  device.SetRenderState(RenderState::kFogStart, FloatBits(start));
  device.SetRenderState(RenderState::kFogEnd, FloatBits(end));
  device.SetRenderState(RenderState::kFogDensity, FloatBits(density));
  if (mode == lists.fogModeSent) return;
  lists.fogModeSent = mode;
  const uint32_t value = (mode & fog_modes::kLinear) != 0 ? gpu::kFogLinear
                         : (mode & fog_modes::kExp) != 0  ? gpu::kFogExp
                                                          : gpu::kFogExp2;
  if ((device.Caps() & device_caps::kTableFog) != 0) {
    device.SetRenderState(RenderState::kFogTableMode, value);
  } else if ((device.Caps() & device_caps::kVertexFog) != 0) {
    device.SetRenderState(RenderState::kFogVertexMode, value);
  } else {
    // Neither table nor vertex fog: the scene draws without fog.
    lists.fogOn = false;
    device.SetRenderState(RenderState::kFog, 0);
  }
}

void DrawBucket(GraphicsDevice& device, Scene& scene, const View& view, RenderList& list) {
  BucketDraw(device, scene, view).Draw(list);
}

void DrawView(GraphicsDevice& device, Scene& scene, View& view) {
  BucketDraw draw(device, scene, view);
  SceneRenderLists& lists = draw.lists;
  lists.lastInstance = nullptr;
  const float nearClip = view.NearClip(), farClip = view.FarClip();
  const bool shadows = ShadowPassesWanted(scene);
  device.SetRenderState(RenderState::kClipping, 1);
  // A mirrored view reverses the winding on the screen.
  device.SetViewCullMode(view.IsMirrored());
  if (shadows && device.TileRenderer() && Hooks().renderTexturesBeforeClear) {
    Hooks().renderTexturesBeforeClear(device, scene, view);
    view.Apply(kApplyAll, device.Device());
  }
  device.ClearView(ViewClearInfo{view.Color(), (view.Flags() & view_flags::kClear) != 0, BackgroundCopy(device, view)},
                   false);
  device.SetVertexSource(nullptr);
  if ((scene.flags & scene_flags::kFogChanged) != 0) ApplyFog(device, scene);
  device.SetFogSwitch(lists.fogOn);
  if (lists.fogOn) device.SetRenderState(RenderState::kFog, 1);
  const uint32_t factor = AmbientTextureFactor(scene.AmbientColor());
  if (factor != lists.textureFactor) {
    lists.textureFactor = factor;
    device.SetRenderState(RenderState::kTextureFactor, factor);
  }

  device.SetDepthWrite(true);
  view.SetClipPlanes(kFarLayerNear, kFarLayerFar);
  view.Apply(view_apply::kProjection, device.Device());
  draw.Pass(ListKind::kFarOpaque);
  device.SetDepthWrite(false);
  draw.Pass(ListKind::kFarTransparent);
  // The near layer starts with a clean depth buffer when the far layer drew anything.
  if (lists.AnyFiled(ListKind::kFarOpaque) || lists.AnyFiled(ListKind::kFarTransparent))
    device.ClearView(ViewClearInfo{}, true);
  device.SetDepthWrite(true);
  view.SetClipPlanes(nearClip, farClip);
  view.Apply(view_apply::kProjection, device.Device());
  draw.Pass(ListKind::kNearOpaque);
  device.SetDepthWrite(false);
  draw.Pass(ListKind::kNearTransparent);
  device.SetDepthWrite(true);
  if (lists.fogOn) device.SetRenderState(RenderState::kFog, 0);

  if (shadows && Hooks().project) {
    Hooks().project(device, scene, view);
    lists.lastInstance = nullptr;
  }
  // Draws after the scene (2D layer, particles) take positions in world space.
  device.ResetWorldTransform();
  view.Apply(kApplyAll, device.Device());
}
