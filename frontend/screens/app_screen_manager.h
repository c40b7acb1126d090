// AppScreenManager: the game's screen manager. It names the files of the front end in the
// options folder (OPTIONSDIR), makes the application's gizmos through AppGizmoFactory and
// hands out the single shared gizmos by index.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/toolkit/screen_manager.h"

class AppScreenManager : public ScreenManager {
 public:
  static constexpr size_t kMaxName = 127;
  static constexpr const char kLayoutFile[] = "optionsLayout.osc";
  static constexpr const char kDictionaryFile[] = "options.dic";
  static constexpr const char kArchiveFile[] = "options.mas";

  AppScreenManager();

  // Kept to kMaxName characters.
  void SetName(const char* name) override;
  const char* GetName() const override { return name_.c_str(); }
  // The options folder followed by the file's name.
  const char* GetLayoutFile() const override { return layoutFile_.c_str(); }
  const char* GetDictionaryFile() const override { return dictionaryFile_.c_str(); }
  const char* GetArchiveFile() const override { return archiveFile_.c_str(); }
  Gizmo* CreateGizmo(const char* typeName) override;
  // Shared gizmo n (below kUniqueGizmoCount): 9 the monitor's standings list, 11 and 12 the
  // host's and the client's chat lists, 17 and 19 the championship standings lists. None
  // exists yet.
  Gizmo* GetUniqueGizmo(int index) override;
  void OnKeys(int count, const uint16_t* codes, uint32_t previousButtons) override;
  void SetUpInput() override;

 private:
  std::string name_;
  std::string layoutFile_;
  std::string dictionaryFile_;
  std::string archiveFile_;
};
