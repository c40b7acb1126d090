// AppGizmoFactory: the game's screen manager, the application object of the front end. It
// fills the toolkit manager's application slots: its name, the three front-end files of the
// options folder, the gizmos of the game's own type names (app_type_table.h) with the
// single shared gizmos among them, and the keyboard set-up of the menus.
// One exists at a time, made by the front-end pass (run_front_end.h) and live through
// GetScreenManager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "frontend/toolkit/screen_manager.h"

struct AppTypeEntry;

// The screens' own class for a type name: each family builder answers for the names it
// builds; null for the rest, which keep their table row's creator (a family stand-in).
Gizmo* CreateScreenClass(const AppTypeEntry& entry, int index);

// The family builders CreateScreenClass asks, in order (a name is meant to have at most one).
struct ScreenBuilder {
  const char* name;
  Gizmo* (*create)(const char* typeName, int typeIndex);
};
std::span<const ScreenBuilder> ScreenBuilders();

class AppGizmoFactory : public ScreenManager {
 public:
  static constexpr size_t kMaxName = 127;
  static constexpr const char kLayoutFile[] = "optionsLayout.osc";
  static constexpr const char kDictionaryFile[] = "options.dic";
  static constexpr const char kArchiveFile[] = "options.mas";

  AppGizmoFactory();
  ~AppGizmoFactory() override;

  // At most kMaxName characters are kept; null empties the name.
  void SetName(const char* name) override;
  const char* GetName() const override { return name_; }
  // The options folder (Config's OPTIONSDIR, "" when unset) followed by the file's name,
  // built again at every call; "" when it cannot be built.
  const char* GetLayoutFile() const override;
  const char* GetDictionaryFile() const override;
  const char* GetArchiveFile() const override;
  // A new gizmo for one of the game's type names (any letter case), or null: for null, an
  // empty or an unknown name, a name bound to no class, a unique name whose gizmo exists
  // already, and when memory runs out. The toolkit then tries its own generic names.
  Gizmo* CreateGizmo(const char* typeName) override;
  // The unique gizmo of that index: null below 0, at kUniqueGizmoCount and above, and for
  // one not made (yet). The screen that linked it owns it; this table only points to it.
  Gizmo* GetUniqueGizmo(int index) override;
  // The manager hands the frame's keys to the gizmos itself; the game adds nothing.
  void OnKeys(int count, const uint16_t* codes, uint32_t previousButtons) override;
  // ApplyFrontEndKeys.
  void SetUpInput() override;

 private:
  // OPTIONSDIR followed by `file` into `out`; "" when it cannot be built.
  static const char* BuildPath(std::string& out, const char* file);

  char name_[kMaxName + 1] = {};
  mutable std::string layoutPath_;
  mutable std::string dictionaryPath_;
  mutable std::string archivePath_;
  Gizmo* unique_[kUniqueGizmoCount] = {};
};

// Prepares the keyboard for the menus: the repeat modes of the keys the menus use (every
// frame for the modifiers, once for Escape and Enter, typematic for the keys one types and
// navigates with) and the repeat timing the profile's "Key Repeat Rate" chooses. True.
bool ApplyFrontEndKeys();

// The repeat timing (seconds before the first repeat, then between repeats) of a "Key
// Repeat Rate" setting: 1, 2 and 3 are ever faster, any other value the default pair.
struct KeyRepeatTiming {
  float delay;
  float interval;
};
KeyRepeatTiming FrontEndKeyRepeatTiming(int setting);
