// Keyboard half of the input layer: the SDL scancode table, the key array fed from SDL's
// event stream, focus tracking and the layout character lookup.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/input/input_layer.h"
#include "platform/input/joystick_native.h"

namespace input {
namespace {

struct ScanPair {
  SDL_Scancode sdl;
  uint8_t game;
};

// SDL scancodes are positions on a US keyboard, as the game's codes are, so each key maps
// to exactly one game code whatever the layout.
constexpr ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},  // the ISO key beside Enter sits where "\" does
    {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77}, {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81}, {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121}, {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125}, {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

struct KeyboardLayer {
  bool open = false;
  bool watching = false;
  bool focused = true;
  uint8_t keys[kNumKeys] = {};
  // Keys pressed since the last read: a press released before the next read (a tap
  // shorter than a frame) still reads as down once.
  uint8_t pressed[kNumKeys] = {};
  // Text typed since the last take (TakeTypedText).
  char typed[kTypedCapacity] = {};
  int typedCount = 0;
  LayoutLookup layout = nullptr;
  // When Update last refreshed the joysticks (SDL's milliseconds); none yet when false.
  bool scanned = false;
  uint64_t lastScan = 0;
};

// With no controller open, a joystick refresh only looks for controllers plugged in or out,
// which costs system calls on every driver: once a second is soon enough for that.
constexpr uint64_t kHotPlugScanMs = 1000;

KeyboardLayer& Layer() {
  static KeyboardLayer layer;
  return layer;
}

int WatchEvents(void* /*userdata*/, SDL_Event* event) {
  FeedEvent(*event);
  return 1;
}

// Appends the characters of one text event (UTF-8) to the typed text.
void AddTypedUtf8(KeyboardLayer& layer, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + strnlen(text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
  while (p < end) {
    uint32_t cp = *p;
    int extra = 0;
    if (cp >= 0xF0) {
      cp &= 0x07;
      extra = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      extra = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      extra = 1;
    } else if (cp >= 0x80) {
      ++p;  // a stray continuation byte
      continue;
    }
    ++p;
    bool whole = true;
    for (int i = 0; i < extra; ++i) {
      if (p >= end || (*p & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      cp = cp << 6 | (*p++ & 0x3F);
    }
    if (!whole) continue;
    const int c = UnicodeToCp1252(cp);
    if (c < 0x20 || c == 0x7F) continue;
    if (layer.typedCount < kTypedCapacity) layer.typed[layer.typedCount++] = static_cast<char>(c);
  }
}

int SdlLayoutChar(int scanCode) {
  int sdl = SdlScancodeFromGame(scanCode);
  if (sdl == SDL_SCANCODE_UNKNOWN) return 0;
  SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
  // Keycodes with the scancode mask name keys without a character (F1, Ctrl, keypad).
  if (key <= 0 || (key & SDLK_SCANCODE_MASK) != 0) return 0;
  return UnicodeToCp1252(static_cast<uint32_t>(key));
}

}  // namespace

bool Open() {
  KeyboardLayer& layer = Layer();
  if (layer.open) return true;
  // Controllers keep reporting while another window has the focus, as a wheel must.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Controllers are read once a frame, by Update. Left to SDL, every event pump (Update's own
  // and the window's) would poll every controller driver again, each a system call or more.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return false;
  layer.open = true;
  if (!layer.watching) {
    SDL_AddEventWatch(WatchEvents, nullptr);
    layer.watching = true;
  }
  return true;
}

void Shutdown() {
  KeyboardLayer& layer = Layer();
  if (!layer.open) return;
  if (layer.watching) {
    SDL_DelEventWatch(WatchEvents, nullptr);
    layer.watching = false;
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  layer.open = false;
  layer.scanned = false;
  std::memset(layer.keys, 0, sizeof(layer.keys));
  std::memset(layer.pressed, 0, sizeof(layer.pressed));
  layer.typedCount = 0;
  layer.focused = true;
}

bool IsOpen() { return Layer().open; }

void Update() {
  KeyboardLayer& layer = Layer();
  if (!layer.open) return;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_PumpEvents();
  // An open controller is read every frame; otherwise the refresh is the hot-plug scan.
  const uint64_t now = SDL_GetTicks64();
  if (AnyDeviceOpen() || !layer.scanned || now - layer.lastScan >= kHotPlugScanMs) {
    SDL_JoystickUpdate();
    layer.scanned = true;
    layer.lastScan = now;
  }
}

int GameScanCodeFromSdl(int sdlScancode) {
  for (const ScanPair& p : kScanTable) {
    if (p.sdl == sdlScancode) return p.game;
  }
  return 0;
}

int SdlScancodeFromGame(int scanCode) {
  for (const ScanPair& p : kScanTable) {
    if (p.game == scanCode) return p.sdl;
  }
  return SDL_SCANCODE_UNKNOWN;
}

bool ReadKeyboard(uint8_t keys[kNumKeys]) {
  KeyboardLayer& layer = Layer();
  if (!layer.open || !layer.focused) return false;
  // Eight keys a word: a byte loop costs some 1,800 instructions a frame.
  static_assert(kNumKeys % 8 == 0);
  for (int c = 0; c < kNumKeys; c += 8) {
    uint64_t held = 0, pressed = 0;
    std::memcpy(&held, layer.keys + c, sizeof held);
    std::memcpy(&pressed, layer.pressed + c, sizeof pressed);
    held |= pressed;
    std::memcpy(keys + c, &held, sizeof held);
  }
  std::memset(layer.pressed, 0, sizeof(layer.pressed));
  return true;
}

void ForgetPresses() {
  std::memset(Layer().pressed, 0, sizeof(Layer().pressed));
  Layer().typedCount = 0;
}

int TakeTypedText(char* out, int capacity) {
  KeyboardLayer& layer = Layer();
  const int n = out != nullptr && capacity > 0 ? std::min(capacity, layer.typedCount) : 0;
  if (n > 0) std::memcpy(out, layer.typed, static_cast<size_t>(n));
  layer.typedCount = 0;
  return n;
}

bool TextEventsActive() {
  return Layer().open && SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsTextInputActive() == SDL_TRUE;
}

bool FeedEvent(const SDL_Event& event) {
  KeyboardLayer& layer = Layer();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = GameScanCodeFromSdl(event.key.keysym.scancode);
      if (code != 0) {
        layer.keys[code] = event.type == SDL_KEYDOWN ? kKeyDown : 0;
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) layer.pressed[code] = kKeyDown;
      }
      return true;
    }
    case SDL_TEXTINPUT:
      if (layer.focused) AddTypedUtf8(layer, event.text.text);
      return true;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        layer.focused = false;
        std::memset(layer.pressed, 0, sizeof(layer.pressed));
        layer.typedCount = 0;
        return true;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        layer.focused = true;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void ResetKeyboard() {
  KeyboardLayer& layer = Layer();
  std::memset(layer.keys, 0, sizeof(layer.keys));
  std::memset(layer.pressed, 0, sizeof(layer.pressed));
  layer.typedCount = 0;
  layer.focused = true;
}

bool PushKeyEvent(int scanCode, bool down) {
  int sdl = SdlScancodeFromGame(scanCode);
  if (sdl == SDL_SCANCODE_UNKNOWN || !Layer().open) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  SDL_Window* focus = SDL_GetKeyboardFocus();
  e.key.windowID = focus != nullptr ? SDL_GetWindowID(focus) : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(sdl);
  e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
  return SDL_PushEvent(&e) == 1;
}

bool PushFocusEvent(bool gained) {
  if (!Layer().open) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_WINDOWEVENT;
  e.window.timestamp = SDL_GetTicks();
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return SDL_PushEvent(&e) == 1;
}

bool PushTextEvent(const char* utf8) {
  if (!Layer().open || utf8 == nullptr || std::strlen(utf8) >= SDL_TEXTINPUTEVENT_TEXT_SIZE) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  e.text.timestamp = SDL_GetTicks();
  std::memcpy(e.text.text, utf8, std::strlen(utf8) + 1);
  return SDL_PushEvent(&e) == 1;
}

void DiscardPendingEvents() {
  if (Layer().open) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void SetLayoutLookup(LayoutLookup lookup) { Layer().layout = lookup; }

int LayoutChar(int scanCode) {
  LayoutLookup lookup = Layer().layout;
  return lookup != nullptr ? lookup(scanCode) : SdlLayoutChar(scanCode);
}

int UnicodeToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // The page's own characters in 0x80..0x9F; the five unassigned places stay unmapped.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return 0;
}

}  // namespace input
