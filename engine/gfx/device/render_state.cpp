// Material render flags, the vertex-stream binding, depth writing, view clears and the
// scene bracket, each sent only where the device's value changes; the kept texture LOD
// bias and the saved view state.
#include "engine/gfx/device/graphics_device.h"

using gpu::RenderState;

// Sends SRCBLEND and DESTBLEND for the halves of `pair` that differ from the current pair,
// and makes it current.
void GraphicsDevice::SetBlendPair(uint32_t pair) {
  // The low 16 bits are the source factor and the high 16 bits the destination factor, and each
  // half is compared on its own. Going from 0x00010002 to 0x00030002 sends only the destination,
  // with value 3.
  if ((pair & 0xFFFF) != (blendPair_ & 0xFFFF)) SendRenderState(RenderState::kSrcBlend, pair & 0xFFFF);
  if ((pair >> 16) != (blendPair_ >> 16)) SendRenderState(RenderState::kDstBlend, pair >> 16);
  blendPair_ = pair;
}

// Works from the bits that differ from lastFlags_, so a repeated flag word goes straight to the
// blend pair and alpha reference, which can differ between materials with the same flags. If alpha
// and additive blending are both newly set, the additive step makes the pair one/one, but the
// later pair check puts blendPair back, so the material's own pair ends up in force.
void GraphicsDevice::ApplyRenderFlags(uint32_t flags, uint32_t blendPair, uint32_t alphaRef) {
  using namespace render_flags;
  if (flags != lastFlags_) {
    const uint32_t changed = flags ^ lastFlags_;
    const uint32_t newlySet = flags & ~lastFlags_;
    const uint32_t cleared = lastFlags_ & ~flags;
    if (changed & kTwoSided) {
      const uint32_t cull = (flags & kTwoSided) ? gpu::kCullNone : cullMode_;
      SendRenderState(RenderState::kCullMode, cull);
      // SetViewCullMode compares against this record, so it has to follow what was sent here and
      // not the views' cullMode_.
      deviceCull_ = cull;
    }
    if (changed & kSpecular) SendRenderState(RenderState::kSpecular, (flags & kSpecular) ? 1 : 0);
    if (changed & kAlphaBlend) {
      if (flags & kAlphaBlend) {
        SendRenderState(RenderState::kBlend, 1);
        blendOn_ = true;
        if (blendPair != blendPair_) SetBlendPair(blendPair);
      } else if (flags & kAdditive) {
        // Alpha blending ends but additive blending goes on: keep blending, add.
        SetBlendPair(blend_pair::kOneOne);
      } else {
        SendRenderState(RenderState::kBlend, 0);
        blendOn_ = false;
        SetBlendPair(blend_pair::kOneZero);
      }
    }
    if (newlySet & kAdditive) {
      // blendOn_ keeps the two blend steps from sending the switch twice. When a material goes
      // from alpha to additive blending, the step above has left blending on with one/one, and
      // nothing more is sent here.
      if (!blendOn_) SendRenderState(RenderState::kBlend, 1);
      blendOn_ = true;
      SetBlendPair(blend_pair::kOneOne);
    } else if ((cleared & kAdditive) && !(flags & kAlphaBlend)) {
      // Additive blending ends with no alpha blending asked for: blending goes off.
      if (blendOn_) SendRenderState(RenderState::kBlend, 0);
      blendOn_ = false;
      SetBlendPair(blend_pair::kOneZero);
    }
    // Only newly set shading bits send anything; clearing one leaves the device's shade mode as it
    // was. If flat and Gouraud arrive together, Gouraud is sent last and holds.
    if (newlySet & (kFlat | kFlat2)) SendRenderState(RenderState::kShadeMode, gpu::kShadeFlat);
    if (newlySet & kGouraud) SendRenderState(RenderState::kShadeMode, gpu::kShadeGouraud);
    if (changed & kAlphaTest) SendRenderState(RenderState::kAlphaTest, (flags & kAlphaTest) ? 1 : 0);
  }
  if ((flags & kAlphaBlend) && blendPair != blendPair_) SetBlendPair(blendPair);
  // While alpha testing is off, a new reference is neither sent nor recorded, so alphaRef_ keeps
  // the last value sent and the next tested material is compared with that.
  if ((flags & kAlphaTest) && alphaRef != alphaRef_) {
    SendRenderState(RenderState::kAlphaRef, alphaRef);
    alphaRef_ = alphaRef;
  }
  lastFlags_ = flags;
}

// Mirroring reverses the winding of triangles on screen, so the opposite winding has to be culled
// to keep the same faces visible.
void GraphicsDevice::SetViewCullMode(bool mirrored) {
  cullMode_ = mirrored ? gpu::kCullCounterClockwise : gpu::kCullClockwise;
  // While a two-sided material is in force culling stays off; clearing its flag restores
  // the views' mode.
  if (lastFlags_ & render_flags::kTwoSided) return;
  if (deviceCull_ != cullMode_) {
    SendRenderState(RenderState::kCullMode, cullMode_);
    deviceCull_ = cullMode_;
  }
}

void GraphicsDevice::SetVertexSource(const VertexSource* source) {
  // Null unbinds the stream without a comparison and leaves the vertex input, and its record, as
  // they are.
  if (!source) {
    if (device_) lastResult_ = device_->SetStreamSource(0, gpu::VertexBufferHandle{}, 0);
    boundStream_ = gpu::VertexBufferHandle{};
    return;
  }
  if (source->buffer != boundStream_) {
    if (device_) lastResult_ = device_->SetStreamSource(0, source->buffer, source->stride);
    boundStream_ = source->buffer;
  }
  if (source->input != VertexSource::kKeepInput && source->input != boundInput_) {
    if (device_) lastResult_ = device_->SetVertexInput(source->input);
    boundInput_ = source->input;
  }
}

void GraphicsDevice::SetDepthWrite(bool on) { SetRenderState(RenderState::kDepthWrite, on ? 1 : 0); }

// depthOnly takes precedence over the background callback, and the callback over view.clearColor.
// Depth is cleared to 1.0 in all three cases.
void GraphicsDevice::ClearView(const ViewClearInfo& view, bool depthOnly) {
  if (!device_) return;
  if (depthOnly) {
    lastResult_ = device_->Clear(0, nullptr, gpu::kClearDepth, 0, 1.0f, 0);
    return;
  }
  if (view.drawBackground) {
    view.drawBackground();
    // Depth is cleared after the background is drawn, so that depth values written by the callback
    // cannot hide the view's own geometry.
    lastResult_ = device_->Clear(0, nullptr, gpu::kClearDepth, 0, 1.0f, 0);
    return;
  }
  const uint32_t flags = view.clearColor ? (gpu::kClearTarget | gpu::kClearDepth) : gpu::kClearDepth;
  lastResult_ = device_->Clear(0, nullptr, flags, view.color, 1.0f, 0);
}

// A nonzero force begins a scene even when inScene_ says that one is open.
void GraphicsDevice::BeginScene(int force) {
  if (inScene_ && force == 0) return;
  if (device_) lastResult_ = device_->BeginScene();
  inScene_ = true;
}

void GraphicsDevice::EndScene(int flag) {
  // With flag 0 the bracket stays open and later drawing can go on in it; Present closes a scene
  // that is still open.
  if (flag == 0 || !inScene_) return;
  if (device_) lastResult_ = device_->EndScene();
  inScene_ = false;
}

void GraphicsDevice::SetMipLodBias(float bias) {
  mipLodBias_ = bias;
  // Stages get the bare bias here; a descriptor's own bias is added at the next Apply. With -0.5
  // kept and 0.25 in the descriptor, that stage then gets -0.25.
  for (uint32_t s = 0; s < stagesInUse_ && s < kStageCount; ++s) stages_[s].SetLodBias(bias);
}

// There is one slot, so a second save overwrites the first; saves do not nest.
void GraphicsDevice::SaveViewState() {
  if (!device_) return;
  device_->GetTransform(gpu::Transform::kView, &savedView_);
  device_->GetTransform(gpu::Transform::kProjection, &savedProjection_);
  device_->GetViewport(&savedViewport_);
  viewStateSaved_ = true;
}

void GraphicsDevice::RestoreViewState() {
  // Without an earlier save there is nothing valid to send. The flag stays set after a restore, so
  // one save can be restored repeatedly.
  if (!device_ || !viewStateSaved_) return;
  lastResult_ = device_->SetTransform(gpu::Transform::kView, savedView_);
  lastResult_ = device_->SetTransform(gpu::Transform::kProjection, savedProjection_);
  lastResult_ = device_->SetViewport(savedViewport_);
}
