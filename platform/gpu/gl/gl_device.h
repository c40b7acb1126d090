// The OpenGL device. Frames are drawn into an offscreen back buffer (a framebuffer object
// at the mode's size); Present resolves it into the held frame and a final pass shows the
// held frame in the window through the gamma ramp, scaled to the window.
//
// Conventions (docs/gl-backend.md): row 0 of every image is its top row, in textures,
// render targets and read-backs alike; the clip origin is the upper left and depth runs
// from 0 to 1; pixel centres of screen positions lie on integers; matrices are row-vector
// matrices uploaded as they are.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/gl/frame_pacer.h"
#include "platform/gpu/gl/frame_repeat.h"
#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gl/gl_programs.h"
#include "platform/gpu/gpu_device.h"

struct SDL_Window;

namespace gpu::gl {

class GlSystem;

// One frame as the window showed it, top row first, 0xAARRGGBB per pixel.
struct ShownFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

class GlDevice : public Device {
 public:
  GlDevice(GlSystem* system, uint32_t behaviour, const PresentParams& params, void* window);
  ~GlDevice() override;

  // Makes the back buffer, the held frame and the device's own objects: kOk or a failure.
  Result Init();

  // Whether presents with these parameters wait for the vertical blank: a full-screen
  // device unless its interval is immediate, a window with the copy-with-sync swap.
  static bool WaitsForVerticalBlank(const PresentParams& params);

  // --- Inspection for tests and diagnostics.
  // The back buffer before the gamma pass, top row first, 0xAARRGGBB per pixel.
  Result ReadBackBuffer(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
  // While on, every frame shown in the window is also read back and kept.
  void SetFrameCapture(bool on) { capture_ = on; }
  std::vector<ShownFrame> TakeShownFrames() { return std::move(shown_); }
  uint32_t SwapCount() const { return swaps_; }
  // Presents that showed nothing new: frames left undrawn because they repeated the frame
  // shown, and dry frames dropped because they did not.
  uint32_t RepeatedFrames() const { return repeated_; }
  uint32_t DroppedFrames() const { return dropped_; }
  // While set, every draw is also copied into `sink` (see gl_backend.h).
  void SetDrawCapture(std::vector<GlDrawCapture>* sink) { drawCapture_ = sink; }
  // Waits until OpenGL has carried out every command given so far.
  void Finish();
  size_t ProgramCount() const { return programs_.Size(); }
  size_t ProgramBuilds() const { return programs_.Builds(); }
  // What the last failed program build said (empty when none failed).
  const std::string& LastProgramError() const { return programError_; }

  // --- Device.
  Result TestCooperativeLevel() override;
  Result Reset(PresentParams* params) override;
  Result Present() override;
  void SetPacedPresents(bool paced) override { pacedPresents_ = paced; }
  void AllowRepeatedFrame() override { repeat_.Allow(); }
  // The refresh period presents are paced to, in seconds.
  double PresentPeriod() const { return pacer_.Period(); }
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
  // One mip level's bytes in the layer's layout (empty while the level lives only in GL).
  struct Level {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
    uint32_t locks = 0;
    bool written = false;  // a writing lock is open or was since the last upload
  };
  struct TextureRes {
    Format format = Format::kUnknown;
    uint32_t usage = 0;
    Pool pool = Pool::kDefault;
    GLuint gl = 0;               // 0 for system-memory textures
    std::vector<Level> levels;
    std::vector<uint32_t> levelSurfaces;
    bool dirty = true;           // system memory: changed since the last UpdateTexture
    uint64_t deviceBytes = 0;
  };
  enum class SurfaceKind { kImage, kRenderTarget, kDepth, kBackBuffer, kLevel };
  struct SurfaceRes {
    SurfaceKind kind = SurfaceKind::kImage;
    Format format = Format::kUnknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 0;
    bool lockable = true;
    std::vector<uint8_t> bytes;  // image surfaces; the staging copy of a locked GL surface
    uint32_t locks = 0;
    bool lockWrites = false;
    GLuint texture = 0;          // GL storage of targets and the back buffer (single-sampled)
    GLuint renderbuffer = 0;     // multisampled colour, and depth
    uint32_t owner = 0;          // levels: the texture
    uint32_t level = 0;
    uint64_t deviceBytes = 0;
  };
  struct BufferRes {
    uint32_t usage = 0;
    Pool pool = Pool::kDefault;
    uint32_t format = 0;         // vertex format, or the index Format
    std::vector<uint8_t> bytes;  // the CPU copy every lock writes into
    uint32_t locks = 0;
    GLuint gl = 0;
    uint32_t dirtyBegin = 0;     // bytes not yet uploaded: [dirtyBegin, dirtyEnd)
    uint32_t dirtyEnd = 0;
    bool orphan = false;         // a discarding lock: new storage at the next upload
    // Index buffers: the highest index of ranges drawn before ((start << 32) | count),
    // forgotten whenever the buffer is written.
    std::unordered_map<uint64_t, uint32_t> highest;
  };
  // Where an image's pixels are: bytes on the CPU, storage in GL, or both.
  struct ImageView {
    Format format = Format::kUnknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* cpu = nullptr;      // rows of FormatRowBytes(format, width)
    GLuint texture = 0;
    GLint level = 0;
    GLuint renderbuffer = 0;
    uint32_t samples = 0;
    TextureRes* texRes = nullptr;  // a texture level: its texture
    uint32_t texLevel = 0;
  };
  // What the device last told GL, so that unchanged state is not sent again. Present's
  // pass and copies disturb it; Invalidate forgets it.
  struct GlCache {
    GLuint framebuffer = ~0u;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1.0f, -1.0f};
    int depthTest = -1, depthMask = -1, blend = -1, cull = -1;
    GLenum depthFunc = 0, blendSrc = 0, blendDst = 0, cullFace = 0, polygonMode = 0;
    GLuint program = ~0u;
    GLuint textures[kMaxStages] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    uint32_t samplerState[kMaxStages][6] = {};
    bool samplerKnown[kMaxStages] = {};
    GLuint vertexBuffer = ~0u;
    uint32_t vertexStride = ~0u;
    uint32_t vertexFormat = ~0u;
    GLuint indexBuffer = ~0u;
  };

  uint32_t NewId() { return nextId_++; }
  // Makes the context current on the window frames go to; false when SDL refuses.
  bool MakeCurrent();
  void ResetStates();
  void Invalidate() { cache_ = GlCache{}; }
  Result MakeBackBuffer();
  void FreeBackBuffer();
  void FreeSurfaceStorage(SurfaceRes* s);
  Result MakeColorStorage(Format format, uint32_t width, uint32_t height, uint32_t samples,
                          GLuint* texture, GLuint* renderbuffer);
  size_t DefaultPoolResources() const;
  uint64_t ImageBytes(Format f, uint32_t w, uint32_t h, uint32_t samples) const;

  // Images.
  bool ViewOf(SurfaceHandle s, ImageView* out);
  bool IsColorTarget(const SurfaceRes& s) const;
  void UploadLevel(TextureRes* t, uint32_t level);
  // Folds an upload of `rows` rows of `rowBytes` (the first at `first`, `pitch` apart) into
  // the frame's digest.
  void DigestUpload(const ImageView& dst, const Rect& r, const Point& at, const uint8_t* first,
                    uint32_t pitch, uint32_t rowBytes, uint32_t rows);
  void UploadRect(const ImageView& dst, const uint8_t* rows, uint32_t pitch, const Rect& r,
                  const Point& at);
  // Reads a rectangle of a GL image into rows of `pitch` bytes, top row first, in the
  // image's own layout or (client, type) when given. False for images GL cannot read.
  bool ReadPixels(const ImageView& src, const Rect& r, uint8_t* out, uint32_t pitch,
                  GLenum client = 0, GLenum type = 0);
  bool AttachForRead(const ImageView& v);
  void ForgetFramebuffersOf(uint32_t surfaceId);
  GLuint FramebufferFor(uint32_t colorId, uint32_t depthId);
  bool Attach(GLenum target, GLenum point, const ImageView& v);
  bool ClearImage(const ImageView& v, uint32_t color);

  // Buffers.
  Result MakeBuffer(uint32_t bytes, uint32_t usage, Pool pool, uint32_t format, BufferRes* out);
  Result LockBuffer(BufferRes* b, uint32_t offset, uint32_t bytes, uint32_t flags, void** out);
  Result UnlockBuffer(BufferRes* b);
  void UploadBuffer(BufferRes* b);

  // Drawing.
  Result PrepareDraw();
  // Copies a draw into drawCapture_: `first` is the first vertex, or with `indexed` the
  // first index.
  void CaptureDraw(Primitive type, uint32_t count, uint32_t first, bool indexed);
  void BuildKey(const VertexLayout& layout, ProgramKey* key) const;
  void SetUniforms(const Program& program, const ProgramKey& key);
  bool VerticesInside(uint64_t last) const;
  // Whether a draw under the state ApplyFixedState set would leave the target as it is.
  bool DrawChangesNothing() const;
  void ApplyFixedState();
  void ApplySamplers(uint32_t stages);
  void ApplyVertexInput(const VertexLayout& layout, GLuint buffer, uint32_t stride);
  void SetCap(GLenum cap, bool on, int* cached);

  // Repeated frames: what a draw or clear reads folded into the frame's digest (for a
  // draw the vertices firstVertex.. of the stream; a clear passes its colour and depth as
  // firstVertex), and whether this frame's draws into the back buffer are left out.
  enum DigestKind : uint32_t { kDigestDraw = 1, kDigestIndexedDraw, kDigestClear };
  void DigestDrawState(uint32_t kind, uint32_t type, uint32_t count, uint64_t firstVertex,
                       uint32_t vertexCount);
  bool DryTarget() const { return repeat_.Dry() && renderTarget_ == backBuffer_; }
  // Reading the back buffer (or the window's frame) while dry reads the frame shown.
  void ReadingBackBuffer(SurfaceHandle s) {
    if (repeat_.Dry() && s == backBuffer_) repeat_.Spoil();
  }

  // Present.
  Result BuildPresentProgram();
  void ResolveHeldFrame();
  void ShowHeldFrame();
  void KeepShownFrame();
  // Sets the swap interval and the pacing from params_ (at Init and Reset).
  void ApplyInterval();
  void UploadGammaRamp();
  SDL_Window* PresentWindow();

  GlSystem* system_;
  uint32_t behaviour_;
  PresentParams params_;
  void* window_;               // the window handle frames are shown in (null: hidden window)
  Caps caps_;
  bool inScene_ = false;
  uint32_t nextId_ = 1;
  uint64_t deviceBytes_ = 0;

  std::unordered_map<uint32_t, TextureRes> textures_;
  std::unordered_map<uint32_t, SurfaceRes> surfaces_;
  std::unordered_map<uint32_t, BufferRes> vertexBuffers_;
  std::unordered_map<uint32_t, BufferRes> indexBuffers_;
  std::unordered_map<uint32_t, VertexProgram> vertexPrograms_;
  std::map<std::pair<uint32_t, uint32_t>, GLuint> framebuffers_;  // (colour, depth) ids

  SurfaceHandle backBuffer_;
  SurfaceHandle autoDepth_;
  SurfaceHandle renderTarget_;
  SurfaceHandle depth_;

  // Drawing state as the engine set it.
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
  float constants_[kProgramConstants * 4] = {};

  // GL objects of the device.
  GlCache cache_;
  ProgramCache programs_;
  std::string programError_;
  GLuint vertexArray_ = 0;
  uint32_t drawVertexBytes_ = 0;  // bytes of one vertex of the draw being made
  GLuint presentVertexArray_ = 0; // the final pass reads no vertex arrays
  GLuint samplers_[kMaxStages] = {};
  GLuint readFramebuffer_ = 0;
  GLuint drawFramebuffer_ = 0;

  // Present: the held frame, the gamma table and the final pass.
  GLuint heldTexture_ = 0;
  GLuint heldFramebuffer_ = 0;
  bool heldValid_ = false;
  bool rampWaitsForFrame_ = false;  // a ramp change now waits for the next present
  GLuint gammaTexture_ = 0;
  GLuint presentProgram_ = 0;
  GLint presentFrame_ = -1, presentLut_ = -1;
  GammaRamp gamma_;
  bool capture_ = false;
  std::vector<GlDrawCapture>* drawCapture_ = nullptr;
  std::vector<ShownFrame> shown_;
  uint32_t swaps_ = 0;
  // Presents that should wait for the vertical blank are kept a refresh period apart.
  bool waitsForBlank_ = false;
  bool pacedPresents_ = false;  // SetPacedPresents: paced whatever the swap does
  FramePacer pacer_;
  // Frames that repeat the one shown are left undrawn (frame_repeat.h).
  FrameRepeat repeat_;
  uint32_t repeated_ = 0;
  uint32_t dropped_ = 0;
  // The window's size and its redraw requests when the held frame was last shown: a window
  // that needs its picture again gets the held frame while frames repeat.
  int shownWidth_ = 0, shownHeight_ = 0;
  uint32_t shownRedraws_ = 0;
};

}  // namespace gpu::gl
