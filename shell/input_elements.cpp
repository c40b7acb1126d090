// The input elements: their ids, names, per-frame update and detection.
#include "shell/input_elements.h"

#include <cstdio>
#include <cstring>

#include "engine/util/safe_snprintf.h"

namespace {

// Ids index the lookup tables directly, so one extra entry leaves room for id 0.
constexpr int kNameCount = kMaxInputElementId + 1;
// Each axis takes two ids in a row, the positive half first. Sliders are axes 6 and 7 and have
// their own id blocks, so the six main axes end at 12, 41 and 121.
constexpr int kAxisBase[kMaxJoysticks] = {1, 30, 110};     // X+ .. RZ-
constexpr int kSliderBase[kMaxJoysticks] = {102, 106, 154};  // S0+ .. S1-
constexpr int kButtonBase[kMaxJoysticks] = {13, 42, 122};
constexpr int kHatBase[kMaxJoysticks] = {70, 86, 138};
constexpr int kMouseAxisBase = 60;    // X+, X-, Y+, Y-
constexpr int kMouseButtonBase = 66;  // A, B, C, D
// Hundredths of a degree, clockwise from up. The order must match kHatLetters, because one
// direction index selects both the angle and the letter.
constexpr int kHatAngles[4] = {0, 9000, 18000, 27000};
// A fraction of the whole axis range, not of one half: a stick resting at 0.5 must pass 0.85 or
// drop below 0.15 to be detected.
constexpr float kDetectTravel = 0.35f;

constexpr const char* kAxisNames[JoystickDevice::kAxes] = {"X", "Y", "Z", "RX", "RY", "RZ", "S0", "S1"};
constexpr char kHatLetters[4] = {'U', 'R', 'D', 'L'};

// The id tables point into this object's own arrays, so a copy would still refer to the elements
// of the original.
struct ElementTable {
  AxisHalfElement axes[kNumAxisHalfElements];
  DigitalElement digital[kNumDigitalElements];
  AxisHalfElement* axisById[kNameCount] = {};
  DigitalElement* digitalById[kNameCount] = {};
  char names[kNameCount][kInputElementNameSize] = {};

  ElementTable() {
    for (auto& n : names) SafeSnprintf(n, kInputElementNameSize - 1, "N.A.");
    // The mouse loops below cover ids 60 to 63 and 66 to 69, so these two get a name here but no
    // element from them.
    SafeSnprintf(names[64], kInputElementNameSize - 1, "MOUSE Z+");
    SafeSnprintf(names[65], kInputElementNameSize - 1, "MOUSE Z-");

    // Running slots into the two element arrays. The axis loops use 3 * 8 * 2 + 4 = 52 slots,
    // which kNumAxisHalfElements must cover.
    int ai = 0;
    int di = 0;
    for (int j = 0; j < kMaxJoysticks; ++j) {
      for (int a = 0; a < JoystickDevice::kAxes; ++a) {
        for (int h = 0; h < 2; ++h) {
          int id = JoystickAxisElementId(j, a, h == 0);
          AddAxis(ai++, id, h == 0);
          SafeSnprintf(names[id], kInputElementNameSize - 1, "JOY%d %s%c", j + 1, kAxisNames[a],
                       h == 0 ? '+' : '-');
        }
      }
      for (int b = 0; b < JoystickDevice::kButtons; ++b) {
        int id = JoystickButtonElementId(j, b);
        AddDigital(di++, id, 0);
        SafeSnprintf(names[id], kInputElementNameSize - 1, "JOY%d B%d", j + 1, b + 1);
      }
      for (int hat = 0; hat < JoystickDevice::kHats; ++hat) {
        for (int d = 0; d < 4; ++d) {
          int id = JoystickHatElementId(j, hat, d);
          AddDigital(di++, id, kHatAngles[d]);
          SafeSnprintf(names[id], kInputElementNameSize - 1, "JOY%d P%d%c", j + 1, hat, kHatLetters[d]);
        }
      }
    }
    const char* mouseAxes[4] = {"MOUSE X+", "MOUSE X-", "MOUSE Y+", "MOUSE Y-"};
    for (int i = 0; i < 4; ++i) {
      AddAxis(ai++, kMouseAxisBase + i, i % 2 == 0);
      SafeSnprintf(names[kMouseAxisBase + i], kInputElementNameSize - 1, "%s", mouseAxes[i]);
    }
    for (int i = 0; i < 4; ++i) {
      AddDigital(di++, kMouseButtonBase + i, 0);
      SafeSnprintf(names[kMouseButtonBase + i], kInputElementNameSize - 1, "MOUSE %c", 'A' + i);
    }
  }

  void AddAxis(int index, int id, bool positive) {
    AxisHalfElement& e = axes[index];
    e.id = id;
    e.lowLimit = positive ? 0.0f : -1.0f;
    e.highLimit = positive ? 1.0f : 0.0f;
    axisById[id] = &e;
  }
  void AddDigital(int index, int id, int angle) {
    DigitalElement& e = digital[index];
    e.id = id;
    e.hatAngle = angle;
    digitalById[id] = &e;
  }
};

ElementTable& Elements() {
  static ElementTable table;
  return table;
}

}  // namespace

// Both halves of an axis receive the same signed value, and each zeroes what belongs to the other.
// At -0.4 the positive half stores 0 and the negative half keeps -0.4, sign included.
void AxisHalfElement::Set(float v) {
  value = v;
  if (lowLimit >= 0.0f) {
    if (value <= lowLimit) value = 0.0f;
  } else if (value >= highLimit) {
    value = 0.0f;
  }
}

// Without continuous, a press counts for a single call and the latch holds it back until release:
// down 1, 1, 0, 1 gives pressed 1, 0, 0, 1.
void DigitalElement::UpdateButton(int down) {
  if (continuous != 0) {
    pressed = down;
  } else if (down == 0) {
    latch = 0;
    pressed = 0;
  } else if (latch == 0) {
    pressed = 1;
    latch = 1;
  } else {
    pressed = 0;
  }
}

const char* InputElementName(int id) {
  if (id < 0 || id > kMaxInputElementId) return "";
  return Elements().names[id];
}

// Returns nullptr for a digital id as well as for one out of range, so callers must check the
// result.
AxisHalfElement* FindAxisHalfElement(int id) {
  if (id < 0 || id > kMaxInputElementId) return nullptr;
  return Elements().axisById[id];
}

DigitalElement* FindDigitalElement(int id) {
  if (id < 0 || id > kMaxInputElementId) return nullptr;
  return Elements().digitalById[id];
}

// JOY2 RX- is axis 3 of joystick 1: 30 + 3 * 2 + 1 = 37. JOY3 S1+ is axis 7 of joystick 2: 154 + 1
// * 2 + 0 = 156.
int JoystickAxisElementId(int joystick, int axis, bool positive) {
  int half = positive ? 0 : 1;
  if (axis < 6) return kAxisBase[joystick] + axis * 2 + half;
  return kSliderBase[joystick] + (axis - 6) * 2 + half;
}

int JoystickButtonElementId(int joystick, int button) { return kButtonBase[joystick] + button; }

int JoystickHatElementId(int joystick, int hat, int direction) {
  return kHatBase[joystick] + hat * 4 + direction;
}

// Call once per device read: a second call with a button still down would find the latch set and
// clear its one-shot press.
void UpdateJoystickElements(int joystick, const JoystickDevice& device) {
  ElementTable& t = Elements();
  for (int a = 0; a < JoystickDevice::kAxes; ++a) {
    float v = device.GetValue(a);
    t.axisById[JoystickAxisElementId(joystick, a, true)]->Set(v);
    t.axisById[JoystickAxisElementId(joystick, a, false)]->Set(v);
  }
  for (int b = 0; b < JoystickDevice::kButtons; ++b) {
    t.digitalById[JoystickButtonElementId(joystick, b)]->UpdateButton(device.GetButton(b));
  }
  // Diagonals press no direction: a direction answers only to its exact angle.
  int hats = device.GetHatCount();
  for (int h = 0; h < hats; ++h) {
    for (int d = 0; d < 4; ++d) {
      DigitalElement* e = t.digitalById[JoystickHatElementId(joystick, h, d)];
      // Hats bypass the latch, so a held direction stays pressed on every update whatever its
      // continuous flag says.
      e->pressed = device.GetHat(h) == e->hatAngle ? 1 : 0;
    }
  }
}

// Clearing the latch makes a button held across the reset count as a new press. Ids, limits and
// hat angles stay.
void ResetInputElements() {
  ElementTable& t = Elements();
  for (AxisHalfElement& e : t.axes) e.value = 0.0f;
  for (DigitalElement& e : t.digital) {
    e.continuous = 0;
    e.latch = 0;
    e.pressed = 0;
  }
}

// Compares raw axis positions with the stored references, so dead zone and sensitivity have no
// effect and slow movement still adds up. When several inputs qualify the last one checked wins:
// buttons over axes, hats over buttons, later controllers over earlier ones.
bool DetectInputElement(JoystickDevice (&joysticks)[kMaxJoysticks], bool resetReference,
                        char nameOut[kInputElementNameSize], int* idOut,
                        DetectedCentreWriter writeCentre) {
  if (resetReference) {
    for (JoystickDevice& js : joysticks) {
      for (int a = 0; a < JoystickDevice::kAxes; ++a) js.reference[a] = js.GetFraction(a);
    }
  }
  int found = -1;
  for (int j = 0; j < kMaxJoysticks; ++j) {
    const JoystickDevice& js = joysticks[j];
    for (int a = 0; a < JoystickDevice::kAxes; ++a) {
      float ref = js.reference[a];
      float moved = js.GetFraction(a) - ref;
      if (moved > kDetectTravel) {
        found = JoystickAxisElementId(j, a, true);
        // An axis that rested near the low end, such as a pedal at 0.02, gets centre 0 so that its
        // whole travel lies above the centre; one resting at 0.5 keeps the middle. The mirrored
        // test below gives centre 1 to an axis resting above 0.925.
        if (writeCentre != nullptr) writeCentre(j, a, ref >= 0.075f ? 0.5f : 0.0f);
      }
      if (moved < -kDetectTravel) {
        found = JoystickAxisElementId(j, a, false);
        if (writeCentre != nullptr) writeCentre(j, a, ref <= 0.925f ? 0.5f : 1.0f);
      }
    }
    for (int b = 0; b < JoystickDevice::kButtons; ++b) {
      if (js.GetButton(b) == 1) found = JoystickButtonElementId(j, b);
    }
    int hats = js.GetHatCount();
    for (int h = 0; h < hats; ++h) {
      for (int d = 0; d < 4; ++d) {
        if (js.GetHat(h) == kHatAngles[d]) found = JoystickHatElementId(j, h, d);
      }
    }
  }
  // With nothing found, both outputs keep their previous contents.
  if (found < 0) return false;
  std::memcpy(nameOut, InputElementName(found), kInputElementNameSize);
  *idOut = found;
  return true;
}
