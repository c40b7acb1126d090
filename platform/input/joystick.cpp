// Game-controller half of the input layer: raw SDL joysticks with axes scaled to
// 0..65535 and hats in hundredths of a degree, plus virtual controllers for tests.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/input/input_layer.h"
#include "platform/input/joystick_native.h"

// Wraps SDL joysticks in records that the caller owns, and turns their readings into a state of
// fixed size. A device index is good only for finding or opening a controller, since it can shift
// when devices come and go; after that the record goes by its SDL handle and instance id, while
// the GUID serves to find a lost controller again. Open must come first, and ReadJoystick returns
// what the last Update fetched. The list of open controllers and the count of virtual ones are
// shared state: they guide reopening and tell Update how often to refresh.
struct input::Joystick {
  SDL_Joystick* sdl = nullptr;
  SDL_JoystickID id = -1;
  JoystickGuid guid;
};

struct input::VirtualJoystick {
  SDL_Joystick* sdl = nullptr;
  SDL_JoystickID id = -1;
};

namespace input {
namespace {

// The controllers the game has open, so a reopen never takes a device twice.
std::vector<Joystick*>& OpenJoysticks() {
  static std::vector<Joystick*> list;
  return list;
}

// The virtual controllers attached and open (each holds its SDL joystick open).
int& OpenVirtualCount() {
  static int count = 0;
  return count;
}

JoystickGuid FromSdlGuid(const SDL_JoystickGUID& g) {
  JoystickGuid out;
  static_assert(sizeof(out.bytes) == sizeof(g.data));
  std::memcpy(out.bytes, g.data, sizeof(out.bytes));
  return out;
}

// SDL gives a new instance id at each connection, so the record of an unplugged controller, still
// in the list with its old id, does not block the same device when it returns.
bool OpenedByGame(SDL_JoystickID id) {
  for (const Joystick* j : OpenJoysticks()) {
    if (j->id == id) return true;
  }
  return false;
}

// Each eighth of a turn is 4500, so right-down, three steps from up, gives 13500. Bit patterns
// that name no direction read as centred.
int32_t HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

// The inverse of HatAngle. An angle off the eight steps, such as 100 or 36000, centres the hat
// just as -1 does.
Uint8 HatBits(int32_t angle) {
  switch (angle) {
    case 0: return SDL_HAT_UP;
    case 4500: return SDL_HAT_RIGHTUP;
    case 9000: return SDL_HAT_RIGHT;
    case 13500: return SDL_HAT_RIGHTDOWN;
    case 18000: return SDL_HAT_DOWN;
    case 22500: return SDL_HAT_LEFTDOWN;
    case 27000: return SDL_HAT_LEFT;
    case 31500: return SDL_HAT_LEFTUP;
    default: return SDL_HAT_CENTERED;
  }
}

int DeviceIndexOf(SDL_JoystickID id) {
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

}  // namespace

int CountJoysticks() {
  if (!IsOpen()) return 0;
  return std::max(SDL_NumJoysticks(), 0);
}

bool GetJoystickInfo(int deviceIndex, JoystickInfo* info) {
  if (deviceIndex < 0 || deviceIndex >= CountJoysticks()) return false;
  *info = JoystickInfo();
  info->guid = FromSdlGuid(SDL_JoystickGetDeviceGUID(deviceIndex));
  const char* name = SDL_JoystickNameForIndex(deviceIndex);
  if (name != nullptr) {
    // Copies at most 63 bytes; the struct was zeroed above, so a longer name still ends in a
    // terminator.
    std::strncpy(info->name, name, sizeof(info->name) - 1);
  }
  return true;
}

Joystick* OpenJoystick(int deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= CountJoysticks()) return nullptr;
  SDL_Joystick* sdl = SDL_JoystickOpen(deviceIndex);
  if (sdl == nullptr) return nullptr;
  Joystick* j = new Joystick;
  j->sdl = sdl;
  j->id = SDL_JoystickInstanceID(sdl);
  j->guid = FromSdlGuid(SDL_JoystickGetGUID(sdl));
  OpenJoysticks().push_back(j);
  return j;
}

void CloseJoystick(Joystick* joystick) {
  if (joystick == nullptr) return;
  auto& list = OpenJoysticks();
  // The record leaves the list before it is freed, or OpenedByGame would later read a dangling
  // pointer.
  list.erase(std::remove(list.begin(), list.end(), joystick), list.end());
  // Shutdown has already ended SDL's joystick service when the layer is closed, so then only the
  // record is freed.
  if (joystick->sdl != nullptr && IsOpen()) SDL_JoystickClose(joystick->sdl);
  delete joystick;
}

bool GetJoystickCaps(const Joystick* joystick, JoystickCaps* caps) {
  if (joystick == nullptr || joystick->sdl == nullptr) return false;
  // SDL reports a failed count as a negative number, which becomes 0 here.
  caps->axes = std::clamp(SDL_JoystickNumAxes(joystick->sdl), 0, kMaxAxes);
  caps->buttons = std::clamp(SDL_JoystickNumButtons(joystick->sdl), 0, kMaxButtons);
  caps->hats = std::clamp(SDL_JoystickNumHats(joystick->sdl), 0, kMaxHats);
  return true;
}

// While this is true Update refreshes SDL on every call instead of once a second. Virtual
// controllers count too, so values set by hand show up at the next Update.
bool AnyDeviceOpen() { return !OpenJoysticks().empty() || OpenVirtualCount() > 0; }

SDL_Joystick* NativeJoystick(const Joystick* joystick) {
  return joystick != nullptr ? joystick->sdl : nullptr;
}

JoystickGuid GetJoystickGuid(const Joystick* joystick) {
  return joystick != nullptr ? joystick->guid : JoystickGuid();
}

bool ReadJoystick(Joystick* joystick, JoystickState* state) {
  if (joystick == nullptr || joystick->sdl == nullptr) return false;
  // Checked before anything is written, so a lost device leaves the caller's last state whole.
  if (!SDL_JoystickGetAttached(joystick->sdl)) return false;
  JoystickCaps caps;
  GetJoystickCaps(joystick, &caps);
  for (int a = 0; a < kMaxAxes; ++a) {
    // Shifts the signed range up: -32768 becomes 0, rest at 0 becomes 32768, and 32767 becomes
    // 65535.
    state->axes[a] = a < caps.axes
                         ? static_cast<int32_t>(SDL_JoystickGetAxis(joystick->sdl, a)) + 32768
                         : kAxisCentre;
  }
  for (int h = 0; h < kMaxHats; ++h) {
    state->hats[h] = h < caps.hats ? HatAngle(SDL_JoystickGetHat(joystick->sdl, h)) : kHatCentred;
  }
  for (int b = 0; b < kMaxButtons; ++b) {
    state->buttons[b] = b < caps.buttons && SDL_JoystickGetButton(joystick->sdl, b) != 0 ? 1 : 0;
  }
  return true;
}

Joystick* OpenJoystickByGuid(const JoystickGuid& guid) {
  int n = CountJoysticks();
  for (int i = 0; i < n; ++i) {
    // Two controllers of the same model can share a GUID, so the instance id decides whether this
    // one is already taken.
    if (FromSdlGuid(SDL_JoystickGetDeviceGUID(i)) == guid &&
        !OpenedByGame(SDL_JoystickGetDeviceInstanceID(i))) {
      return OpenJoystick(i);
    }
  }
  return nullptr;
}

VirtualJoystick* AttachVirtualJoystick(int axes, int buttons, int hats) {
  if (!IsOpen()) return nullptr;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, axes, buttons, hats);
  if (index < 0) return nullptr;
  SDL_Joystick* sdl = SDL_JoystickOpen(index);
  if (sdl == nullptr) {
    // Without this the failed controller would stay among the attached devices with no record left
    // to detach it.
    SDL_JoystickDetachVirtual(index);
    return nullptr;
  }
  VirtualJoystick* v = new VirtualJoystick;
  v->sdl = sdl;
  v->id = SDL_JoystickInstanceID(sdl);
  ++OpenVirtualCount();
  return v;
}

void DetachVirtualJoystick(VirtualJoystick* joystick) {
  if (joystick == nullptr) return;
  --OpenVirtualCount();
  if (IsOpen()) {
    SDL_JoystickClose(joystick->sdl);
    // The index from attaching may have shifted since, so it is looked up again by instance id; -1
    // means the device is already gone.
    int index = DeviceIndexOf(joystick->id);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  delete joystick;
}

bool SetVirtualAxis(VirtualJoystick* joystick, int axis, int16_t value) {
  return joystick != nullptr && SDL_JoystickSetVirtualAxis(joystick->sdl, axis, value) == 0;
}

bool SetVirtualButton(VirtualJoystick* joystick, int button, bool down) {
  return joystick != nullptr &&
         SDL_JoystickSetVirtualButton(joystick->sdl, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool SetVirtualHat(VirtualJoystick* joystick, int hat, int32_t angle) {
  return joystick != nullptr && SDL_JoystickSetVirtualHat(joystick->sdl, hat, HatBits(angle)) == 0;
}

}  // namespace input
