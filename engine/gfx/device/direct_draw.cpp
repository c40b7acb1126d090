// Direct drawing through the graphics device: the 3D and 2D line batches, 2D buffers
// (overlay polygons and font batches), particle systems and shadow casters. Every state goes through the
// device's caches, so a batch drawn twice sends its states once.
#include <algorithm>
#include <cstring>

#include "engine/gfx/device/graphics_device.h"

using gpu::RenderState;

namespace {

constexpr uint32_t kLineVertexStride3D = 24;  // x, y, z, colour, u, v
constexpr uint32_t kScreenVertexStride = 28;  // x, y, z, rhw, colour, u, v
constexpr uint32_t kMaxParticleDepthBias = 15;

// Blend pairs of 2D buffers drawn with alpha: textured ones blend by the texel's alpha;
// untextured ones take the vertex alpha the other way round (inverse source alpha onto
// source alpha), as the 2D layer's colours are given.
constexpr uint32_t kTexturedAlphaPair = gpu::kBlendSrcAlpha | gpu::kBlendInvSrcAlpha << 16;
constexpr uint32_t kUntexturedAlphaPair = gpu::kBlendInvSrcAlpha | gpu::kBlendSrcAlpha << 16;

// The silhouette's stage 0: the texture factor as colour and alpha.
constexpr uint32_t kSelectFactorColor = 5;
constexpr uint32_t kSelectFactorAlpha = 4;

// A viewport one pixel inside `rect` on every side.
gpu::Viewport Inset(const gpu::Viewport& rect) {
  gpu::Viewport vp = rect;
  vp.x = rect.x + 1;
  vp.y = rect.y + 1;
  vp.width = rect.width >= 2 ? rect.width - 2 : 0;
  vp.height = rect.height >= 2 ? rect.height - 2 : 0;
  return vp;
}

bool IsIdentity(const gpu::Matrix& m) {
  static const gpu::Matrix identity;
  return std::memcmp(m.m, identity.m, sizeof(m.m)) == 0;
}

// One vertex of the 3D scratch buffer: position, colour, a zero coordinate pair.
void PutLineVertex3D(uint8_t* p, float x, float y, float z, uint32_t color) {
  const float position[3] = {x, y, z};
  const float uv[2] = {0.0f, 0.0f};
  std::memcpy(p, position, 12);
  std::memcpy(p + 12, &color, 4);
  std::memcpy(p + 16, uv, 8);
}

// One screen vertex: pixel position at depth 1 with rhw 1, colour, a zero pair.
void PutScreenVertex(uint8_t* p, float x, float y, uint32_t color) {
  const float position[4] = {x, y, 1.0f, 1.0f};
  const float uv[2] = {0.0f, 0.0f};
  std::memcpy(p, position, 16);
  std::memcpy(p + 16, &color, 4);
  std::memcpy(p + 20, uv, 8);
}

}  // namespace

void GraphicsDevice::SetWorldTransform(const gpu::Matrix& m) {
  if (device_) lastResult_ = device_->SetTransform(gpu::Transform::kWorld, m);
  worldChanged_ = !IsIdentity(m);
}

void GraphicsDevice::ResetWorldTransform() {
  if (!worldChanged_) return;
  if (device_) lastResult_ = device_->SetTransform(gpu::Transform::kWorld, gpu::Matrix{});
  worldChanged_ = false;
}

void GraphicsDevice::EnableFog(bool on) { SetRenderState(RenderState::kFog, on && fogSwitch_ ? 1 : 0); }

uint32_t GraphicsDevice::KnownRenderState(RenderState state, uint32_t fallback) const {
  const uint32_t slot = uint32_t(state);
  return slot < gpu::kRenderStateSlots && renderStateKnown_[slot] ? renderStates_[slot] : fallback;
}

// Stage 0 off: the draw shows its vertex colours (and their alpha).
void GraphicsDevice::UseVertexColors() { stages_[0].Disable(); }

// The material-flag word of a direct draw: Gouraud shading, blending by the pair with
// kAlpha, specular with kSpecular, the alpha test with kAlphaTest.
void GraphicsDevice::ApplyDrawOptions(uint32_t options, uint32_t textureOptions, uint32_t alphaRef,
                                      uint32_t blendPair) {
  uint32_t flags = render_flags::kGouraud;
  uint32_t pair = blend_pair::kOneZero;
  if (options & draw_options::kAlpha) {
    flags |= render_flags::kAlphaBlend;
    pair = blendPair;
  }
  if (options & draw_options::kSpecular) flags |= render_flags::kSpecular;
  if (textureOptions & draw_options::kAlphaTest) flags |= render_flags::kAlphaTest;
  ApplyRenderFlags(flags, pair, alphaRef);
}

// Binds a material's stages through the stage caches and switches off the stage after
// them. A frame that cannot be made resident is not bound: that stage keeps what it had.
void GraphicsDevice::BindStages(const StageDescriptor* stages, uint32_t count) {
  count = stages ? std::min(count, maxStages_) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const StageDescriptor& d = stages[i];
    if (d.frame && !MakeResident(currentScene_, d.frame)) continue;
    stages_[i].Apply(d);
  }
  if (count < kStageCount) stages_[count].Disable();
}

// Line lists through a scratch buffer, `perBatch` segments per discarding lock; `put`
// writes segment i's two vertices at the given address. Untextured, opaque, in the
// segments' colours.
int GraphicsDevice::DrawLineBatches(VertexBufferRecord* scratch, uint32_t stride, uint32_t input,
                                    uint32_t count, uint32_t perBatch,
                                    const std::function<void(uint8_t*, uint32_t)>& put) {
  ApplyDrawOptions(0, 0, alphaRef_, blend_pair::kOneZero);
  UseVertexColors();
  VertexSource source;
  source.buffer = scratch->buffer;
  source.stride = stride;
  source.input = input;
  SetVertexSource(&source);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, perBatch);
    auto* v = static_cast<uint8_t*>(LockVertexBuffer(scratch, buffer_flags::kDiscardHint, 0, n * 2));
    if (!v) return -1;
    for (uint32_t i = 0; i < n; ++i) put(v + size_t(i) * 2 * stride, done + i);
    UnlockVertexBuffer(scratch);
    lastResult_ = device_->DrawPrimitive(gpu::Primitive::kLineList, 0, n);
    if (gpu::Failed(lastResult_)) return -1;
    done += n;
  }
  return 0;
}

int GraphicsDevice::Draw3DLines(int count, const LineSegment3D* segments, uint32_t color) {
  if (count <= 0) return 0;
  if (!device_ || !segments || !scratch3D_.buffer) return -1;
  SetRenderState(RenderState::kClipping, 1);
  ResetWorldTransform();
  if (!tileRenderer_) EnableFog(false);
  const bool own = color == kSegmentOwnColors;
  const int result = DrawLineBatches(&scratch3D_, kLineVertexStride3D, scratch3D_.format, uint32_t(count),
                                     kLinesPer3DBatch, [&](uint8_t* v, uint32_t i) {
                                       const LineSegment3D& s = segments[i];
                                       PutLineVertex3D(v, s.x0, s.y0, s.z0, own ? s.color0 : color);
                                       PutLineVertex3D(v + kLineVertexStride3D, s.x1, s.y1, s.z1, own ? s.color1 : color);
                                     });
  if (!tileRenderer_) EnableFog(true);
  return result;
}

int GraphicsDevice::Draw2DLines(int count, const LineSegment2D* segments, uint32_t color) {
  if (count <= 0) return 0;
  if (!device_ || !segments || !scratch2D_.buffer) return -1;
  const uint32_t depthTest = KnownRenderState(RenderState::kDepthTest, depthEnable_ ? 1 : 0);
  SetRenderState(RenderState::kDepthTest, 0);
  const bool own = color == kSegmentOwnColors;
  // A discarding lock hands out memory holding anything: depth and rhw are written with
  // every vertex.
  const int result = DrawLineBatches(&scratch2D_, kScreenVertexStride, kScreenVertexFormat, uint32_t(count),
                                     kLinesPer2DBatch, [&](uint8_t* v, uint32_t i) {
                                       const LineSegment2D& s = segments[i];
                                       PutScreenVertex(v, s.x0, s.y0, own ? s.color0 : color);
                                       PutScreenVertex(v + kScreenVertexStride, s.x1, s.y1, own ? s.color1 : color);
                                     });
  SetRenderState(RenderState::kDepthTest, depthTest);
  return result;
}

int GraphicsDevice::Draw2DBuffer(const Draw2DCall& call) {
  const VertexBufferRecord* buffer = call.buffer;
  if (!device_ || !buffer || !buffer->buffer || buffer->stride == 0) return -1;
  const bool fan = call.fanVertices != 0;
  const uint32_t vertices = fan ? call.fanVertices : (call.vertexCount ? call.vertexCount : buffer->count);
  if (uint64_t(call.firstVertex) + vertices > buffer->count) return -1;
  const uint32_t primitives = fan ? (vertices >= 3 ? vertices - 2 : 0) : vertices / 3;
  if (primitives == 0) return 0;

  ResetWorldTransform();
  const uint32_t depthTest = KnownRenderState(RenderState::kDepthTest, depthEnable_ ? 1 : 0);
  SetRenderState(RenderState::kDepthTest, 0);
  ApplyDrawOptions(call.options, call.textureOptions, call.alphaRef,
                   call.texture ? kTexturedAlphaPair : kUntexturedAlphaPair);
  if (call.texture && MakeResident(currentScene_, call.texture)) {
    // The texel modulated by the vertex colour, alpha likewise.
    TextureStageCache& stage = stages_[0];
    stage.SetColorMode(4);
    stage.SetAlphaMode(2);
    stage.SetTexCoordIndex(0);
    stage.SetTexture(call.texture);
    stages_[1].Disable();
  } else {
    UseVertexColors();
  }
  VertexSource source;
  source.buffer = buffer->buffer;
  source.stride = buffer->stride;
  source.input = buffer->format;
  SetVertexSource(&source);
  lastResult_ = device_->DrawPrimitive(fan ? gpu::Primitive::kTriangleFan : gpu::Primitive::kTriangleList,
                                       call.firstVertex, primitives);
  const int result = gpu::Failed(lastResult_) ? -1 : 0;
  SetRenderState(RenderState::kDepthTest, depthTest);
  return result;
}

int GraphicsDevice::DrawParticles(const ParticleDrawList& list) {
  if (!device_) return -1;
  if (!list.parts || list.count == 0) return 0;
  ResetWorldTransform();
  if (fogSwitch_) SetRenderState(RenderState::kFog, 1);
  SetRenderState(RenderState::kClipping, 1);
  int result = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    const ParticlePart& part = list.parts[i];
    if (!part.vertices || !part.vertices->buffer || !part.indices || !part.indices->buffer) continue;
    const bool lines = (part.flags & ParticlePart::kLines) != 0;
    const uint32_t primitives = lines ? part.indexCount / 2 : part.indexCount / 3;
    if (primitives == 0) continue;
    if (part.material) {
      const ParticleMaterial& m = *part.material;
      ApplyDrawOptions(m.options, m.textureOptions, m.alphaRef, m.blendPair);
      BindStages(m.stages, m.stageCount);
    } else {
      ApplyDrawOptions(0, 0, alphaRef_, blend_pair::kOneZero);
      UseVertexColors();
    }
    VertexSource source;
    source.buffer = part.vertices->buffer;
    source.stride = part.vertices->stride ? part.vertices->stride : kMeshVertexStride;
    source.input = part.vertices->format ? part.vertices->format : kMeshVertexFormat;
    SetVertexSource(&source);
    lastResult_ = device_->SetIndices(part.indices->buffer, part.baseVertex);
    const bool biased = (part.flags & ParticlePart::kDepthBias) != 0;
    SetRenderState(RenderState::kDepthBias, biased ? std::min(part.depthBias, kMaxParticleDepthBias) : 0);
    lastResult_ = device_->DrawIndexedPrimitive(lines ? gpu::Primitive::kLineList : gpu::Primitive::kTriangleList,
                                                0, part.vertexCount, part.firstIndex, primitives);
    if (gpu::Failed(lastResult_)) result = -1;
  }
  // The bias belongs to the particles: what is drawn next is not biased.
  SetRenderState(RenderState::kDepthBias, 0);
  return result;
}

int GraphicsDevice::BeginShadowView(const ShadowViewTarget& view) {
  if (!device_ || !view.surface) return -1;
  lastResult_ = device_->SetRenderTarget(view.surface, gpu::SurfaceHandle{});
  lastResult_ = device_->SetViewport(view.rect);
  lastResult_ = device_->Clear(0, nullptr, gpu::kClearTarget, view.color, 1.0f, 0);
  lastResult_ = device_->SetViewport(Inset(view.rect));
  return 0;
}

int GraphicsDevice::DrawShadowCaster(const ShadowCasterDraw& caster) {
  if (!device_) return -1;
  lastResult_ = device_->SetViewport(Inset(caster.rect));
  TextureStageCache& stage = stages_[0];
  stage.SetColorMode(kSelectFactorColor);
  stage.SetAlphaMode(kSelectFactorAlpha);
  stage.SetTexture(nullptr);
  if (maxStages_ > 1) stages_[1].Disable();
  // Opaque, both faces: a silhouette whatever way its triangles turn.
  ApplyRenderFlags(render_flags::kGouraud | render_flags::kTwoSided, blend_pair::kOneZero, 0);
  const uint32_t depthTest = KnownRenderState(RenderState::kDepthTest, depthEnable_ ? 1 : 0);
  SetRenderState(RenderState::kDepthTest, 0);
  SetWorldTransform(caster.world);
  int result = 0;
  for (uint32_t i = 0; caster.parts && i < caster.count; ++i) {
    const ShadowCasterPart& part = caster.parts[i];
    const MeshPartBuffers* b = part.buffers;
    if (!b || !part.stream || !b->vertices || !b->indices || !b->indices->buffer) continue;
    const uint32_t indices = b->indexCount;
    const uint32_t primitives = part.triangleList ? indices / 3 : (indices >= 3 ? indices - 2 : 0);
    if (primitives == 0) continue;
    SetVertexSource(part.stream);
    lastResult_ = device_->SetIndices(b->indices->buffer, b->firstVertex);
    lastResult_ = device_->DrawIndexedPrimitive(
        part.triangleList ? gpu::Primitive::kTriangleList : gpu::Primitive::kTriangleStrip, 0, b->vertexCount,
        b->firstIndex, primitives);
    if (gpu::Failed(lastResult_)) result = -1;
  }
  SetRenderState(RenderState::kDepthTest, depthTest);
  return result;
}
