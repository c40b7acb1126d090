// The loading screen's painter: pictures, pacing and the guard against re-entry.
#include "shell/loading_screen.h"

#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/direct_draw.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/movie/movie.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/util/safe_snprintf.h"
#include "shell/trace_log.h"

LoadingScreen::LoadingScreen(const TickClock& clock) : paceTimer_(clock), soundTimer_(clock) {}

void LoadingScreen::Prepare(const char* folder, const char* sceneName) {
  FreePictures();
  running_ = true;
  fadeSet_ = false;
  drawnOnce_ = false;
  frameIndex_ = 0;
  drawnFrames_ = 0;
  paceTimer_.Init();
  soundTimer_.Init();
  if (blitter_ == nullptr) return;
  // Nobody sees the drawing (GraphicsDevice::IsDrawingSeen: a headless run that keeps no log):
  // no picture is read; the screen still paces its frames and services the sound.
  if (!GraphicsDevice::Global().IsDrawingSeen()) return;

  const std::string named =
      std::string(folder ? folder : "") + (sceneName ? sceneName : "") + kBackgroundSuffix;
  if (sceneName != nullptr && sceneName[0] != '\0') background_ = blitter_->Load(named.c_str());
  if (background_.id == 0) background_ = blitter_->Load(kFallbackBackground);
  if (background_.id == 0) TRACE(2, "No loading-screen picture (%s or %s)", named.c_str(), kFallbackBackground);

  // The frames are read while the archive is open and the archive is closed again: the
  // pictures stay loaded, the archive is not needed while the session runs.
  MasArchive* archive = nullptr;
  if (EngineCore::OpenMasFile(&archive, kFrameArchive) != 0 || archive == nullptr) {
    TRACE(2, "No loading-screen animation (%s)", kFrameArchive);
    return;
  }
  for (int n = 0; n < kMaxFrames; ++n) {
    char name[32];
    SafeSnprintf(name, sizeof(name) - 1, kFrameNameFormat, n);
    if (archive->Seek(name) != 0) break;
    LoadingBlitter::Picture frame = blitter_->Load(name);
    if (frame.id == 0) break;
    frames_.push_back(frame);
  }
  EngineCore::CloseMasFile(archive);
}

void LoadingScreen::Tick(double value) {
  if (!running_ || painting_) return;
  painting_ = true;
  const bool final = value == kFinalValue;
  if (host_ != nullptr) {
    if (!fadeSet_) {
      host_->SetSoundFadeTime(kSoundFadeSeconds);
      fadeSet_ = true;
    }
    host_->ServiceSound(soundTimer_.Lap());
    // Messages keep the window alive while the session loads; a request for a frame that
    // comes back through this pump finds the painter busy and returns.
    host_->PumpMessages();
  }
  if (running_ && (final || !drawnOnce_ || paceTimer_.Elapsed() >= kFrameInterval)) {
    Draw();
    paceTimer_.Reset(true);
  }
  if (final && running_) {
    FreePictures();
    running_ = false;
    if (host_ != nullptr) host_->LoadingEnded();
  }
  painting_ = false;
}

void LoadingScreen::Stop() {
  FreePictures();
  running_ = false;
}

void LoadingScreen::FrameRect(int frameWidth, int frameHeight, int screenWidth, int screenHeight,
                              int* x, int* y, int* width, int* height) {
  // Placed on the 800 x 600 layout (centred, a little above the bottom edge), then scaled.
  const int layoutX = (kLayoutWidth - frameWidth) / 2;
  const int layoutY = kLayoutHeight - kFrameBottomMargin - frameHeight;
  *x = layoutX * screenWidth / kLayoutWidth;
  *y = layoutY * screenHeight / kLayoutHeight;
  *width = frameWidth * screenWidth / kLayoutWidth;
  *height = frameHeight * screenHeight / kLayoutHeight;
}

void LoadingScreen::Draw() {
  if (blitter_ == nullptr || !blitter_->BeginFrame()) return;
  int screenWidth = 0, screenHeight = 0;
  blitter_->GetScreenSize(&screenWidth, &screenHeight);
  if (background_.id != 0) blitter_->Draw(background_.id, 0, 0, screenWidth, screenHeight);
  if (!frames_.empty()) {
    const LoadingBlitter::Picture& frame = frames_[frameIndex_];
    int x, y, w, h;
    FrameRect(frame.width, frame.height, screenWidth, screenHeight, &x, &y, &w, &h);
    blitter_->Draw(frame.id, x, y, w, h);
    frameIndex_ = (frameIndex_ + 1) % static_cast<int>(frames_.size());
  }
  blitter_->EndFrame();
  if (host_ != nullptr) host_->PresentLoadingFrame();
  drawnOnce_ = true;
  ++drawnFrames_;
}

void LoadingScreen::FreePictures() {
  if (blitter_ != nullptr) {
    if (background_.id != 0) blitter_->Free(background_.id);
    for (const LoadingBlitter::Picture& frame : frames_) blitter_->Free(frame.id);
  }
  background_ = LoadingBlitter::Picture{};
  frames_.clear();
}

// --- The device blitter ----------------------------------------------------------------

namespace {

// A screen vertex: position in pixels (z, rhw), colour, one coordinate pair.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;  // the texel as it is

}  // namespace

LoadingBlitter::Picture DeviceLoadingBlitter::Load(const char* name) {
  if (!TextureDevice::Global().Ready()) return Picture{};
  // Pictures with an alpha channel keep it (the animation frames); the others take the
  // display's format. Loading pictures are never reduced by the texture detail.
  int width = 0, height = 0, depth = 0, format = 0;
  if (EngineCore::GetImageInfo(name, &width, &height, &depth, &format) != 0) return Picture{};
  const bool alpha = format == Texture::kFormatArgb;
  OverlayImage* image = nullptr;
  const uint32_t loadFlags = Texture::kSystemTexture | (alpha ? Texture::kNoColorKey : 0);
  if (EngineCore::LoadOverlayImage(&image, name, 0, 0, 0, 0, loadFlags, OverlayImage::kKeepFullSize) != 0) {
    TRACE(1, "Loading screen: %s", EngineCore::LastErrorText());
    return Picture{};
  }
  pictures_.push_back(Slot{image, alpha});
  return Picture{static_cast<int>(pictures_.size()), image->bitmap.Width(), image->bitmap.Height()};
}

OverlayImage* DeviceLoadingBlitter::ImageOf(int id) const {
  if (id < 1 || id > static_cast<int>(pictures_.size())) return nullptr;
  return pictures_[size_t(id - 1)].image;
}

bool DeviceLoadingBlitter::HasAlpha(int id) const {
  return ImageOf(id) != nullptr && pictures_[size_t(id - 1)].alpha;
}

void DeviceLoadingBlitter::Free(int id) {
  if (id < 1 || id > static_cast<int>(pictures_.size())) return;
  Slot& slot = pictures_[size_t(id - 1)];
  if (slot.image != nullptr) EngineCore::ReleaseOverlayImage(slot.image);
  if (slot.movie != nullptr) EngineCore::CloseMovie(slot.movie);
  slot = Slot{};
  // Ids are indices: the list empties once every picture is freed.
  while (!pictures_.empty() && pictures_.back().image == nullptr) pictures_.pop_back();
}

LoadingBlitter::Picture DeviceLoadingBlitter::OpenMovie(const char* name) {
  if (!TextureDevice::Global().Ready()) return Picture{};
  Movie* movie = nullptr;
  if (EngineCore::OpenMovie(&movie, name, 0, nullptr) != 0 || movie == nullptr) {
    TRACE(1, "Movie: %s", EngineCore::LastErrorText());
    return Picture{};
  }
  // The frames go into a picture of the movie's size of its own (the name keeps it apart
  // from any loaded picture).
  char key[96];
  SafeSnprintf(key, sizeof(key) - 1, "MOVIEFRAME_%s", movie->Name().c_str());
  OverlayImage* image = nullptr;
  if (EngineCore::LoadOverlayImage(&image, key, movie->Width(), movie->Height(), Texture::kFormatArgb, 0,
                                   Texture::kSystemTexture | Texture::kNoColorKey, OverlayImage::kKeepFullSize) != 0) {
    TRACE(1, "Movie: %s", EngineCore::LastErrorText());
    EngineCore::CloseMovie(movie);
    return Picture{};
  }
  pictures_.push_back(Slot{image, false, movie, false});
  return Picture{static_cast<int>(pictures_.size()), movie->Width(), movie->Height()};
}

int DeviceLoadingBlitter::StepMovie(int id) {
  if (id < 1 || id > static_cast<int>(pictures_.size())) return -1;
  Slot& slot = pictures_[size_t(id - 1)];
  if (slot.movie == nullptr || slot.image == nullptr) return -1;
  const uint32_t before = slot.movie->CurrentFrame();
  const int result = slot.movie->Update(&slot.image->bitmap, Movie::kSkipWhenNotDue);
  if (result < 0) return -1;
  const bool decoded = slot.movie->CurrentFrame() != before || slot.movie->GetFrameCount() == 1;
  // The counter is back at 0 after the last frame: the movie has played to its end.
  const bool ended = slot.started && decoded && slot.movie->CurrentFrame() == 0;
  if (decoded) slot.started = true;
  return ended ? 1 : 0;
}

void DeviceLoadingBlitter::GetScreenSize(int* width, int* height) {
  const gpu::PresentParams& params = GraphicsDevice::Global().PresentParams();
  *width = static_cast<int>(params.width);
  *height = static_cast<int>(params.height);
}

bool DeviceLoadingBlitter::BeginClearedFrame() {
  GraphicsDevice& device = GraphicsDevice::Global();
  gpu::Device* gpuDevice = device.Device();
  if (gpuDevice == nullptr) return false;
  device.BeginScene(0);
  // The whole screen, whatever view drew last.
  const gpu::PresentParams& params = device.PresentParams();
  gpu::Viewport whole;
  whole.width = params.width;
  whole.height = params.height;
  gpuDevice->SetViewport(whole);
  ViewClearInfo black;
  black.clearColor = true;
  device.ClearView(black, false);
  return true;
}

bool DeviceLoadingBlitter::BeginFrame() {
  if (!BeginClearedFrame()) return false;
  GraphicsDevice& device = GraphicsDevice::Global();
  quads_ = new VertexBufferRecord;
  quads_->format = GraphicsDevice::kScreenVertexFormat;
  quads_->stride = sizeof(ScreenVertex);
  quads_->count = kQuadsPerFrame * 4;
  quads_->flags = buffer_flags::kDynamic | buffer_flags::kWriteOnly;
  if (device.CreateVertexBuffer(quads_) != 0) {
    delete quads_;
    quads_ = nullptr;
  }
  quadsUsed_ = 0;
  return true;
}

void DeviceLoadingBlitter::Draw(int id, int x, int y, int width, int height) {
  if (quads_ == nullptr || quadsUsed_ >= kQuadsPerFrame) return;
  if (id < 1 || id > static_cast<int>(pictures_.size()) || pictures_[size_t(id - 1)].image == nullptr) return;
  const Slot& slot = pictures_[size_t(id - 1)];
  GraphicsDevice& device = GraphicsDevice::Global();
  const uint32_t first = static_cast<uint32_t>(quadsUsed_) * 4;
  auto* v = static_cast<ScreenVertex*>(device.LockVertexBuffer(quads_, buffer_flags::kDiscardHint, first, 4));
  if (v == nullptr) return;
  const float left = float(x), top = float(y), right = float(x + width), bottom = float(y + height);
  const ScreenVertex topLeft{left, top, 0.0f, 1.0f, kOpaqueWhite, 0.0f, 0.0f};
  const ScreenVertex topRight{right, top, 0.0f, 1.0f, kOpaqueWhite, 1.0f, 0.0f};
  const ScreenVertex bottomRight{right, bottom, 0.0f, 1.0f, kOpaqueWhite, 1.0f, 1.0f};
  const ScreenVertex bottomLeft{left, bottom, 0.0f, 1.0f, kOpaqueWhite, 0.0f, 1.0f};
  // A fan around the rectangle that the views' cull mode keeps: counter-clockwise on the
  // screen while clockwise triangles are culled, clockwise otherwise.
  v[0] = topLeft;
  v[2] = bottomRight;
  if (device.CullMode() == gpu::kCullClockwise) {
    v[1] = bottomLeft;
    v[3] = topRight;
  } else {
    v[1] = topRight;
    v[3] = bottomLeft;
  }
  device.UnlockVertexBuffer(quads_);
  Draw2DCall call;
  call.buffer = quads_;
  call.texture = &slot.image->bitmap;
  call.options = slot.alpha ? draw_options::kAlpha : 0;
  call.firstVertex = first;
  call.fanVertices = 4;
  // Clamped: a picture's edge must not pick up texels of the opposite edge.
  device.Stage(0).SetAddressU(1);
  device.Stage(0).SetAddressV(1);
  device.Draw2DBuffer(call);
  ++quadsUsed_;
}

void DeviceLoadingBlitter::EndFrame() {
  GraphicsDevice& device = GraphicsDevice::Global();
  if (quads_ != nullptr) {
    device.ReleaseVertexBuffer(quads_);
    delete quads_;
    quads_ = nullptr;
  }
  device.EndScene(1);
}
