// Archives for the install medium and for tests: entries written with libarchive's writer,
// every entry with the same fixed time and owner, so that the same entries give the same
// bytes at every run.
#pragma once

#include <string>
#include <vector>

struct ArchiveItem {
  enum Kind { kFile, kFolder, kSymbolicLink, kHardLink };
  std::string name;  // "/"-separated, as stored
  Kind kind = kFile;
  std::string data;        // a file's bytes
  std::string linkTarget;  // a link's target
};

enum class ArchiveFormat { kZip, kTar };

// The fixed time of every entry (2004-01-01 00:00:00 UTC).
inline constexpr long kArchiveEntryTime = 1072915200;

// Writes the entries, in order, as one archive (zip with deflate, or ustar), making its
// folder when missing. False (after printing why) when it cannot be written.
bool WriteArchive(const std::string& path, const std::vector<ArchiveItem>& entries, ArchiveFormat format);
// The same archive as bytes.
std::string ArchiveBytes(const std::vector<ArchiveItem>& entries, ArchiveFormat format);
// A damaged archive for tests: `archive` with every stored copy of the CRC-32 of an entry
// holding `data` changed, so that reading the entry's data fails its check.
std::string WithDamagedCrc(std::string archive, const std::string& data);

// The name of the archive that holds the installation's top-level files.
inline constexpr const char* kMediumBaseArchive = "Base.dmp";

// Packs the installation in `installRoot` into the install medium `mediumRoot` (both
// ending in "/"; the medium is made afresh): "Base.dmp" holds the top-level files; for each
// top-level folder F, "F.dmp" holds F and its own files, and "F/S.dmp" each subfolder S of F
// with everything below it (extracted into the install folder's F). Every folder is an
// entry of its own, before what it holds; names in byte order.
bool WriteInstallMedium(const std::string& installRoot, const std::string& mediumRoot);

// The medium folder written beside an installation folder: "<folder>-medium/".
std::string MediumFolderBeside(const std::string& installRoot);
