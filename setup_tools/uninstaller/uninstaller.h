// The uninstaller: removes what the install manifests list, the system-information file
// and the menu entries, then tells the user which files stay behind.
#pragma once

#include <cstddef>
#include <string>

namespace setup {

inline constexpr int kUninstallOk = 0;
inline constexpr int kUninstallNoInstallDir = -1;

// A manifest line is read into a buffer of this size: at most 1,023 characters.
inline constexpr size_t kManifestLineSize = 1024;
// The longest install folder the note names.
inline constexpr size_t kLongPathSize = 2048;

inline constexpr const char* kNoteCaption = "Note:";

// The install folder's long form: its real path, or empty when it cannot be resolved or is
// longer than kLongPathSize - 1 characters.
std::string LongPathName(const std::string& folder);

// The closing note: with the install folder's long form, or without one (empty).
std::string ClosingNote(const std::string& longPath);

class Uninstaller {
 public:
  // Every step; the exit status.
  int Run();

  // Removes, for every manifest matching `pattern` below `root`, what it lists (see
  // docs/setup-tools.md), then the manifest itself.
  void RemoveByManifests(const char* root, bool recursive, const char* pattern);

 private:
  void RemoveManifest(const std::string& manifest);
};

}  // namespace setup
