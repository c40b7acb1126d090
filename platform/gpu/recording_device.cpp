// The recording back end: keeps every call in the log and behaves like a device with
// real memory behind its resources, without drawing.
#include "platform/gpu/recording_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gpu {

namespace {

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a text longer than 255 characters is cut there. The attribute on
// the declaration above lets the compiler check the arguments against the format.
std::string Text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// The names the log uses for handles. The prefix tells the kind of resource, and a handle that
// tests false prints as "null", so describing a call works before its arguments have been checked.
std::string Name(TextureHandle t) { return t ? Text("t%u", t.id) : "null"; }
std::string Name(SurfaceHandle s) { return s ? Text("s%u", s.id) : "null"; }
std::string Name(VertexBufferHandle b) { return b ? Text("vb%u", b.id) : "null"; }
std::string Name(IndexBufferHandle b) { return b ? Text("ib%u", b.id) : "null"; }

bool Contains(const std::vector<Format>& list, Format f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}

// `count` copies of the `size`-byte pixel from `row` on: the first written, then the filled
// part copied onto the rest, doubling each time (a frame's clear is mostly whole rows).
void FillRepeated(uint8_t* row, const void* pixel, size_t size, size_t count) {
  if (count == 0) return;
  std::memcpy(row, pixel, size);
  const size_t total = size * count;
  size_t filled = size;
  // Five 4-byte pixels make 20 bytes: filled goes 4, 8, 16, 20, the last step copying just the 4
  // bytes left. Since n is at most filled, source and target never overlap, as memcpy requires.
  while (filled < total) {
    const size_t n = std::min(filled, total - filled);
    std::memcpy(row + filled, row, n);
    filled += n;
  }
}

// Writes `count` pixels of one colour in a colour format, for clears.
void FillPixels(uint8_t* row, Format f, size_t count, uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  const uint32_t a = argb >> 24;
  switch (f) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
      // Both 32-bit formats take the value unchanged, so the top byte given by the caller is
      // stored even where the format has no alpha.
      FillRepeated(row, &argb, 4, count);
      break;
    case Format::kR5G6B5: {
      // Drops the low bits of each channel: 0xFFFF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
      const uint16_t v = uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
      FillRepeated(row, &v, 2, count);
      break;
    }
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5: {
      // Alpha keeps its top bit, so 0x80 and above count as opaque and 0x7F as transparent.
      // 0xFFFF8040 becomes 0x8000 | 0x7C00 | 0x0200 | 0x0008 = 0xFE08. The x1r5g5b5 form stores
      // that bit as well.
      const uint16_t v =
          uint16_t(((a & 0x80) << 8) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
      FillRepeated(row, &v, 2, count);
      break;
    }
    case Format::kA4R4G4B4: {
      // The upper four bits of each channel are kept: 0xFFFF8040 becomes 0xFF84.
      const uint16_t v =
          uint16_t(((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4));
      FillRepeated(row, &v, 2, count);
      break;
    }
    // Formats without a case leave the bytes as they were. Clear keeps block-compressed images
    // away from here, since their pixels cannot be filled one by one.
    default:
      break;
  }
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
// Expanded for each entry of the operation list, so an operation added to GPU_RECORDED_OPS gets
// its name here without another edit. The name is the enumerator without its leading k.
#define GPU_OP_NAME(name) \
  case Op::k##name:       \
    return #name;
    GPU_RECORDED_OPS(GPU_OP_NAME)
#undef GPU_OP_NAME
  }
  // Reached by a value that is not in the list, for example a number cast to Op.
  return "Op?";
}

// ---------------------------------------------------------------------------------------
// CallLog

std::vector<std::string> CallLog::Texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

std::vector<std::string> CallLog::TextsOf(Op op) const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    if (c.op == op) out.push_back(c.text);
  }
  return out;
}

// Picks the calls that set render states, stage states, textures, the vertex stream and the vertex
// input, in the order they were made. Other setters, such as SetIndices, SetTransform or
// SetViewport, are left out, so a test comparing these texts does not see them.
std::vector<std::string> CallLog::StateTexts() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    switch (c.op) {
      case Op::kSetRenderState:
      case Op::kSetStageState:
      case Op::kSetTexture:
      case Op::kSetStreamSource:
      case Op::kSetVertexInput:
        out.push_back(c.text);
        break;
      default:
        break;
    }
  }
  return out;
}

// Matches by operation alone, so calls logged with a failure count like those that succeeded.
size_t CallLog::Count(Op op) const {
  return size_t(std::count_if(calls_.begin(), calls_.end(),
                              [op](const RecordedCall& c) { return c.op == op; }));
}

// Arranges for coming calls of `op` to return `code`. A positive count covers that many calls, a
// negative one lasts until it is taken back, and 0 takes it back. A second arrangement for the
// same operation replaces the first.
void CallLog::Fail(Op op, Result code, int count) {
  if (count == 0) {
    failures_.erase(op);
    return;
  }
  failures_[op] = {code, count};
}

// Uses up one arranged failure. After Fail(op, code, 2) the first call leaves 1, the second
// reaches 0 and erases the entry, and the third gets kOk. Callers test the result directly as a
// condition, which relies on kOk being false.
Result CallLog::TakeFailure(Op op) {
  auto it = failures_.find(op);
  if (it == failures_.end()) return kOk;
  // Taken out before the erase below, which ends the life of the entry the iterator points to.
  const Result code = it->second.first;
  // A negative count fails the first test and is left alone, which is what makes such a failure
  // last.
  if (it->second.second > 0 && --it->second.second == 0) failures_.erase(it);
  return code;
}

// ---------------------------------------------------------------------------------------
// RecordingSystem

RecordingAdapter DefaultRecordingAdapter() {
  RecordingAdapter a;
  std::snprintf(a.identifier.description, sizeof(a.identifier.description), "%s",
                "Recording Graphics Adapter");
  a.identifier.vendor = 0x5654;
  a.identifier.device = 0x0001;
  a.identifier.guid = {0x56540001, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};
  // One bit for each supported operation, at the position of the operation's own number.
  a.caps.stageOps = (1u << kOpDisable) | (1u << kOpSelectArg1) | (1u << kOpSelectArg2) |
                    (1u << kOpModulate) | (1u << kOpModulate2x) | (1u << kOpModulate4x) |
                    (1u << kOpAdd) | (1u << kOpDotProduct3);
  const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  // Gives ten modes: the five sizes in 16 bits, then the same five in 32 bits. EnumMode hands them
  // out by this position.
  for (Format f : {Format::kR5G6B5, Format::kX8R8G8B8}) {
    for (const auto& s : sizes) a.modes.push_back({s[0], s[1], 60, f});
  }
  a.currentMode = {1024, 768, 60, Format::kX8R8G8B8};
  // Pairs of display format and back buffer format, in that order. CheckDeviceType looks for the
  // exact pair when the device is to run full screen.
  a.fullScreenTypes = {{Format::kR5G6B5, Format::kR5G6B5},
                       {Format::kX1R5G5B5, Format::kA1R5G5B5},
                       {Format::kX1R5G5B5, Format::kX1R5G5B5},
                       {Format::kX8R8G8B8, Format::kA8R8G8B8},
                       {Format::kX8R8G8B8, Format::kX8R8G8B8}};
  // Sample counts offered besides 0, which CheckMultisample accepts without looking here.
  a.multisamples = {2, 4};
  // Used for plain textures and also for image surfaces. The render target list below is a
  // separate check, so kA4R4G4B4 can be a texture here but not a target.
  a.textureFormats = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR5G6B5,
                      Format::kX1R5G5B5, Format::kA1R5G5B5, Format::kA4R4G4B4,
                      Format::kDxt1,     Format::kDxt2,     Format::kDxt3,
                      Format::kDxt4,     Format::kDxt5};
  a.renderTargetFormats = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR5G6B5,
                           Format::kX1R5G5B5, Format::kA1R5G5B5};
  a.depthFormats = {Format::kD16, Format::kD24X8, Format::kD32};
  return a;
}

RecordingSystem::RecordingSystem(std::vector<RecordingAdapter> adapters)
    : adapters_(std::move(adapters)) {}

// Puts one call into the log. The text comes by value and is moved on, so a caller that hands over
// a temporary pays for no second copy.
void RecordingSystem::Keep(Op op, Result r, std::string text, uint32_t a0, uint32_t a1,
                           uint32_t a2, uint32_t a3) {
  RecordedCall c;
  c.op = op;
  c.result = r;
  c.args[0] = a0;
  c.args[1] = a1;
  c.args[2] = a2;
  c.args[3] = a3;
  c.text = std::move(text);
  log_.Add(std::move(c));
}

// Takes effect at the next check, because Budget reads the value each time. Resources already made
// stay, even if they exceed the new amount; an empty value brings back the adapter's own memory
// size.
void RecordingSystem::SetTextureBudget(std::optional<uint64_t> bytes) { budget_ = bytes; }

// Has no Result to return, so arranged failures do not apply to it. The same goes for ModeCount.
uint32_t RecordingSystem::AdapterCount() {
  Record(Op::kAdapterCount, kOk, "AdapterCount()");
  return uint32_t(adapters_.size());
}

// Shows the order the queries below follow: describe the call, let an arranged failure win, check
// the arguments, then write the result. On failure `out` is left untouched and the entry is logged
// without its arguments.
Result RecordingSystem::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) {
  const std::string text = Describe([&] { return Text("GetAdapterIdentifier(%u)", adapter); });
  if (Result f = log_.TakeFailure(Op::kGetAdapterIdentifier)) return Record(Op::kGetAdapterIdentifier, f, text);
  if (!ValidAdapter(adapter) || !out) return Record(Op::kGetAdapterIdentifier, kInvalidCall, text);
  *out = adapters_[adapter].identifier;
  return Record(Op::kGetAdapterIdentifier, kOk, text, adapter);
}

Result RecordingSystem::GetAdapterCaps(uint32_t adapter, Caps* out) {
  const std::string text = Describe([&] { return Text("GetAdapterCaps(%u)", adapter); });
  if (Result f = log_.TakeFailure(Op::kGetAdapterCaps)) return Record(Op::kGetAdapterCaps, f, text);
  if (!ValidAdapter(adapter) || !out) return Record(Op::kGetAdapterCaps, kInvalidCall, text);
  *out = adapters_[adapter].caps;
  return Record(Op::kGetAdapterCaps, kOk, text, adapter);
}

// An unknown adapter has 0 modes. The call is logged as kOk even then, with the count as its
// second argument.
uint32_t RecordingSystem::ModeCount(uint32_t adapter) {
  const uint32_t n = ValidAdapter(adapter) ? uint32_t(adapters_[adapter].modes.size()) : 0;
  Record(Op::kModeCount, kOk, Describe([&] { return Text("ModeCount(%u) = %u", adapter, n); }),
         adapter, n);
  return n;
}

Result RecordingSystem::EnumMode(uint32_t adapter, uint32_t index, DisplayMode* out) {
  const std::string text = Describe([&] { return Text("EnumMode(%u, %u)", adapter, index); });
  if (Result f = log_.TakeFailure(Op::kEnumMode)) return Record(Op::kEnumMode, f, text);
  // The order matters: the adapter must be known to be valid before its mode list is indexed for
  // the size.
  if (!ValidAdapter(adapter) || !out || index >= adapters_[adapter].modes.size()) {
    return Record(Op::kEnumMode, kInvalidCall, text);
  }
  *out = adapters_[adapter].modes[index];
  return Record(Op::kEnumMode, kOk, text, adapter, index);
}

Result RecordingSystem::GetCurrentMode(uint32_t adapter, DisplayMode* out) {
  const std::string text = Describe([&] { return Text("GetCurrentMode(%u)", adapter); });
  if (Result f = log_.TakeFailure(Op::kGetCurrentMode)) return Record(Op::kGetCurrentMode, f, text);
  if (!ValidAdapter(adapter) || !out) return Record(Op::kGetCurrentMode, kInvalidCall, text);
  *out = adapters_[adapter].currentMode;
  return Record(Op::kGetCurrentMode, kOk, text, adapter);
}

Result RecordingSystem::CheckDeviceType(uint32_t adapter, Format display, Format backBuffer,
                                        bool windowed) {
  const std::string text = Describe([&] {
    return Text("CheckDeviceType(%u, %s, %s, %s)", adapter, FormatName(display),
                FormatName(backBuffer), windowed ? "windowed" : "full screen");
  });
  if (Result f = log_.TakeFailure(Op::kCheckDeviceType)) return Record(Op::kCheckDeviceType, f, text);
  if (!ValidAdapter(adapter)) return Record(Op::kCheckDeviceType, kInvalidCall, text);
  const RecordingAdapter& a = adapters_[adapter];
  bool ok;
  if (windowed) {
    // A window shares the desktop, so the display format has to be the current one. The back
    // buffer format does not influence this branch.
    ok = a.caps.renderWindowed && display == a.currentMode.format;
  } else {
    ok = std::find(a.fullScreenTypes.begin(), a.fullScreenTypes.end(),
                   std::make_pair(display, backBuffer)) != a.fullScreenTypes.end();
  }
  return Record(Op::kCheckDeviceType, ok ? kOk : kNotAvailable, text, adapter,
                uint32_t(display), uint32_t(backBuffer), windowed);
}

Result RecordingSystem::CheckDeviceFormat(uint32_t adapter, Format adapterFormat, uint32_t usage,
                                          ResourceType type, Format format) {
  const std::string text = Describe([&] {
    return Text("CheckDeviceFormat(%u, %s, 0x%X, %s, %s)", adapter, FormatName(adapterFormat),
                usage, type == ResourceType::kTexture ? "texture" : "surface", FormatName(format));
  });
  if (Result f = log_.TakeFailure(Op::kCheckDeviceFormat)) return Record(Op::kCheckDeviceFormat, f, text);
  if (!ValidAdapter(adapter)) return Record(Op::kCheckDeviceFormat, kInvalidCall, text);
  const RecordingAdapter& a = adapters_[adapter];
  bool ok;
  // The depth bit is looked at first, so a usage with both bits set is judged by the depth list
  // alone. Without either bit the texture list decides, for surfaces as well; `adapterFormat`
  // appears in the log text but does not affect the answer.
  if (usage & kUsageDepthStencil) {
    ok = Contains(a.depthFormats, format);
  } else if (usage & kUsageRenderTarget) {
    ok = Contains(a.renderTargetFormats, format);
  } else {
    ok = Contains(a.textureFormats, format);
  }
  return Record(Op::kCheckDeviceFormat, ok ? kOk : kNotAvailable, text, adapter, usage,
                uint32_t(type), uint32_t(format));
}

Result RecordingSystem::CheckMultisample(uint32_t adapter, Format surface, bool windowed,
                                         uint32_t samples) {
  const std::string text = Describe([&] {
    return Text("CheckMultisample(%u, %s, %s, %u)", adapter, FormatName(surface),
                windowed ? "windowed" : "full screen", samples);
  });
  if (Result f = log_.TakeFailure(Op::kCheckMultisample)) return Record(Op::kCheckMultisample, f, text);
  if (!ValidAdapter(adapter)) return Record(Op::kCheckMultisample, kInvalidCall, text);
  const auto& list = adapters_[adapter].multisamples;
  // With the default list of 2 and 4, the counts 0, 2 and 4 are available and 3 or 8 give
  // kNotAvailable. Surface format and window mode are logged but not weighed.
  const bool ok = samples == 0 || std::find(list.begin(), list.end(), samples) != list.end();
  return Record(Op::kCheckMultisample, ok ? kOk : kNotAvailable, text, adapter,
                uint32_t(surface), windowed, samples);
}

Result RecordingSystem::CheckDepthStencilMatch(uint32_t adapter, Format adapterFormat,
                                               Format renderTarget, Format depth) {
  const std::string text = Describe([&] {
    return Text("CheckDepthStencilMatch(%u, %s, %s, %s)", adapter, FormatName(adapterFormat),
                FormatName(renderTarget), FormatName(depth));
  });
  if (Result f = log_.TakeFailure(Op::kCheckDepthStencilMatch)) {
    return Record(Op::kCheckDepthStencilMatch, f, text);
  }
  if (!ValidAdapter(adapter)) return Record(Op::kCheckDepthStencilMatch, kInvalidCall, text);
  // A listed depth format goes with whatever target is named: on the default adapter kD16 is
  // accepted for 16-bit and 32-bit targets alike.
  const bool ok = Contains(adapters_[adapter].depthFormats, depth);
  return Record(Op::kCheckDepthStencilMatch, ok ? kOk : kNotAvailable, text, adapter,
                uint32_t(adapterFormat), uint32_t(renderTarget), uint32_t(depth));
}

// Makes a device that belongs to the caller. The system keeps a plain pointer to the newest one,
// and since the device refers back to the system on destruction, the system has to outlive it.
Result RecordingSystem::CreateDevice(uint32_t adapter, void* focusWindow, uint32_t behaviour,
                                     PresentParams* params, std::unique_ptr<Device>* out) {
  (void)focusWindow;
  const std::string text = Describe([&] {
    return params ? Text("CreateDevice(%u, 0x%X, %ux%u %s, %s, ms %u, swap %u, interval 0x%X)",
                         adapter, behaviour, params->width, params->height,
                         FormatName(params->format), params->windowed ? "windowed" : "full screen",
                         params->multisample, params->swapEffect, params->interval)
                  : Text("CreateDevice(%u)", adapter);
  });
  if (Result f = log_.TakeFailure(Op::kCreateDevice)) return Record(Op::kCreateDevice, f, text);
  if (!ValidAdapter(adapter) || !params || !out) return Record(Op::kCreateDevice, kInvalidCall, text);
  // A window size of 0 is replaced by the size of the current mode and written back, so the caller
  // sees what was made: 0x0 becomes 1024x768 on the default adapter. The text above was built
  // earlier and still shows the size asked for.
  if (params->windowed && params->width == 0) params->width = adapters_[adapter].currentMode.width;
  if (params->windowed && params->height == 0) params->height = adapters_[adapter].currentMode.height;
  auto device = std::make_unique<RecordingDevice>(this, adapter, behaviour, *params);
  // Taken while `device` still holds the object; after the move below it would be null.
  lastDevice_ = device.get();
  *out = std::move(device);
  return Record(Op::kCreateDevice, kOk, text, adapter, behaviour);
}

// ---------------------------------------------------------------------------------------
// RecordingDevice

RecordingDevice::RecordingDevice(RecordingSystem* system, uint32_t adapter, uint32_t behaviour,
                                 const PresentParams& params)
    : system_(system), adapter_(adapter), behaviour_(behaviour), params_(params) {
  caps_ = system_->adapters_[adapter].caps;
  gamma_ = IdentityGammaRamp();
  MakeBackBuffer();
  ResetStates();
}

RecordingDevice::~RecordingDevice() {
  // An older device going away must not clear the pointer to a newer one, hence the comparison.
  if (system_->lastDevice_ == this) system_->lastDevice_ = nullptr;
}

uint64_t RecordingDevice::Budget() const {
  if (system_->budget_) return *system_->budget_;
  return system_->adapters_[adapter_].textureMemory;
}

// Filling the budget exactly is allowed: with 100 bytes and 60 in use, 40 more fit and 41 do not.
bool RecordingDevice::FitsBudget(uint64_t bytes) const {
  return textureBytes_ + bytes <= Budget();
}

// Needs params_ to be set already. Makes a zeroed image of that size and takes it as the render
// target, with no depth surface. Its bytes are not added to textureBytes_, so the back buffer
// leaves the texture budget untouched.
void RecordingDevice::MakeBackBuffer() {
  SurfaceRes s;
  s.kind = SurfaceKind::kBackBuffer;
  s.image.format = params_.format == Format::kUnknown ? Format::kX8R8G8B8 : params_.format;
  s.image.width = params_.width;
  s.image.height = params_.height;
  s.image.bytes.assign(FormatLevelBytes(s.image.format, s.image.width, s.image.height), 0);
  s.multisample = params_.multisample;
  // Ids must differ from 0, because a stored 0 means no surface, for example in levelSurfaces.
  const uint32_t id = NewId();
  surfaces_.Put(id, std::move(s));
  backBuffer_ = SurfaceHandle{id};
  renderTarget_ = backBuffer_;
  depth_ = SurfaceHandle{};
}

// The states a freshly made or reset device starts with.
void RecordingDevice::ResetStates() {
  // The material and the gamma ramp are not among the values set here, so both survive a Reset.
  DefaultRenderStates(renderStates_, true);
  DefaultStageStates(stageStates_);
  for (TextureHandle& t : stageTextures_) t = TextureHandle{};
  for (auto& m : transforms_) m = Matrix{};
  viewport_ = Viewport{0, 0, params_.width, params_.height, 0.0f, 1.0f};
  stream_ = VertexBufferHandle{};
  streamStride_ = 0;
  indices_ = IndexBufferHandle{};
  baseVertex_ = 0;
  vertexInput_ = 0;
  inScene_ = false;
}

// Lets a test lose the device. It sets flags and frees nothing: TestCooperativeLevel, Present and
// Reset read them to choose their answers, and a successful Reset clears lost_.
void RecordingDevice::Lose(bool resettable) {
  lost_ = true;
  resettable_ = resettable;
}

// Counts what must be released before a Reset. Each comparison adds 0 or 1. Back buffers, image
// surfaces and texture levels are left out: the first is replaced by Reset, the second lives in
// system memory, and a level is covered by its texture.
size_t RecordingDevice::DefaultPoolResources() const {
  size_t n = 0;
  textures_.ForEach([&](const TextureRes& t) { n += t.pool == Pool::kDefault; });
  surfaces_.ForEach([&](const SurfaceRes& s) {
    n += s.kind == SurfaceKind::kRenderTarget || s.kind == SurfaceKind::kDepth;
  });
  vertexBuffers_.ForEach([&](const BufferRes& b) { n += b.pool == Pool::kDefault; });
  indexBuffers_.ForEach([&](const BufferRes& b) { n += b.pool == Pool::kDefault; });
  return n;
}

// A state outside the table reads as 0, the same answer as a state whose value is 0.
uint32_t RecordingDevice::RenderStateValue(RenderState s) const {
  return uint32_t(s) < kRenderStateSlots ? renderStates_[uint32_t(s)] : 0;
}

uint32_t RecordingDevice::StageStateValue(uint32_t stage, StageState s) const {
  if (stage >= kMaxStages || uint32_t(s) >= kStageStateSlots) return 0;
  return stageStates_[stage][uint32_t(s)];
}

TextureHandle RecordingDevice::BoundTexture(uint32_t stage) const {
  return stage < kMaxStages ? stageTextures_[stage] : TextureHandle{};
}

uint32_t RecordingDevice::VertexBufferBytes(VertexBufferHandle b) const {
  const BufferRes* r = vertexBuffers_.Find(b.id);
  return r == nullptr ? 0 : uint32_t(r->bytes.size());
}

// The number of locks not yet undone. A test can use it to find a missing unlock, but 0 is also
// the answer for a handle that is not known.
uint32_t RecordingDevice::LockDepth(VertexBufferHandle b) const {
  const BufferRes* r = vertexBuffers_.Find(b.id);
  return r == nullptr ? 0 : r->locks;
}

uint32_t RecordingDevice::LockDepth(IndexBufferHandle b) const {
  const BufferRes* r = indexBuffers_.Find(b.id);
  return r == nullptr ? 0 : r->locks;
}

std::vector<uint8_t> RecordingDevice::TextureBytes(TextureHandle t, uint32_t level) const {
  const TextureRes* r = textures_.Find(t.id);
  if (r == nullptr || level >= r->levels.size()) return {};
  // Goes through SettledCopy so that a clear still waiting shows in the bytes returned, while this
  // const method leaves the image as it is.
  return SettledCopy(r->levels[level]);
}

std::vector<uint8_t> RecordingDevice::SurfaceBytes(SurfaceHandle s) const {
  const Image* im = FindImage(s);
  return im ? SettledCopy(*im) : std::vector<uint8_t>{};
}

std::vector<uint8_t> RecordingDevice::VertexBytes(VertexBufferHandle b) const {
  const BufferRes* r = vertexBuffers_.Find(b.id);
  // Buffers have no waiting clears, so their bytes can be returned directly. An unknown handle
  // gives an empty vector.
  return r == nullptr ? std::vector<uint8_t>{} : r->bytes;
}

std::vector<uint8_t> RecordingDevice::IndexBytes(IndexBufferHandle b) const {
  const BufferRes* r = indexBuffers_.Find(b.id);
  return r == nullptr ? std::vector<uint8_t>{} : r->bytes;
}

// --- lifetime and frames ---------------------------------------------------------------

Result RecordingDevice::TestCooperativeLevel() {
  const std::string text = Describe([&] { return std::string("TestCooperativeLevel()"); });
  if (Result f = Injected(Op::kTestCooperativeLevel, text)) return f;
  Result r = kOk;
  // Tells a caller what to do next: kDeviceNotReset means Reset may be tried now, kDeviceLost
  // means keep waiting.
  if (lost_) r = resettable_ ? kDeviceNotReset : kDeviceLost;
  return Record(Op::kTestCooperativeLevel, r, text);
}

// Replaces the back buffer and puts the states back to their starting values. The checks come
// first, so a refused call leaves the device, including its lost state, as it was.
Result RecordingDevice::Reset(PresentParams* params) {
  const std::string text = Describe([&] {
    return params ? Text("Reset(%ux%u %s, %s, ms %u)", params->width, params->height,
                         FormatName(params->format), params->windowed ? "windowed" : "full screen",
                         params->multisample)
                  : "Reset(null)";
  });
  if (Result f = Injected(Op::kReset, text)) return f;
  if (!params) return Record(Op::kReset, kInvalidCall, text);
  if (lost_ && !resettable_) return Record(Op::kReset, kDeviceLost, text);
  // Like the device this layer models, a reset needs every device-memory resource gone.
  if (DefaultPoolResources() != 0) return Record(Op::kReset, kInvalidCall, text);
  // The old back buffer goes before MakeBackBuffer adds the new one. Its handle is no longer found
  // afterwards, so callers have to ask GetBackBuffer again.
  surfaces_.EraseIf([](const SurfaceRes& s) { return s.kind == SurfaceKind::kBackBuffer; });
  if (params->windowed && params->width == 0) params->width = system_->adapters_[adapter_].currentMode.width;
  if (params->windowed && params->height == 0) params->height = system_->adapters_[adapter_].currentMode.height;
  // Must come before the two calls below, which take the size, format and sample count from
  // params_.
  params_ = *params;
  lost_ = false;
  MakeBackBuffer();
  ResetStates();
  return Record(Op::kReset, kOk, text);
}

Result RecordingDevice::Present() {
  if (Result f = Injected(Op::kPresent, "Present()")) return f;
  // A lost device answers kDeviceLost here whether or not it could be reset; TestCooperativeLevel
  // tells the two cases apart.
  return Record(Op::kPresent, lost_ ? kDeviceLost : kOk, "Present()");
}

void RecordingDevice::AllowRepeatedFrame() { Record(Op::kAllowRepeatedFrame, kOk, "AllowRepeatedFrame()"); }

// Scenes do not nest: a second BeginScene before EndScene is refused and the first stays open. The
// draw calls need an open scene.
Result RecordingDevice::BeginScene() {
  if (Result f = Injected(Op::kBeginScene, "BeginScene()")) return f;
  if (inScene_) return Record(Op::kBeginScene, kInvalidCall, "BeginScene()");
  inScene_ = true;
  return Record(Op::kBeginScene, kOk, "BeginScene()");
}

Result RecordingDevice::EndScene() {
  if (Result f = Injected(Op::kEndScene, "EndScene()")) return f;
  if (!inScene_) return Record(Op::kEndScene, kInvalidCall, "EndScene()");
  inScene_ = false;
  return Record(Op::kEndScene, kOk, "EndScene()");
}

uint32_t RecordingDevice::AvailableTextureMemory() {
  const uint64_t budget = Budget();
  // Use can exceed the budget when a test lowers it later, so the difference stops at 0 and does
  // not wrap to a huge number.
  const uint64_t left = budget > textureBytes_ ? budget - textureBytes_ : 0;
  // The budget has 64 bits but the answer 32, so larger amounts are reported as 0xFFFFFFFF.
  const uint32_t r = uint32_t(std::min<uint64_t>(left, 0xFFFFFFFFu));
  Record(Op::kAvailableTextureMemory, kOk,
         Describe([&] { return Text("AvailableTextureMemory() = %u", r); }), r);
  return r;
}

Result RecordingDevice::GetCaps(Caps* out) {
  if (Result f = Injected(Op::kGetCaps, "GetCaps()")) return f;
  if (!out) return Record(Op::kGetCaps, kInvalidCall, "GetCaps()");
  *out = caps_;
  return Record(Op::kGetCaps, kOk, "GetCaps()");
}

Result RecordingDevice::GetBackBuffer(uint32_t index, SurfaceHandle* out) {
  const std::string text = Describe([&] { return Text("GetBackBuffer(%u)", index); });
  if (Result f = Injected(Op::kGetBackBuffer, text)) return f;
  // There is one back buffer, at index 0. The handle given out remains the device's own, and
  // ReleaseSurface refuses it.
  if (!out || index != 0) return Record(Op::kGetBackBuffer, kInvalidCall, text);
  *out = backBuffer_;
  return Record(Op::kGetBackBuffer, kOk,
                Describe([&] { return text + " -> " + Name(backBuffer_); }));
}

Result RecordingDevice::SetGammaRamp(const GammaRamp& ramp) {
  const std::string text = Describe([&] {
    // The text shows one entry from the middle of each channel, enough to tell ramps apart in the
    // log without printing whole tables. The full ramp is kept in gamma_.
    return Text("SetGammaRamp(r[128]=%u, g[128]=%u, b[128]=%u)", ramp.red[128], ramp.green[128],
                ramp.blue[128]);
  });
  if (Result f = Injected(Op::kSetGammaRamp, text)) return f;
  gamma_ = ramp;
  return Record(Op::kSetGammaRamp, kOk, text);
}

// --- resources -------------------------------------------------------------------------

Result RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, Format format, Pool pool,
                                      TextureHandle* out) {
  const std::string text = Describe([&] {
    return Text("CreateTexture(%ux%u, levels %u, usage 0x%X, %s, pool %u)", width, height, levels,
                usage, FormatName(format), uint32_t(pool));
  });
  if (Result f = Injected(Op::kCreateTexture, text)) return f;
  const RecordingAdapter& a = system_->adapters_[adapter_];
  const bool renderTarget = (usage & kUsageRenderTarget) != 0;
  // Render targets and plain textures are checked against different lists, and a render target
  // must also be in the default pool.
  const bool formatOk = renderTarget ? Contains(a.renderTargetFormats, format)
                                     : Contains(a.textureFormats, format);
  if (!out || width == 0 || height == 0 || !formatOk || width > caps_.maxTextureWidth ||
      height > caps_.maxTextureHeight || (renderTarget && pool != Pool::kDefault)) {
    return Record(Op::kCreateTexture, kInvalidCall, text);
  }
  const uint32_t full = FullChainLevels(width, height);
  // Zero asks for the full chain, and a number beyond it is cut back to it. The logged text keeps
  // the number asked for, while the entry's last argument holds the number made.
  if (levels == 0 || levels > full) levels = full;
  TextureRes t;
  t.usage = usage;
  t.pool = pool;
  uint32_t w = width, h = height;
  for (uint32_t i = 0; i < levels; ++i) {
    Image im;
    im.format = format;
    im.width = w;
    im.height = h;
    im.bytes.assign(FormatLevelBytes(format, w, h), 0);
    t.budgetBytes += im.bytes.size();
    t.levels.push_back(std::move(im));
    // Each side halves and stops at 1: an 8x4 texture with four levels gets 8x4, 4x2, 2x1 and 1x1.
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  // One slot for each level, where 0 means that no surface handle has been given out yet.
  // GetTextureLevel fills the slots on demand.
  t.levelSurfaces.assign(levels, 0);
  if (pool == Pool::kDefault) {
    // Tested before the texture is stored, so running out of memory leaves no trace but the log
    // entry.
    if (!FitsBudget(t.budgetBytes)) return Record(Op::kCreateTexture, kOutOfVideoMemory, text);
    textureBytes_ += t.budgetBytes;
  } else {
    // Textures outside the default pool cost nothing. Setting the amount to 0 lets ReleaseTexture
    // subtract it without asking for the pool.
    t.budgetBytes = 0;
  }
  const uint32_t id = NewId();
  textures_.Put(id, std::move(t));
  *out = TextureHandle{id};
  return Record(Op::kCreateTexture, kOk, Describe([&] { return text + " -> " + Name(*out); }), id,
                width, height, levels);
}

// The contents start as zeros. Buffers are not charged to the texture budget, yet one in the
// default pool still blocks Reset until it is released.
Result RecordingDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t vertexFormat,
                                           Pool pool, VertexBufferHandle* out) {
  const std::string text = Describe([&] {
    return Text("CreateVertexBuffer(%u bytes, usage 0x%X, format 0x%X, pool %u)", bytes, usage,
                vertexFormat, uint32_t(pool));
  });
  if (Result f = Injected(Op::kCreateVertexBuffer, text)) return f;
  if (!out || bytes == 0) return Record(Op::kCreateVertexBuffer, kInvalidCall, text);
  BufferRes b;
  b.usage = usage;
  b.pool = pool;
  b.format = vertexFormat;
  b.bytes.assign(bytes, 0);
  const uint32_t id = NewId();
  vertexBuffers_.Put(id, std::move(b));
  *out = VertexBufferHandle{id};
  return Record(Op::kCreateVertexBuffer, kOk, Describe([&] { return text + " -> " + Name(*out); }),
                id, bytes, usage, uint32_t(pool));
}

Result RecordingDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format,
                                          Pool pool, IndexBufferHandle* out) {
  const std::string text = Describe([&] {
    return Text("CreateIndexBuffer(%u bytes, usage 0x%X, %s, pool %u)", bytes, usage,
                FormatName(format), uint32_t(pool));
  });
  if (Result f = Injected(Op::kCreateIndexBuffer, text)) return f;
  if (!out || bytes == 0 || (format != Format::kIndex16 && format != Format::kIndex32)) {
    return Record(Op::kCreateIndexBuffer, kInvalidCall, text);
  }
  BufferRes b;
  b.usage = usage;
  b.pool = pool;
  // The shared buffer record has a single format number: a vertex format for vertex buffers, and
  // the index format cast to a number here.
  b.format = uint32_t(format);
  b.bytes.assign(bytes, 0);
  const uint32_t id = NewId();
  indexBuffers_.Put(id, std::move(b));
  *out = IndexBufferHandle{id};
  return Record(Op::kCreateIndexBuffer, kOk, Describe([&] { return text + " -> " + Name(*out); }),
                id, bytes, usage, uint32_t(pool));
}

// Common part of the three surface creators. They pass their own operation and text, so failures
// are arranged and calls logged under the name the caller used, and `allowed` is the format list
// that fits the kind.
Result RecordingDevice::MakeSurface(Op op, const std::string& text, SurfaceKind kind,
                                    uint32_t width, uint32_t height, Format format,
                                    const std::vector<Format>& allowed, uint32_t multisample,
                                    bool lockable, SurfaceHandle* out) {
  if (Result f = Injected(op, text)) return f;
  if (!out || width == 0 || height == 0 || !Contains(allowed, format)) {
    return Record(op, kInvalidCall, text);
  }
  SurfaceRes s;
  s.kind = kind;
  s.image = Image{format, width, height,
                  std::vector<uint8_t>(FormatLevelBytes(format, width, height)), 0};
  s.multisample = multisample;
  s.lockable = lockable;
  if (kind != SurfaceKind::kImage) {  // image surfaces live in system memory
    s.budgetBytes = s.image.bytes.size();
    if (!FitsBudget(s.budgetBytes)) return Record(op, kOutOfVideoMemory, text);
    // Charged after the budget check and given back by ReleaseSurface, which subtracts the same
    // budgetBytes.
    textureBytes_ += s.budgetBytes;
  }
  const uint32_t id = NewId();
  surfaces_.Put(id, std::move(s));
  *out = SurfaceHandle{id};
  return Record(op, kOk, Describe([&] { return text + " -> " + Name(*out); }), id);
}

Result RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                           uint32_t multisample, bool lockable,
                                           SurfaceHandle* out) {
  const std::string text = Describe([&] {
    return Text("CreateRenderTarget(%ux%u, %s, ms %u, %s)", width, height, FormatName(format),
                multisample, lockable ? "lockable" : "locked");
  });
  return MakeSurface(Op::kCreateRenderTarget, text, SurfaceKind::kRenderTarget, width, height,
                     format, system_->adapters_[adapter_].renderTargetFormats, multisample,
                     lockable, out);
}

Result RecordingDevice::CreateDepthStencil(uint32_t width, uint32_t height, Format format,
                                           uint32_t multisample, SurfaceHandle* out) {
  const std::string text = Describe([&] {
    return Text("CreateDepthStencil(%ux%u, %s, ms %u)", width, height, FormatName(format),
                multisample);
  });
  // Depth surfaces are made unlockable, and LockSurface refuses their kind as well.
  return MakeSurface(Op::kCreateDepthStencil, text, SurfaceKind::kDepth, width, height, format,
                     system_->adapters_[adapter_].depthFormats, multisample, false, out);
}

Result RecordingDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format,
                                           SurfaceHandle* out) {
  const std::string text = Describe(
      [&] { return Text("CreateImageSurface(%ux%u, %s)", width, height, FormatName(format)); });
  // Image surfaces follow the texture format list, have no multisampling and can be locked. As
  // they are not charged to the budget, they can be made when video memory is used up.
  return MakeSurface(Op::kCreateImageSurface, text, SurfaceKind::kImage, width, height, format,
                     system_->adapters_[adapter_].textureFormats, 0, true, out);
}

Result RecordingDevice::CreateVertexProgram(VertexProgram program, uint32_t usage,
                                            uint32_t* handle) {
  const std::string text = Describe(
      [&] { return Text("CreateVertexProgram(%u, usage 0x%X)", uint32_t(program), usage); });
  if (Result f = Injected(Op::kCreateVertexProgram, text)) return f;
  if (!handle) return Record(Op::kCreateVertexProgram, kInvalidCall, text);
  // The bit marks the number as a program, which is how SetVertexInput tells it from a vertex
  // format. The map uses the marked number as its key, so release and lookup need the handle
  // exactly as given out.
  const uint32_t h = kVertexProgramBit | NewId();
  programs_[h] = program;
  *handle = h;
  return Record(Op::kCreateVertexProgram, kOk,
                Describe([&] { return Text("%s -> 0x%X", text.c_str(), h); }), h);
}

// Takes the texture out together with the level surfaces handed out for it, and unbinds it from
// the stages. A level surface holds no pixels of its own, so its handle could not work without the
// texture.
Result RecordingDevice::ReleaseTexture(TextureHandle t) {
  const std::string text = Describe([&] { return "ReleaseTexture(" + Name(t) + ")"; });
  if (Result f = Injected(Op::kReleaseTexture, text)) return f;
  TextureRes* r = textures_.Find(t.id);
  if (r == nullptr) return Record(Op::kReleaseTexture, kInvalidCall, text);
  textureBytes_ -= r->budgetBytes;
  // Has to run before the texture is erased, because `r` points into it. Slots holding 0 had no
  // surface made.
  for (uint32_t s : r->levelSurfaces) {
    if (s) surfaces_.Erase(s);
  }
  textures_.Erase(t.id);
  for (auto& bound : stageTextures_) {
    if (bound == t) bound = TextureHandle{};  // a released texture no longer draws
  }
  return Record(Op::kReleaseTexture, kOk, text, t.id);
}

Result RecordingDevice::ReleaseSurface(SurfaceHandle s) {
  const std::string text = Describe([&] { return "ReleaseSurface(" + Name(s) + ")"; });
  if (Result f = Injected(Op::kReleaseSurface, text)) return f;
  const SurfaceRes* r = surfaces_.Find(s.id);
  // A level goes with its texture and the back buffer with the device, so neither can be released
  // by itself.
  if (r == nullptr || r->kind == SurfaceKind::kLevel || r->kind == SurfaceKind::kBackBuffer) {
    return Record(Op::kReleaseSurface, kInvalidCall, text);
  }
  textureBytes_ -= r->budgetBytes;
  surfaces_.Erase(s.id);
  // Drawing falls back to the back buffer when the current target goes, while a released depth
  // surface is not replaced.
  if (renderTarget_ == s) renderTarget_ = backBuffer_;
  if (depth_ == s) depth_ = SurfaceHandle{};
  return Record(Op::kReleaseSurface, kOk, text, s.id);
}

Result RecordingDevice::ReleaseVertexBuffer(VertexBufferHandle b) {
  const std::string text = Describe([&] { return "ReleaseVertexBuffer(" + Name(b) + ")"; });
  if (Result f = Injected(Op::kReleaseVertexBuffer, text)) return f;
  if (!vertexBuffers_.Erase(b.id)) return Record(Op::kReleaseVertexBuffer, kInvalidCall, text);
  // Once the bound buffer is gone no stream is set, so DrawPrimitive answers kInvalidCall until
  // another is chosen.
  if (stream_ == b) stream_ = VertexBufferHandle{};
  return Record(Op::kReleaseVertexBuffer, kOk, text, b.id);
}

Result RecordingDevice::ReleaseIndexBuffer(IndexBufferHandle b) {
  const std::string text = Describe([&] { return "ReleaseIndexBuffer(" + Name(b) + ")"; });
  if (Result f = Injected(Op::kReleaseIndexBuffer, text)) return f;
  if (!indexBuffers_.Erase(b.id)) return Record(Op::kReleaseIndexBuffer, kInvalidCall, text);
  // DrawIndexedPrimitive is refused from here on until SetIndices names another buffer.
  if (indices_ == b) indices_ = IndexBufferHandle{};
  return Record(Op::kReleaseIndexBuffer, kOk, text, b.id);
}

Result RecordingDevice::ReleaseVertexProgram(uint32_t handle) {
  const std::string text = Describe([&] { return Text("ReleaseVertexProgram(0x%X)", handle); });
  if (Result f = Injected(Op::kReleaseVertexProgram, text)) return f;
  // The erase reports how many entries it removed, so 0 means that the handle was unknown or
  // already released.
  if (programs_.erase(handle) == 0) return Record(Op::kReleaseVertexProgram, kInvalidCall, text);
  return Record(Op::kReleaseVertexProgram, kOk, text, handle);
}

// --- descriptions and levels -----------------------------------------------------------

Result RecordingDevice::GetTextureLevel(TextureHandle t, uint32_t level, SurfaceHandle* out) {
  const std::string text =
      Describe([&] { return Text("GetTextureLevel(%s, %u)", Name(t).c_str(), level); });
  if (Result f = Injected(Op::kGetTextureLevel, text)) return f;
  TextureRes* r = textures_.Find(t.id);
  if (!out || r == nullptr || level >= r->levels.size()) {
    return Record(Op::kGetTextureLevel, kInvalidCall, text);
  }
  // A reference into the texture's slot, so that the new id below is remembered there. Asking for
  // the same level again returns the same handle, not a second surface.
  uint32_t& sid = r->levelSurfaces[level];
  if (sid == 0) {
    sid = NewId();
    SurfaceRes s;
    s.kind = SurfaceKind::kLevel;
    // The surface stores where its pixels are, not a copy: FindImage follows the texture id and
    // level to the texture's own image.
    s.texture = t.id;
    s.level = level;
    surfaces_.Put(sid, std::move(s));
  }
  *out = SurfaceHandle{sid};
  return Record(Op::kGetTextureLevel, kOk, Describe([&] { return text + " -> " + Name(*out); }),
                t.id, level, sid);
}

uint32_t RecordingDevice::TextureLevelCount(TextureHandle t) {
  const TextureRes* r = textures_.Find(t.id);
  // An unknown texture has 0 levels, and the call is still logged as kOk because it has no Result
  // to give.
  const uint32_t n = r == nullptr ? 0 : uint32_t(r->levels.size());
  Record(Op::kTextureLevelCount, kOk,
         Describe([&] { return Text("TextureLevelCount(%s) = %u", Name(t).c_str(), n); }));
  return n;
}

SurfaceDesc RecordingDevice::DescribeImage(const Image& im, uint32_t usage, Pool pool,
                                           uint32_t ms) const {
  SurfaceDesc d;
  d.format = im.format;
  d.width = im.width;
  d.height = im.height;
  d.usage = usage;
  d.pool = pool;
  d.multisample = ms;
  return d;
}

Result RecordingDevice::DescribeTexture(TextureHandle t, uint32_t level, SurfaceDesc* out) {
  const std::string text =
      Describe([&] { return Text("DescribeTexture(%s, %u)", Name(t).c_str(), level); });
  if (Result f = Injected(Op::kDescribeTexture, text)) return f;
  const TextureRes* r = textures_.Find(t.id);
  if (!out || r == nullptr || level >= r->levels.size()) {
    return Record(Op::kDescribeTexture, kInvalidCall, text);
  }
  *out = DescribeImage(r->levels[level], r->usage, r->pool, 0);
  return Record(Op::kDescribeTexture, kOk, text);
}

Result RecordingDevice::DescribeSurface(SurfaceHandle s, SurfaceDesc* out) {
  const std::string text = Describe([&] { return "DescribeSurface(" + Name(s) + ")"; });
  if (Result f = Injected(Op::kDescribeSurface, text)) return f;
  const SurfaceRes* found = surfaces_.Find(s.id);
  // For a texture level this finds the image inside the texture, so size and format are those of
  // that level.
  const Image* im = FindImage(s);
  if (!out || found == nullptr || !im) return Record(Op::kDescribeSurface, kInvalidCall, text);
  const SurfaceRes& sr = *found;
  uint32_t usage = 0;
  // Holds for targets, back buffers and depth surfaces. The cases below change it for images,
  // which report system memory, and for levels, which report the pool and usage of their texture.
  Pool pool = Pool::kDefault;
  switch (sr.kind) {
    case SurfaceKind::kImage: pool = Pool::kSystemMemory; break;
    case SurfaceKind::kRenderTarget:
    case SurfaceKind::kBackBuffer: usage = kUsageRenderTarget; break;
    case SurfaceKind::kDepth: usage = kUsageDepthStencil; break;
    case SurfaceKind::kLevel: {
      const TextureRes& tr = *textures_.Find(sr.texture);  // FindImage found the level
      usage = tr.usage;
      pool = tr.pool;
      break;
    }
  }
  *out = DescribeImage(*im, usage, pool, sr.multisample);
  return Record(Op::kDescribeSurface, kOk, text);
}

RecordingDevice::Image* RecordingDevice::FindImage(SurfaceHandle s) {
  // Adds const to reach the other overload and takes it off the result. That is sound because this
  // overload is called on an object that is not const, and it keeps one lookup for both.
  return const_cast<Image*>(static_cast<const RecordingDevice*>(this)->FindImage(s));
}

// Finds the pixels behind a surface handle, its own or those of a texture level. The answer is
// null for an unknown handle, and for a level whose texture or level number is not found.
const RecordingDevice::Image* RecordingDevice::FindImage(SurfaceHandle s) const {
  const SurfaceRes* r = surfaces_.Find(s.id);
  if (r == nullptr) return nullptr;
  if (r->kind != SurfaceKind::kLevel) return &r->image;
  const TextureRes* t = textures_.Find(r->texture);
  if (t == nullptr || r->level >= t->levels.size()) return nullptr;
  return &t->levels[r->level];
}

// --- CPU access ------------------------------------------------------------------------

std::vector<uint8_t>& RecordingDevice::Settle(Image& im) {
  if (im.clearPending) {
    FillPixels(im.bytes.data(), im.format, size_t(im.width) * im.height, im.clearColor);
    im.clearPending = false;
  }
  return im.bytes;
}

// The same result for const callers: the waiting clear is applied to the copy and stays pending on
// the image.
std::vector<uint8_t> RecordingDevice::SettledCopy(const Image& im) {
  std::vector<uint8_t> bytes = im.bytes;
  if (im.clearPending) FillPixels(bytes.data(), im.format, size_t(im.width) * im.height, im.clearColor);
  return bytes;
}

// Shared by texture and surface locks; the callers check the handle, `out` and the right to lock.
// A null rect means the whole image, with offset 0.
Result RecordingDevice::LockImage(Image* im, const Rect* rect, LockedRect* out) {
  const uint32_t pitch = FormatRowBytes(im->format, im->width);
  size_t offset = 0;
  if (rect) {
    // Empty, reversed and outlying rects are refused. The sides are known not to be negative
    // before they are compared as unsigned numbers.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
        rect->bottom <= rect->top || uint32_t(rect->right) > im->width ||
        uint32_t(rect->bottom) > im->height) {
      return kInvalidCall;
    }
    if (IsBlockCompressed(im->format)) {
      // A lock must start on a 4x4 block corner, as a pointer cannot address part of a block. In a
      // 16x16 DXT1 image the pitch is 32 bytes, so the corner (8, 4) gives 1 * 32 + 16 = 48.
      if ((rect->left | rect->top) & 3) return kInvalidCall;
      offset = size_t(rect->top / 4) * pitch + FormatRowBytes(im->format, uint32_t(rect->left));
    } else {
      // In a 32-bit image 100 pixels wide, the corner (10, 2) gives 2 * 400 + 10 * 4 = 840.
      offset = size_t(rect->top) * pitch + size_t(rect->left) * (FormatBits(im->format) / 8);
    }
  }
  // Raised after the checks, so a refused lock needs no unlock. While the count is above 0, Clear
  // writes its pixels at once and does not put them off.
  ++im->locks;
  out->pitch = int32_t(pitch);
  // A waiting clear is carried out before the pointer is given away; otherwise the holder would
  // write into pixels that a later fill replaces.
  out->bits = Settle(*im).data() + offset;
  return kOk;
}

Result RecordingDevice::LockTexture(TextureHandle t, uint32_t level, const Rect* rect,
                                    uint32_t flags, LockedRect* out) {
  const std::string text =
      Describe([&] { return Text("LockTexture(%s, %u, 0x%X)", Name(t).c_str(), level, flags); });
  if (Result f = Injected(Op::kLockTexture, text)) return f;
  TextureRes* tr = textures_.Find(t.id);
  // Device-memory textures cannot be locked, except dynamic ones; render targets never.
  if (!out || tr == nullptr || level >= tr->levels.size() || (tr->usage & kUsageRenderTarget) ||
      (tr->pool == Pool::kDefault && !(tr->usage & kUsageDynamic))) {
    return Record(Op::kLockTexture, kInvalidCall, text);
  }
  // The rect may still be refused inside, and then `r` carries kInvalidCall into the log together
  // with the arguments.
  const Result r = LockImage(&tr->levels[level], rect, out);
  return Record(Op::kLockTexture, r, text, t.id, level, flags);
}

Result RecordingDevice::UnlockTexture(TextureHandle t, uint32_t level) {
  const std::string text =
      Describe([&] { return Text("UnlockTexture(%s, %u)", Name(t).c_str(), level); });
  if (Result f = Injected(Op::kUnlockTexture, text)) return f;
  TextureRes* tr = textures_.Find(t.id);
  if (tr == nullptr || level >= tr->levels.size() || tr->levels[level].locks == 0) {
    return Record(Op::kUnlockTexture, kInvalidCall, text);
  }
  // Locks are counted, so two locks of a level need two unlocks, and an unlock without a lock is
  // refused above.
  --tr->levels[level].locks;
  return Record(Op::kUnlockTexture, kOk, text, t.id, level);
}

Result RecordingDevice::LockSurface(SurfaceHandle s, const Rect* rect, uint32_t flags,
                                    LockedRect* out) {
  const std::string text =
      Describe([&] { return Text("LockSurface(%s, 0x%X)", Name(s).c_str(), flags); });
  if (Result f = Injected(Op::kLockSurface, text)) return f;
  const SurfaceRes* sr = surfaces_.Find(s.id);
  Image* im = FindImage(s);
  if (!out || sr == nullptr || !im || !sr->lockable || sr->kind == SurfaceKind::kDepth) {
    return Record(Op::kLockSurface, kInvalidCall, text);
  }
  // A level obtained through GetTextureLevel obeys the same rule as LockTexture, so going through
  // the surface is no way around it.
  if (sr->kind == SurfaceKind::kLevel) {
    const TextureRes& tr = *textures_.Find(sr->texture);  // FindImage found the level
    if ((tr.usage & kUsageRenderTarget) || (tr.pool == Pool::kDefault && !(tr.usage & kUsageDynamic))) {
      return Record(Op::kLockSurface, kInvalidCall, text);
    }
  }
  const Result r = LockImage(im, rect, out);
  return Record(Op::kLockSurface, r, text, s.id, flags);
}

Result RecordingDevice::UnlockSurface(SurfaceHandle s) {
  const std::string text = Describe([&] { return "UnlockSurface(" + Name(s) + ")"; });
  if (Result f = Injected(Op::kUnlockSurface, text)) return f;
  Image* im = FindImage(s);
  if (!im || im->locks == 0) return Record(Op::kUnlockSurface, kInvalidCall, text);
  // The count belongs to the image. A texture level and its surface share it, so a lock taken
  // through one can be undone through the other.
  --im->locks;
  return Record(Op::kUnlockSurface, kOk, text, s.id);
}

// Gives a pointer into the buffer's bytes, where a length of 0 means up to the end: offset 40 in a
// buffer of 100 bytes locks 60. The vector keeps its size after creation, so the pointer lasts
// until the buffer is released.
Result RecordingDevice::LockBuffer(BufferRes* b, uint32_t offset, uint32_t bytes, void** out) {
  const uint64_t size = b->bytes.size();
  if (uint64_t(offset) > size) return kInvalidCall;
  if (bytes == 0) bytes = uint32_t(size - offset);
  // The sum is made in 64 bits, because two large 32-bit numbers could wrap around and seem to
  // fit.
  if (uint64_t(offset) + bytes > size) return kInvalidCall;
  ++b->locks;
  *out = b->bytes.data() + offset;
  return kOk;
}

Result RecordingDevice::LockVertexBuffer(VertexBufferHandle b, uint32_t offset, uint32_t bytes,
                                         uint32_t flags, void** out) {
  // From the buffer locks on, most of the frequent calls pass the function that makes the text,
  // not a finished string. The copy capture keeps the arguments as they came in.
  const auto text = [=] {
    return Text("LockVertexBuffer(%s, %u, %u, 0x%X)", Name(b).c_str(), offset, bytes, flags);
  };
  if (Result f = Injected(Op::kLockVertexBuffer, text)) return f;
  BufferRes* buffer = vertexBuffers_.Find(b.id);
  if (!out || buffer == nullptr) return Record(Op::kLockVertexBuffer, kInvalidCall, text);
  const Result r = LockBuffer(buffer, offset, bytes, out);
  return Record(Op::kLockVertexBuffer, r, text, b.id, offset, bytes, flags);
}

Result RecordingDevice::UnlockVertexBuffer(VertexBufferHandle b) {
  const auto text = [=] { return "UnlockVertexBuffer(" + Name(b) + ")"; };
  if (Result f = Injected(Op::kUnlockVertexBuffer, text)) return f;
  BufferRes* buffer = vertexBuffers_.Find(b.id);
  if (buffer == nullptr || buffer->locks == 0) {
    return Record(Op::kUnlockVertexBuffer, kInvalidCall, text);
  }
  --buffer->locks;
  return Record(Op::kUnlockVertexBuffer, kOk, text, b.id);
}

Result RecordingDevice::LockIndexBuffer(IndexBufferHandle b, uint32_t offset, uint32_t bytes,
                                        uint32_t flags, void** out) {
  const auto text = [=] {
    return Text("LockIndexBuffer(%s, %u, %u, 0x%X)", Name(b).c_str(), offset, bytes, flags);
  };
  if (Result f = Injected(Op::kLockIndexBuffer, text)) return f;
  BufferRes* buffer = indexBuffers_.Find(b.id);
  if (!out || buffer == nullptr) return Record(Op::kLockIndexBuffer, kInvalidCall, text);
  const Result r = LockBuffer(buffer, offset, bytes, out);
  return Record(Op::kLockIndexBuffer, r, text, b.id, offset, bytes, flags);
}

Result RecordingDevice::UnlockIndexBuffer(IndexBufferHandle b) {
  const auto text = [=] { return "UnlockIndexBuffer(" + Name(b) + ")"; };
  if (Result f = Injected(Op::kUnlockIndexBuffer, text)) return f;
  BufferRes* buffer = indexBuffers_.Find(b.id);
  if (buffer == nullptr || buffer->locks == 0) {
    return Record(Op::kUnlockIndexBuffer, kInvalidCall, text);
  }
  --buffer->locks;
  return Record(Op::kUnlockIndexBuffer, kOk, text, b.id);
}

Result RecordingDevice::AddDirtyRect(TextureHandle t, const Rect* rect) {
  const std::string text =
      Describe([&] { return "AddDirtyRect(" + Name(t) + (rect ? ", rect)" : ", all)"); });
  if (Result f = Injected(Op::kAddDirtyRect, text)) return f;
  const TextureRes* tr = textures_.Find(t.id);
  // Dirty rects belong to the source side of UpdateTexture, which has to be in system memory. The
  // rect is not stored, as UpdateTexture copies whole levels anyway.
  if (tr == nullptr || tr->pool != Pool::kSystemMemory) {
    return Record(Op::kAddDirtyRect, kInvalidCall, text);
  }
  return Record(Op::kAddDirtyRect, kOk, text, t.id);
}

// --- copies ----------------------------------------------------------------------------

Result RecordingDevice::CopyRects(SurfaceHandle source, const Rect* sourceRects, uint32_t count,
                                  SurfaceHandle dest, const Point* destPoints) {
  const std::string text = Describe([&] {
    return Text("CopyRects(%s, %u, %s)", Name(source).c_str(), count, Name(dest).c_str());
  });
  if (Result f = Injected(Op::kCopyRects, text)) return f;
  Image* src = FindImage(source);
  Image* dst = FindImage(dest);
  // Bytes are copied as they are, so the formats must be equal. Copying within one image is
  // refused, which also keeps the memcpy below free of overlap.
  if (!src || !dst || src == dst || src->format != dst->format) {
    return Record(Op::kCopyRects, kInvalidCall, text);
  }
  const std::vector<uint8_t>& srcBytes = Settle(*src);
  // The target is settled too: the copy may cover just part of it, and a clear filled in later
  // would erase the copied pixels.
  std::vector<uint8_t>& dstBytes = Settle(*dst);
  const Rect whole{0, 0, int32_t(src->width), int32_t(src->height)};
  // Without source rects the whole image is copied once and `count` is ignored, though the log
  // keeps it.
  const uint32_t n = sourceRects ? count : 1;
  const bool blocks = IsBlockCompressed(src->format);
  const uint32_t unit = blocks ? 4 : 1;
  for (uint32_t i = 0; i < n; ++i) {
    const Rect r = sourceRects ? sourceRects[i] : whole;
    // Without target points each rect lands at the position it came from.
    const Point p = destPoints ? destPoints[i] : Point{r.left, r.top};
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    // Rects are checked one after another, so those before a refused one have been copied already.
    // For block formats the mask is 3 and both corners must be multiples of 4; for others it is 0
    // and lets all positions pass.
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || p.x < 0 || p.y < 0 ||
        r.right > int32_t(src->width) || r.bottom > int32_t(src->height) ||
        p.x + w > int64_t(dst->width) || p.y + h > int64_t(dst->height) ||
        ((r.left | r.top | p.x | p.y) & (unit - 1))) {
      return Record(Op::kCopyRects, kInvalidCall, text);
    }
    const uint32_t srcPitch = FormatRowBytes(src->format, src->width);
    const uint32_t dstPitch = FormatRowBytes(dst->format, dst->width);
    const uint32_t rowBytes = FormatRowBytes(src->format, uint32_t(w));
    // Rows of blocks for compressed formats, rounded up: a height of 6 covers 2 block rows.
    const uint32_t rows = blocks ? uint32_t((h + 3) / 4) : uint32_t(h);
    const size_t srcX = FormatRowBytes(src->format, uint32_t(r.left));
    const size_t dstX = FormatRowBytes(dst->format, uint32_t(p.x));
    for (uint32_t y = 0; y < rows; ++y) {
      // Pixel rows become storage rows: in a block format a top of 8 is block row 2, in the others
      // row 8.
      const size_t sy = uint32_t(r.top) / unit + y, dy = uint32_t(p.y) / unit + y;
      std::memcpy(dstBytes.data() + dy * dstPitch + dstX, srcBytes.data() + sy * srcPitch + srcX,
                  rowBytes);
    }
  }
  return Record(Op::kCopyRects, kOk, text, source.id, count, dest.id);
}

Result RecordingDevice::UpdateTexture(TextureHandle source, TextureHandle dest) {
  const std::string text =
      Describe([&] { return "UpdateTexture(" + Name(source) + ", " + Name(dest) + ")"; });
  if (Result f = Injected(Op::kUpdateTexture, text)) return f;
  TextureRes* s = textures_.Find(source.id);
  TextureRes* d = textures_.Find(dest.id);
  // The target may have fewer levels than the source, but the top levels must agree in size and
  // format. Every level below halves the same way, so the sizes agree down the chain.
  if (s == nullptr || d == nullptr || s->pool != Pool::kSystemMemory ||
      d->pool != Pool::kDefault || s->levels.empty() ||
      s->levels[0].format != d->levels[0].format || s->levels.size() < d->levels.size() ||
      s->levels[0].width != d->levels[0].width || s->levels[0].height != d->levels[0].height) {
    return Record(Op::kUpdateTexture, kInvalidCall, text);
  }
  for (size_t i = 0; i < d->levels.size(); ++i) {
    d->levels[i].bytes = Settle(s->levels[i]);
    // The new pixels replace the whole level. A clear still waiting on it has to be dropped, or
    // the next use would paint over them.
    d->levels[i].clearPending = false;
  }
  return Record(Op::kUpdateTexture, kOk, text, source.id, dest.id);
}

// --- targets and clearing --------------------------------------------------------------

Result RecordingDevice::SetRenderTarget(SurfaceHandle color, SurfaceHandle depth) {
  const std::string text =
      Describe([&] { return "SetRenderTarget(" + Name(color) + ", " + Name(depth) + ")"; });
  if (Result f = Injected(Op::kSetRenderTarget, text)) return f;
  if (color) {
    const SurfaceRes* s = surfaces_.Find(color.id);
    if (s == nullptr) return Record(Op::kSetRenderTarget, kInvalidCall, text);
    // A texture level counts as a target when its texture was made with render target usage, so
    // the usage is looked up at the owner.
    const TextureRes* owner = s->kind == SurfaceKind::kLevel ? textures_.Find(s->texture) : nullptr;
    const bool target = s->kind == SurfaceKind::kRenderTarget ||
                        s->kind == SurfaceKind::kBackBuffer ||
                        (owner != nullptr && (owner->usage & kUsageRenderTarget));
    if (!target) return Record(Op::kSetRenderTarget, kInvalidCall, text);
  }
  if (depth) {
    const SurfaceRes* s = surfaces_.Find(depth.id);
    if (s == nullptr || s->kind != SurfaceKind::kDepth) {
      return Record(Op::kSetRenderTarget, kInvalidCall, text);
    }
  }
  if (color) {
    renderTarget_ = color;
    const Image* im = FindImage(color);
    // A new target resets the viewport to its full size, so a caller wanting a smaller one has to
    // call SetViewport after this.
    viewport_ = Viewport{0, 0, im->width, im->height, 0.0f, 1.0f};
  }
  depth_ = depth;
  return Record(Op::kSetRenderTarget, kOk, text, color.id, depth.id);
}

Result RecordingDevice::GetRenderTarget(SurfaceHandle* out) {
  if (Result f = Injected(Op::kGetRenderTarget, "GetRenderTarget()")) return f;
  if (!out) return Record(Op::kGetRenderTarget, kInvalidCall, "GetRenderTarget()");
  *out = renderTarget_;
  return Record(Op::kGetRenderTarget, kOk,
                Describe([&] { return "GetRenderTarget() -> " + Name(renderTarget_); }));
}

Result RecordingDevice::GetDepthStencil(SurfaceHandle* out) {
  if (Result f = Injected(Op::kGetDepthStencil, "GetDepthStencil()")) return f;
  if (!out) return Record(Op::kGetDepthStencil, kInvalidCall, "GetDepthStencil()");
  *out = depth_;
  // Having no depth surface is reported as kNotAvailable, not as a wrong call, and `out` has then
  // been set to the null handle.
  return Record(Op::kGetDepthStencil, depth_ ? kOk : kNotAvailable,
                Describe([&] { return "GetDepthStencil() -> " + Name(depth_); }));
}

// Colour is written to the target's bytes. A depth clear is checked for a bound depth surface and
// logged, but no depth values are written.
Result RecordingDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color,
                              float z, uint32_t stencil) {
  (void)stencil;
  const auto text = [=] {
    return Text("Clear(%u, 0x%X, 0x%08X, %.2f)", count, flags, color, double(z));
  };
  if (Result f = Injected(Op::kClear, text)) return f;
  // Stands before the colour part, so asking for both without a depth surface leaves the colour
  // untouched as well.
  if ((flags & kClearDepth) && !depth_) return Record(Op::kClear, kInvalidCall, text);
  if (flags & kClearTarget) {
    Image* im = FindImage(renderTarget_);
    if (im && !IsBlockCompressed(im->format)) {
      const uint32_t pitch = FormatRowBytes(im->format, im->width);
      const uint32_t bpp = FormatBits(im->format) / 8;
      const Rect vp{int32_t(viewport_.x), int32_t(viewport_.y),
                    int32_t(viewport_.x + viewport_.width), int32_t(viewport_.y + viewport_.height)};
      // Either a null pointer or a count of 0 means one pass over the viewport.
      const uint32_t n = (rects && count) ? count : 1;
      for (uint32_t i = 0; i < n; ++i) {
        Rect r = (rects && count) ? rects[i] : vp;
        // Clips to the viewport and the image. On a target 640 wide with a full viewport, a rect
        // from 600 to 700 ends at 640; one starting at 640 becomes empty and is skipped below.
        r.left = std::max({r.left, vp.left, 0});
        r.top = std::max({r.top, vp.top, 0});
        r.right = std::min({r.right, vp.right, int32_t(im->width)});
        r.bottom = std::min({r.bottom, vp.bottom, int32_t(im->height)});
        if (r.right <= r.left || r.bottom <= r.top) continue;
        if (im->locks == 0 && r.left == 0 && r.top == 0 && r.right == int32_t(im->width) &&
            r.bottom == int32_t(im->height)) {
          // The whole image, which no lock can write to meanwhile: filled when next used.
          im->clearPending = true;
          // A later full clear just replaces this colour, so several in a row cost a single fill,
          // or none if the pixels are not used.
          im->clearColor = color;
          continue;
        }
        const size_t width = size_t(r.right - r.left);
        // Settling comes first because the rect covers part of the image, or the image is locked:
        // an earlier waiting clear must be below this colour, not on top of it.
        uint8_t* first = Settle(*im).data() + size_t(r.top) * pitch + size_t(r.left) * bpp;
        if (width * bpp == pitch) {
          // Whole rows lie end to end: one fill.
          FillPixels(first, im->format, width * size_t(r.bottom - r.top), color);
        } else {
          // Pixels beside the rect must stay, so each row is filled by itself. With 4 bytes a
          // pixel and a pitch of 400, a rect 10 wide writes 40 bytes and moves on by 400.
          for (int32_t y = r.top; y < r.bottom; ++y)
            FillPixels(first + size_t(y - r.top) * pitch, im->format, width, color);
        }
      }
    }
  }
  return Record(Op::kClear, kOk, text, count, flags, color);
}

// --- states ----------------------------------------------------------------------------

Result RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
  const auto text = [=] { return Text("SetRenderState(%s, %u)", RenderStateName(state), value); };
  if (Result f = Injected(Op::kSetRenderState, text)) return f;
  if (uint32_t(state) >= kRenderStateSlots) return Record(Op::kSetRenderState, kInvalidCall, text);
  renderStates_[uint32_t(state)] = value;
  return Record(Op::kSetRenderState, kOk, text, uint32_t(state), value);
}

Result RecordingDevice::SetStageState(uint32_t stage, StageState state, uint32_t value) {
  const auto text = [=] {
    return Text("SetStageState(%u, %s, %u)", stage, StageStateName(state), value);
  };
  if (Result f = Injected(Op::kSetStageState, text)) return f;
  if (stage >= kMaxStages || uint32_t(state) >= kStageStateSlots) {
    return Record(Op::kSetStageState, kInvalidCall, text);
  }
  stageStates_[stage][uint32_t(state)] = value;
  return Record(Op::kSetStageState, kOk, text, stage, uint32_t(state), value);
}

Result RecordingDevice::SetTexture(uint32_t stage, TextureHandle t) {
  const auto text = [=] { return Text("SetTexture(%u, %s)", stage, Name(t).c_str()); };
  if (Result f = Injected(Op::kSetTexture, text)) return f;
  // A null handle is accepted and empties the stage, while a handle that has been released or was
  // never made is refused.
  if (stage >= kMaxStages || (t && textures_.Find(t.id) == nullptr)) {
    return Record(Op::kSetTexture, kInvalidCall, text);
  }
  stageTextures_[stage] = t;
  return Record(Op::kSetTexture, kOk, text, stage, t.id);
}

Result RecordingDevice::GetTexture(uint32_t stage, TextureHandle* out) {
  const auto text = [=] { return Text("GetTexture(%u)", stage); };
  if (Result f = Injected(Op::kGetTexture, text)) return f;
  if (!out || stage >= kMaxStages) return Record(Op::kGetTexture, kInvalidCall, text);
  *out = stageTextures_[stage];
  // The null check above has passed, so the id can be read from `out` for the log, and the text
  // shows which texture was found.
  return Record(Op::kGetTexture, kOk, [&] { return text() + " -> " + Name(*out); }, stage,
                out->id);
}

Result RecordingDevice::SetTransform(Transform kind, const Matrix& m) {
  const auto text = [=] { return Text("SetTransform(%u)", uint32_t(kind)); };
  if (Result f = Injected(Op::kSetTransform, text)) return f;
  // The kind is used as an index, so a number beyond the table has to be stopped here; the getter
  // below does the same.
  if (uint32_t(kind) >= kTransformSlots) return Record(Op::kSetTransform, kInvalidCall, text);
  transforms_[uint32_t(kind)] = m;
  return Record(Op::kSetTransform, kOk, text, uint32_t(kind));
}

Result RecordingDevice::GetTransform(Transform kind, Matrix* out) {
  const auto text = [=] { return Text("GetTransform(%u)", uint32_t(kind)); };
  if (Result f = Injected(Op::kGetTransform, text)) return f;
  if (!out || uint32_t(kind) >= kTransformSlots) return Record(Op::kGetTransform, kInvalidCall, text);
  *out = transforms_[uint32_t(kind)];
  return Record(Op::kGetTransform, kOk, text, uint32_t(kind));
}

Result RecordingDevice::SetViewport(const Viewport& vp) {
  const auto text = [&] {
    return Text("SetViewport(%u, %u, %u, %u)", vp.x, vp.y, vp.width, vp.height);
  };
  if (Result f = Injected(Op::kSetViewport, text)) return f;
  // Kept as given, even if it reaches beyond the target. Clear clips to the image itself, so it
  // does not depend on a fitting viewport.
  viewport_ = vp;
  return Record(Op::kSetViewport, kOk, text, vp.x, vp.y, vp.width, vp.height);
}

Result RecordingDevice::GetViewport(Viewport* out) {
  if (Result f = Injected(Op::kGetViewport, "GetViewport()")) return f;
  if (!out) return Record(Op::kGetViewport, kInvalidCall, "GetViewport()");
  *out = viewport_;
  return Record(Op::kGetViewport, kOk, "GetViewport()");
}

Result RecordingDevice::SetMaterial(const Material& m) {
  const auto text = [&] {
    return Text("SetMaterial(diffuse %.2f %.2f %.2f %.2f)", double(m.diffuse.r),
                double(m.diffuse.g), double(m.diffuse.b), double(m.diffuse.a));
  };
  if (Result f = Injected(Op::kSetMaterial, text)) return f;
  material_ = m;
  return Record(Op::kSetMaterial, kOk, text);
}

// --- drawing ---------------------------------------------------------------------------

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBufferHandle b, uint32_t stride) {
  const auto text = [=] {
    return Text("SetStreamSource(%u, %s, %u)", stream, Name(b).c_str(), stride);
  };
  if (Result f = Injected(Op::kSetStreamSource, text)) return f;
  // Stream 0 is the one supported. A null buffer is accepted and unsets the stream, after which
  // drawing is refused.
  if (stream != 0 || (b && vertexBuffers_.Find(b.id) == nullptr)) {
    return Record(Op::kSetStreamSource, kInvalidCall, text);
  }
  stream_ = b;
  streamStride_ = stride;
  return Record(Op::kSetStreamSource, kOk, text, stream, b.id, stride);
}

Result RecordingDevice::SetIndices(IndexBufferHandle b, uint32_t baseVertex) {
  const auto text = [=] { return Text("SetIndices(%s, %u)", Name(b).c_str(), baseVertex); };
  if (Result f = Injected(Op::kSetIndices, text)) return f;
  if (b && indexBuffers_.Find(b.id) == nullptr) {
    return Record(Op::kSetIndices, kInvalidCall, text);
  }
  // The base vertex is kept with the buffer. A null handle clears the buffer and makes indexed
  // draws fail.
  indices_ = b;
  baseVertex_ = baseVertex;
  return Record(Op::kSetIndices, kOk, text, b.id, baseVertex);
}

Result RecordingDevice::SetVertexInput(uint32_t formatOrProgram) {
  const auto text = [=] { return Text("SetVertexInput(0x%X)", formatOrProgram); };
  if (Result f = Injected(Op::kSetVertexInput, text)) return f;
  // The program bit decides how the number is read: with it, the program must exist in the map;
  // without it, the number must be 0 or a vertex format with a known size.
  const bool ok = (formatOrProgram & kVertexProgramBit)
                      ? programs_.count(formatOrProgram) != 0
                      : (formatOrProgram == 0 || VertexFormatSize(formatOrProgram) != 0);
  if (!ok) return Record(Op::kSetVertexInput, kInvalidCall, text);
  vertexInput_ = formatOrProgram;
  return Record(Op::kSetVertexInput, kOk, text, formatOrProgram);
}

Result RecordingDevice::SetProgramConstants(uint32_t firstRegister, const float* values,
                                            uint32_t registerCount) {
  const auto text = [=] {
    return Text("SetProgramConstants(%u, %u)", firstRegister, registerCount);
  };
  if (Result f = Injected(Op::kSetProgramConstants, text)) return f;
  // Registers 90 to 95 pass, as 90 + 6 = 96, and one more is refused. The 64-bit sum keeps a huge
  // count from wrapping to a small number. The values are not kept.
  if (!values || firstRegister + uint64_t(registerCount) > 96) {
    return Record(Op::kSetProgramConstants, kInvalidCall, text);
  }
  return Record(Op::kSetProgramConstants, kOk, text, firstRegister, registerCount);
}

Result RecordingDevice::DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t count) {
  const auto text = [=] {
    return Text("DrawPrimitive(%u, %u, %u)", uint32_t(type), startVertex, count);
  };
  if (Result f = Injected(Op::kDrawPrimitive, text)) return f;
  // Needs a vertex buffer and an open scene. The vertex range is not compared with the buffer, so
  // the log shows what was asked, not what would fit.
  if (!stream_ || !inScene_) return Record(Op::kDrawPrimitive, kInvalidCall, text);
  return Record(Op::kDrawPrimitive, kOk, text, uint32_t(type), startVertex, count);
}

Result RecordingDevice::DrawIndexedPrimitive(Primitive type, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex,
                                             uint32_t count) {
  const auto text = [=] {
    return Text("DrawIndexedPrimitive(%u, %u, %u, %u, %u)", uint32_t(type), minIndex, vertexCount,
                startIndex, count);
  };
  if (Result f = Injected(Op::kDrawIndexedPrimitive, text)) return f;
  // Needs an index buffer on top of what DrawPrimitive asks for. `minIndex` and `vertexCount`
  // appear in the text, while the numeric arguments logged are the type, the start index and the
  // count.
  if (!stream_ || !indices_ || !inScene_) return Record(Op::kDrawIndexedPrimitive, kInvalidCall, text);
  return Record(Op::kDrawIndexedPrimitive, kOk, text, uint32_t(type), startIndex, count);
}

}  // namespace gpu
