// The installer: after the outer setup has registered the game, unpacks the medium's
// archives into the install folder with a manifest per archive, makes the menu entries for
// the programs installed, and copies the language files. It shows nothing; its exit status
// reports the outcome, and each thing that failed writes one line to standard error.
// What stood in the install folder before and is no file of this installation is kept as it
// was and stays out of the manifests (docs/setup-tools.md).
#pragma once

#include <string>
#include <unordered_set>

#include "platform/archive/archive.h"
#include "setup_tools/install_values.h"

namespace setup {

// Exit statuses of the installer.
inline constexpr int kInstallOk = 0;
inline constexpr int kInstallNoLocations = -1;   // "Install Dir" or "Installed From" empty
inline constexpr int kInstallNoArchiveLibrary = 1;
inline constexpr int kInstallIncomplete = 2;    // an archive or language file not installed whole

// Menu entry names (in the menu folder).
inline constexpr const char* kLobbyEntry = "Play the Korvan Vortrek TM 2004 Demo Online.desktop";
inline constexpr const char* kDisplaySetupEntry = "3D Setup.desktop";
inline constexpr const char* kDedicatedServerEntry = "Korvan Vortrek TM 2004 Dedicated Server.desktop";
inline constexpr const char* kLobbyIcon = "Options\\lobby.ico";
inline constexpr const char* kDisplaySetupProgram = "VIDSETUP.exe";
inline constexpr const char* kDedicatedServerProgram = "KV2004_Dedicated.exe";

// The check pass over an open archive: every entry read, data included, and each an
// extractable file or folder whose path stays inside `folder`; nothing is written. True when
// the archive may be extracted; otherwise `why` (when given) says what failed.
bool CheckArchiveEntries(arc::ArchiveReader* reader, const char* folder, std::string* why = nullptr);

class Installer {
 public:
  explicit Installer(arc::BackEnd backEnd = arc::BackEnd::kLibarchive) : backEnd_(backEnd) {}

  // Every step; the exit status.
  int Run();

  // Unpacks every archive matching `pattern` below `source` (recursively) into the same
  // relative folder below `destination`, each after a check pass over all its entries, and
  // appends every entry it installed to the archive's manifest. 1 without an archive library
  // (nothing extracted), else 0; Incomplete() tells whether anything failed.
  int ExtractArchives(const char* source, const char* destination, const char* pattern);

  // Copies the files of one folder (not its subfolders) into `destination`, listing each
  // in the destination's "_inst.rmp". False when a file could not be copied whole.
  bool CopyFolderFiles(const char* source, const char* destination);

  // Something that was to be installed was not installed whole.
  bool Incomplete() const { return incomplete_; }

 private:
  struct ArchiveJob {
    std::string archive;   // on the medium
    std::string folder;    // its destination folder
    std::string manifest;  // its manifest, in that folder
  };

  void Fail(const std::string& line);
  void UseRecordFolder(const std::string& folder);
  void LearnManifest(const std::string& manifest);
  void NoteFoldersToMake(const std::string& path);
  bool IsOwn(const std::string& path) const;
  bool CanInstallFile(const std::string& path);
  FILE* OpenManifest(const std::string& manifest);
  bool CheckArchive(const ArchiveJob& job);
  bool ExtractArchive(const ArchiveJob& job);
  bool CopyFile(const std::string& from, const std::string& to);
  void MakeMenuEntries(const InstallLocations& l);
  void CopyLanguageFiles(const InstallLocations& l);

  arc::BackEnd backEnd_;
  bool incomplete_ = false;
  // The folder whose record lists this installation's manifests: the install folder.
  std::string recordFolder_;
  std::unordered_set<std::string> recorded_;  // PathKeys of the manifests the record lists
  std::unordered_set<std::string> learned_;   // PathKeys of the manifests read into own_
  // PathKeys of the files and folders of this installation: listed in one of its manifests,
  // or installed by this run.
  std::unordered_set<std::string> own_;
  std::string lastFolder_;  // the folder of the last entry extracted
};

}  // namespace setup
