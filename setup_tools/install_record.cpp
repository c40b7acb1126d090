// The installation's record and the path rules of manifest lines.
#include "setup_tools/install_record.h"

#include <cstdio>
#include <unordered_set>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"

namespace setup {
namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  // The size test comes first because the subtraction in the pointer would wrap for a text shorter
  // than the suffix. A text equal to the suffix, such as a bare ".rmp", also matches.
  const size_t n = std::char_traits<char>::length(suffix);
  return text.size() >= n && AsciiCompareNoCase(text.c_str() + text.size() - n, suffix) == 0;
}

bool HasControlCharacter(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Without the cast, a byte above 0x7f would be negative where char is signed, and would count
    // as a control character.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsPathSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

bool LeavesFolder(const char* path) {
  if (IsPathSeparator(path[0])) return true;
  if (path[0] != '\0' && path[1] == ':') return true;  // a drive
  const char* component = path;
  for (const char* p = path;; ++p) {
    if (*p == '\0' || IsPathSeparator(*p)) {
      // Only a component of exactly two dots counts: "a\..\b" is refused, "a\..b" is not. The test
      // stands before the end-of-text break so that a final ".." is caught too.
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*p == '\0') break;
      component = p + 1;
    }
  }
  return false;
}

std::string PathKey(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path) {
    if (IsPathSeparator(c)) {
      // "a//b\" becomes "A\B\": a trailing separator stays in the key, so a caller that wants
      // "dir" and "dir\" to match strips it first, as Installer::LearnManifest does.
      if (!key.empty() && key.back() == '\\') continue;
      key.push_back('\\');
    } else {
      key.push_back(AsciiUpper(c));
    }
  }
  return key;
}

bool ForEachListLine(const std::string& path, const std::function<void(const char* line, bool tooLong)>& each) {
  DataFile file;
  if (!file.OpenRead(path.c_str(), true)) return false;
  // Two bytes more than a line may hold, so that a longer line is seen rather than cut into
  // another path.
  char buffer[kManifestLineSize + 2];
  while (file.ReadLine(buffer, sizeof buffer) != nullptr) {
    // Every carriage return and line feed goes, wherever it stands.
    char* write = buffer;
    for (const char* read = buffer; *read != '\0'; ++read) {
      if (*read != '\r' && *read != '\n') *write++ = *read;
    }
    *write = '\0';
    const size_t length = static_cast<size_t>(write - buffer);
    if (length == 0) continue;
    // A line of 1,023 characters passes as whole; one of 1,024 is flagged.
    each(buffer, length > kManifestLineSize - 1);
  }
  file.Close();
  return true;
}

bool ReadInstallRecord(const std::string& installDir, const char* program, std::vector<std::string>* manifests) {
  manifests->clear();
  const std::string record = JoinPath(installDir, kInstallRecord);
  bool first = true;
  bool ours = false;
  std::unordered_set<std::string> seen;
  const bool opened = ForEachListLine(record, [&](const char* line, bool tooLong) {
    // Empty lines never arrive here, so the header is the first line with text, even below blank
    // ones.
    if (first) {
      first = false;
      ours = !tooLong && std::string(line) == kInstallRecordHeader;
      return;
    }
    if (!ours) return;
    const char* why = nullptr;
    if (tooLong) {
      why = "too long";
    } else if (LeavesFolder(line) || HasControlCharacter(line)) {
      why = "outside the folder";
    } else if (!EndsWithNoCase(line, ".rmp")) {
      why = "no manifest";
    } else if (!os::PathStaysInside(installDir.c_str(), line, false)) {
      why = "leads out of the folder";
    }
    if (why != nullptr) {
      std::fprintf(stderr, "%s: %s: line skipped (%s): %s\n", program, os::ResolvePath(record.c_str()).c_str(), why, line);
      return;
    }
    // The first spelling is kept: "A.rmp" followed by "a.RMP" gives one manifest, "A.rmp".
    if (seen.insert(PathKey(line)).second) manifests->emplace_back(line);
  });
  // An empty record opens but never sets `ours`, so it counts as no record.
  return opened && ours;
}

bool AddToInstallRecord(const std::string& installDir, const std::string& manifest) {
  const std::string record = JoinPath(installDir, kInstallRecord);
  // Asked before opening, since mode "a" creates a missing file and the header would then never be
  // written.
  const bool exists = os::FileExists(record.c_str());
  FILE* f = os::OpenFile(record.c_str(), "a");
  if (f == nullptr) return false;
  bool ok = true;
  if (!exists && std::fprintf(f, "%s\n", kInstallRecordHeader) < 0) ok = false;
  if (std::fprintf(f, "%s\n", manifest.c_str()) < 0) ok = false;
  // Buffered text may reach the disk only at the close, so a full disk can show up first here. The
  // close also runs after a failed write, to release the file.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace setup
