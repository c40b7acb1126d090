// The application's type names: every "APP_" (and "F1_", "TextInput_") type name the screen
// descriptions use, in a fixed order, each bound to the creator of its gizmo and, for the
// single shared gizmos, to its unique index. A name's position in the table is its type
// index, which the classes that serve several names are built with to learn their role.
//
// A name gets its own class by changing the creator of its row (docs/front-end-screens.md):
//   {"APP_Button_ExitGame", AppFamily::kButton, MakeAppGizmo<ExitGameButton>, kNotUnique},
// Until then the row's creator makes its family's stand-in (app_stand_ins.h).
#pragma once

#include <cstdint>

class Gizmo;

// The widget family a name belongs to (the kind word of the name).
enum class AppFamily : uint8_t {
  kButton,
  kSpinBox,
  kSlider,
  kSelectBox,
  kScrollBox,
  kPicture,
  kTextValue,
  kTextInput,
  kDropDown,
};
inline constexpr int kAppFamilyCount = 9;

// Makes a new gizmo for the name of type index `typeIndex`; the caller owns it.
using AppGizmoCreator = Gizmo* (*)(int typeIndex);

struct AppTypeEntry {
  const char* name;
  AppFamily family;
  AppGizmoCreator create;  // null: the name makes nothing
  int unique;              // the unique-gizmo index, or kNotUnique
};

inline constexpr int kNotUnique = -1;
inline constexpr int kAppTypeCount = 668;
// Unique indices in use (0 .. kUsedUniqueCount - 1 of the manager's table).
inline constexpr int kUsedUniqueCount = 22;

extern const AppTypeEntry kAppTypes[kAppTypeCount];

// The type index of the name, compared without regard to ASCII case; -1 for null, an empty
// or an unknown name.
int FindAppType(const char* name);

// The creator of a class built from the type index alone.
template <class T>
Gizmo* MakeAppGizmo(int typeIndex) {
  return new T(typeIndex);
}
