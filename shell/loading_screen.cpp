// The loading screen's painter: pictures, pacing and the guard against re-entry.
#include "shell/loading_screen.h"

#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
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

LoadingBlitter::Picture DeviceLoadingBlitter::Load(const char* /*name*/) {
  // Pictures reach the device through the engine's texture loading, which is not part of
  // the engine yet: until then the loading screen shows its frames black.
  return Picture{};
}

void DeviceLoadingBlitter::Free(int /*id*/) {}

void DeviceLoadingBlitter::GetScreenSize(int* width, int* height) {
  const gpu::PresentParams& params = GraphicsDevice::Global().PresentParams();
  *width = static_cast<int>(params.width);
  *height = static_cast<int>(params.height);
}

bool DeviceLoadingBlitter::BeginFrame() {
  GraphicsDevice& device = GraphicsDevice::Global();
  if (device.Device() == nullptr) return false;
  device.BeginScene(0);
  ViewClearInfo black;
  black.clearColor = true;
  device.ClearView(black, false);
  return true;
}

void DeviceLoadingBlitter::Draw(int /*id*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}

void DeviceLoadingBlitter::EndFrame() { GraphicsDevice::Global().EndScene(1); }
