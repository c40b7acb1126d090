// The installation's record: which install manifests in the install folder are this
// installation's. The installer adds each manifest it writes; the uninstaller reads only the
// manifests the record lists, and refuses a folder without one. Also the path rules that
// both programs apply to the relative paths they read from manifests and the record.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace setup {

// The record's file in the install folder, and its first line, which says whose it is.
inline constexpr const char* kInstallRecord = "_manifests.lst";
inline constexpr const char* kInstallRecordHeader = "; install manifests of Korvan Vortrek TM 2004 Demo";

bool IsPathSeparator(char c);

// `folder` + `name`, with a "\" between them unless the folder is empty or ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// A path that leaves its folder by itself: absolute ("/x", "\x", "C:x") or with a ".."
// component.
bool LeavesFolder(const char* path);

// A key for comparing paths as the path layer matches them: "/" and "\" as one "\", repeated
// separators as one, ASCII case folded.
std::string PathKey(const std::string& path);

// A manifest line is read into a buffer of this size: at most 1,023 characters.
inline constexpr size_t kManifestLineSize = 1024;

// Reads a manifest or the record (plain or gzip) line by line, handing each line over with
// every carriage return and line feed removed; empty lines are passed over. A line longer
// than kManifestLineSize - 1 characters comes cut, with `tooLong` set: cut, it would name
// another path. False when the file cannot be opened.
bool ForEachListLine(const std::string& path, const std::function<void(const char* line, bool tooLong)>& each);

// The manifests the record in `installDir` lists (paths relative to the folder, "\"-joined),
// in the record's order, each once; lines that are not relative paths of a "*.rmp" inside the
// folder are told on standard error (with `program` as the line's prefix) and skipped. False
// when there is no record of this installation (missing, unreadable, or without the header).
bool ReadInstallRecord(const std::string& installDir, const char* program, std::vector<std::string>* manifests);

// Appends a manifest (relative to `installDir`) to the record, making the record with its
// header when missing; the caller adds each manifest once. False when it cannot be written.
bool AddToInstallRecord(const std::string& installDir, const std::string& manifest);

}  // namespace setup
