// The recording back end: a graphics system and device that draw nothing but keep every
// call in a log, hold real memory for locks and copies, and can be told to fail calls,
// lose the device or run out of texture memory. Logic tests and the dedicated server use it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/gpu_device.h"

namespace gpu {

#define GPU_RECORDED_OPS(X)                                                                  \
  X(AdapterCount) X(GetAdapterIdentifier) X(GetAdapterCaps) X(ModeCount) X(EnumMode)        \
  X(GetCurrentMode) X(CheckDeviceType) X(CheckDeviceFormat) X(CheckMultisample)             \
  X(CheckDepthStencilMatch) X(CreateDevice) X(TestCooperativeLevel) X(Reset) X(Present)     \
  X(BeginScene) X(EndScene) X(AvailableTextureMemory) X(GetCaps) X(GetBackBuffer)           \
  X(SetGammaRamp) X(CreateTexture) X(CreateVertexBuffer) X(CreateIndexBuffer)               \
  X(CreateRenderTarget) X(CreateDepthStencil) X(CreateImageSurface) X(CreateVertexProgram)  \
  X(ReleaseTexture) X(ReleaseSurface) X(ReleaseVertexBuffer) X(ReleaseIndexBuffer)          \
  X(ReleaseVertexProgram) X(GetTextureLevel) X(TextureLevelCount) X(DescribeTexture)        \
  X(DescribeSurface) X(LockTexture) X(UnlockTexture) X(LockSurface) X(UnlockSurface)        \
  X(LockVertexBuffer) X(UnlockVertexBuffer) X(LockIndexBuffer) X(UnlockIndexBuffer)         \
  X(AddDirtyRect) X(CopyRects) X(UpdateTexture) X(SetRenderTarget) X(GetRenderTarget)       \
  X(GetDepthStencil) X(Clear) X(SetRenderState) X(SetStageState) X(SetTexture) X(GetTexture) \
  X(SetTransform) X(GetTransform) X(SetViewport) X(GetViewport) X(SetMaterial)              \
  X(SetStreamSource) X(SetIndices) X(SetVertexInput) X(SetProgramConstants)                 \
  X(DrawPrimitive) X(DrawIndexedPrimitive) X(AllowRepeatedFrame)

enum class Op : uint32_t {
#define GPU_OP_ENUM(name) k##name,
  GPU_RECORDED_OPS(GPU_OP_ENUM)
#undef GPU_OP_ENUM
};
const char* OpName(Op op);

struct RecordedCall {
  Op op;
  Result result = kOk;
  uint32_t args[4] = {};  // the call's main numeric arguments, by op
  std::string text;       // e.g. "SetRenderState(CullMode, 1)", "SetTexture(0, t7)"
};

// The calls of a system and its devices, and the failures they were told to produce.
class CallLog {
 public:
  const std::vector<RecordedCall>& Calls() const { return calls_; }
  std::vector<std::string> Texts() const;
  std::vector<std::string> TextsOf(Op op) const;
  // Texts of the state calls only (render states, stage states, textures, stream, input).
  std::vector<std::string> StateTexts() const;
  size_t Count(Op op) const;
  void Clear() { calls_.clear(); }

  // The next `count` calls of `op` (every call when count < 0) fail with `code` and do
  // nothing else.
  void Fail(Op op, Result code, int count = 1);
  void StopFailing(Op op) { failures_.erase(op); }

  // Off, calls are no longer kept (a long-running user such as the dedicated server);
  // injected failures still apply.
  void SetKeeping(bool keep) { keeping_ = keep; }
  bool Keeping() const { return keeping_; }

  // Used by the back end.
  // Whether any failure is armed: with none, a call skips the per-op lookup.
  bool Armed() const { return !failures_.empty(); }
  Result TakeFailure(Op op);
  void Add(RecordedCall call) {
    if (keeping_) calls_.push_back(std::move(call));
  }

 private:
  bool keeping_ = true;
  std::vector<RecordedCall> calls_;
  std::map<Op, std::pair<Result, int>> failures_;
};

// One adapter of the recording system.
struct RecordingAdapter {
  AdapterIdentifier identifier;
  Caps caps;
  std::vector<DisplayMode> modes;  // in enumeration order
  DisplayMode currentMode;
  std::vector<std::pair<Format, Format>> fullScreenTypes;  // (display, back buffer)
  std::vector<uint32_t> multisamples;                      // sample counts offered
  std::vector<Format> textureFormats;
  std::vector<Format> renderTargetFormats;  // as textures and as surfaces
  std::vector<Format> depthFormats;
  uint32_t textureMemory = 64u << 20;
};

// A plain adapter: modes 640x480 to 1600x1200 in 16 and 32 bits, every format.
RecordingAdapter DefaultRecordingAdapter();

class RecordingDevice;

// Resources by id. A device's ids come from one counter that only grows, so the ids of one
// kind are dense enough to index a vector: a lookup is a bounds check and a load, where a
// hash map divides. Each resource lives in its own allocation and keeps its address while
// others are added or removed.
template <typename T>
class IdTable {
 public:
  T* Find(uint32_t id) { return id < slots_.size() ? slots_[id].get() : nullptr; }
  const T* Find(uint32_t id) const { return id < slots_.size() ? slots_[id].get() : nullptr; }
  // Puts `value` under `id`, replacing what was there.
  T& Put(uint32_t id, T value) {
    if (id >= slots_.size()) slots_.resize(size_t(id) + 1);
    if (!slots_[id]) ++live_;
    slots_[id] = std::make_unique<T>(std::move(value));
    return *slots_[id];
  }
  // False when nothing is under `id`.
  bool Erase(uint32_t id) {
    if (Find(id) == nullptr) return false;
    slots_[id].reset();
    --live_;
    while (!slots_.empty() && !slots_.back()) slots_.pop_back();  // shrinks when the newest go
    return true;
  }
  template <typename Pred>
  void EraseIf(Pred pred) {
    for (size_t id = 0; id < slots_.size(); ++id) {
      if (slots_[id] && pred(*slots_[id])) Erase(uint32_t(id));
    }
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& slot : slots_) {
      if (slot) visit(*slot);
    }
  }
  size_t Size() const { return live_; }

 private:
  std::vector<std::unique_ptr<T>> slots_;
  size_t live_ = 0;
};

class RecordingSystem : public System {
 public:
  explicit RecordingSystem(std::vector<RecordingAdapter> adapters);

  CallLog& Log() { return log_; }
  RecordingAdapter& Adapter(uint32_t i) { return adapters_.at(i); }
  std::vector<RecordingAdapter>& Adapters() { return adapters_; }
  // The device made last (null before the first CreateDevice or after it was destroyed).
  RecordingDevice* LastDevice() { return lastDevice_; }
  // A budget for device-memory textures, render targets and depth surfaces of devices
  // made from now on and of the current one (nullopt = the adapter's texture memory).
  void SetTextureBudget(std::optional<uint64_t> bytes);
  std::optional<uint64_t> TextureBudget() const { return budget_; }

  uint32_t AdapterCount() override;
  Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) override;
  Result GetAdapterCaps(uint32_t adapter, Caps* out) override;
  uint32_t ModeCount(uint32_t adapter) override;
  Result EnumMode(uint32_t adapter, uint32_t index, DisplayMode* out) override;
  Result GetCurrentMode(uint32_t adapter, DisplayMode* out) override;
  Result CheckDeviceType(uint32_t adapter, Format display, Format backBuffer,
                         bool windowed) override;
  Result CheckDeviceFormat(uint32_t adapter, Format adapterFormat, uint32_t usage,
                           ResourceType type, Format format) override;
  Result CheckMultisample(uint32_t adapter, Format surface, bool windowed,
                          uint32_t samples) override;
  Result CheckDepthStencilMatch(uint32_t adapter, Format adapterFormat, Format renderTarget,
                                Format depth) override;
  Result CreateDevice(uint32_t adapter, void* focusWindow, uint32_t behaviour,
                      PresentParams* params, std::unique_ptr<Device>* out) override;

 private:
  friend class RecordingDevice;
  // A call's text for the log, made only while the log keeps calls: nothing else reads it,
  // and formatting every call of a frame costs more than the device's own work.
  template <typename MakeText>
  std::string Describe(const MakeText& make) const {
    return log_.Keeping() ? make() : std::string();
  }
  // Returns `r`; while the log keeps calls, the call goes into it first. The text is a
  // string, a literal, or a function that makes it (called only when the call is kept), so
  // a call that is not kept costs one flag test and formats and copies nothing.
  template <typename Text>
  Result Record(Op op, Result r, const Text& text, uint32_t a0 = 0, uint32_t a1 = 0,
                uint32_t a2 = 0, uint32_t a3 = 0) {
    if (log_.Keeping()) KeepText(op, r, text, a0, a1, a2, a3);
    return r;
  }
  template <typename Text>
  [[gnu::noinline]] void KeepText(Op op, Result r, const Text& text, uint32_t a0,
                                 uint32_t a1, uint32_t a2, uint32_t a3) {
    if constexpr (std::is_invocable_v<const Text&>) {
      Keep(op, r, text(), a0, a1, a2, a3);
    } else {
      Keep(op, r, std::string(text), a0, a1, a2, a3);
    }
  }
  void Keep(Op op, Result r, std::string text, uint32_t a0, uint32_t a1, uint32_t a2,
            uint32_t a3);
  bool ValidAdapter(uint32_t adapter) const { return adapter < adapters_.size(); }

  std::vector<RecordingAdapter> adapters_;
  CallLog log_;
  RecordingDevice* lastDevice_ = nullptr;
  std::optional<uint64_t> budget_;
};

class RecordingDevice : public Device {
 public:
  RecordingDevice(RecordingSystem* system, uint32_t adapter, uint32_t behaviour,
                  const PresentParams& params);
  ~RecordingDevice() override;

  // Test controls.
  // Loses the device: Present reports it lost; TestCooperativeLevel reports it resettable
  // or not. A successful Reset brings it back.
  void Lose(bool resettable = true);
  void SetResettable(bool resettable) { resettable_ = resettable; }
  bool IsLost() const { return lost_; }

  // Inspection.
  uint32_t Adapter() const { return adapter_; }
  uint32_t Behaviour() const { return behaviour_; }
  const PresentParams& Params() const { return params_; }
  uint32_t RenderStateValue(RenderState s) const;
  uint32_t StageStateValue(uint32_t stage, StageState s) const;
  TextureHandle BoundTexture(uint32_t stage) const;
  VertexBufferHandle StreamSource() const { return stream_; }
  uint32_t StreamStride() const { return streamStride_; }
  uint32_t VertexInput() const { return vertexInput_; }
  const GammaRamp& Gamma() const { return gamma_; }
  bool InScene() const { return inScene_; }
  SurfaceHandle RenderTarget() const { return renderTarget_; }
  SurfaceHandle DepthStencil() const { return depth_; }
  const Viewport& CurrentViewport() const { return viewport_; }
  // Live resources in device memory (default pool), which block a Reset.
  size_t DefaultPoolResources() const;
  uint64_t TextureBytesInUse() const { return textureBytes_; }
  size_t LiveTextures() const { return textures_.Size(); }
  size_t LiveVertexBuffers() const { return vertexBuffers_.Size(); }
  size_t LiveIndexBuffers() const { return indexBuffers_.Size(); }
  uint32_t VertexBufferBytes(VertexBufferHandle b) const;
  uint32_t LockDepth(VertexBufferHandle b) const;
  uint32_t LockDepth(IndexBufferHandle b) const;
  // The bytes of a texture level or surface (empty for unknown handles).
  std::vector<uint8_t> TextureBytes(TextureHandle t, uint32_t level) const;
  std::vector<uint8_t> SurfaceBytes(SurfaceHandle s) const;
  std::vector<uint8_t> VertexBytes(VertexBufferHandle b) const;
  std::vector<uint8_t> IndexBytes(IndexBufferHandle b) const;

  Result TestCooperativeLevel() override;
  Result Reset(PresentParams* params) override;
  Result Present() override;
  void SetPacedPresents(bool paced) override { pacedPresents_ = paced; }
  bool PacedPresents() const { return pacedPresents_; }
  // Recorded only: this back end draws nothing, so it never leaves a frame out.
  void AllowRepeatedFrame() override;
  Result BeginScene() override;
  Result EndScene() override;
  uint32_t AvailableTextureMemory() override;
  Result GetCaps(Caps* out) override;
  Result GetBackBuffer(uint32_t index, SurfaceHandle* out) override;
  Result SetGammaRamp(const GammaRamp& ramp) override;

  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                       Format format, Pool pool, TextureHandle* out) override;
  Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t vertexFormat, Pool pool,
                            VertexBufferHandle* out) override;
  Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                           IndexBufferHandle* out) override;
  Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multisample,
                            bool lockable, SurfaceHandle* out) override;
  Result CreateDepthStencil(uint32_t width, uint32_t height, Format format, uint32_t multisample,
                            SurfaceHandle* out) override;
  Result CreateImageSurface(uint32_t width, uint32_t height, Format format,
                            SurfaceHandle* out) override;
  Result CreateVertexProgram(VertexProgram program, uint32_t usage, uint32_t* handle) override;
  Result ReleaseTexture(TextureHandle t) override;
  Result ReleaseSurface(SurfaceHandle s) override;
  Result ReleaseVertexBuffer(VertexBufferHandle b) override;
  Result ReleaseIndexBuffer(IndexBufferHandle b) override;
  Result ReleaseVertexProgram(uint32_t handle) override;

  Result GetTextureLevel(TextureHandle t, uint32_t level, SurfaceHandle* out) override;
  uint32_t TextureLevelCount(TextureHandle t) override;
  Result DescribeTexture(TextureHandle t, uint32_t level, SurfaceDesc* out) override;
  Result DescribeSurface(SurfaceHandle s, SurfaceDesc* out) override;

  Result LockTexture(TextureHandle t, uint32_t level, const Rect* rect, uint32_t flags,
                     LockedRect* out) override;
  Result UnlockTexture(TextureHandle t, uint32_t level) override;
  Result LockSurface(SurfaceHandle s, const Rect* rect, uint32_t flags, LockedRect* out) override;
  Result UnlockSurface(SurfaceHandle s) override;
  Result LockVertexBuffer(VertexBufferHandle b, uint32_t offset, uint32_t bytes, uint32_t flags,
                          void** out) override;
  Result UnlockVertexBuffer(VertexBufferHandle b) override;
  Result LockIndexBuffer(IndexBufferHandle b, uint32_t offset, uint32_t bytes, uint32_t flags,
                         void** out) override;
  Result UnlockIndexBuffer(IndexBufferHandle b) override;
  Result AddDirtyRect(TextureHandle t, const Rect* rect) override;

  Result CopyRects(SurfaceHandle source, const Rect* sourceRects, uint32_t count,
                   SurfaceHandle dest, const Point* destPoints) override;
  Result UpdateTexture(TextureHandle source, TextureHandle dest) override;

  Result SetRenderTarget(SurfaceHandle color, SurfaceHandle depth) override;
  Result GetRenderTarget(SurfaceHandle* out) override;
  Result GetDepthStencil(SurfaceHandle* out) override;
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil) override;

  Result SetRenderState(RenderState state, uint32_t value) override;
  Result SetStageState(uint32_t stage, StageState state, uint32_t value) override;
  Result SetTexture(uint32_t stage, TextureHandle t) override;
  Result GetTexture(uint32_t stage, TextureHandle* out) override;
  Result SetTransform(Transform kind, const Matrix& m) override;
  Result GetTransform(Transform kind, Matrix* out) override;
  Result SetViewport(const Viewport& vp) override;
  Result GetViewport(Viewport* out) override;
  Result SetMaterial(const Material& m) override;

  Result SetStreamSource(uint32_t stream, VertexBufferHandle b, uint32_t stride) override;
  Result SetIndices(IndexBufferHandle b, uint32_t baseVertex) override;
  Result SetVertexInput(uint32_t formatOrProgram) override;
  Result SetProgramConstants(uint32_t firstRegister, const float* values,
                             uint32_t registerCount) override;
  Result DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t count) override;
  Result DrawIndexedPrimitive(Primitive type, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t startIndex, uint32_t count) override;

 private:
  // One image: a texture level, a surface or the back buffer.
  struct Image {
    Format format = Format::kUnknown;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
    uint32_t locks = 0;
    // A clear of the whole image not yet written into `bytes`: a frame's clears are rarely
    // read, so the fill waits for the next read or write of the pixels (see Settle).
    bool clearPending = false;
    uint32_t clearColor = 0;
  };
  struct TextureRes {
    uint32_t usage = 0;
    Pool pool = Pool::kDefault;
    std::vector<Image> levels;
    std::vector<uint32_t> levelSurfaces;  // surface ids handed out for levels, 0 = none yet
    uint64_t budgetBytes = 0;
  };
  enum class SurfaceKind { kImage, kRenderTarget, kDepth, kBackBuffer, kLevel };
  struct SurfaceRes {
    SurfaceKind kind = SurfaceKind::kImage;
    Image image;               // unused for levels
    uint32_t texture = 0;      // levels: the owning texture
    uint32_t level = 0;
    uint32_t multisample = 0;
    bool lockable = true;
    uint64_t budgetBytes = 0;
  };
  struct BufferRes {
    uint32_t usage = 0;
    Pool pool = Pool::kDefault;
    uint32_t format = 0;  // vertex format, or the index Format
    std::vector<uint8_t> bytes;
    uint32_t locks = 0;
  };

  template <typename Text>
  Result Record(Op op, Result r, const Text& text, uint32_t a0 = 0, uint32_t a1 = 0,
                uint32_t a2 = 0, uint32_t a3 = 0) {
    return system_->Record(op, r, text, a0, a1, a2, a3);
  }
  // The failure armed for `op` (recorded with the call's text), or kOk. With no failure
  // armed at all, as in a race, this is one test.
  template <typename Text>
  Result Injected(Op op, const Text& text) {
    if (!system_->log_.Armed()) return kOk;
    const Result f = system_->log_.TakeFailure(op);
    if (f) Record(op, f, text);
    return f;
  }
  template <typename MakeText>
  std::string Describe(const MakeText& make) const {
    return system_->Describe(make);
  }
  uint32_t NewId() { return nextId_++; }
  bool FitsBudget(uint64_t bytes) const;
  uint64_t Budget() const;
  Image* FindImage(SurfaceHandle s);
  const Image* FindImage(SurfaceHandle s) const;
  SurfaceDesc DescribeImage(const Image& im, uint32_t usage, Pool pool, uint32_t ms) const;
  // The pixels with any pending clear written in: call before reading or writing `bytes`.
  static std::vector<uint8_t>& Settle(Image& im);
  static std::vector<uint8_t> SettledCopy(const Image& im);
  Result LockImage(Image* im, const Rect* rect, LockedRect* out);
  Result LockBuffer(BufferRes* b, uint32_t offset, uint32_t bytes, void** out);
  Result MakeSurface(Op op, const std::string& text, SurfaceKind kind, uint32_t width,
                     uint32_t height, Format format, const std::vector<Format>& allowed,
                     uint32_t multisample, bool lockable, SurfaceHandle* out);
  void MakeBackBuffer();
  void ResetStates();

  RecordingSystem* system_;
  uint32_t adapter_;
  uint32_t behaviour_;
  PresentParams params_;
  Caps caps_;
  bool lost_ = false;
  bool resettable_ = true;
  bool pacedPresents_ = false;
  bool inScene_ = false;
  uint32_t nextId_ = 1;

  IdTable<TextureRes> textures_;
  IdTable<SurfaceRes> surfaces_;
  IdTable<BufferRes> vertexBuffers_;
  IdTable<BufferRes> indexBuffers_;
  std::unordered_map<uint32_t, VertexProgram> programs_;
  uint64_t textureBytes_ = 0;

  SurfaceHandle backBuffer_;
  SurfaceHandle renderTarget_;
  SurfaceHandle depth_;
  uint32_t renderStates_[kRenderStateSlots] = {};
  uint32_t stageStates_[kMaxStages][kStageStateSlots] = {};
  TextureHandle stageTextures_[kMaxStages];
  Matrix transforms_[kTransformSlots];
  Viewport viewport_;
  Material material_;
  VertexBufferHandle stream_;
  uint32_t streamStride_ = 0;
  IndexBufferHandle indices_;
  uint32_t baseVertex_ = 0;
  uint32_t vertexInput_ = 0;
  GammaRamp gamma_;
};

}  // namespace gpu
