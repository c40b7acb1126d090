// GraphicsDevice: the engine's one graphics device. It makes the device on an adapter and
// mode with the formats and multisampling it chooses, keeps the adapter table, pools mesh
// buffers, sends every state through its caches, keeps textures resident, presents,
// rebuilds a lost device and steps gamma fades. It reaches the hardware only through the
// platform/gpu interfaces. Failures go to the engine's error sink (EngineCore::ReportError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/device/direct_draw.h"
#include "engine/gfx/device/stage_cache.h"
#include "engine/timer/engine_timer.h"
#include "platform/gpu/gpu_device.h"

class DisplayAdapter;

// One entry of the device's adapter table.
struct AdapterRecord {
  uint32_t bits = 0;     // adapter format and capability bits (below)
  uint32_t ordinal = 0;  // the graphics layer's adapter number
  gpu::AdapterGuid guid;
  char description[256] = {};
};

// Adapter bits.
namespace adapter_bits {
constexpr uint32_t kWindowed = 0x1;
constexpr uint32_t kHardwareTransform = 0x4;
constexpr uint32_t kHardwareRasterizer = 0x8;
constexpr uint32_t kIntervalOne = 0x10;
constexpr uint32_t kSamples2 = 0x20;
constexpr uint32_t kSamples4 = 0x40;
constexpr uint32_t kSamples3 = 0x80;
constexpr uint32_t kSamples6 = 0x200;
constexpr uint32_t kSamples16 = 0x80000;
constexpr uint32_t kAnySamples = kSamples2 | kSamples3 | kSamples4 | kSamples6 | kSamples16;
constexpr uint32_t kPureDevice = 0x400000;
constexpr uint32_t k565On565 = 0x1000000;
constexpr uint32_t k1555On555 = 0x2000000;
constexpr uint32_t k555On555 = 0x4000000;
constexpr uint32_t k888On888 = 0x8000000;
constexpr uint32_t k8888OnX888 = 0x10000000;
constexpr uint32_t kX888OnX888 = 0x20000000;
constexpr uint32_t kFullScreenFormats =
    k565On565 | k1555On555 | k555On555 | k888On888 | k8888OnX888 | kX888OnX888;
}  // namespace adapter_bits

// Request flags of CreateDevice (VidMan builds them from the settings).
namespace request_flags {
constexpr uint32_t kWindowed = 0x1;
constexpr uint32_t kFullScreen = 0x2;
constexpr uint32_t kSamples2 = 0x20;
constexpr uint32_t kSamples4 = 0x40;
constexpr uint32_t kVerticalSync = 0x80;
constexpr uint32_t kSamples3 = 0x100;
constexpr uint32_t kSamples6 = 0x400;
constexpr uint32_t kSamples16 = 0x100000;
// The multisample flag asking for a sample count: 2, 3, 4, 6 or 16; 0 for other counts.
constexpr uint32_t ForSamples(uint32_t samples) {
  switch (samples) {
    case 2: return kSamples2;
    case 3: return kSamples3;
    case 4: return kSamples4;
    case 6: return kSamples6;
    case 16: return kSamples16;
    default: return 0;
  }
}
}  // namespace request_flags

// Device capability flags.
namespace device_caps {
constexpr uint32_t kLinearMipFilter = 0x1;
constexpr uint32_t kSeparateTextureMemories = 0x2;
constexpr uint32_t kNonLocalTextures = 0x4;
constexpr uint32_t kDotProduct = 0x20;
constexpr uint32_t kSelectOps = 0x40;
constexpr uint32_t kDepthBias = 0x100;
constexpr uint32_t kDxt1 = 0x1000;
constexpr uint32_t kTileRenderer = 0x2000;
constexpr uint32_t kTableFog = 0x4000;
constexpr uint32_t kVertexFog = 0x8000;
constexpr uint32_t kDxt2 = 0x10000;
constexpr uint32_t kDxt3 = 0x20000;
constexpr uint32_t kDxt4 = 0x40000;
constexpr uint32_t kDxt5 = 0x80000;
constexpr uint32_t kResourcesMade = 0x10000000;
}  // namespace device_caps

// Material render flags read by ApplyRenderFlags.
namespace render_flags {
constexpr uint32_t kAlphaTest = 0x1;
constexpr uint32_t kTwoSided = 0x4;
constexpr uint32_t kFlat = 0x10;
constexpr uint32_t kFlat2 = 0x20;
constexpr uint32_t kGouraud = 0x100;
constexpr uint32_t kSpecular = 0x400;
constexpr uint32_t kAlphaBlend = 0x800;
constexpr uint32_t kAdditive = 0x1000;
}  // namespace render_flags

// Blend pairs: source factor in the low 16 bits, destination in the high 16 bits.
namespace blend_pair {
constexpr uint32_t kOneZero = 0x10002;
constexpr uint32_t kOneOne = 0x20002;
constexpr uint32_t kMultiply = 0x10009;
constexpr uint32_t kDarken = 0x40001;
}  // namespace blend_pair

class GraphicsDevice {
 public:
  static constexpr uint32_t kStageCount = 8;
  static constexpr uint32_t kMaxAdapters = 4;
  static constexpr uint32_t kStaticBlockVertices = 8192;
  static constexpr uint32_t kDynamicBlockVertices = 8192;
  static constexpr uint32_t kIndexBlockSize = 32768;
  static constexpr uint32_t kTileRendererVendor = 0x104A;
  static constexpr uint32_t kScreenVertexFormat = 0x144;  // pre-transformed, diffuse, one pair
  static constexpr uint32_t kScratch2DVertices = 64;
  static constexpr uint32_t kScratch3DVertices = 1024;

  GraphicsDevice();
  ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // The engine's device (made on first use).
  static GraphicsDevice& Global();

  // ---------------------------------------------------------------- set-up
  // Makes the graphics system Init uses (default: the recording back end).
  using SystemFactory = std::function<std::unique_ptr<gpu::System>()>;
  void SetSystemFactory(SystemFactory factory) { systemFactory_ = std::move(factory); }
  // The tick source of the fade timer (the system clock unless a test gives another).
  void SetFadeClock(const TickClock& clock);
  // Pause between the steps of a blocking fade (seconds to wait; default: sleep).
  using Sleep = std::function<void(double)>;
  void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }

  // Drops any device and system, frees the pools and makes the system: 0, or -1.
  int Init();
  // Frees the pools and releases the device and the system.
  void Shutdown();
  // Makes the device anew for a display driver, window, size, engine back-buffer format,
  // request flags (request_flags) and refresh rate: 0, or -1.
  int CreateDevice(DisplayAdapter* driver, void* window, int width, int height, int format,
                   uint32_t requestFlags, int refresh);
  // Releases the device-dependent resources (with the scene's), the surfaces and the device.
  void ReleaseDevice(DeviceScene* scene = nullptr);
  // Makes the default-pool resources after a device was made or reset: 0, or -1.
  int RestoreResources(DeviceScene* scene);
  // Releases them before a reset or a new device.
  void ReleaseResources(DeviceScene* scene);
  // A depth surface for a colour surface: with `useAdapter` the display format comes from
  // the current adapter's mode; `requestFlags` pick the multisampling (none for render
  // textures). 0, or -1 after "Invalid parameters".
  int CreateDepthSurface(const SurfaceHolder& color, bool useAdapter, uint32_t requestFlags,
                         SurfaceHolder* out);
  // The engine's vertex programs (only with the vertex-program switch): 0 or -1.
  int CreateVertexPrograms();

  // ---------------------------------------------------------------- adapters and modes
  // Rebuilds the adapter table; returns the number of adapters recorded.
  int EnumerateAdapters();
  // Refreshes one display driver: bits, desktop size and its list of modes (through
  // DisplayAdapter::AddMode). 0, or -1.
  int RefreshAdapter(DisplayAdapter* driver);
  // A negative argument leaves that limit.
  void SetModeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
  const AdapterRecord* GetAdapter(int n) const;
  int AdapterCount() const { return adapterCount_; }
  static void AdapterGuidText(const gpu::AdapterGuid& guid, char* buffer, size_t size);

  // ---------------------------------------------------------------- buffers
  int CreateVertexBuffer(VertexBufferRecord* record);
  int CreateIndexBuffer(IndexBufferRecord* record);
  // Locks `count` vertices from `first` (count 0: to the end); null on failure or when
  // the range does not fit the buffer. `hint` 0x40: the caller rewrites the range.
  void* LockVertexBuffer(VertexBufferRecord* record, uint32_t hint, uint32_t first,
                         uint32_t count);
  int UnlockVertexBuffer(VertexBufferRecord* record);
  void ReleaseVertexBuffer(VertexBufferRecord* record);
  uint16_t* LockIndexBuffer(IndexBufferRecord* record, uint32_t hint, uint32_t first,
                            uint32_t count);
  int UnlockIndexBuffer(IndexBufferRecord* record);
  void ReleaseIndexBuffer(IndexBufferRecord* record);
  void ReleasePools();
  int CreateMeshBuffers(MeshPartBuffers* part);
  void FreeMeshBuffers(MeshPartBuffers* part);
  int LockMeshBuffers(MeshPartBuffers* part, uint32_t what);
  void UnlockMeshBuffers(MeshPartBuffers* part, uint32_t what);
  // Vertex processing 0 (software: no pooling), 1 (mixed) or 2 (hardware); others ignored.
  void SetVertexProcessing(int setting);
  int VertexProcessing() const { return vertexProcessing_; }
  int VertexProcessingMode() const { return vertexProcessingMode_; }
  bool Pooling() const { return pooling_; }
  size_t PoolBlockCount() const;
  uint64_t PoolBytes() const;

  // ---------------------------------------------------------------- state caches
  TextureStageCache& Stage(uint32_t n) { return stages_[n < kStageCount ? n : 0]; }
  // The texture LOD bias, kept and sent to every stage in use whose cached bias differs.
  // Material stages are bound with it (a stage descriptor's own bias is added to it).
  void SetMipLodBias(float bias);
  float MipLodBias() const { return mipLodBias_; }
  // Keep and put back the view matrix, the projection matrix and the viewport (one slot:
  // a second save replaces the first). Restoring without a save changes nothing.
  void SaveViewState();
  void RestoreViewState();
  // Sends a render state unless the device already has that value.
  void SetRenderState(gpu::RenderState state, uint32_t value);
  // Sends it whatever the cache says, and records it.
  void ForceRenderState(gpu::RenderState state, uint32_t value);
  void ApplyRenderFlags(uint32_t flags, uint32_t blendPair, uint32_t alphaRef);
  // The cull mode of the views drawn next (clockwise, counter-clockwise when mirrored);
  // sent unless a two-sided material holds culling off.
  void SetViewCullMode(bool mirrored);
  void SetVertexSource(const VertexSource* source);
  void SetDepthWrite(bool on);
  void ClearView(const ViewClearInfo& view, bool depthOnly);
  void BeginScene(int force);
  void EndScene(int flag);
  bool InScene() const { return inScene_; }

  // ---------------------------------------------------------------- residency
  // 1 when the frame can be drawn (resident, made resident now), 0 when not.
  int MakeResident(TextureFrameSource* scene, TextureFrame* frame);
  // -2 when the frame has a device texture; 0 made; -1 when creation failed.
  int CreateDeviceTexture(TextureFrame* frame);
  void ReleaseDeviceTexture(TextureFrame* frame);
  // After the pixels of a frame's system copy were drawn into: its device copy is marked
  // stale (no longer resident), so that the next draw that binds it uploads it again.
  void RefreshTexture(TextureFrame* frame);
  void EvictAll(TextureFrameSource* scene);
  void ReleaseRenderTargets(TextureFrameSource* scene);
  void RecreateRenderTargets(TextureFrameSource* scene);
  // The engine's global texture list (walked with the scene's by eviction and resets).
  void SetGlobalTextures(TextureFrameSource* list) { globalTextures_ = list; }

  // ---------------------------------------------------------------- present and gamma
  // 0 presented (or lost and not yet resettable), -2 reset and rebuilt, -1 reset failed.
  int Present(DisplayAdapter* adapter, DeviceScene* scene);
  void SetGammaRamp(const gpu::GammaRamp& ramp);
  // Starts a fade that each Present advances; `seconds` 0 or less sets `to` at once.
  void StartGammaFade(const gpu::GammaRamp& from, const gpu::GammaRamp& to, float seconds);
  // Fades and returns when done, stepping by the clock.
  void FadeGamma(const gpu::GammaRamp& from, const gpu::GammaRamp& to, float seconds);
  bool FadeRunning() const { return fadeSpan_ != 0.0f; }
  // While non-zero, ramps handed to the engine's gamma wrapper are not sent.
  void SetGammaLock(int value) { gammaLock_ = value; }
  int GammaLock() const { return gammaLock_; }
  // One entry of a fade at fraction f (0..1): start + (end - start) * f, toward zero.
  static uint16_t FadeEntry(uint16_t start, uint16_t end, double f);
  static gpu::GammaRamp FadeRamp(const gpu::GammaRamp& from, const gpu::GammaRamp& to, double f);

  // ---------------------------------------------------------------- direct drawing
  // Segments per lock of the line batches.
  static constexpr uint32_t kLinesPer3DBatch = kScratch3DVertices / 2;
  static constexpr uint32_t kLinesPer2DBatch = kScratch2DVertices / 2;
  // The world transform of the next draws; a transform other than the identity is marked
  // so that the direct draws, whose positions are world positions, put the identity back.
  void SetWorldTransform(const gpu::Matrix& m);
  // Sends the identity world transform when another was set since the last reset.
  void ResetWorldTransform();
  bool WorldChanged() const { return worldChanged_; }
  // The render pipeline's fog switch: the scene being drawn has fog.
  void SetFogSwitch(bool on) { fogSwitch_ = on; }
  // Whether anything sees what is drawn (by default it is). A headless runner whose frames
  // nobody shows or records says so; then the updates that only the drawing reads (the
  // placing of a car's wheels, its brake glow, its close-up suspension, its steering wheel)
  // may be passed over. They are made whole again on the first frame that is seen.
  void SetDrawingSeen(bool seen) { drawingSeen_ = seen; }
  bool IsDrawingSeen() const { return drawingSeen_; }
  bool FogSwitch() const { return fogSwitch_; }
  // Fog on (only when the switch is set) or off, through the state cache.
  void EnableFog(bool on);
  // Line segments in world space, in batches of kLinesPer3DBatch through the 3D scratch
  // buffer; `color` kSegmentOwnColors keeps each segment's colours, any other value
  // colours both ends. Drawn opaque in their colours. 0, or -1 when nothing could be
  // drawn (no device, a failed lock or draw).
  int Draw3DLines(int count, const LineSegment3D* segments, uint32_t color);
  // The same in render-target pixels through the 2D scratch buffer, depth test off.
  int Draw2DLines(int count, const LineSegment2D* segments, uint32_t color);
  // Draws a 2D polygon's or a font batch's buffer (depth test off): 0 or -1.
  int Draw2DBuffer(const Draw2DCall& call);
  // Draws every part of a particle system: 0 or -1 when a draw failed.
  int DrawParticles(const ParticleDrawList& list);
  // Targets a shadow texture (no depth surface), clears the view's rectangle to its colour
  // and sets the viewport one pixel inside it on every side, so the texture's border stays
  // clear and clamped lookups beyond the silhouette darken nothing. 0, or -1 without a
  // device or a surface.
  int BeginShadowView(const ShadowViewTarget& view);
  // Draws a caster's silhouette into the current shadow texture: the viewport one pixel
  // inside the shadow view, the texture factor's colour and alpha (stage 0 untextured, the
  // next stage off), opaque, both faces, no depth test, the caster's world matrix; each
  // part with its index buffer from its first vertex, a list of count / 3 or a strip of
  // count - 2 triangles. The depth test is put back afterwards. 0, or -1 when a draw failed.
  int DrawShadowCaster(const ShadowCasterDraw& caster);

  // ---------------------------------------------------------------- 2D and font lists
  void AddPolygon(DeviceResourceClient* polygon);
  void RemovePolygon(DeviceResourceClient* polygon);
  void AddFont(DeviceResourceClient* font);
  void RemoveFont(DeviceResourceClient* font);

  // ---------------------------------------------------------------- accessors
  gpu::System* System() { return system_.get(); }
  gpu::Device* Device() { return device_.get(); }
  gpu::Result LastResult() const { return lastResult_; }
  void SetLastResult(gpu::Result r) { lastResult_ = r; }
  uint32_t CurrentAdapter() const { return currentAdapter_; }
  uint32_t Caps() const { return caps_; }
  bool TileRenderer() const { return tileRenderer_; }
  uint32_t MaxStages() const { return maxStages_; }
  uint32_t StagesInUse() const { return stagesInUse_; }
  int RenderTextureFormat() const { return renderTextureFormat_; }
  uint32_t MaxRenderTextureSize() const { return maxRenderTextureSize_; }
  gpu::Format RenderTargetFormat16() const { return rtFormat16_; }
  gpu::Format RenderTargetFormat32() const { return rtFormat32_; }
  gpu::Format TextureFormat565() const { return texFormat565_; }
  gpu::Format TextureFormat555() const { return texFormat555_; }
  gpu::Format TextureFormatX888() const { return texFormatX888_; }
  gpu::Format TextureFormat8888() const { return texFormat8888_; }
  int RenderTargetEngineFormat16() const;
  int RenderTargetEngineFormat32() const;
  const gpu::PresentParams& PresentParams() const { return params_; }
  const SurfaceHolder& BackBuffer() const { return backBuffer_; }
  const SurfaceHolder& DepthBuffer() const { return depthBuffer_; }
  const VertexBufferRecord& Scratch2D() const { return scratch2D_; }
  const VertexBufferRecord& Scratch3D() const { return scratch3D_; }
  const IndexBufferRecord& BoxIndices() const { return boxIndices_; }
  TextureFrame* ShadowTexture(int n) { return (n == 0 || n == 1) ? &shadowTextures_[n] : nullptr; }
  uint32_t ScreenVertexInput() const { return screenVertexInput_; }
  uint32_t CullMode() const { return cullMode_; }
  uint32_t LastRenderFlags() const { return lastFlags_; }
  uint32_t BlendPair() const { return blendPair_; }
  bool VertexProgramSwitch() const { return vertexProgramSwitch_; }
  void SetVertexProgramSwitch(bool on) { vertexProgramSwitch_ = on; }
  int MinModeWidth() const { return minWidth_; }
  int MinModeHeight() const { return minHeight_; }
  int MaxModeWidth() const { return maxWidth_; }
  int MaxModeHeight() const { return maxHeight_; }
  // The window the device shows its frames in, and the mode settings last selected.
  void SetWindow(void* window) { window_ = window; }
  void* Window() const { return window_; }
  void SetDisplaySettings(int width, int height, int format, bool windowed);
  // The scene whose resources follow the device through resets and releases.
  void SetCurrentScene(DeviceScene* scene) { currentScene_ = scene; }
  DeviceScene* CurrentScene() const { return currentScene_; }

 private:

  // Sends through the device and keeps the result; nothing without a device.
  void SendRenderState(gpu::RenderState state, uint32_t value);
  friend class TextureStageCache;
  void SendStageState(uint32_t stage, gpu::StageState state, uint32_t value);
  void SendTexture(uint32_t stage, gpu::TextureHandle texture);
  void SetBlendPair(uint32_t pair);
  void ForgetStates();
  gpu::Format BackBufferFormatByDepth(uint32_t bits, int depth) const;
  uint32_t FullScreenFormatBits(uint32_t ordinal);
  void ReleaseScratchBuffers();
  int MakeShadowTexture(TextureFrame* frame);
  void ReleaseShadowTextures();
  void ReleaseVertexPrograms();
  void VisitAllTextures(TextureFrameSource* scene, const std::function<bool(TextureFrame&)>& f);
  // Direct drawing helpers (direct_draw.cpp).
  uint32_t KnownRenderState(gpu::RenderState state, uint32_t fallback) const;
  void UseVertexColors();
  void ApplyDrawOptions(uint32_t options, uint32_t textureOptions, uint32_t alphaRef,
                        uint32_t blendPair);
  void BindStages(const StageDescriptor* stages, uint32_t count);
  int DrawLineBatches(VertexBufferRecord* scratch, uint32_t stride, uint32_t input, uint32_t count,
                      uint32_t perBatch, const std::function<void(uint8_t*, uint32_t)>& put);

  SystemFactory systemFactory_;
  Sleep sleep_;
  // The system outlives its device: declared first, destroyed last.
  std::unique_ptr<gpu::System> system_;
  std::unique_ptr<gpu::Device> device_;
  gpu::Result lastResult_ = gpu::kOk;

  // Adapters.
  uint32_t currentAdapter_ = 0;
  int adapterCount_ = 0;
  AdapterRecord adapters_[kMaxAdapters];
  int minWidth_ = 640, minHeight_ = 480, maxWidth_ = 1600, maxHeight_ = 1200;

  // The device.
  gpu::PresentParams params_;
  uint32_t multisampleRequest_ = 0;  // the request flag of the multisampling in use
  int vertexProcessingMode_ = 1;     // chosen at creation: 0 software, 1 mixed, 2 hardware
  int vertexProcessing_ = 1;         // the setting
  bool pooling_ = true;
  bool drawingSeen_ = true;
  bool vertexProgramSwitch_ = false;
  uint32_t caps_ = 0;
  bool tileRenderer_ = false;
  uint32_t maxRenderTextureSize_ = 512;
  int renderTextureFormat_ = 6;
  gpu::Format renderTextureGpuFormat_ = gpu::Format::kUnknown;
  uint32_t maxStages_ = 1;
  uint32_t stagesInUse_ = 1;
  bool depthEnable_ = true;
  uint32_t textureFactor_ = 0x00AFAFAF;
  gpu::Format rtFormat16_ = gpu::Format::kUnknown, rtFormat32_ = gpu::Format::kUnknown;
  gpu::Format texFormatX888_ = gpu::Format::kUnknown, texFormat8888_ = gpu::Format::kUnknown;
  gpu::Format texFormat565_ = gpu::Format::kUnknown, texFormat555_ = gpu::Format::kUnknown;
  SurfaceHolder backBuffer_;
  SurfaceHolder depthBuffer_;
  SurfaceHolder spareSurface_;
  void* window_ = nullptr;
  int settingsWidth_ = 0, settingsHeight_ = 0, settingsFormat_ = 0;
  bool settingsWindowed_ = true;
  DeviceScene* currentScene_ = nullptr;
  TextureFrameSource* globalTextures_ = nullptr;

  // Device-owned resources.
  VertexBufferRecord scratch3D_;
  VertexBufferRecord scratch2D_;
  IndexBufferRecord boxIndices_;
  TextureFrame shadowTextures_[2];
  uint32_t programFixedColor_ = 0, programDirectional_ = 0, programScreen_ = 0;
  uint32_t screenVertexInput_ = kScreenVertexFormat;
  std::vector<DeviceResourceClient*> polygons_;
  std::vector<DeviceResourceClient*> fonts_;

  // Mesh pools: static vertices, dynamic vertices, indices.
  std::vector<std::unique_ptr<VertexBufferRecord>> staticBlocks_;
  std::vector<std::unique_ptr<VertexBufferRecord>> dynamicBlocks_;
  std::vector<std::unique_ptr<IndexBufferRecord>> indexBlocks_;
  // Blocks released by ReleasePools while parts still pointed at them; freed with the
  // last part.
  std::vector<std::unique_ptr<VertexBufferRecord>> detachedVertexBlocks_;
  std::vector<std::unique_ptr<IndexBufferRecord>> detachedIndexBlocks_;

  // State caches.
  TextureStageCache stages_[kStageCount];
  uint32_t renderStates_[gpu::kRenderStateSlots] = {};
  bool renderStateKnown_[gpu::kRenderStateSlots] = {};
  uint32_t lastFlags_ = 0;
  uint32_t blendPair_ = blend_pair::kOneZero;
  bool blendOn_ = false;
  uint32_t alphaRef_ = 63;
  uint32_t cullMode_ = gpu::kCullClockwise;  // the views' cull mode
  uint32_t deviceCull_ = 0;                  // the cull mode last sent (0 = unknown)
  gpu::VertexBufferHandle boundStream_;
  uint32_t boundInput_ = 0;
  bool inScene_ = false;
  bool worldChanged_ = false;  // a world transform other than the identity was sent
  bool fogSwitch_ = false;

  float mipLodBias_ = 0.0f;
  // The saved view state.
  bool viewStateSaved_ = false;
  gpu::Matrix savedView_;
  gpu::Matrix savedProjection_;
  gpu::Viewport savedViewport_;

  // Gamma.
  gpu::GammaRamp fadeStart_;
  gpu::GammaRamp fadeEnd_;
  float fadeSpan_ = 0.0f;  // seconds; 0 = no fade running
  EngineTimer fadeTimer_;
  int gammaLock_ = 0;
};
