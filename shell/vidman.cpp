// VidMan: display set-up, the session's scene behind the loading screen, frame present,
// pause and the frame clock.
#include "shell/vidman.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "ai/ai_db.h"
#include "audio/sound.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/device/pixel_formats.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/util/safe_snprintf.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/blit_loading_blitter.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "platform/window/cursor.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "presentation/specialfx.h"
#include "replay/replay.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "shell/controls.h"
#include "shell/dictionary.h"
#include "shell/frame_rate_display.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "shell/message_log_draw.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"

namespace {

// Session types as Game numbers them.
constexpr int kSessionRace = 7;

// Without a device to present (and wait for), a frame would take no time at all; such a
// loop is kept near 60 frames a second instead of spinning a core.
constexpr auto kFramePaceWithoutDevice = std::chrono::milliseconds(16);

// The desktop's depth in the bits the mode list uses (24 for 32-bit colour without alpha);
// 0 when unknown.
int DesktopBitDepth(const DisplayAdapter& adapter) {
  gpu::System* system = GraphicsDevice::Global().System();
  if (system == nullptr) return 0;
  gpu::DisplayMode desktop;
  if (gpu::Failed(system->GetCurrentMode(adapter.ordinal, &desktop))) return 0;
  int engineFormat = 0;
  LookupPixelFormat(desktop.format, nullptr, &engineFormat);
  return BitsPerPixelOfFormat(engineFormat);
}

// A folder without its trailing separator, as search paths are given.
void WithoutTrailingSeparator(const char* folder, char* out, size_t size) {
  SafeSnprintf(out, size - 1, "%s", folder);
  size_t n = std::strlen(out);
  while (n > 0 && (out[n - 1] == '\\' || out[n - 1] == '/')) out[--n] = '\0';
}

// The scene's name: the file name without its folder and extension ("Oval").
void SceneNameOf(const char* file, char* out, size_t size) {
  const char* base = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  SafeSnprintf(out, size - 1, "%s", base);
  char* dot = std::strrchr(out, '.');
  if (dot != nullptr) *dot = '\0';
}

// The pump's pass asks the loading screen for a frame while a session loads.
void LoadingScreenFromPump() { GetVidMan().DrawLoadingScreen(0, 0.0); }
// So does each progress report of the scene loader; the percentage is not shown.
void LoadingScreenFromProgress(int /*code*/, float /*percent*/) { GetVidMan().DrawLoadingScreen(0, 0.0); }

DeviceLoadingBlitter& DefaultBlitter() {
  static DeviceLoadingBlitter blitter;
  return blitter;
}

}  // namespace

void DisplayDriverIdentifier(int n, char* out, size_t size) {
  if (out == nullptr || size < 2) return;
  SafeSnprintf(out, size - 1, "%s", VidMan::kNoDeviceText);
  const DisplayAdapter* adapter = EngineCore::GetAdapter(n);
  if (adapter == nullptr) return;
  const AdapterRecord* record = GraphicsDevice::Global().GetAdapter(adapter->TableIndex());
  if (record != nullptr) GraphicsDevice::AdapterGuidText(record->guid, out, size);
}

// --- Visibility groups ------------------------------------------------------------------

VisGroupBits LoadVisGroupBits(int shadowDetail) {
  switch (shadowDetail) {
    case 1: return {0x4 | 0x8, 0x1 | 0x2 | 0x10};
    case 2: return {0x2 | 0x4 | 0x8, 0x1 | 0x10};
    case 3: return {0x1 | 0x2 | 0x4 | 0x8, 0x10};
    default: return {0x10, 0x1 | 0x2 | 0x4 | 0x8};
  }
}

VisGroupBits DrawVisGroupBits(int sessionType) {
  if (sessionType >= 0 && sessionType <= 4) return {0x80 | 0x100, 0x40};
  if (sessionType == 5) return {0x40 | 0x100, 0x80};
  if (sessionType == 6 || sessionType == 7) return {0x40 | 0x80, 0x100};
  return {0, 0x40 | 0x80 | 0x100};
}

// --- The default context: the game's managers -------------------------------------------

bool VidManContext::IsDedicatedServer() { return GetNetComm().IsDedicatedServer(); }
bool VidManContext::IsNetworkGame() { return GetNetComm().IsNetworkGame(); }
bool VidManContext::IsReplayPlayback() { return GetReplay().IsPlayingBack(); }
bool VidManContext::IsAutoLaunchLocalMode() { return GetAutoLaunch().IsLocalModeActive(); }
int VidManContext::GetSessionType() { return GetGame().GetSession(); }
bool VidManContext::IsGamePaused() { return GetGame().IsPaused(); }
void VidManContext::SetGamePaused(bool paused) { GetGame().SetPaused(paused); }
bool VidManContext::IsOptionsPaused() { return GetOptions().IsPaused(); }
bool VidManContext::IsPauseControlPressed() { return GetHWInput().IsControlPressed(kControlPause); }
bool VidManContext::IsFrameRateControlPressed() {
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  for (int i = 0; i < keyboard.GetEventCount(); ++i) {
    if (keyboard.GetEvent(i) == VidMan::kFrameRateKey) return true;
  }
  return false;
}
int VidManContext::GetKeyEventCount() { return GetHWInput().GetKeyboard().GetEventCount(); }
int VidManContext::GetKeyEvent(int index) { return GetHWInput().GetKeyboard().GetEvent(index); }
void VidManContext::PauseSound() { GetSound().PauseAllSounds(); }
void VidManContext::ResumeSound() { GetSound().ResumeAllSounds(); }
// The loading screen fades the music out and services it; its end sets the feeder's mode.
void VidManContext::SetSoundFadeTime(double seconds) { GetSound().FadeOutMusic(static_cast<float>(seconds)); }
void VidManContext::ServiceSound(double seconds) { GetSound().ServiceMusic(seconds); }
void VidManContext::SetSoundServiceMode(int mode) { GetSound().SetServiceMode(mode); }
void VidManContext::AddMessage(const char* text, int level) { GetMessageLog().AddMessage(text, level); }
void VidManContext::RemoveMessages(const char* containing) { GetMessageLog().RemoveMessage(containing, true); }
const char* VidManContext::Translate(const char* key) {
  Dictionary& dictionary = GetDictionary();
  dictionary.Translate(key, nullptr, 0);
  return dictionary.SharedText();
}
// Nothing holds the player's controls yet (no front-end hold, no cars).
// The countdown hands the player's car back to the player.
void VidManContext::ReturnControls() {
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) player->GetVehicle().SetControlMode(kModeFullModel, 1);
}
// The effects and the AI database keep no device resources yet.
void VidManContext::RecoverLostDevice() {}
int VidManContext::PumpMessages() { return GetOSMan().PumpMessages(); }
void VidManContext::PollInput(double seconds) { GetHWInput().Poll(seconds); }

// --- VidMan -----------------------------------------------------------------------------

VidMan& GetVidMan() {
  static VidMan vid;
  return vid;
}

VidMan::VidMan() {
  frameTimer_.Init();
  loading_.SetHost(this);
  loading_.SetBlitter(&DefaultBlitter());
}

void VidMan::SetContext(VidManContext* context) { context_ = context; }

void VidMan::SetClock(const TickClock& clock) {
  clock_ = &clock;
  frameTimer_.SetClock(clock);
  frameTimer_.Init();
  loading_.SetClock(clock);
}

const TickClock& VidMan::GetClock() const { return clock_ != nullptr ? *clock_ : SystemTickClock(); }

VidManContext& VidMan::Context() {
  static VidManContext defaults;
  return context_ != nullptr ? *context_ : defaults;
}

void VidMan::SetBlitter(LoadingBlitter* blitter) {
  blitter_ = blitter;
  loading_.SetBlitter(&Blitter());
}

DisplayAdapter* VidMan::CurrentAdapter() const { return EngineCore::GetAdapter(driverIndex_); }

// --- Enter and the display choice -------------------------------------------------------

int VidMan::Enter() {
  TRACE(2, "Entered VidMan::Enter()");
  frameTimer_.Init();
  VidManContext& context = Context();
  const bool dedicated = context.IsDedicatedServer();

  if (EngineCore::Create(&core_, nullptr, 0, 0, 0) != 0) {
    TRACE(1, "TOLK error : %s", EngineCore::LastErrorText());
    return 1;
  }
  EngineCore::BuildAdapterList(0);
  if ((dedicated ? ChooseDedicatedMode() : ChooseDisplay()) != 0) return 1;

  OSMan& os = GetOSMan();
  if (os.CreateWindows(width_, height_) != 0) {
    TRACE(1, "Could not create the game windows");
    return 1;
  }
  EngineCore::SetOutputValues(width_, height_, os.GetRenderWindow());
  // The screen size that views, overlays, fonts and the message log's layout follow.
  View::SetScreenSize(width_, height_);
  GetMessageLog().SetScreenSize(width_, height_);
  const Config& config = GetConfig();
  GraphicsDevice::Global().SetVertexProcessing(config.GetVbStrategy());
  deviceFlags_ = (windowed_ ? request_flags::kWindowed : request_flags::kFullScreen) |
                 request_flags::ForSamples(config.GetFsaa() > 0 ? uint32_t(config.GetFsaa()) : 0) |
                 (config.GetVsync() ? request_flags::kVerticalSync : 0);
  if (EngineCore::SelectDisplayMode(driverIndex_, width_, height_, format_, refresh_, deviceFlags_, 0) != 0) {
    TRACE(1, "TOLK error : %s", EngineCore::LastErrorText());
    return 1;
  }
  deviceReady_ = true;
  deviceLost_ = false;
  TRACE(2, "Display: driver %d, mode %d (%d x %d, %d bit, %d Hz), %s", driverIndex_, modeIndex_,
        width_, height_, bitDepth_, refresh_, windowed_ ? "windowed" : "full screen");

  // The first picture the player sees is black, not whatever the new buffers held.
  GraphicsDevice& device = GraphicsDevice::Global();
  ViewClearInfo black;
  black.clearColor = true;
  for (int pass = 0; pass < 2; ++pass) {
    device.BeginScene(0);
    device.ClearView(black, false);
    device.EndScene(1);
    if (pass == 0) EngineCore::PresentFrame(deviceFlags_ & (kPresentWindowed | kPresentFullScreen));
  }
  // The front end's blit buffers; from now on the loading screen, the pictures and the
  // movies draw through them. A dedicated server draws nothing and makes none.
  if (!dedicated) {
    if (Blit::Create() != 0) TRACE(1, "Could not make the front end's blit buffers");
    loading_.SetBlitter(&Blitter());
  }
  return 0;
}

int VidMan::ChooseDisplay() {
  Config& config = GetConfig();
  int driver = config.GetVideoDriver();
  int mode = config.GetVideoMode();
  char identifier[64];
  DisplayDriverIdentifier(driver, identifier, sizeof(identifier));

  // No display-configuration program exists here: a driver that is not the configured one
  // (a fresh Config.ini names none) or a mode it does not offer is replaced by a choice of
  // our own, which is written back so the next start keeps it.
  bool rewrite = false;
  if (std::strcmp(identifier, config.GetVideoGuid()) != 0) {
    TRACE(2, "Display driver %d is \"%s\", Config.ini names \"%s\": choosing the display", driver,
          identifier, config.GetVideoGuid());
    driver = 0;
    rewrite = true;
  }
  const DisplayAdapter* adapter = EngineCore::GetAdapter(driver);
  if (adapter == nullptr || adapter->GetModeCount() < 1) {
    TRACE(1, "No display device with display modes: %s", EngineCore::LastErrorText());
    return 1;
  }
  if (adapter->GetMode(mode) == nullptr) {
    // The nearest mode the driver offers: the first or the last of its list.
    mode = std::clamp(mode, 0, adapter->GetModeCount() - 1);
    rewrite = true;
  }
  if (rewrite) {
    DisplayDriverIdentifier(driver, identifier, sizeof(identifier));
    config.SetVideoGuid(identifier);
    config.SetVideoDriver(driver);
    config.SetVideoMode(mode);
    if (config.Save()) {
      TRACE(2, "Display choice written to %s: VIDEOGUID=%s VIDEODRIVER=%d VIDEOMODE=%d",
            config.GetConfigPath(), identifier, driver, mode);
    } else {
      TRACE(1, "Could not write the display choice to %s", config.GetConfigPath());
    }
  }

  SelectDriver(driver);
  const DisplayModeInfo* info = adapter->GetMode(mode);
  modeIndex_ = mode;
  width_ = info->width;
  height_ = info->height;
  format_ = info->format;
  bitDepth_ = info->bitsPerPixel;
  refresh_ = info->refresh;
  windowed_ = config.GetWindowedMode();
  // A window shows the desktop's depth: a mode of another depth runs full screen.
  if (windowed_ && DesktopBitDepth(*adapter) != bitDepth_) {
    TRACE(2, "Mode depth %d differs from the desktop's: full screen", bitDepth_);
    windowed_ = false;
  }
  return 0;
}

int VidMan::ChooseDedicatedMode() {
  int driver = GetConfig().GetVideoDriver();
  if (EngineCore::GetAdapter(driver) == nullptr) driver = 0;
  const DisplayAdapter* adapter = EngineCore::GetAdapter(driver);
  windowed_ = true;
  const DisplayModeInfo* chosen = nullptr;
  if (adapter != nullptr) {
    SelectDriver(driver);
    const int depth = DesktopBitDepth(*adapter);
    for (int n = 0; n < adapter->GetModeCount() && chosen == nullptr; ++n) {
      const DisplayModeInfo* info = adapter->GetMode(n);
      if (info->bitsPerPixel == depth) chosen = info;
    }
  }
  if (chosen == nullptr) {
    TRACE(1, "Couldn't set an appropriate windowed mode for app while setting up dedicated server");
    return 1;
  }
  modeIndex_ = chosen->index;
  width_ = chosen->width;
  height_ = chosen->height;
  format_ = chosen->format;
  bitDepth_ = chosen->bitsPerPixel;
  refresh_ = chosen->refresh;
  return 0;
}

int VidMan::SelectDriver(int n) {
  const int count = EngineCore::AdapterCount();
  if (n < 0 || n >= count) return count;
  driverIndex_ = n;
  return 0;
}

int VidMan::Setup() {
  TRACE(2, "Entered VidMan::Setup()");
  return 0;
}

// --- Init: the session's scene behind the loading screen --------------------------------

int VidMan::Init() {
  TRACE(2, "Entered VidMan::Init()");
  // A session that never reached Post lets go of its scene first.
  ReleaseSession();
  sessionFlagsDone_ = false;
  const PlayerFile& profile = GetPlayerFile();
  // The profile's scene becomes the list's current one.
  GetSceneList().SelectByName(profile.scene.sceneDescription.Get());

  // Texture detail 3 loads textures at full size; each step below halves them once more.
  EngineCore::SetTextureReduction(std::clamp(3 - profile.graphics.textureDetail.Get(), 0, 3));
  EngineCore::SetOverlayFormatSwitch(profile.graphics.compressedTextures.Get());
  EngineCore::SetStageSwitch(profile.graphics.specular.Get());
  const VisGroupBits load = LoadVisGroupBits(profile.graphics.shadows.Get());
  EngineCore::SetLoadVisGroupMask(load.set, 1);
  EngineCore::SetLoadVisGroupMask(load.clear, 0);

  // The scene's own folder and the season's vehicles folder are searched while it loads.
  char scenePath[sizeof(sceneFolder_)];
  profile.GetSceneFolder(scenePath, sizeof(scenePath));
  WithoutTrailingSeparator(scenePath, sceneFolder_, sizeof(sceneFolder_));
  const Config& config = GetConfig();
  char seasonVehicles[sizeof(seasonVehiclesFolder_)];
  SafeSnprintf(seasonVehicles, sizeof(seasonVehicles) - 1, "%s%s", config.GetSeasonDir(), config.GetVehiclesDir());
  WithoutTrailingSeparator(seasonVehicles, seasonVehiclesFolder_, sizeof(seasonVehiclesFolder_));
  EngineCore::AddSearchPath(sceneFolder_);
  EngineCore::AddSearchPath(seasonVehiclesFolder_);
  sessionSearchPaths_ = true;

  DrawLoadingScreen(1, 0.0);

  // The loader's progress reports ask the loading screen for frames while the scene loads.
  EngineCore::SetSceneProgressCallback(LoadingScreenFromProgress);
  Scene* scene = nullptr;
  const int loaded = EngineCore::LoadScene(&scene, profile.scene.sceneFile.Get(), 0);
  EngineCore::SetSceneProgressCallback(nullptr);
  if (loaded != 0 || scene == nullptr) {
    TRACE(1, "TOLK error loading scene file %s: %s", profile.scene.sceneFile.Get(), EngineCore::LastErrorText());
    StopLoadingScreen();
    ReleaseSession();
    return 1;
  }
  trackScene_ = scene;
  // A quit asked for while the scene loaded ends the start here, through Exit.
  if (IsQuitRequested()) {
    TRACE(2, "Quit requested while the scene loaded");
    StopLoadingScreen();
    ReleaseSession();
    return 1;
  }
  // A scene without its main view (an empty or garbage file) shows nothing: a failed load.
  if (scene->FindView(CameraManager::kMainViewName) == nullptr) {
    TRACE(1, "TOLK error loading scene file %s: the scene has no view %s", profile.scene.sceneFile.Get(),
          CameraManager::kMainViewName);
    StopLoadingScreen();
    ReleaseSession();
    return 1;
  }
  trackScene_->flags |= kTrackSceneFlag;
  EngineCore::RemoveSearchPath(sceneFolder_);
  EngineCore::RemoveSearchPath(seasonVehiclesFolder_);
  sessionSearchPaths_ = false;
  return 0;
}

// --- The loading screen -----------------------------------------------------------------

void VidMan::DrawLoadingScreen(int first, double value) {
  if (first != 0) {
    const PlayerFile& profile = GetPlayerFile();
    char sceneName[sizeof(sceneFolder_)];
    char scenePath[sizeof(sceneFolder_)];
    SceneNameOf(profile.scene.sceneFile.Get(), sceneName, sizeof(sceneName));
    profile.GetSceneFolder(scenePath, sizeof(scenePath));
    loading_.Prepare(scenePath, sceneName);
    GetOSMan().SetPumpHook(LoadingScreenFromPump);
  }
  loading_.Tick(value);
}

void VidMan::StopLoadingTimer() { GetOSMan().SetPumpHook(nullptr); }

void VidMan::StopLoadingScreen() {
  StopLoadingTimer();
  loading_.Stop();
}

void VidMan::PresentLoadingFrame() {
  // Loading frames save no screenshots: the key queue still holds the last frame's keys.
  if (!deviceReady_) return;
  const int result = EngineCore::PresentFrame(windowed_ ? kPresentWindowed : kPresentFullScreen);
  if (result == kPresentDeviceLost) deviceLost_ = true;
}

void VidMan::PumpMessages() { Context().PumpMessages(); }

// --- Movies and pictures ----------------------------------------------------------------

namespace {
constexpr int kGammaBlack = 0;
constexpr int kGammaNormal = 2;
constexpr float kFadeSeconds = 0.5f;
// The wait between two steps of a movie or picture loop: the movie's own clock says when a
// frame is due, so the loop need not spin.
constexpr auto kLoopWait = std::chrono::milliseconds(2);
}  // namespace

LoadingBlitter& VidMan::Blitter() {
  if (blitter_ != nullptr) return *blitter_;
  if (Blit::Quad() != nullptr) return GetBlitLoadingBlitter();
  return DefaultBlitter();
}

void VidMan::DrawFullScreen(LoadingBlitter& blitter, int picture) {
  if (!blitter.BeginFrame()) return;
  int width = 0, height = 0;
  blitter.GetScreenSize(&width, &height);
  blitter.Draw(picture, 0, 0, width, height);
  blitter.EndFrame();
  PresentLoadingFrame();
}

// A key, or the player's quit request, ends a picture or a movie.
bool VidMan::KeyArrived(double seconds) {
  VidManContext& context = Context();
  context.PumpMessages();
  context.PollInput(seconds);
  return context.GetKeyEventCount() > 0 || IsQuitRequested();
}

int VidMan::PlayMovie(const char* file) {
  if (file == nullptr || file[0] == '\0') return 1;
  LoadingBlitter& blitter = Blitter();
  const LoadingBlitter::Picture movie = blitter.OpenMovie(file);
  if (movie.id == 0) {
    TRACE(1, "Could not play the movie %s", file);
    return 1;
  }
  VidManContext& context = Context();
  const bool cursorShown = wnd::IsCursorShown();
  wnd::ShowCursor(false);
  context.PauseSound();
  Render::SetGammaBlend(kGammaBlack, kGammaNormal, kFadeSeconds, 0);
  EngineTimer step(clock_ != nullptr ? *clock_ : SystemTickClock());
  step.Init();
  while (!KeyArrived(step.Lap())) {
    const int result = blitter.StepMovie(movie.id);
    if (result < 0) break;
    DrawFullScreen(blitter, movie.id);
    if (result == 1) break;
    std::this_thread::sleep_for(kLoopWait);
  }
  Render::SetGammaBlend(kGammaNormal, kGammaBlack, kFadeSeconds, 1);
  blitter.Free(movie.id);
  Render::SetGamma(kGammaNormal);
  context.ResumeSound();
  wnd::ShowCursor(cursorShown);
  return 0;
}

int VidMan::ShowPicture(const char* file, double seconds, bool fade) {
  if (file == nullptr || file[0] == '\0') return 1;
  char path[520];
  SafeSnprintf(path, sizeof(path) - 1, "%s%s", GetConfig().GetOptionsDir(), file);
  LoadingBlitter& blitter = Blitter();
  const LoadingBlitter::Picture picture = blitter.Load(path);
  if (picture.id == 0) {
    TRACE(1, "Could not show the picture %s", path);
    return 1;
  }
  TRACE(2, "Showing the picture %s for %.1f s", path, seconds);
  if (fade) Render::SetGammaBlend(kGammaBlack, kGammaNormal, kFadeSeconds, 0);
  EngineTimer timer(clock_ != nullptr ? *clock_ : SystemTickClock());
  timer.Init();
  while (timer.SinceStart() < seconds && !KeyArrived(timer.Lap())) {
    DrawFullScreen(blitter, picture.id);
    std::this_thread::sleep_for(kLoopWait);
  }
  if (fade) Render::SetGammaBlend(kGammaNormal, kGammaBlack, kFadeSeconds, 1);
  blitter.Free(picture.id);
  if (fade) Render::SetGamma(kGammaNormal);
  return 0;
}
void VidMan::SetSoundFadeTime(double seconds) { Context().SetSoundFadeTime(seconds); }
void VidMan::ServiceSound(double seconds) { Context().ServiceSound(seconds); }
void VidMan::LoadingEnded() {
  StopLoadingTimer();
  Context().SetSoundServiceMode(0);
}

// --- Restart and the frame --------------------------------------------------------------

void VidMan::Restart() {
  TRACE(2, "Entered VidMan::Restart()");
  VidManContext& context = Context();
  context.SetGamePaused(false);
  const int session = context.GetSessionType();
  const VisGroupBits draw = DrawVisGroupBits(session);
  EngineCore::SetVisGroupMask(draw.set, 1);
  EngineCore::SetVisGroupMask(draw.clear, 0);
  // A race the front end holds paused starts paused, except where nobody can unpause it
  // (replays, auto-launched sessions) or others race on.
  if (session == kSessionRace && context.IsOptionsPaused() && !context.IsReplayPlayback() &&
      !context.IsAutoLaunchLocalMode() && !context.IsNetworkGame()) {
    context.SetGamePaused(true);
  }
  ResetSessionClock();
  // The game clock starts again at 0: the last run's smoke, sparks and marks, timed by its
  // clock, are cleared, and the racing groove is laid again on the emptied pools.
  GetSpecialFX().ClearAllParticles();
  GetAIDatabase().LayGrooveStrips();
  // The read-out counts the new session from zero; shown or not stays the player's choice.
  GetFrameRateDisplay().Reset();
  messageLogFailed_ = false;
  frameRateFailed_ = false;
  countdown_ = 0.0;
  countdownShown_ = 0;
}

void VidMan::ResetSessionClock() {
  frameCounter_ = 0;
  gameTime_ = 0.0;
  // The frame time too: the steps that run before this session's first VidMan update (the
  // sounds' timers among them) would otherwise advance by the last session's last frame.
  frameTime_ = 0.0;
}

void VidMan::BeginScene() {
  if (deviceReady_) GraphicsDevice::Global().BeginScene(0);
}

void VidMan::EndScene() {
  if (deviceReady_) GraphicsDevice::Global().EndScene(1);
}

void VidMan::Update() {
  VidManContext& context = Context();
  // 1. The frame-rate read-out's switch; the read-out and the message log's lines are
  //    drawn over the finished frame.
  FrameRateDisplay& frameRate = GetFrameRateDisplay();
  if (context.IsFrameRateControlPressed()) frameRate.Toggle();
  // 2. The session's first frame.
  if (!sessionFlagsDone_) {
    ApplyFirstFrameSettings();
    sessionFlagsDone_ = true;
  }
  DrawOverlays();
  // 3. The frame, unless the front end shows its own over a paused race.
  if (!context.IsOptionsPaused()) Present(0);
  // 4. The pause control, in single player outside replays and the front end's hold.
  if (context.IsPauseControlPressed() && !context.IsNetworkGame() && !context.IsReplayPlayback() &&
      !context.IsOptionsPaused()) {
    const bool pause = !context.IsGamePaused();
    context.SetGamePaused(pause);
    if (pause) {
      context.PauseSound();
    } else {
      context.ResumeSound();
    }
  }
  // 5. "PAUSED" stays on the message log while paused (renewed every frame).
  const bool paused = context.IsGamePaused();
  if (paused) context.AddMessage(context.Translate("PAUSED"), kMessageLevel);
  // 6. The clock. The read-out and the message lines count real time, paused or not.
  ++frameCounter_;
  AdvanceClock();
  frameTime_ = paused ? 0.0 : std::min(timeScale_ == 1.0 ? frameDelta_ : timeScale_ * frameDelta_, kMaxFrameTime);
  gameTime_ += frameTime_;
  frameRate.CountFrame(frameDelta_);
  GetMessageLog().Update(static_cast<float>(frameDelta_));
  // 7. A present that rebuilt a lost device.
  if (deviceLost_) {
    deviceLost_ = false;
    context.RecoverLostDevice();
  }
  // 8. The control-return countdown.
  UpdateCountdown();
  if (!deviceReady_) std::this_thread::sleep_for(kFramePaceWithoutDevice);
}

void VidMan::ApplyFirstFrameSettings() {
  GetFrameRateDisplay().PlaceForScreen(width_, height_);
  // The track scene took the profile's graphics details when it loaded and no car has
  // graphics yet, so the session's first frame has nothing more to apply (docs/vidman.md).
}

int VidMan::GetFrameRateMode() const { return GetFrameRateDisplay().Mode(); }
int VidMan::GetFrameRateY() const { return GetFrameRateDisplay().Y(); }

void VidMan::DrawOverlays() {
  // A dedicated server shows nothing; without a device there is nothing to draw on.
  if (!deviceReady_ || Context().IsDedicatedServer()) return;
  GraphicsDevice& device = GraphicsDevice::Global();
  gpu::Device* gpuDevice = device.Device();
  if (gpuDevice == nullptr) return;
  // Over the whole screen, whatever view drew last.
  const gpu::PresentParams& params = device.PresentParams();
  gpu::Viewport whole;
  whole.width = params.width;
  whole.height = params.height;
  gpuDevice->SetViewport(whole);
  // The in-race display draws the message lines itself in a frame in which its update ran;
  // VidMan draws them in every other frame (paused, before the frame loop, no display).
  const bool drawnByDisplay = GetOnScreen().DrewMessageLinesThisFrame();
  GetOnScreen().EndFrame();
  if (!drawnByDisplay && !messageLogFailed_ && DrawMessageLog(GetMessageLog(), nullptr) != 0) {
    messageLogFailed_ = true;
  }
  if (!frameRateFailed_ && GetFrameRateDisplay().Draw(nullptr) != 0) frameRateFailed_ = true;
}

void VidMan::ReleaseOverlayFonts() {
  ReleaseMessageLogFont();
  GetFrameRateDisplay().Release();
}

void VidMan::AdvanceClock() {
  frameDelta_ = frameTimer_.Lap();
  elapsedTime_ = frameTimer_.Elapsed();
}

double VidMan::GetPreciseTime() const { return gameTime_ + (frameTimer_.Elapsed() - elapsedTime_); }

void VidMan::StartControlCountdown(double seconds) {
  countdown_ = seconds;
  countdownShown_ = 0;
}

void VidMan::UpdateCountdown() {
  if (countdown_ <= 0.0) return;
  VidManContext& context = Context();
  countdown_ -= frameDelta_;
  char line[32];
  if (countdown_ > 0.0) {
    const int seconds = static_cast<int>(std::ceil(countdown_));
    if (seconds == countdownShown_) return;
    if (countdownShown_ > 0) {
      SafeSnprintf(line, sizeof(line) - 1, "... %d ...", countdownShown_);
      context.RemoveMessages(line);
    }
    SafeSnprintf(line, sizeof(line) - 1, "... %d ...", seconds);
    context.AddMessage(line, kMessageLevel);
    countdownShown_ = seconds;
    return;
  }
  countdown_ = 0.0;
  if (countdownShown_ > 0) {
    SafeSnprintf(line, sizeof(line) - 1, "... %d ...", countdownShown_);
    context.RemoveMessages(line);
  }
  countdownShown_ = 0;
  context.ReturnControls();
}

int VidMan::Present(int force, bool paced) {
  static_assert(kPresentPaced == EngineCore::kPresentPaced);
  if (!deviceReady_) return 0;
  VidManContext& context = Context();
  SaveScreenshots();
  uint32_t flags = windowed_ ? kPresentWindowed : kPresentFullScreen;
  if (force != 0 || context.IsOptionsPaused()) flags |= kPresentForce;
  if (paced) flags |= kPresentPaced;
  const int result = EngineCore::PresentFrame(flags);
  if (result == kPresentDeviceLost) deviceLost_ = true;
  return result;
}

void VidMan::SaveScreenshots() {
  VidManContext& context = Context();
  const int events = context.GetKeyEventCount();
  for (int i = 0; i < events; ++i) {
    if (context.GetKeyEvent(i) != kScreenshotKey) continue;
    // The whole back buffer, as drawn this frame, into the per-user data folder.
    Texture backBuffer;
    TextureDevice::Global().GetBackBufferTexture(&backBuffer);
    if (backBuffer.SaveScreenshot(0, 0, backBuffer.Width(), backBuffer.Height(),
                                  GetConfig().GetUserDataDir()) == 0) {
      context.AddMessage(context.Translate("Screen Saved"), kMessageLevel);
    } else {
      // The game goes on; the player is told in the message log.
      TRACE(1, "Could not save screenshot: %s", EngineCore::LastErrorText());
      context.AddMessage(context.Translate("Could not save screenshot"), kMessageLevel);
    }
  }
}

// --- Post and Exit ----------------------------------------------------------------------

void VidMan::ReleaseSession() {
  if (trackScene_ != nullptr) {
    if (EngineCore::UnloadScene(trackScene_) != 0) {
      TRACE(1, "TOLK error unloading the track scene: %s", EngineCore::LastErrorText());
    }
    trackScene_ = nullptr;
  }
  if (sessionSearchPaths_) {
    EngineCore::RemoveSearchPath(sceneFolder_);
    EngineCore::RemoveSearchPath(seasonVehiclesFolder_);
    sessionSearchPaths_ = false;
  }
}

void VidMan::Post() {
  TRACE(2, "Entered VidMan::Post()");
  StopLoadingScreen();
  ReleaseSession();
}

void VidMan::Exit() {
  TRACE(2, "Entered VidMan::Exit()");
  // The loading screen never draws through a released device.
  StopLoadingScreen();
  ReleaseSession();
  ReleaseOverlayFonts();
  // The paint shop's pictures, fonts and composite go before the device they live on.
  GetCreateACar().Unload();
  // So do the front end's blit buffers; the loading screen is back on the device blitter.
  Blit::Destroy();
  loading_.SetBlitter(&Blitter());
  if (deviceReady_) {
    EngineCore::ReleaseDevice();
    deviceReady_ = false;
  }
  OSMan& os = GetOSMan();
  os.PumpMessages();
  os.DestroyWindows();
  os.PumpMessages();
  if (core_ != nullptr) {
    EngineCore::Destroy(core_);
    core_ = nullptr;
  }
}

// --- Display modes ----------------------------------------------------------------------

int VidMan::GetNumDrivers() const { return EngineCore::AdapterCount(); }

int VidMan::GetNumModes() const {
  const DisplayAdapter* adapter = CurrentAdapter();
  return adapter != nullptr ? adapter->GetModeCount() : 0;
}

namespace {
const DisplayModeInfo* ModeOf(const DisplayAdapter* adapter, int n) {
  return adapter != nullptr ? adapter->GetMode(n) : nullptr;
}
}  // namespace

int VidMan::GetModeWidth(int n) const {
  const DisplayModeInfo* m = ModeOf(CurrentAdapter(), n);
  return m != nullptr ? m->width : 0;
}

int VidMan::GetModeHeight(int n) const {
  const DisplayModeInfo* m = ModeOf(CurrentAdapter(), n);
  return m != nullptr ? m->height : 0;
}

int VidMan::GetModeBitDepth(int n) const {
  const DisplayModeInfo* m = ModeOf(CurrentAdapter(), n);
  return m != nullptr ? m->bitsPerPixel : 0;
}

int VidMan::GetModeRefresh(int n) const {
  const DisplayModeInfo* m = ModeOf(CurrentAdapter(), n);
  return m != nullptr ? m->refresh : 0;
}

int VidMan::FindMode(int width, int height, int depth, int refresh) {
  const int drivers = EngineCore::AdapterCount();
  // The current driver first, then the others in order.
  for (int step = -1; step < drivers; ++step) {
    const int driver = step < 0 ? driverIndex_ : step;
    if (step >= 0 && driver == driverIndex_) continue;
    const DisplayAdapter* adapter = EngineCore::GetAdapter(driver);
    if (adapter == nullptr) continue;
    for (int n = 0; n < adapter->GetModeCount(); ++n) {
      const DisplayModeInfo* m = adapter->GetMode(n);
      if (m->width == width && m->height == height && m->bitsPerPixel == depth && m->refresh == refresh) {
        // The index means a mode of the driver it was found on, which becomes current.
        driverIndex_ = driver;
        return n;
      }
    }
  }
  return -1;
}
