// Input elements: every controller input a game control can be bound to, other than a
// keyboard key. Each has a fixed id (stored in profile bindings) and a fixed name such as
// "JOY1 X+": axis halves, buttons and hat directions of three controllers, and the mouse.
#pragma once

#include <cstdint>

#include "shell/input_devices.h"

constexpr int kMaxInputElementId = 157;
constexpr int kInputElementNameSize = 9;  // names fit in 8 characters plus the terminator
constexpr int kNumAxisHalfElements = 52;
constexpr int kNumDigitalElements = 100;

// Hat directions, in detection order, with their angles in hundredths of a degree.
enum HatDirection { kHatUp = 0, kHatRight = 1, kHatDown = 2, kHatLeft = 3 };

struct AxisHalfElement {
  int id = 0;
  float value = 0.0f;
  float lowLimit = 0.0f;   // "+" half: 0..1, "-" half: -1..0
  float highLimit = 0.0f;

  // Takes an axis value; the half keeps only its own side ("-" halves hold negatives).
  void Set(float v);
};

struct DigitalElement {
  int id = 0;
  int continuous = 0;  // 1: pressed on every frame while down (set by the binding)
  int latch = 0;
  int pressed = 0;
  int hatAngle = 0;    // the angle a hat direction answers to; 0 for buttons

  // A non-continuous button is pressed on the first frame of each push only.
  void UpdateButton(int down);
};

// "N.A." for unused ids below 158, the empty string outside 0..157.
const char* InputElementName(int id);
AxisHalfElement* FindAxisHalfElement(int id);
DigitalElement* FindDigitalElement(int id);

// Element ids of controller j (0..2).
int JoystickAxisElementId(int joystick, int axis, bool positive);
int JoystickButtonElementId(int joystick, int button);
int JoystickHatElementId(int joystick, int hat, int direction);

// Writes one controller's freshly read values into its elements.
void UpdateJoystickElements(int joystick, const JoystickDevice& device);

// Every element back to rest: values 0, latches and presses cleared, continuous flags off.
void ResetInputElements();

// Called for each axis detected as moved, with the centre setting its rest position
// implies (0.5 for a centred axis, 0 or 1 for one resting at an end).
using DetectedCentreWriter = void (*)(int joystick, int axis, float centre);

// Finds the element the player is moving: with resetReference, first stores every axis
// position as the reference. Axes count as moved beyond 0.35 of their travel from the
// reference; buttons and hat directions while pressed. Candidates are examined
// controller by controller (axes up then down, buttons, hats) and a later match wins.
bool DetectInputElement(JoystickDevice (&joysticks)[kMaxJoysticks], bool resetReference,
                        char nameOut[kInputElementNameSize], int* idOut,
                        DetectedCentreWriter writeCentre);
