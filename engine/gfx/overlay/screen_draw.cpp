// Target selection and the one draw call of the 2D layer.
#include "engine/gfx/overlay/screen_draw.h"

#include <algorithm>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"

namespace screen_draw {

namespace {
// Borrowed, not owned: this code stores the pointer and hands it back without looking at the view
// behind it.
View* g_currentView = nullptr;
}

void SetCurrentView(View* view) { g_currentView = view; }
View* CurrentView() { return g_currentView; }

// Elements are numbered row by row and a vertex multiplies from the left, so column 3 yields w.
// With w = z, a vertex at x 0.5 and z 1 lands at 0.318 of the half screen, and at z 2 at half
// that. Depth after the division is 0 at z 0.1 and 0.1 at z 1.
gpu::Matrix FixedProjection() {
  gpu::Matrix m;
  std::fill(std::begin(m.m), std::end(m.m), 0.0f);
  m.m[0] = 0.6366197f;     // row 0, column 0
  m.m[5] = 0.6366197f;     // row 1, column 1
  m.m[10] = 0.1111111f;    // row 2, column 2
  m.m[11] = 1.0f;          // row 2, column 3: w = z
  m.m[14] = -0.011111111f; // row 3, column 2
  return m;
}

// Everything the destructor puts back is read before the first change. An early return leaves
// active_ false, which tells the destructor that there is nothing to restore.
TargetScope::TargetScope(GraphicsDevice& graphics, View* view, bool fixedProjection) : graphics_(graphics) {
  gpu::Device* d = graphics.Device();
  if (view == nullptr || d == nullptr) return;
  active_ = true;
  d->GetRenderTarget(&color_);
  d->GetDepthStencil(&depth_);
  d->GetViewport(&viewport_);
  if (fixedProjection) {
    transforms_ = true;
    d->GetTransform(gpu::Transform::kView, &view_);
    d->GetTransform(gpu::Transform::kProjection, &projection_);
    graphics.SetLastResult(d->SetTransform(gpu::Transform::kView, gpu::Matrix{}));
    graphics.SetLastResult(d->SetTransform(gpu::Transform::kProjection, FixedProjection()));
  }

  // The view's render texture (its target surface, else level 0 of its device texture)
  // with its own depth surface, none, or the device's; else the back buffer.
  gpu::SurfaceHandle color = graphics.BackBuffer().surface;
  gpu::SurfaceHandle depth = graphics.DepthBuffer().surface;
  Texture* target = view->RenderTarget();
  if (target != nullptr && (target->Flags() & Texture::kRenderTexture)) {
    gpu::SurfaceHandle surface = target->renderSurface;
    // A render texture without a surface of its own lends level 0 of its device texture. When
    // neither gives a surface, the back buffer and the device's depth buffer chosen above stay.
    if (!surface && target->deviceTexture) d->GetTextureLevel(target->deviceTexture, 0, &surface);
    if (surface) {
      color = surface;
      // The no-depth flag is tested first, so it wins even when the texture has a depth surface.
      if (target->Flags() & Texture::kNoDepth) {
        depth = gpu::SurfaceHandle{};
      } else if (target->depthSurface) {
        depth = target->depthSurface;
      }
    }
  }
  // The target goes before the viewport, here and in the destructor, so a target change that also
  // resets the viewport cannot undo the one set last.
  if (color) graphics.SetLastResult(d->SetRenderTarget(color, depth));
  int left = 0, top = 0, width = 0, height = 0;
  view->GetViewport(&left, &top, &width, &height);
  gpu::Viewport vp;
  // Negative values are raised to 0 before the cast; a left of -8 would otherwise become
  // 4294967288.
  vp.x = static_cast<uint32_t>(std::max(left, 0));
  vp.y = static_cast<uint32_t>(std::max(top, 0));
  vp.width = static_cast<uint32_t>(std::max(width, 0));
  vp.height = static_cast<uint32_t>(std::max(height, 0));
  graphics.SetLastResult(d->SetViewport(vp));
}

// The device object is fetched afresh, so a scope that outlives it restores nothing.
TargetScope::~TargetScope() {
  gpu::Device* d = graphics_.Device();
  if (!active_ || d == nullptr) return;
  if (color_) d->SetRenderTarget(color_, depth_);
  d->SetViewport(viewport_);
  if (transforms_) {
    d->SetTransform(gpu::Transform::kView, view_);
    d->SetTransform(gpu::Transform::kProjection, projection_);
  }
}

// Scopes may nest: an inner one finds the scene open, leaves began_ false, and only the scope that
// began the scene ends it.
SceneScope::SceneScope(GraphicsDevice& graphics) : graphics_(graphics) {
  if (!graphics.InScene()) {
    graphics.BeginScene(0);
    began_ = true;
  }
}

SceneScope::~SceneScope() {
  if (began_) graphics_.EndScene(1);
}

int DrawBuffer(GraphicsDevice& graphics, const BufferDraw& draw) {
  gpu::Device* d = graphics.Device();
  if (d == nullptr || draw.buffer == nullptr || !draw.buffer->buffer) return -1;
  // Testing first before subtracting keeps the unsigned difference from wrapping. With 16 vertices
  // in the buffer and first 14, two remain, so a count of 3 is refused.
  if (draw.count < 3 || draw.first > draw.buffer->count || draw.count > draw.buffer->count - draw.first) return -1;

  // Blending and testing from the two words.
  uint32_t flags = render_flags::kGouraud | render_flags::kTwoSided;
  uint32_t pair = blend_pair::kOneZero;
  if (draw.blendA & kAlpha) {
    flags |= render_flags::kAlphaBlend;
    // Two blend factors share one word, 16 bits each. The untextured pair has them swapped, so
    // alpha weighs the opposite way from a textured draw.
    pair = draw.texture != nullptr ? (gpu::kBlendSrcAlpha | gpu::kBlendInvSrcAlpha << 16)
                                   : (gpu::kBlendInvSrcAlpha | gpu::kBlendSrcAlpha << 16);
  }
  if (draw.blendA & kSpecular) flags |= render_flags::kSpecular;
  if (draw.blendB & kAlphaTest) flags |= render_flags::kAlphaTest;
  graphics.ApplyRenderFlags(flags, pair, draw.level);
  // Each return below sets this back to 1, whatever it was before the call.
  graphics.SetRenderState(gpu::RenderState::kDepthTest, 0);

  // Stage 0: the texture modulated by the vertex colour, or the vertex colour alone.
  TextureStageCache& stage = graphics.Stage(0);
  if (draw.texture != nullptr) {
    // Here 0 means failure, unlike the device's calls that return 0 on success.
    if (graphics.MakeResident(graphics.CurrentScene(), draw.texture) == 0) {
      graphics.SetRenderState(gpu::RenderState::kDepthTest, 1);
      return -1;
    }
    stage.SetColorMode(4);
    stage.SetAlphaMode(2);
    stage.SetTexCoordIndex(0);
    stage.SetTexture(draw.texture);
  } else {
    stage.Disable();
    stage.SetAlphaMode(1);
  }
  graphics.Stage(1).Disable();
  if (draw.pointSample) {
    d->SetStageState(0, gpu::StageState::kMinFilter, gpu::kFilterPoint);
    d->SetStageState(0, gpu::StageState::kMagFilter, gpu::kFilterPoint);
  }

  VertexSource source;
  source.buffer = draw.buffer->buffer;
  source.stride = draw.buffer->stride;
  source.input = draw.buffer->format;
  graphics.SetVertexSource(&source);
  // A fan of 4 vertices makes 2 triangles. A list of 7 also makes 2, and its last vertex is left
  // out.
  const gpu::Result r = draw.fan ? d->DrawPrimitive(gpu::Primitive::kTriangleFan, draw.first, draw.count - 2)
                                 : d->DrawPrimitive(gpu::Primitive::kTriangleList, draw.first, draw.count / 3);
  graphics.SetLastResult(r);

  // The filters go back to linear, not to a saved value, so the next draw does not inherit point
  // sampling.
  if (draw.pointSample) {
    d->SetStageState(0, gpu::StageState::kMinFilter, gpu::kFilterLinear);
    d->SetStageState(0, gpu::StageState::kMagFilter, gpu::kFilterLinear);
  }
  graphics.SetRenderState(gpu::RenderState::kDepthTest, 1);
  return gpu::Failed(r) ? -1 : 0;
}

}  // namespace screen_draw
