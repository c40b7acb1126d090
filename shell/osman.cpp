// OSMan: single instance, start checks, screen saver, windows, window procedure and pump.
#include "shell/osman.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/sound.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "platform/window/message_box.h"
#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/mouse_state.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"

namespace {

// A message the player must see at start: traced, then shown (or written to stderr when
// nobody is there to click it away).
void ShowStartMessage(const char* caption, const char* text, wnd::MessageBoxKind kind) {
  TRACE_SHOWN(1, "%s: %s", caption, text);
  wnd::ShowMessageBox(caption, text, kind);
}

const char* WindowModeName(bool dedicated, bool windowed) {
  if (dedicated) return "no display (dedicated server)";
  return windowed ? "windowed" : "full screen";
}

// A button message carries the pointer's position: the pointer is moved there before the
// button is stored. A session's restart centres the position in a new range, and a pointer
// that has not moved since sends no move message, so without this a press would land on
// whatever sits in the middle of the screen rather than under the pointer. A held pointer
// (the free-look camera) stays where it is held.
void OnMouseButton(MouseState& mouse, int x, int y, int kind, int down) {
  if (!mouse.IsCaptured()) mouse.OnMessage(x, y, MouseState::kMove, 0);
  mouse.OnMessage(x, y, kind, down);
}

}  // namespace

// --- The default context: the game's managers and the running system ------------------

int OSManContext::GetGamePhase() { return GetGame().GetPhase(); }
bool OSManContext::IsDedicatedServer() { return GetNetComm().IsDedicatedServer(); }
bool OSManContext::IsNetworkGame() { return GetNetComm().IsNetworkGame(); }
bool OSManContext::IsReplayPlayback() { return GetReplay().IsPlayingBack(); }
bool OSManContext::IsGamePaused() { return GetGame().IsPaused(); }
void OSManContext::SetGamePaused(bool paused) { GetGame().SetPaused(paused); }
void OSManContext::PauseSound() { GetSound().PauseAllSounds(); }
void OSManContext::ResumeSound() { GetSound().ResumeAllSounds(); }
int OSManContext::GetMessageLoopSleep() { return GetPlayerFile().GetMessageLoopSleep(); }
bool OSManContext::IsWindowedMode() { return GetConfig().GetWindowedMode(); }
bool OSManContext::GetFreeDiskBytes(uint64_t* bytes) {
  const std::string folder = GetConfig().GetUserDataDir();
  return os::GetFreeDiskBytes(folder.empty() ? "." : folder.c_str(), bytes);
}

bool OSManContext::HasUsableDisplay(std::string* why) {
  if (!wnd::InitVideo()) {
    *why = wnd::LastError();
    return false;
  }
  // A driver chosen on purpose (tests, a kiosk) is taken as it is.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && chosen[0] != '\0') return true;
  if (!wnd::HasDisplay()) {
    *why = "no display to show the game on (is DISPLAY or WAYLAND_DISPLAY set?)";
    return false;
  }
  return true;
}
bool OSManContext::GetMemoryStatus(os::MemoryStatus* status) { return os::GetMemoryStatus(status); }
std::string OSManContext::GetLockFolder() { return os::DataHome(); }

// --- OSMan --------------------------------------------------------------------------

OSMan& GetOSMan() {
  static OSMan osman;
  return osman;
}

OSManContext& OSMan::Context() {
  static OSManContext defaultContext;
  return context_ != nullptr ? *context_ : defaultContext;
}

void OSMan::SetContext(OSManContext* context) { context_ = context; }

std::string OSMan::GetInstanceLockPath() {
  return Context().GetLockFolder() + kProductTitle + ".lock";
}

int OSMan::AcquireInstanceLock() {
  secondInstance_ = false;
  if (instanceLock_.IsHeld()) return 0;
  // One copy at a time. Only a lock held elsewhere means another instance; when the lock
  // cannot be taken at all (a read-only home, say) the game runs without it.
  std::string error;
  switch (instanceLock_.Acquire(GetInstanceLockPath(), &error)) {
    case os::InstanceLockResult::kAcquired:
      break;
    case os::InstanceLockResult::kHeld: {
      secondInstance_ = true;
      char text[256];
      SafeSnprintf(text, sizeof(text) - 1, "Another instance of %s is already running.", kProductTitle);
      ShowStartMessage("Error", text, wnd::MessageBoxKind::kError);
      return 1;
    }
    case os::InstanceLockResult::kError:
      TRACE(1, "Single-instance lock not taken, going on without it: %s", error.c_str());
      break;
  }
  return 0;
}

int OSMan::Enter() {
  TRACE(2, "Entered OSMan::Enter()");
  // Before anything starts SDL: its signal handlers would bypass the lifecycle's.
  wnd::ConfigureSdlHints();
  OSManContext& context = Context();
  if (AcquireInstanceLock() != 0) return 1;

  // A player's game never runs invisibly; a dedicated server needs no display.
  std::string noDisplay;
  if (!context.IsDedicatedServer() && !context.HasUsableDisplay(&noDisplay)) {
    ShowStartMessage("No display", noDisplay.c_str(), wnd::MessageBoxKind::kError);
    return 1;
  }

  // Memory that can still be committed: available memory plus free swap, so a machine
  // without swap but with plenty of memory is not warned.
  os::MemoryStatus memory;
  if (!context.GetMemoryStatus(&memory)) {
    TRACE(1, "Could not read the memory status");
  } else if (memory.AvailableCommit() < kLowCommitBytes) {
    ShowStartMessage("Low system resources.",
                     "System resources low (swap space).  The application may not run properly.",
                     wnd::MessageBoxKind::kWarning);
  }

  uint64_t freeBytes = 0;
  if (!context.GetFreeDiskBytes(&freeBytes)) {
    TRACE(1, "Could not read the free disk space");
  } else if (freeBytes < kMinFreeDiskBytes) {
    char text[256];
    SafeSnprintf(text, sizeof(text) - 1, "You must have %d MB disk space free to run this application.",
                 kMinFreeDiskMegabytes);
    ShowStartMessage("Not enough disk space.", text, wnd::MessageBoxKind::kError);
    return 1;
  }

  // A dedicated server leaves the screen saver alone.
  if (!context.IsDedicatedServer() && wnd::IsScreenSaverEnabled()) {
    wnd::SetScreenSaverEnabled(false);
    screenSaverOff_ = true;
  }
  return 0;
}

void OSMan::Exit() {
  TRACE(2, "Entered OSMan::Exit()");
  if (screenSaverOff_) {
    wnd::SetScreenSaverEnabled(true);
    screenSaverOff_ = false;
  }
  instanceLock_.Release();
}

int OSMan::CreateWindows(int width, int height) {
  OSManContext& context = Context();
  const bool dedicated = context.IsDedicatedServer();
  windowed_ = dedicated || context.IsWindowedMode();

  wnd::WindowParams params;
  params.title = kProductTitle;
  params.width = width;
  params.height = height;
  if (dedicated) {
    // No on-screen window and no display: a virtual window stands for both.
    if (!wnd::RegisterWindowClass({kRenderWindowClass, WindowProc, wnd::ClassCursor::kNone})) {
      TRACE(1, "Could not register window class %s: %s", kRenderWindowClass, wnd::LastError());
      return 1;
    }
    params.className = kRenderWindowClass;
    params.kind = wnd::WindowKind::kVirtual;
    params.openGl = false;
    renderWindow_ = wnd::CreateWindow(params);
    frameWindow_ = renderWindow_;
  } else if (windowed_) {
    if (!wnd::RegisterWindowClass({kFrameWindowClass, WindowProc, wnd::ClassCursor::kNone})) {
      TRACE(1, "Could not register window class %s: %s", kFrameWindowClass, wnd::LastError());
      return 1;
    }
    // Centred on the desktop; a window larger than the desktop starts at its corner.
    int desktopWidth = 0, desktopHeight = 0;
    if (wnd::InitVideo() && wnd::GetDesktopSize(&desktopWidth, &desktopHeight)) {
      params.x = std::max(0, (desktopWidth - width) / 2);
      params.y = std::max(0, (desktopHeight - height) / 2);
    }
    params.className = kFrameWindowClass;
    params.kind = wnd::WindowKind::kFramed;
    frameWindow_ = wnd::CreateWindow(params);
    // SDL has no child windows: the frame window is also the render window.
    if (!wnd::RegisterWindowClass({kRenderWindowClass, WindowProc, wnd::ClassCursor::kNone})) {
      TRACE(1, "Could not register window class %s: %s", kRenderWindowClass, wnd::LastError());
      return 1;
    }
    renderWindow_ = frameWindow_;
  } else {
    if (!wnd::RegisterWindowClass({kRenderWindowClass, WindowProc, wnd::ClassCursor::kArrow})) {
      TRACE(1, "Could not register window class %s: %s", kRenderWindowClass, wnd::LastError());
      return 1;
    }
    params.className = kRenderWindowClass;
    params.kind = wnd::WindowKind::kFullScreen;
    renderWindow_ = wnd::CreateWindow(params);
    frameWindow_ = renderWindow_;
  }
  if (renderWindow_ == nullptr) {
    TRACE(1, "Could not create the game window: %s", wnd::LastError());
    return 1;
  }

  if (dedicated) {
    wnd::ShowWindow(frameWindow_, wnd::ShowCommand::kHide);
  } else {
    wnd::ShowWindow(frameWindow_, wnd::ShowCommand::kShow);
    active_ = true;
    StoreRenderRect();
  }
  TRACE(2, "Created window \"%s\" of %d x %d, %s", wnd::GetWindowTitle(renderWindow_).c_str(), width,
        height, WindowModeName(dedicated, windowed_));
  return 0;
}

void OSMan::DestroyWindows() {
  const bool hadWindow = renderWindow_ != nullptr || frameWindow_ != nullptr;
  wnd::WindowHandle render = renderWindow_;
  wnd::WindowHandle frame = frameWindow_;
  // Cleared first: the destroy messages below must not find half-destroyed windows.
  renderWindow_ = nullptr;
  frameWindow_ = nullptr;
  if (render != nullptr) wnd::DestroyWindow(render);
  wnd::UnregisterWindowClass(kRenderWindowClass);
  if (frame != nullptr && frame != render) wnd::DestroyWindow(frame);
  wnd::UnregisterWindowClass(kFrameWindowClass);
  active_ = false;
  if (hadWindow) TRACE(2, "Destroyed the game windows");
}

void OSMan::StoreRenderRect() { wnd::GetWindowRect(renderWindow_, &renderRect_); }

intptr_t OSMan::WindowProc(wnd::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  return GetOSMan().HandleMessage(window, message, wParam, lParam);
}

intptr_t OSMan::HandleMessage(wnd::WindowHandle window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
  MouseState& mouse = GetHWInput().GetMouse();
  const int x = wnd::PointX(lParam);
  const int y = wnd::PointY(lParam);
  switch (message) {
    case wnd::kMsgDestroy:
      wnd::ShowWindow(window, wnd::ShowCommand::kHide);
      wnd::PostQuitMessage(0);
      return 0;
    case wnd::kMsgMove:
    case wnd::kMsgSize:
      StoreRenderRect();
      return wnd::DefWindowProc(window, message, wParam, lParam);
    case wnd::kMsgActivate:
      if (!Context().IsDedicatedServer()) OnActivate(wParam != 0);
      return 1;
    case wnd::kMsgSetFocus:
      focus_ = true;
      GetHWInput().SetKeyboardFocus(true);
      return 1;
    case wnd::kMsgKillFocus:
      focus_ = false;
      GetHWInput().SetKeyboardFocus(false);
      return 1;
    case wnd::kMsgClose:
      // Closing the window means "quit": the lifecycle leaves through Post and Exit.
      // During Exit the windows simply go.
      if (Context().GetGamePhase() == kPhaseExit) {
        DestroyWindows();
      } else {
        TRACE(2, "Window closed: quit requested");
        RequestQuit();
      }
      return 0;
    case wnd::kMsgEraseBackground:
      return 1;
    case wnd::kMsgSetCursor:
      mouse.SelectCursor(mouse.GetSelectedCursor());
      return 1;
    case wnd::kMsgSysCommand:
      if (wParam == wnd::kSysScreenSave || wParam == wnd::kSysMonitorPower || wParam == wnd::kSysKeyMenu) {
        return 0;
      }
      return wnd::DefWindowProc(window, message, wParam, lParam);
    case wnd::kMsgMouseMove:
      mouse.OnMessage(x, y, MouseState::kMove, 0);
      return 0;
    case wnd::kMsgLButtonDown:
    case wnd::kMsgLButtonUp:
      OnMouseButton(mouse, x, y, MouseState::kLeftButton, message == wnd::kMsgLButtonDown ? 1 : 0);
      return 0;
    case wnd::kMsgMButtonDown:
    case wnd::kMsgMButtonUp:
      OnMouseButton(mouse, x, y, MouseState::kMiddleButton, message == wnd::kMsgMButtonDown ? 1 : 0);
      return 0;
    case wnd::kMsgRButtonDown:
    case wnd::kMsgRButtonUp:
      OnMouseButton(mouse, x, y, MouseState::kRightButton, message == wnd::kMsgRButtonDown ? 1 : 0);
      return 0;
    case wnd::kMsgMouseWheel:
      mouse.OnMessage(x, y, MouseState::kWheel, wnd::WheelDelta(wParam) < 0 ? -1 : 1);
      return 0;
    case wnd::kMsgMouseDelta:
      mouse.OnRelativeMove(x, y);
      return 0;
    default:
      return wnd::DefWindowProc(window, message, wParam, lParam);
  }
}

// Losing the window pauses a single-player race (and its sound) unless the player had
// paused already; coming back undoes only such a pause. Outside the frame loop only the
// sound pauses. Network games and replay playback go on.
void OSMan::OnActivate(bool becomingActive) {
  OSManContext& context = Context();
  const bool inFrameLoop = context.GetGamePhase() == kPhaseFrame;
  const bool pausable = !context.IsNetworkGame() && !context.IsReplayPlayback();
  if (becomingActive) {
    active_ = true;
    wnd::SetForegroundWindow(renderWindow_);
    wnd::ShowWindow(renderWindow_, wnd::ShowCommand::kRestore);
    if (!inFrameLoop) {
      context.ResumeSound();
    } else if (pausable && pausedByDeactivation_) {
      pausedByDeactivation_ = false;
      context.SetGamePaused(false);
      context.ResumeSound();
    }
  } else {
    active_ = false;
    if (!windowed_) wnd::ShowWindow(renderWindow_, wnd::ShowCommand::kMinimize);
    if (!inFrameLoop) {
      context.PauseSound();
    } else if (pausable && !context.IsGamePaused()) {
      pausedByDeactivation_ = true;
      context.SetGamePaused(true);
      context.PauseSound();
    }
  }
}

int OSMan::PumpMessages() {
  GetHWInput().GetMouse().BeginMessages();
  wnd::Message message;
  while (wnd::PeekMessage(&message)) {
    if (message.id == wnd::kMsgQuit) return -1;
    wnd::DispatchMessage(message);
  }
  if (pumpHook_ != nullptr) pumpHook_();
  if (!active_) {
    const int sleepMs = Context().GetMessageLoopSleep();
    if (sleepMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    } else if (sleepMs == 0) {
      std::this_thread::yield();
    }
  }
  return 0;
}
