// The input layer: keyboard state in the game's own scan codes and game controllers,
// over SDL2. Everything the game knows about keys and controllers comes through here.
//
// Keys are numbered the way the game stores them in bindings, profiles and replays
// (1 Esc, 2-13 the digit row, 16-25 Q..P, 28 Enter, 57 Space, 200 Up, 208 Down, ...);
// one table maps SDL scancodes to those numbers. The layer keeps its own 256-byte key
// array (0x80 = down) fed from SDL's key events as they enter SDL's queue, so events that
// other code injects with SDL_PushEvent reach it too.
//
// Controllers are raw SDL joysticks (wheels and pedals included). Every axis reads
// 0..65535 (SDL's value + 32768, 32768 when the device has no such axis); hats read in
// hundredths of a degree clockwise from up, -1 when centred.
#pragma once

#include <cstdint>

union SDL_Event;

namespace input {

constexpr int kNumKeys = 256;
constexpr uint8_t kKeyDown = 0x80;

constexpr int kMaxAxes = 8;      // X, Y, Z, RX, RY, RZ, slider 0, slider 1
constexpr int kMaxButtons = 16;
constexpr int kMaxHats = 4;
constexpr int32_t kAxisMin = 0;
constexpr int32_t kAxisMax = 65535;
constexpr int32_t kAxisCentre = 32768;
constexpr int32_t kHatCentred = -1;

// --- Life of the layer -----------------------------------------------------------------

// Starts SDL's event and joystick services and the key-event feed. Safe to call again;
// returns false when SDL cannot start them.
bool Open();
// Stops the feed and SDL's services again (the end of the run).
void Shutdown();
bool IsOpen();

// Brings SDL's input up to date: gathers waiting window-system events (when SDL's video
// is running) and refreshes the joysticks: every call while a controller is open, at most
// once a second (the look for controllers plugged in or out) while none is. Loops that do
// not run the message pump call this through the game's input poll.
void Update();

// --- Keyboard ---------------------------------------------------------------------------

// The game's scan code for an SDL scancode, 0 when the key has none.
int GameScanCodeFromSdl(int sdlScancode);
// The SDL scancode of a game scan code, 0 (SDL_SCANCODE_UNKNOWN) when there is none.
int SdlScancodeFromGame(int scanCode);

// Copies the key array, where a key pressed since the last read counts as down even when
// it was released again (a tap shorter than a frame is seen once). False while the window
// has lost the keyboard focus (as the layer
// saw it in SDL's window events) or while the layer is closed: the caller then keeps the
// states it had. SDL's own release of every key on focus loss therefore never reaches the
// game.
bool ReadKeyboard(uint8_t keys[kNumKeys]);
// Drops the presses not read yet (keys pressed while the game's window had no focus), and
// the text typed with them.
void ForgetPresses();

// Text typed since the last take, in the order typed, from the window system's text events
// (the layout, Shift, Caps Lock and composed characters applied by the system), in code page
// 1252; characters the page lacks and control characters are left out. At most
// kTypedCapacity characters wait; later ones are dropped until the next take. Copies at most
// `capacity` characters to `out` (not terminated), returns how many, and empties the text.
constexpr int kTypedCapacity = 64;
int TakeTypedText(char* out, int capacity);
// Whether typed text arrives as text events (the window system is running and SDL's text
// input is on): characters then come from TakeTypedText rather than from key codes.
bool TextEventsActive();

// Applies one SDL event to the key array and the focus state. The feed calls it for every
// event entering SDL's queue; returns true when the event was a key or focus event.
bool FeedEvent(const SDL_Event& event);

// Clears the key array (all keys up) and marks the window focused.
void ResetKeyboard();

// Pushes a key event or a window focus change into SDL's queue as the window system would
// (the automation and test path); false when SDL refuses it or the code has no key.
bool PushKeyEvent(int scanCode, bool down);
bool PushFocusEvent(bool gained);
// Pushes one text event (UTF-8, as the window system reports typed text; at most 31 bytes).
bool PushTextEvent(const char* utf8);
// Drops every event waiting in SDL's queue (test programs that run no message pump).
void DiscardPendingEvents();

// The character the current keyboard layout gives a key without modifiers, in Windows
// code page 1252, 0 when it gives none. The default asks SDL for the key's unshifted
// keycode; a test or a platform can put another lookup in its place (nullptr restores
// the default).
using LayoutLookup = int (*)(int scanCode);
void SetLayoutLookup(LayoutLookup lookup);
int LayoutChar(int scanCode);

// A Unicode code point in code page 1252, 0 when the page has no such character.
int UnicodeToCp1252(uint32_t codePoint);

// --- Game controllers -------------------------------------------------------------------

struct JoystickGuid {
  uint8_t bytes[16] = {};
  bool operator==(const JoystickGuid&) const = default;
};

struct JoystickInfo {
  JoystickGuid guid;
  char name[64] = {};
};

struct JoystickCaps {
  int axes = 0;      // at most kMaxAxes
  int buttons = 0;   // at most kMaxButtons
  int hats = 0;      // at most kMaxHats
};

struct JoystickState {
  int32_t axes[kMaxAxes];       // 0..65535
  int32_t hats[kMaxHats];       // hundredths of a degree, -1 centred or absent
  uint8_t buttons[kMaxButtons]; // 1 while held
};

struct Joystick;  // an open controller

// Attached controllers, in SDL's device order.
int CountJoysticks();
bool GetJoystickInfo(int deviceIndex, JoystickInfo* info);

Joystick* OpenJoystick(int deviceIndex);
void CloseJoystick(Joystick* joystick);
bool GetJoystickCaps(const Joystick* joystick, JoystickCaps* caps);
JoystickGuid GetJoystickGuid(const Joystick* joystick);

// Reads the current state. False when the device has gone (unplugged): the state is then
// left unchanged and the caller may close it and try OpenJoystickByGuid later.
bool ReadJoystick(Joystick* joystick, JoystickState* state);

// Opens the first attached controller with this GUID that the game does not have open
// already (a lost device plugged in again); nullptr when there is none.
Joystick* OpenJoystickByGuid(const JoystickGuid& guid);

// Virtual controllers (tests and automation): SDL joysticks whose values are set by hand.
// They appear among the attached controllers like real ones.
struct VirtualJoystick;
VirtualJoystick* AttachVirtualJoystick(int axes, int buttons, int hats);
void DetachVirtualJoystick(VirtualJoystick* joystick);
// The value as SDL reports it (-32768..32767); seen after the next Update().
bool SetVirtualAxis(VirtualJoystick* joystick, int axis, int16_t value);
bool SetVirtualButton(VirtualJoystick* joystick, int button, bool down);
// Angle in hundredths of a degree (multiples of 4500), -1 centred.
bool SetVirtualHat(VirtualJoystick* joystick, int hat, int32_t angle);

}  // namespace input
