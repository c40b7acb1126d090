// Windows, window classes and the message queue over SDL2.
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>  // types only: the functions come from the libX11 SDL loaded
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/window_sdl.h"

namespace wnd {

struct WindowObject {
  std::string className;
  WindowProc proc = nullptr;
  ClassCursor cursor = ClassCursor::kNone;
  WindowKind kind = WindowKind::kFramed;
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  std::string title;
  Rect rect;
  bool visible = false;
  bool destroying = false;
};

namespace {

struct RegisteredClass {
  std::string name;
  WindowProc proc;
  ClassCursor cursor;
};

struct LayerState {
  std::vector<std::unique_ptr<WindowObject>> windows;
  std::vector<RegisteredClass> classes;
  std::deque<Message> queue;
  bool videoStarted = false;
  bool glLibraryHeld = false;
  std::string lastError;
};

LayerState& State() {
  static LayerState state;
  return state;
}

void SetError(const std::string& text) { State().lastError = text; }

// Wheel events that claim more notches than this are cut (no hand turns a wheel faster
// between two pumps; a corrupt event must not flood the queue).
constexpr int kMaxNotchesPerEvent = 16;

int16_t ClampToShort(int v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

WindowObject* FindBySdlId(uint32_t id) {
  if (id == 0) return nullptr;
  for (auto& w : State().windows) {
    if (w->sdlId == id && !w->destroying) return w.get();
  }
  return nullptr;
}

RegisteredClass* FindClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& c : State().classes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void RefreshRect(WindowObject* w) {
  if (w->sdl == nullptr) return;
  int x = 0, y = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  w->rect = Rect{x, y, x + cw, y + ch};
}

// The current pointer position in the window's client area.
intptr_t PointerPosition() {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  return PackPoint(x, y);
}

uint32_t ButtonMessage(uint8_t button, bool down) {
  switch (button) {
    case SDL_BUTTON_LEFT: return down ? kMsgLButtonDown : kMsgLButtonUp;
    case SDL_BUTTON_MIDDLE: return down ? kMsgMButtonDown : kMsgMButtonUp;
    case SDL_BUTTON_RIGHT: return down ? kMsgRButtonDown : kMsgRButtonUp;
    default: return kMsgNone;
  }
}

// Times a window needed its picture again (uncovered, resized, shown, restored).
uint32_t g_redrawRequests = 0;

void MapWindowEvent(const SDL_WindowEvent& e) {
  WindowObject* w = FindBySdlId(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      ++g_redrawRequests;
      break;
    default:
      break;
  }
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      PostMessage(w, kMsgActivate, 1, 0);
      PostMessage(w, kMsgSetFocus, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      PostMessage(w, kMsgActivate, 0, 0);
      PostMessage(w, kMsgKillFocus, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      RefreshRect(w);
      PostMessage(w, kMsgMove, 0, PackPoint(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      RefreshRect(w);
      PostMessage(w, kMsgSize, 0, PackPoint(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_CLOSE:
      PostMessage(w, kMsgClose, 0, 0);
      break;
    case SDL_WINDOWEVENT_ENTER:
      PostMessage(w, kMsgSetCursor, 0, 0);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      w->visible = true;
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      w->visible = false;
      break;
    default:
      break;
  }
}

void MapEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      MapWindowEvent(e.window);
      break;
    case SDL_MOUSEMOTION: {
      WindowObject* w = FindBySdlId(e.motion.windowID);
      if (w == nullptr) break;
      if (IsRelativeMouseMode()) {
        PostMessage(w, kMsgMouseDelta, 0, PackPoint(e.motion.xrel, e.motion.yrel));
      } else {
        PostMessage(w, kMsgMouseMove, 0, PackPoint(e.motion.x, e.motion.y));
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      WindowObject* w = FindBySdlId(e.button.windowID);
      uint32_t id = ButtonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      if (w != nullptr && id != kMsgNone) PostMessage(w, id, 0, PackPoint(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      WindowObject* w = FindBySdlId(e.wheel.windowID);
      if (w == nullptr) break;
      // SDL reports "natural" scrolling flipped; undo it so a notch towards the user is
      // always negative. Events that only scroll sideways carry nothing for us.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches == 0) break;
      const int sign = notches < 0 ? -1 : 1;
      // One message per notch, so an event that coalesced several notches counts each.
      const int count = std::min(std::abs(notches), kMaxNotchesPerEvent);
      const uintptr_t wParam = static_cast<uintptr_t>(static_cast<uint16_t>(sign * kWheelNotch)) << 16;
      for (int i = 0; i < count; ++i) PostMessage(w, kMsgMouseWheel, wParam, PointerPosition());
      break;
    }
    default:
      // SDL_QUIT follows the last window's SDL_WINDOWEVENT_CLOSE, which already became
      // kMsgClose; keyboard and controller events stay with the input layer.
      break;
  }
}

// A window of ours destroyed by another X client: SDL reports no event for it, and the
// first drawing into it fails with BadWindow or BadDrawable, which Xlib's default handler
// answers by ending the process. This handler takes those errors as "the window is gone"
// and lets every other error go to the handler that was there before.
std::atomic<bool> gWindowLost{false};
XErrorHandler gPreviousXErrorHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    gWindowLost.store(true);
    return 0;
  }
  return gPreviousXErrorHandler != nullptr ? gPreviousXErrorHandler(display, error) : 0;
}

// The connection to the X server lost (the server ended, the network went): Xlib's default
// ends the process at once from inside whatever call noticed it, so nothing would be saved.
// With an exit handler of our own Xlib marks the connection broken and returns; every later
// call on it returns at once, and the game leaves through its normal path.
std::atomic<bool> gDisplayLost{false};
std::atomic<void (*)()> gDisplayLostCallback{nullptr};

void OnXConnectionLost(Display*, void*) {
  if (gDisplayLost.exchange(true)) return;
  if (void (*callback)() = gDisplayLostCallback.load()) callback();
}

// The socket of SDL's connection to the X server, or -1 before the first window.
std::atomic<int> gXConnectionFd{-1};

// Xlib's default I/O error handler ends the process itself; this one returns, so that the
// exit handler below is reached.
int OnXIoError(Display*) { return 0; }

// The exit handler belongs to one connection: SDL's, reached through a window of ours.
void WatchForLostConnection(SDL_Window* window) {
  static bool installed = false;
  if (installed || window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  // libX11 1.7 and later; an older one keeps its default.
  using SetIoHandler = int (*(*)(int (*)(Display*)))(Display*);
  auto setExit = reinterpret_cast<SetExitHandler>(::dlsym(x11, "XSetIOErrorExitHandler"));
  auto setIo = reinterpret_cast<SetIoHandler>(::dlsym(x11, "XSetIOErrorHandler"));
  if (setExit != nullptr && setIo != nullptr) {
    setExit(info.info.x11.display, OnXConnectionLost, nullptr);
    setIo(OnXIoError);
    installed = true;
  }
  using ConnectionNumber = int (*)(Display*);
  if (auto number = reinterpret_cast<ConnectionNumber>(::dlsym(x11, "XConnectionNumber"))) {
    gXConnectionFd.store(number(info.info.x11.display));
  }
  ::dlclose(x11);
}

void WatchForLostWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using SetHandler = XErrorHandler (*)(XErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler"))) {
    const XErrorHandler previous = set(OnXError);
    if (previous != OnXError) gPreviousXErrorHandler = previous;
  }
  ::dlclose(x11);  // SDL keeps the library loaded
}

void TranslateSdlEvents() {
  if (!State().videoStarted) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) MapEvent(e);
  // A window destroyed from outside is closed as the player would close it.
  if (gWindowLost.exchange(false)) {
    for (auto& w : State().windows) {
      if (w->sdl != nullptr && !w->destroying) PostMessage(w.get(), kMsgClose, 0, 0);
    }
  }
}

}  // namespace

intptr_t PackPoint(int x, int y) {
  const uint32_t lo = static_cast<uint16_t>(ClampToShort(x));
  const uint32_t hi = static_cast<uint16_t>(ClampToShort(y));
  return static_cast<intptr_t>(lo | (hi << 16));
}

int PointX(intptr_t lParam) { return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF); }
int PointY(intptr_t lParam) { return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF); }
int WheelDelta(uintptr_t wParam) { return static_cast<int16_t>((wParam >> 16) & 0xFFFF); }

// --- Video system ---------------------------------------------------------------------

void ConfigureSdlHints() {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool InitVideo() {
  LayerState& s = State();
  if (s.videoStarted) return true;
  ConfigureSdlHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetError(std::string("video start failed: ") + SDL_GetError());
    return false;
  }
  s.videoStarted = true;
  WatchForLostWindows();
  return true;
}

void ShutdownVideo() {
  LayerState& s = State();
  if (!s.videoStarted) return;
  std::vector<WindowHandle> real;
  for (auto& w : s.windows) {
    if (w->sdl != nullptr) real.push_back(w.get());
  }
  for (WindowHandle w : real) DestroyWindow(w);
  if (IsDisplayLost()) {
    // SDL's own teardown talks to the dead server; the process is ending anyway.
    s.videoStarted = false;
    return;
  }
  ReleaseSdlCursors();
  if (s.glLibraryHeld) {
    SDL_GL_UnloadLibrary();
    s.glLibraryHeld = false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.videoStarted = false;
}

bool IsVideoStarted() { return State().videoStarted; }

bool IsDisplayLost() { return gDisplayLost.load(); }

uint32_t RedrawRequests() { return g_redrawRequests; }

bool ProbeDisplay() {
  if (gDisplayLost.load()) return true;
  const int fd = gXConnectionFd.load();
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  bool closed = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!closed && (p.revents & POLLIN) != 0) {
    // Readable with nothing to read: the server closed its end.
    char c;
    closed = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  if (closed) OnXConnectionLost(nullptr, nullptr);
  return closed;
}
void SetDisplayLostCallback(void (*callback)()) { gDisplayLostCallback.store(callback); }

bool HasDisplay() {
  if (!InitVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool GetDesktopSize(int* width, int* height) {
  if (!State().videoStarted) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

bool GetDisplayModeSize(int index, int* width, int* height) {
  if (!State().videoStarted || index < 0 || index >= SDL_GetNumDisplayModes(0)) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDisplayMode(0, index, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

bool IsScreenSaverEnabled() {
  return State().videoStarted && SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

void SetScreenSaverEnabled(bool enabled) {
  if (!State().videoStarted) return;
  if (enabled) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

// --- Window classes and windows -------------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name == nullptr || windowClass.name[0] == '\0' || windowClass.proc == nullptr) {
    SetError("window class without a name or procedure");
    return false;
  }
  if (FindClass(windowClass.name) != nullptr) {
    SetError(std::string("window class already registered: ") + windowClass.name);
    return false;
  }
  State().classes.push_back({windowClass.name, windowClass.proc, windowClass.cursor});
  return true;
}

bool UnregisterWindowClass(const char* name) {
  auto& classes = State().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (name != nullptr && it->name == name) {
      classes.erase(it);
      return true;
    }
  }
  return false;
}

WindowHandle CreateWindow(const WindowParams& params) {
  RegisteredClass* cls = FindClass(params.className);
  if (cls == nullptr) {
    SetError(std::string("unknown window class: ") + (params.className ? params.className : "(null)"));
    return nullptr;
  }
  if (params.width <= 0 || params.height <= 0) {
    SetError("window size must be positive");
    return nullptr;
  }
  auto w = std::make_unique<WindowObject>();
  w->className = cls->name;
  w->proc = cls->proc;
  w->cursor = cls->cursor;
  w->kind = params.kind;
  w->title = params.title ? params.title : "";
  w->rect = Rect{params.x, params.y, params.x + params.width, params.y + params.height};

  if (params.kind != WindowKind::kVirtual) {
    if (!InitVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (params.openGl) {
      flags |= SDL_WINDOW_OPENGL;
      // SDL loads the OpenGL driver for the first OpenGL window and unloads it with the
      // last; holding one reference keeps it loaded while video runs, so windows made
      // again (a display-mode change, the next test) do not reload the driver each time.
      if (!State().glLibraryHeld && SDL_GL_LoadLibrary(nullptr) == 0) State().glLibraryHeld = true;
    }
    int x = params.x, y = params.y;
    if (params.kind == WindowKind::kFullScreen) {
      flags |= SDL_WINDOW_FULLSCREEN;
      x = 0;
      y = 0;
    }
    w->sdl = SDL_CreateWindow(w->title.c_str(), x, y, params.width, params.height, flags);
    if (w->sdl == nullptr) {
      SetError(std::string("window creation failed: ") + SDL_GetError());
      return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    WatchForLostConnection(w->sdl);
    if (params.kind == WindowKind::kFullScreen) SDL_SetWindowMouseGrab(w->sdl, SDL_TRUE);
    RefreshRect(w.get());
  }
  State().windows.push_back(std::move(w));
  return State().windows.back().get();
}

bool IsWindow(WindowHandle window) {
  if (window == nullptr) return false;
  for (auto& w : State().windows) {
    if (w.get() == window) return true;
  }
  return false;
}

void DestroyWindow(WindowHandle window) {
  if (!IsWindow(window) || window->destroying) return;
  window->destroying = true;
  window->proc(window, kMsgDestroy, 0, 0);
  // With the X server gone the window went with it, and SDL's teardown would wait on the
  // dead connection: only our record of it goes.
  if (window->sdl != nullptr && !ProbeDisplay()) {
    SDL_SetWindowMouseGrab(window->sdl, SDL_FALSE);
    SDL_DestroyWindow(window->sdl);
  }
  LayerState& s = State();
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                               [window](const Message& m) { return m.window == window; }),
                s.queue.end());
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(),
                                 [window](const std::unique_ptr<WindowObject>& w) { return w.get() == window; }),
                  s.windows.end());
}

void ShowWindow(WindowHandle window, ShowCommand command) {
  if (!IsWindow(window)) return;
  // Showing and hiding wait for the server's answer; with the server gone Xlib would wait
  // for ever, so only the window's own state changes then.
  SDL_Window* sdl = ProbeDisplay() ? nullptr : window->sdl;
  switch (command) {
    case ShowCommand::kHide:
      if (sdl) SDL_HideWindow(sdl);
      window->visible = false;
      break;
    case ShowCommand::kShow:
      if (sdl) SDL_ShowWindow(sdl);
      window->visible = true;
      break;
    case ShowCommand::kMinimize:
      if (sdl) SDL_MinimizeWindow(sdl);
      break;
    case ShowCommand::kRestore:
      if (sdl) SDL_RestoreWindow(sdl);
      window->visible = true;
      break;
  }
  if (sdl) RefreshRect(window);
}

bool IsWindowVisible(WindowHandle window) { return IsWindow(window) && window->visible; }

void SetForegroundWindow(WindowHandle window) {
  if (IsWindow(window) && window->sdl != nullptr && !IsDisplayLost()) SDL_RaiseWindow(window->sdl);
}

bool GetWindowRect(WindowHandle window, Rect* rect) {
  if (!IsWindow(window) || rect == nullptr) return false;
  RefreshRect(window);
  *rect = window->rect;
  return true;
}

std::string GetWindowTitle(WindowHandle window) {
  if (!IsWindow(window)) return std::string();
  if (window->sdl != nullptr) return SDL_GetWindowTitle(window->sdl);
  return window->title;
}

const char* GetWindowClassName(WindowHandle window) {
  return IsWindow(window) ? window->className.c_str() : "";
}

WindowKind GetWindowKind(WindowHandle window) {
  return IsWindow(window) ? window->kind : WindowKind::kVirtual;
}

int CountWindows() { return static_cast<int>(State().windows.size()); }

SDL_Window* GetSdlWindow(WindowHandle window) { return IsWindow(window) ? window->sdl : nullptr; }

// --- Messages -------------------------------------------------------------------------

void PostMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
  State().queue.push_back(Message{window, id, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
  PostMessage(nullptr, kMsgQuit, static_cast<uintptr_t>(exitCode), 0);
}

bool PeekMessage(Message* out) {
  TranslateSdlEvents();
  LayerState& s = State();
  if (s.queue.empty()) return false;
  *out = s.queue.front();
  s.queue.pop_front();
  return true;
}

intptr_t DispatchMessage(const Message& message) {
  if (!IsWindow(message.window)) return 0;
  return message.window->proc(message.window, message.id, message.wParam, message.lParam);
}

intptr_t SendMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
  if (!IsWindow(window)) return 0;
  return window->proc(window, id, wParam, lParam);
}

intptr_t DefWindowProc(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t) {
  if (!IsWindow(window)) return 0;
  switch (id) {
    case kMsgClose:
      DestroyWindow(window);
      return 0;
    case kMsgSetCursor:
      if (window->cursor == ClassCursor::kArrow) {
        SetCursor(nullptr);
        return 1;
      }
      return 0;
    case kMsgSysCommand:
      if (wParam == kSysMinimize) ShowWindow(window, ShowCommand::kMinimize);
      if (wParam == kSysRestore) ShowWindow(window, ShowCommand::kRestore);
      if (wParam == kSysClose) SendMessage(window, kMsgClose, 0, 0);
      return 0;
    default:
      return 0;
  }
}

void ClearMessages() { State().queue.clear(); }

const char* LastError() { return State().lastError.c_str(); }

}  // namespace wnd
