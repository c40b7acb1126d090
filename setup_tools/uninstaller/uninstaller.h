// The uninstaller: removes what the install manifests of this installation list and the
// menu entries, then tells the user which files stay behind. It refuses a root folder, a home folder and a folder without the installation's
// record, deleting nothing there.
#pragma once

#include <cstddef>
#include <string>

namespace setup {

inline constexpr int kUninstallOk = 0;
// "Install Dir" empty, or a folder refused: nothing deleted.
inline constexpr int kUninstallNoInstallDir = -1;

// The longest install folder the note names.
inline constexpr size_t kLongPathSize = 2048;

// The note's caption. The message layer writes "caption: text" where no box can be shown, so
// the caption carries no colon of its own.
inline constexpr const char* kNoteCaption = "Note";

// The install folder's long form: its real path, or empty when it cannot be resolved or is
// longer than kLongPathSize - 1 characters.
std::string LongPathName(const std::string& folder);

// The closing note: with the install folder's long form, or without one (empty).
std::string ClosingNote(const std::string& longPath);

// Why a folder is no place to uninstall from: the root folder or a home folder (its real
// path given); null when it may be.
const char* RefusedFolder(const std::string& realPath);

class Uninstaller {
 public:
  // Every step; the exit status.
  int Run();

  // Removes, for every manifest that the installation's record in `root` lists and that
  // matches `pattern` (in subfolders too when `recursive`), what it lists (see
  // docs/setup-tools.md), then the manifest itself; manifests in deeper folders first, so
  // that a folder's own manifest finds its subfolders emptied. The number of manifests
  // found; -1 when `root` holds no record of this installation.
  int RemoveByManifests(const char* root, bool recursive, const char* pattern);

 private:
  // False when the manifest could not be read (it stays).
  bool RemoveManifest(const std::string& manifest);

  int manifestsLeft_ = 0;  // manifests that could not be read and stay
};

}  // namespace setup
