// The path layer: every file access of the game goes through here. Game paths are written
// the Windows way ("TRACKS\OVAL\OVAL.SCN"); "\" and "/" both separate, "." and ".." are
// taken lexically, and each component is matched against the disk without regard to ASCII
// case. Folder listings are cached: the cache sees what this process creates, renames and
// deletes through this layer, and a folder is read again whenever a name is not found in
// it, so files made by others are found too. Where names differ only by case, an exact
// match wins, otherwise the first in byte order. A folder is never taken where a file is
// asked for. Absolute paths ("/..." or "\...") start at the root and are matched the same
// way below it.
//
// Relative paths start at the current folder (the installation). The cache keys them as
// written, so change folders with ChangeDirectory (which flushes the cache), not chdir.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace os {

// Maps a game path to a disk path. Components that exist on disk take their disk spelling;
// the rest (a file about to be created) keep the spelling given, joined with "/". Costs no
// system call when every component is in the cache.
std::string ResolvePath(const char* gamePath);

// Opens a regular file with a C stdio mode. Returns nullptr on failure. This is the one
// checked open of the game: the open never waits (a FIFO without a writer, a device), and
// anything but a regular file (a folder, a FIFO, a device node, a socket) is refused with
// errno EINVAL ("not a file", reported through the NotAFileReporter) after a look at what
// was opened, so nothing ever reads endlessly from /dev/zero or hangs on a pipe.
FILE* OpenFile(const char* gamePath, const char* mode);

// As OpenFile, but returns a POSIX file descriptor (close-on-exec, blocking), or -1. For
// libraries that take a descriptor (zlib's gzdopen).
int OpenDescriptor(const char* gamePath, const char* mode);

// Told the disk path of every open refused because it is not a regular file; the program's
// trace log installs it. Null (the default) tells nobody.
using NotAFileReporter = void (*)(const char* diskPath);
void SetNotAFileReporter(NotAFileReporter reporter);

// Told, once per path, of every folder that cannot be listed and every file that cannot be
// opened for a reason other than its absence (no permission, an I/O error), with the
// system's reason, so that "nothing found" is never all the player hears. Null tells nobody.
using UnreadableReporter = void (*)(const char* diskPath, const char* reason);
void SetUnreadableReporter(UnreadableReporter reporter);

// The disk path a replacing write of `gamePath` (a temporary file renamed over it) must
// target: the path itself, or for a symbolic link the file it finally points at, so the link
// stays a link. Empty when the path is a link whose target cannot be found.
std::string WriteTargetPath(const char* gamePath);

// True when something of any kind (a file, a folder, a FIFO, a link, even a dangling one)
// stands at the path.
bool PathExists(const char* gamePath);

// Limits of every recursive walk over game folders (folder lists, file counts, first-run
// copies), so a huge tree, a folder value of "/" or a link loop ends in bounded time.
// Walks never descend through symbolic links to folders either.
inline constexpr int kMaxWalkDepth = 16;
inline constexpr int kMaxWalkFolders = 4096;
// The most bytes one first-run copy takes from a file.
inline constexpr uint64_t kMaxCopyBytes = uint64_t{256} << 20;

// A check that long walks, copies and loads call between steps; when it returns true they
// stop early. The program installs its quit request here; null (the default) never stops.
using StopCheck = bool (*)();
void SetStopCheck(StopCheck check);
bool StopRequested();

// Temporary files that the program removes itself on its way out, registered so that an
// abrupt end (the quit guard's, shell/quit_request.h) removes them too. Paths are disk paths.
void RemoveAtAbruptEnd(const char* diskPath);
void KeepAtAbruptEnd(const char* diskPath);  // removed or kept by the normal path: forgotten
void RemoveFilesAtAbruptEnd();

bool MakeDirectory(const char* gamePath);        // one level; true when it exists afterwards
bool MakeDirectories(const char* gamePath);      // with every missing parent
bool RenameFile(const char* from, const char* to);  // replaces an existing target
bool RemoveFile(const char* gamePath);
bool RemoveDirectory(const char* gamePath);      // an empty folder
bool RemoveLink(const char* gamePath);           // a symbolic link itself, never its target
bool FileExists(const char* gamePath);           // a regular file (or a device), not a folder
bool DirectoryExists(const char* gamePath);

struct FileInfo {
  std::string name;       // the name on disk (last component)
  bool isDirectory = false;
  bool isSymlink = false;  // a symbolic link; the other fields describe its target.
                           // Walkers must not recurse into linked folders (loops).
  bool readOnly = false;  // the owner has no write bit
  uint64_t size = 0;
  int64_t lastWriteTime = 0;  // seconds since the epoch
  int32_t lastWriteNanoseconds = 0;  // the part of the second (0..999999999)
};

bool GetFileInfo(const char* gamePath, FileInfo* out);

// Lists a folder (without "." and "..", and without links whose target is missing), read
// afresh from the disk. False when it is not a readable folder. With `brokenLinks` the
// links whose target is missing are listed too (isSymlink set, the other fields of the
// link itself), for walks that must remove them.
bool ListDirectory(const char* gamePath, std::vector<FileInfo>* out, bool brokenLinks = false);

// Adds the owner's write bit to a file's mode.
bool MakeWritable(const char* gamePath);

// Forces a file's (or a folder's) data and metadata to the disk (fsync); false when it
// cannot be opened or the sync fails.
bool SyncFile(const char* gamePath);

// True when this process may read and write the file and its owner's read and write bits
// are set (root may write anything, so the mode bits are what says "read-only").
bool IsReadWritable(const char* gamePath);

// The current folder (where the installation's relative paths start), without a trailing
// "/"; empty when it cannot be read.
std::string CurrentDirectory();

// Changes the current folder and flushes the path cache.
bool ChangeDirectory(const char* path);

// Per-user folders (XDG base directories), each ending in "/": $XDG_CONFIG_HOME/vortrek/
// and $XDG_DATA_HOME/vortrek/, by default ~/.config/vortrek/ and ~/.local/share/vortrek/.
// A relative XDG value is ignored, as the XDG rules ask. Not created here.
std::string ConfigHome();
std::string DataHome();

// The running program's own file (/proc/self/exe).
std::string ExecutablePath();

// Drops every cached folder listing (tests that change the disk behind the layer's back).
void FlushPathCache();

// Declares the folder tree at `gamePath` as written by this process alone while the object
// lives (scopes may nest): its folders' listings are read afresh once, and then a name
// missing from a cached listing of a folder in that tree is taken as missing, without
// reading the folder again. For bulk writers such as the
// installer, where each new name would otherwise read its whole folder again and n new files
// in one folder would cost n squared entries read. Files that others make in the tree
// meanwhile may go unseen until the scope ends.
class ExclusiveTree {
 public:
  explicit ExclusiveTree(const char* gamePath);
  ~ExclusiveTree();
  ExclusiveTree(const ExclusiveTree&) = delete;
  ExclusiveTree& operator=(const ExclusiveTree&) = delete;

 private:
  std::string key_;
};

// How many times a folder listing was read from the disk since the program started; tests
// use it to see that cached lookups cost no system call.
uint64_t PathCacheFolderReads();

}  // namespace os
