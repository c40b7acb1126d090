// The texture-stage cache: mode tables and the compare-before-send setters.
#include "engine/gfx/device/stage_cache.h"

#include <cstring>

#include "engine/gfx/device/graphics_device.h"

namespace {

// Distinct from kLeave and kUnknown, so a skipped cell cannot be confused with a request to leave
// a mode or with an unknown record.
constexpr uint32_t kNoChange = 0xFFFFFFFD;  // a table cell that sends nothing

// One table row: the operation and its two arguments. Selecting argument 1 does not read argument
// 2, so such a row can leave arg2 at kNoChange.
struct StageOps {
  uint32_t op, arg1, arg2;
};

// Colour modes 0..12; modes whose op is kNoChange are recorded without a device change.
constexpr StageOps kColorModes[13] = {
    {gpu::kOpDisable, kNoChange, kNoChange},              // 0
    {gpu::kOpSelectArg1, gpu::kArgTexture, gpu::kArgCurrent},  // 1
    {gpu::kOpAdd, gpu::kArgTexture, gpu::kArgCurrent},    // 2
    {kNoChange, kNoChange, kNoChange},                    // 3
    {gpu::kOpModulate, gpu::kArgTexture, gpu::kArgCurrent},  // 4
    {gpu::kOpSelectArg1, gpu::kArgFactor, kNoChange},     // 5
    {gpu::kOpModulate, gpu::kArgTexture, gpu::kArgFactor},  // 6
    {gpu::kOpModulate, gpu::kArgTexture, gpu::kArgCurrent},  // 7
    {gpu::kOpAdd, gpu::kArgTexture, gpu::kArgCurrent},    // 8
    {kNoChange, kNoChange, kNoChange},                    // 9
    {kNoChange, kNoChange, kNoChange},                    // 10
    {kNoChange, kNoChange, kNoChange},                    // 11
    {gpu::kOpModulate, gpu::kArgTexture, gpu::kArgCurrent},  // 12
};

// Rows 0 and 3 are equal: switching between them changes the recorded mode but sends nothing,
// because Send finds the same values.
constexpr StageOps kAlphaModes[5] = {
    {gpu::kOpSelectArg1, gpu::kArgTexture, kNoChange},     // 0
    {gpu::kOpSelectArg1, gpu::kArgCurrent, kNoChange},     // 1
    {gpu::kOpModulate, gpu::kArgTexture, gpu::kArgCurrent},  // 2
    {gpu::kOpSelectArg1, gpu::kArgTexture, kNoChange},     // 3
    {gpu::kOpSelectArg1, gpu::kArgFactor, kNoChange},      // 4
};

// Indexed by the requested mode; callers must check that it is below 3 first.
constexpr uint32_t kAddressModes[3] = {gpu::kAddressWrap, gpu::kAddressClamp, gpu::kAddressMirror};

// Stage states carry 32-bit integers, so the float's bit pattern is passed on, not its rounded
// value: 1.0f becomes 0x3F800000. Copying the bytes avoids the undefined behaviour of reading a
// float through an integer pointer.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

void TextureStageCache::Send(gpu::StageState state, uint32_t value, uint32_t* cached) {
  // Tested before the cache is touched, so a skipped cell leaves the record of the device's value
  // intact.
  if (value == kNoChange) return;
  // A null `cached` means that the caller has already compared the value and keeps its own record.
  if (cached) {
    if (*cached == value) return;
    *cached = value;
  }
  if (device_) device_->SendStageState(stage_, state, value);
}

// Filters twice: an unchanged mode returns at once, and a changed one sends only the values that
// differ. Going from mode 4 to 6 sends just argument 2, current to factor; going from 4 to 7 sends
// nothing.
void TextureStageCache::SetColorMode(uint32_t mode) {
  if (mode == kLeave || mode > 12 || mode == colorMode_) return;
  const StageOps& ops = kColorModes[mode];
  Send(gpu::StageState::kColorOp, ops.op, &colorOp_);
  Send(gpu::StageState::kColorArg1, ops.arg1, &colorArg1_);
  Send(gpu::StageState::kColorArg2, ops.arg2, &colorArg2_);
  colorMode_ = mode;
}

// Works as SetColorMode does. After Reset, asking for mode 0 sends only the operation, since
// argument 1 is already recorded as the texture.
void TextureStageCache::SetAlphaMode(uint32_t mode) {
  if (mode == kLeave || mode > 4 || mode == alphaMode_) return;
  const StageOps& ops = kAlphaModes[mode];
  Send(gpu::StageState::kAlphaOp, ops.op, &alphaOp_);
  Send(gpu::StageState::kAlphaArg1, ops.arg1, &alphaArg1_);
  Send(gpu::StageState::kAlphaArg2, ops.arg2, &alphaArg2_);
  alphaMode_ = mode;
}

void TextureStageCache::SetTexCoordIndex(uint32_t index) {
  if (index == kLeave || index == texCoordIndex_) return;
  // The index is its own device value, so texCoordIndex_ serves as both request and record and no
  // separate cached value is passed.
  Send(gpu::StageState::kTexCoordIndex, index, nullptr);
  texCoordIndex_ = index;
}

void TextureStageCache::SetMipFilter(uint32_t mode) {
  if (mode == kLeave || mode == mipFilter_) return;
  if (mode == 0) {
    Send(gpu::StageState::kMipFilter, gpu::kFilterNone, &mipFilterValue_);
  } else if (mode == 1) {
    // Mode 1 falls back to point filtering between mip levels where the device lacks the linear
    // capability. Modes above 1 are recorded without sending anything.
    const bool linear = device_ && (device_->Caps() & device_caps::kLinearMipFilter);
    Send(gpu::StageState::kMipFilter, linear ? gpu::kFilterLinear : gpu::kFilterPoint,
         &mipFilterValue_);
  }
  mipFilter_ = mode;
}

void TextureStageCache::SetTexture(TextureFrame* frame) {
  const gpu::TextureHandle texture = frame ? frame->deviceTexture : gpu::TextureHandle{};
  // The frame and its device texture both count: a frame evicted and uploaded again has
  // a new device texture that must be bound.
  if (textureKnown_ && frame == frame_ && texture == texture_) return;
  if (device_) device_->SendTexture(stage_, texture);
  frame_ = frame;
  texture_ = texture;
  textureKnown_ = true;
}

void TextureStageCache::SetAddressU(uint32_t mode) {
  if (mode == kLeave || mode == addressU_) return;
  // Modes of 3 and up are recorded but not sent. Going from 0 to 5 and back to 0 therefore sends
  // nothing, as the device still holds wrap.
  if (mode < 3) Send(gpu::StageState::kAddressU, kAddressModes[mode], &addressUValue_);
  addressU_ = mode;
}

void TextureStageCache::SetAddressV(uint32_t mode) {
  if (mode == kLeave || mode == addressV_) return;
  if (mode < 3) Send(gpu::StageState::kAddressV, kAddressModes[mode], &addressVValue_);
  addressV_ = mode;
}

void TextureStageCache::SetLodBias(float bias) {
  // Any float could be a real bias, so a separate flag marks the unknown state instead of a
  // reserved value.
  if (lodBiasKnown_ && bias == lodBias_) return;
  Send(gpu::StageState::kLodBias, FloatBits(bias), nullptr);
  lodBias_ = bias;
  lodBiasKnown_ = true;
}

// Binds `frame`, not d.frame, and reads its deviceTexture at this moment. The frame should be made
// resident beforehand; one without a device copy binds no texture.
void TextureStageCache::Apply(const StageDescriptor& d, TextureFrame* frame) {
  SetColorMode(d.colorMode);
  SetAlphaMode(d.alphaMode);
  SetTexCoordIndex(d.texCoordIndex);
  SetMipFilter(d.mipFilter);
  SetTexture(frame);
  SetAddressU(d.addressU);
  SetAddressV(d.addressV);
  SetLodBias(d.lodBias + (device_ ? device_->MipLodBias() : 0.0f));
}

void TextureStageCache::Disable() {
  // The remaining stage settings stay on the device and in the record, so a later Apply sends only
  // what differs from them.
  SetColorMode(0);
  SetTexture(nullptr);
}

void TextureStageCache::Reset() {
  using gpu::StageState;
  // Bypasses the comparisons on purpose: the defaults must reach the device even where the record
  // already claims them.
  auto send = [this](StageState s, uint32_t v) {
    if (device_) device_->SendStageState(stage_, s, v);
  };
  send(StageState::kAlphaOp, gpu::kOpDisable);
  send(StageState::kAlphaArg1, gpu::kArgTexture);
  send(StageState::kAlphaArg2, gpu::kArgCurrent);
  send(StageState::kColorOp, gpu::kOpDisable);
  send(StageState::kColorArg1, gpu::kArgTexture);
  send(StageState::kColorArg2, gpu::kArgCurrent);
  send(StageState::kTexCoordIndex, 0);
  send(StageState::kMipFilter, gpu::kFilterNone);
  if (device_) device_->SendTexture(stage_, gpu::TextureHandle{});
  send(StageState::kAddressU, gpu::kAddressWrap);
  send(StageState::kAddressV, gpu::kAddressWrap);
  // Zero is also the bit pattern of 0.0f, which matches the lodBias_ recorded below.
  send(StageState::kLodBias, 0);
  alphaOp_ = colorOp_ = gpu::kOpDisable;
  alphaArg1_ = colorArg1_ = gpu::kArgTexture;
  alphaArg2_ = colorArg2_ = gpu::kArgCurrent;
  addressUValue_ = addressVValue_ = gpu::kAddressWrap;
  mipFilterValue_ = gpu::kFilterNone;
  colorMode_ = 0;
  // The alpha operation is now DISABLE, which no alpha mode stands for; alpha mode 0
  // (select the texture's alpha) must reach the device when it is next asked for.
  alphaMode_ = kUnknown;
  texCoordIndex_ = 0;
  mipFilter_ = 0;
  addressU_ = addressV_ = 0;
  lodBias_ = 0.0f;
  lodBiasKnown_ = true;
  frame_ = nullptr;
  texture_ = gpu::TextureHandle{};
  textureKnown_ = true;
}

// Sends nothing. ReleaseDeviceTexture and EvictAll call it after emptying the stage, so the next
// request for no texture is skipped while a real texture is bound.
void TextureStageCache::ForgetTexture() {
  frame_ = nullptr;
  texture_ = gpu::TextureHandle{};
  textureKnown_ = true;  // the device holds no texture on this stage now
}

void TextureStageCache::Invalidate() {
  // Both the values and the modes must be forgotten. With only the modes cleared, Send would still
  // find the old values equal and skip states that the device has lost.
  colorOp_ = colorArg1_ = colorArg2_ = kUnknown;
  alphaOp_ = alphaArg1_ = alphaArg2_ = kUnknown;
  addressUValue_ = addressVValue_ = mipFilterValue_ = kUnknown;
  colorMode_ = alphaMode_ = texCoordIndex_ = mipFilter_ = addressU_ = addressV_ = kUnknown;
  lodBiasKnown_ = false;
  frame_ = nullptr;
  texture_ = gpu::TextureHandle{};
  textureKnown_ = false;
}
