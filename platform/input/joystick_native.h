// The SDL joystick behind an open controller, for the parts of the input layer that talk
// to SDL about the same device (force feedback).
#pragma once

#include <SDL.h>

#include "platform/input/input_layer.h"

namespace input {

// nullptr for a null controller.
SDL_Joystick* NativeJoystick(const Joystick* joystick);

// Whether the layer holds any SDL joystick open (a controller of the game's or a virtual one).
bool AnyDeviceOpen();

}  // namespace input
