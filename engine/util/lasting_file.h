// Lasting files: a file that must never be lost or left half written (a profile, a save) is
// written to a temporary file beside it, every write, the flush and the close checked, the
// temporary file synced to the disk and then renamed over the target in one step. On any
// failure the temporary file is removed and the target stays as it was.
#pragma once

#include <functional>
#include <string>

class DataFile;

// The temporary name of a lasting file: the path cut at the last "." of its file name (a "."
// in a folder name does not count) with ".TMP" appended.
std::string LastingTemporaryName(const char* path);

// Writes `path` through its temporary file: opens the temporary file as plain text (a
// read-only one is made writable first; so is the target), lets `write` fill it (false from
// it counts as a failed write), flushes, closes, syncs and renames. True when the target now
// holds the new text; false when anything failed, the target then unchanged.
bool WriteLastingFile(const char* path, const std::function<bool(DataFile&)>& write);
// The same for a file of another DataFile kind (plain or a gzip level) and mode (text or
// binary): the temporary file is opened with them, the steps are the same.
bool WriteLastingFile(const char* path, int kind, bool text, const std::function<bool(DataFile&)>& write);

// Test seam: makes one step of the next writes fail.
enum class LastingFileFault { kNone, kWrite, kFlush, kSync, kRename };
void SetLastingFileFault(LastingFileFault fault);
