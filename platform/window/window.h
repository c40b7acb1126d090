// The window and message layer: window classes with a window procedure, windows, a message
// queue and the pump that turns SDL's events into the game's window messages.
//
// One SDL window stands for a frame window and its render window (SDL has no child
// windows); a "virtual" window has no on-screen window at all and needs no display, which
// is what a dedicated server creates. Everything here runs on the main thread.
//
// The pump drains SDL's whole event queue. Window, mouse and quit events become messages;
// the rest (keyboard, controllers) stay in SDL's own state, which the input layer reads,
// or reach it through SDL event watches.
#pragma once

#include <cstdint>
#include <string>

namespace wnd {

struct WindowObject;
using WindowHandle = WindowObject*;

// Window messages. wParam and lParam carry what each message lists.
enum MessageId : uint32_t {
  kMsgNone = 0,
  kMsgDestroy,          // sent by DestroyWindow before the window goes
  kMsgMove,             // lParam: client origin x, y (PackPoint)
  kMsgSize,             // lParam: client width, height (PackPoint)
  kMsgActivate,         // wParam: 1 becoming active, 0 becoming inactive
  kMsgSetFocus,
  kMsgKillFocus,
  kMsgClose,            // the user asked to close the window
  kMsgEraseBackground,
  kMsgSetCursor,        // the pointer entered the window: choose its cursor
  kMsgSysCommand,       // wParam: a SysCommand
  kMsgMouseMove,        // lParam: client x, y (PackPoint)
  kMsgLButtonDown,
  kMsgLButtonUp,
  kMsgMButtonDown,
  kMsgMButtonUp,
  kMsgRButtonDown,
  kMsgRButtonUp,
  kMsgMouseWheel,       // wParam: WheelDelta() in the high word; lParam: client x, y
  kMsgMouseDelta,       // relative mouse mode: lParam: movement dx, dy (PackPoint)
  kMsgQuit,             // posted by PostQuitMessage; never dispatched
};

// System commands carried by kMsgSysCommand. The SDL event mapping never produces the
// screen-saver and monitor-power commands (the screen saver is inhibited through SDL
// instead); they exist for callers that post them.
enum SysCommand : uintptr_t {
  kSysScreenSave = 1,
  kSysMonitorPower,
  kSysKeyMenu,
  kSysMinimize,
  kSysRestore,
  kSysClose,
};

// One notch of the wheel, as carried in the high word of kMsgMouseWheel's wParam.
constexpr int kWheelNotch = 120;

struct Message {
  WindowHandle window = nullptr;
  uint32_t id = kMsgNone;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);

// Two signed 16-bit values in one lParam: x in the low word, y in the high word.
// Unpacking keeps the sign, so a pointer left of the window stays negative.
intptr_t PackPoint(int x, int y);
int PointX(intptr_t lParam);
int PointY(intptr_t lParam);
// The signed high word of a wheel message's wParam.
int WheelDelta(uintptr_t wParam);

// --- Video system ---------------------------------------------------------------------

// Sets the SDL hints that must be in place before any SDL subsystem starts: the screen
// saver stays allowed until the game switches it off, and SDL installs no signal handlers
// (the lifecycle owns SIGINT and SIGTERM). Safe to call more than once.
void ConfigureSdlHints();
// Starts SDL's video subsystem once (ConfigureSdlHints first). False when it cannot start.
bool InitVideo();
// Stops what InitVideo started; windows still open are destroyed first.
void ShutdownVideo();
bool IsVideoStarted();
// True when windows appear on a real screen: video starts and the driver is not one of
// SDL's headless drivers ("offscreen", "dummy"). May start video.
bool HasDisplay();

// True once the connection to the X server was lost under the game's windows. From then on
// every call on it returns at once; the callback (the program's quit request) is called
// once, on the thread that noticed, from inside that call.
bool IsDisplayLost();
// IsDisplayLost, after looking (without waiting) whether the server closed the connection
// since Xlib last read from it. Called before work that would talk to the server from
// outside Xlib's reach (the OpenGL driver draws to the window through its own requests,
// and a request the dead server cannot answer can leave the driver working on garbage).
bool ProbeDisplay();
// How many times so far a window needed its picture again (uncovered, resized, shown or
// restored): a device that shows nothing new while a page stands still shows its last frame
// again when this changes.
uint32_t RedrawRequests();
void SetDisplayLostCallback(void (*callback)());
// The desktop size of display 0, or false without a display.
bool GetDesktopSize(int* width, int* height);
// The size of display 0's mode `index` in SDL's list, or false (no display, no such mode).
bool GetDisplayModeSize(int index, int* width, int* height);

// The screen saver (needs video started; false/no-op otherwise).
bool IsScreenSaverEnabled();
void SetScreenSaverEnabled(bool enabled);

// --- Window classes and windows -------------------------------------------------------

enum class ClassCursor { kNone, kArrow };

struct WindowClass {
  const char* name = nullptr;
  WindowProc proc = nullptr;
  ClassCursor cursor = ClassCursor::kNone;  // what DefWindowProc shows on kMsgSetCursor
};

// False when the name is empty, the procedure missing or the name already registered.
bool RegisterWindowClass(const WindowClass& windowClass);
// False when the class is not registered.
bool UnregisterWindowClass(const char* name);

enum class WindowKind {
  kFramed,      // a captioned window with a close box, not resizable
  kFullScreen,  // covers the display at the given size; the pointer stays inside it
  kVirtual,     // no on-screen window (no display needed): messages can still be sent to it
};

struct WindowParams {
  const char* className = nullptr;
  const char* title = "";
  WindowKind kind = WindowKind::kFramed;
  int x = 0, y = 0;           // client origin on the desktop (framed windows)
  int width = 0, height = 0;  // client size
  bool openGl = true;         // the render device draws into it with OpenGL
};

// Creates the window hidden. Null when the class is unknown, the size is not positive or
// SDL refuses (no video, no OpenGL); LastError() then says why.
WindowHandle CreateWindow(const WindowParams& params);
// Sends kMsgDestroy to the window's procedure, then removes the window. Messages still
// queued for it are dropped. A null or unknown handle does nothing.
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

enum class ShowCommand { kHide, kShow, kMinimize, kRestore };
void ShowWindow(WindowHandle window, ShowCommand command);
bool IsWindowVisible(WindowHandle window);
void SetForegroundWindow(WindowHandle window);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The client area in desktop coordinates.
bool GetWindowRect(WindowHandle window, Rect* rect);
// The title as the window system holds it (read back from SDL for real windows).
std::string GetWindowTitle(WindowHandle window);
const char* GetWindowClassName(WindowHandle window);
WindowKind GetWindowKind(WindowHandle window);
// Number of windows that exist now.
int CountWindows();

// --- Messages -------------------------------------------------------------------------

// Queues a message for the window (or a thread message with a null window).
void PostMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);
// Turns waiting SDL events into messages, then takes the oldest message when one is
// waiting. kMsgQuit is returned like any other message; its wParam is the exit code.
bool PeekMessage(Message* out);
// Calls the procedure of the message's window. Thread messages and messages for windows
// that no longer exist return 0.
intptr_t DispatchMessage(const Message& message);
// Calls the window's procedure at once.
intptr_t SendMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);
// What a procedure does with messages it has no use for: kMsgClose destroys the window,
// kMsgSetCursor shows the class cursor, everything else returns 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);
// Drops every queued message (tests).
void ClearMessages();

// The last failure of this layer, for the caller's trace.
const char* LastError();

}  // namespace wnd
