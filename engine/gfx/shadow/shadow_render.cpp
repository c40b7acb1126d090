// Shadow textures as render targets, the caster's silhouette draw and the projection pass.
#include "engine/gfx/shadow/shadow_render.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "engine/math/math_ops.h"
#include "engine/util/safe_snprintf.h"

namespace {

using gpu::RenderState;

constexpr uint32_t kApplyAll = view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport;
constexpr uint32_t kShadowTextureKinds = Texture::kRenderTexture | Texture::kVideoTexture | Texture::kNoDepth;
constexpr uint32_t kShadowColorKey = 0xFF00FF;
constexpr int kShadowTextureDepth = 32;

// Stage and blend settings of the projection.
constexpr uint32_t kModulateColour = 12;   // texture x receiver colour
constexpr uint32_t kModulateAlpha = 2;
constexpr uint32_t kClamp = 1;
constexpr uint32_t kProjectionFlags = render_flags::kGouraud | render_flags::kAlphaBlend;  // 0x900
constexpr uint32_t kDarkenPair = blend_pair::kDarken;  // ZERO, INVSRCCOLOR
constexpr uint32_t kProjectionZBias = 2;
// Share of the far distance added when there is no depth bias: a far clip of 1000 becomes 1150.
constexpr float kFarStretchWithoutBias = 0.15f;
constexpr uint32_t kReceiverInput = 0x42;  // position and diffuse colour

gpu::Matrix ToDevice(const Mat4f& m) {
  gpu::Matrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// The view's rectangle in its target's pixels.
gpu::Viewport ViewRect(const View& view) {
  int left = 0, top = 0, width = 0, height = 0;
  view.GetViewport(&left, &top, &width, &height);
  gpu::Viewport vp;
  // Negative values are clamped before the cast, since -5 would wrap to a huge unsigned number.
  vp.x = static_cast<uint32_t>(std::max(left, 0));
  vp.y = static_cast<uint32_t>(std::max(top, 0));
  vp.width = static_cast<uint32_t>(std::max(width, 0));
  vp.height = static_cast<uint32_t>(std::max(height, 0));
  return vp;
}

// Prefers the texture's own render surface, else takes level 0 of its device texture. The handle
// stays null when neither exists, and BeginView then gives up.
gpu::SurfaceHandle TargetSurface(gpu::Device* d, const Texture& t) {
  gpu::SurfaceHandle s = t.renderSurface;
  if (!s && t.deviceTexture) d->GetTextureLevel(t.deviceTexture, 0, &s);
  return s;
}

}  // namespace

// ------------------------------------------------------------------ textures

Texture* CreateShadowTexture(int size) {
  auto t = std::make_unique<Texture>();
  t->SetDepth(kShadowTextureDepth);
  // A zero result from Init is not enough: the texture must also have kept its render flag and
  // have a device copy, or it could not be drawn into.
  if (t->Init(size, size, Texture::kFormatArgb, 1, kShadowTextureKinds) != 0 ||
      !(t->Flags() & Texture::kRenderTexture) || !t->deviceTexture) {
    t->Free();
    return nullptr;
  }
  t->SetColorKey(kShadowColorKey);
  t->TextureFrame::flags |= TextureFrame::kPinned;
  return t.release();
}

ShadowTextures::ShadowTextures() = default;
ShadowTextures::~ShadowTextures() { Release(); }

int ShadowTextures::Create(int count, int size) {
  // Calling Create again replaces the set, so pointers and spans taken from it earlier must no
  // longer be used.
  Release();
  for (int i = 0; i < count; ++i) {
    Texture* t = CreateShadowTexture(size);
    if (t == nullptr) {
      Release();
      return -1;
    }
    char name[16];
    // Index 7 gives SHADOWTEX007. Names and textures are added in pairs, so one index serves both
    // lists.
    SafeSnprintf(name, sizeof(name) - 1, "SHADOWTEX%.3d", i);
    textures_.push_back(t);
    names_.emplace_back(name);
  }
  return 0;
}

void ShadowTextures::Release() {
  for (Texture* t : textures_) EngineCore::DestroyTexture(t);
  textures_.clear();
  names_.clear();
}

Texture* ShadowTextures::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return textures_[static_cast<size_t>(index)];
}

// ------------------------------------------------------------------ drawing the texture

ShadowRender::ShadowRender(GraphicsDevice& device, std::span<Texture* const> textures)
    : device_(device), textures_(textures) {}

// Covers a caller that leaves without restoring; after an explicit RestoreTarget this does
// nothing.
ShadowRender::~ShadowRender() { RestoreTarget(); }

Texture* ShadowRender::TextureOf(const Shadow& shadow) const {
  const Shadow* owner = shadow.IsChild() && shadow.Parent() != nullptr ? shadow.Parent() : &shadow;
  // Without a tile renderer all shadows share texture 0, so each must be projected before the next
  // is drawn. A tile renderer draws them all ahead and needs separate indices.
  const int index = device_.TileRenderer() ? owner->TextureIndex() : 0;
  if (index < 0 || static_cast<size_t>(index) >= textures_.size()) return nullptr;
  return textures_[static_cast<size_t>(index)];
}

bool ShadowRender::SelectTexture(Shadow& shadow) {
  Texture* t = TextureOf(shadow);
  if (t == nullptr || !(t->Flags() & Texture::kRenderTexture) || !t->deviceTexture) return false;
  View* view = shadow.GetView();
  if (view == nullptr) return false;
  view->SetRenderTarget(t, t->Width(), t->Height());
  // The whole texture, in its pixels (the target change rescales a viewport kept as
  // fractions of the screen).
  view->SetViewport(0.0f, 0.0f, float(t->Width()), float(t->Height()), true);
  return true;
}

void ShadowRender::BeginView(Shadow& shadow) {
  gpu::Device* d = device_.Device();
  View* view = shadow.GetView();
  if (d == nullptr || view == nullptr || view->RenderTarget() == nullptr) return;
  ShadowViewTarget target;
  target.surface = TargetSurface(d, *view->RenderTarget());
  // Returns before anything is saved, so a first view that fails here leaves RestoreTarget nothing
  // to do.
  if (!target.surface) return;
  // Saved only once until the next restore. Saving again for a second shadow would record the
  // first shadow's texture as the target to go back to.
  if (!saved_) {
    d->GetRenderTarget(&savedColor_);
    d->GetDepthStencil(&savedDepth_);
    d->GetViewport(&savedViewport_);
    saved_ = true;
  }
  target.rect = ViewRect(*view);
  target.color = view->Color();
  device_.BeginShadowView(target);
}

void ShadowRender::ApplyView(Shadow& shadow) {
  if (View* view = shadow.GetView()) view->Apply(kApplyAll, device_.Device());
}

void ShadowRender::DrawCaster(Shadow& shadow) {
  const Mesh* mesh = shadow.Caster().DrawMesh();
  const View* view = shadow.GetView();
  if (device_.Device() == nullptr || mesh == nullptr || view == nullptr) return;
  std::vector<ShadowCasterPart> parts;
  parts.reserve(mesh->sections.size());
  for (const MeshSection& section : mesh->sections) {
    // Sections without device buffers are left out. The parts point into the mesh's buffers and
    // live in a local vector, so the draw description is valid only during this call.
    const SectionBuffers* b = section.buffers.get();
    if (b != nullptr) parts.push_back({&b->part, &b->stream, section.IsTriangleList()});
  }
  ShadowCasterDraw draw;
  draw.rect = ViewRect(*view);
  draw.world = ToDevice(shadow.Caster().DrawWorld());
  draw.parts = parts.data();
  draw.count = static_cast<uint32_t>(parts.size());
  device_.DrawShadowCaster(draw);
}

bool ShadowRender::RestoreTarget() {
  if (!saved_) return false;
  // Cleared first, so a second call returns false and does not set the target again. If the device
  // is gone, the saved state is simply given up.
  saved_ = false;
  gpu::Device* d = device_.Device();
  if (d == nullptr) return false;
  device_.SetLastResult(d->SetRenderTarget(savedColor_, savedDepth_));
  // The viewport follows the target because in Direct3D a target change resets the viewport to the
  // whole new surface.
  device_.SetLastResult(d->SetViewport(savedViewport_));
  return true;
}

// ------------------------------------------------------------------ the passes

Mat4f ShadowTextureMatrix(const View& view, const View& shadowView) {
  Mat4f cameraToWorld;
  CurrentMathOps().InvertRigid(view.ViewMatrix(), cameraToWorld);
  int left = 0, top = 0, width = 0, height = 0;
  shadowView.GetViewport(&left, &top, &width, &height);
  // At least 1, to keep the half-texel division below defined for an empty viewport.
  const float w = float(std::max(width, 1)), h = float(std::max(height, 1));
  // Clip (x, y, z, w) to (u w, v w, w, w): x and y halved, y turned to run down, the third
  // row dropped, and half a texel added so texel centres sit at (i + 0.5) / size.
  Mat4f bias = Mat4f::Zero();
  bias.m[0] = 0.5f;
  bias.m[5] = -0.5f;
  // For a 256-pixel texture this is 0.5 + 0.5 / 256, about 0.50195, so a point at clip x = 0 lands
  // half a texel right of the middle.
  bias.m[12] = 0.5f + 0.5f / w;
  bias.m[13] = 0.5f + 0.5f / h;
  // Copies w into the third output, the one the projected texture transform divides by.
  bias.m[14] = 1.0f;
  bias.m[15] = 1.0f;
  return cameraToWorld * shadowView.ViewMatrix() * shadowView.ProjectionMatrix() * bias;
}

void RenderShadowTexturesAhead(GraphicsDevice& device, const ShadowPassScene& pass, View& view) {
  if (!device.TileRenderer() || pass.scene == nullptr || pass.shadows == nullptr) return;
  if ((pass.sceneFlags & kSceneShadowsOff) || pass.shadows->Count() == 0) return;
  ShadowRender render(device, pass.textures);
  // The loop walks its own copy of the list, but the shadows themselves must stay alive until it
  // ends.
  const std::vector<Shadow*> shadows = pass.shadows->Entries();
  for (Shadow* s : shadows) {
    if (s->IsEnabled()) s->RenderTexture(*pass.scene, render);
  }
  render.RestoreTarget();
  // The shadow views have replaced the matrices and viewport on the device, so the lists that
  // follow need this view's own again.
  view.Apply(kApplyAll, device.Device());
}

void ProjectShadows(GraphicsDevice& device, const ShadowPassScene& pass, View& view) {
  if (pass.scene == nullptr || pass.shadows == nullptr) return;
  // Both early returns come before any device state is changed, so there is nothing to put back.
  if ((pass.sceneFlags & kSceneShadowsOff) || pass.shadows->Count() == 0) return;
  gpu::Device* d = device.Device();
  const bool zBias = (device.Caps() & device_caps::kDepthBias) != 0;
  const float nearClip = view.NearClip(), farClip = view.FarClip();
  if (zBias) {
    device.SetRenderState(RenderState::kDepthBias, kProjectionZBias);
  } else {
    // A farther far plane gives the same point a slightly smaller depth in a perspective
    // projection, which lifts the shadow off the surface already drawn. With near 1 and depths
    // from 0 to 1, a point at 100 goes from about 0.99099 to 0.99086 when far goes from 1000 to
    // 1150.
    view.SetClipPlanes(nearClip, farClip * kFarStretchWithoutBias + farClip);
    view.Apply(view_apply::kProjection, d);
  }
  // Receivers are drawn a second time over themselves, and a strict less-than test would reject
  // equal depths.
  device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLessEqual);
  // Only stage 0 may add to the projected colour, so stages a material left on are switched off.
  for (uint32_t s = 1; s <= 3 && s < GraphicsDevice::kStageCount; ++s) device.Stage(s).Disable();

  ShadowRender render(device, pass.textures);
  const std::vector<Shadow*> shadows = pass.shadows->Entries();
  for (Shadow* shadow : shadows) {
    if (!shadow->IsEnabled()) continue;
    if (!device.TileRenderer()) {
      shadow->RenderTexture(*pass.scene, render);
      // Applied again only if a texture was really targeted. Without depth bias the view still
      // holds the stretched far clip here, so the projection sent again includes it.
      if (render.RestoreTarget()) view.Apply(kApplyAll, d);
    }
    if (!shadow->TextureReady()) continue;
    // Used up before the checks below, so a shadow skipped by one of them must have its texture
    // made ready again before it can be projected.
    shadow->ClearTextureReady();
    Texture* texture = render.TextureOf(*shadow);
    if (texture == nullptr || device.MakeResident(nullptr, texture) != 1) continue;

    StageDescriptor stage;
    stage.frame = texture;
    stage.colorMode = kModulateColour;
    stage.alphaMode = kModulateAlpha;
    stage.texCoordIndex = 1;
    stage.addressU = kClamp;
    stage.addressV = kClamp;
    device.Stage(0).Apply(stage);
    // The pair gives dest x (1 - source): a source of 0.25 turns a pixel of 200 into 150, and a
    // black source leaves it unchanged.
    device.ApplyRenderFlags(kProjectionFlags, kDarkenPair, 0);
    // Must come before the buffer record and vertex count are read below, as it gathers the
    // triangles they describe.
    shadow->CollectReceivers(*pass.scene);
    device.SetWorldTransform(gpu::Matrix{});

    const VertexBufferRecord* receivers = shadow->VertexBuffer() ? shadow->VertexBuffer()->DeviceRecord() : nullptr;
    const int vertices = shadow->ReceiverVertexCount();
    // The last skip in the loop. It comes before the texture transform is switched on, so no
    // shadow leaves that state set for later draws.
    if (d == nullptr || receivers == nullptr || !receivers->buffer || vertices < 3 || shadow->GetView() == nullptr) continue;
    // Coordinates from the camera-space position, projected: sent straight to the device,
    // so the stage cache is told to forget the index it holds.
    device.SetLastResult(d->SetStageState(0, gpu::StageState::kTexCoordIndex, gpu::kTexCoordCameraSpacePosition));
    // Three coordinates, divided by the third. This matches the (u w, v w, w) rows of
    // ShadowTextureMatrix.
    device.SetLastResult(d->SetStageState(0, gpu::StageState::kTextureTransform, 3 | gpu::kTransformProjected));
    device.Stage(0).ForgetTexCoordIndex();
    device.SetLastResult(d->SetTransform(gpu::Transform::kTexture0, ToDevice(ShadowTextureMatrix(view, *shadow->GetView()))));
    VertexSource source;
    source.buffer = receivers->buffer;
    // Stride and input layout must both match ShadowVertex, the type written through the buffer's
    // Lock.
    source.stride = sizeof(ShadowVertex);
    source.input = kReceiverInput;
    device.SetVertexSource(&source);
    // The count is in triangles: 9 vertices make 3.
    device.SetLastResult(d->DrawPrimitive(gpu::Primitive::kTriangleList, 0, static_cast<uint32_t>(vertices / 3)));
    device.SetLastResult(d->SetTransform(gpu::Transform::kTexture0, gpu::Matrix{}));
    // Switched off after each draw, since a later material using ordinary coordinates on stage 0
    // would otherwise have them transformed and divided.
    device.SetLastResult(d->SetStageState(0, gpu::StageState::kTextureTransform, 0));
  }

  // From here the pass undoes its shared state, also when every shadow was skipped.
  device.SetRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
  if (zBias) {
    device.SetRenderState(RenderState::kDepthBias, 0);
  } else {
    // Uses the distances read before the stretch; reading them from the view now would make the
    // far clip grow with every pass.
    view.SetClipPlanes(nearClip, farClip);
    view.Apply(view_apply::kProjection, d);
  }
}
