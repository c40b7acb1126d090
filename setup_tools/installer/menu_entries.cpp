// Desktop entries written as text through the path layer. Values are escaped as the
// desktop-entry format asks ("\\", "\n", "\t", "\r"); Exec quotes the program's path.
#include "setup_tools/installer/menu_entries.h"

#include <cstdio>
#include <cstring>

#include "platform/os/os_path.h"

#ifndef VORTREK_LOBBY_HOST
#define VORTREK_LOBBY_HOST "lobby.invalid"
#endif

namespace setup {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A string value of a desktop entry.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// One quoted argument of Exec: inside the quotes '"', '`', '$' and '\' take a backslash, and
// a "%" is doubled so that it is no field code; then the whole is escaped as a value.
std::string QuotedExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return EscapeValue(quoted);
}

// The entry's Name: the file name without its folder and its ".desktop".
std::string EntryName(const char* file) {
  std::string name = file;
  const size_t cut = name.find_last_of("\\/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  const char* kSuffix = ".desktop";
  const size_t n = std::strlen(kSuffix);
  if (name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0) name.erase(name.size() - n);
  return name;
}

// A folder's path on disk, with a trailing "/".
std::string DiskFolder(const char* folder) {
  std::string disk = os::ResolvePath(folder);
  if (disk.empty() || disk.back() != '/') disk.push_back('/');
  return disk;
}

bool WriteText(const char* file, const std::string& text) {
  std::string folder = file;
  const size_t cut = folder.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    folder.erase(cut);
    if (!os::MakeDirectories(folder.c_str())) return false;
  }
  FILE* f = os::OpenFile(file, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  if (!(written && closed)) {
    os::RemoveFile(file);
    return false;
  }
  return true;
}

}  // namespace

std::string LobbyUrl() {
  return std::string("http://") + VORTREK_LOBBY_HOST + "/features/launch.asp?svcname=kvortrek2004d&distID=874";
}

std::string MenuFolderPath(const std::string& folder) {
  if (folder.empty()) return std::string();
  std::string path;
  if (IsSeparator(folder[0])) {
    path = folder;
  } else {
    // DataHome is "$XDG_DATA_HOME/vortrek/": the applications folder lies beside it.
    std::string dataHome = os::DataHome();
    const std::string own = "vortrek/";
    if (dataHome.size() >= own.size() && dataHome.compare(dataHome.size() - own.size(), own.size(), own) == 0) {
      dataHome.erase(dataHome.size() - own.size());
    }
    path = dataHome + "applications/" + folder;
  }
  if (!IsSeparator(path.back())) path.push_back('\\');
  return path;
}

bool WriteInternetShortcut(const char* url, const char* file, const char* iconFile, unsigned /*iconIndex*/) {
  if (url == nullptr || file == nullptr) return false;
  std::string text = "[Desktop Entry]\nType=Link\n";
  text += "Name=" + EscapeValue(EntryName(file)) + "\n";
  text += "URL=" + EscapeValue(url) + "\n";
  if (iconFile != nullptr && iconFile[0] != '\0') text += "Icon=" + EscapeValue(os::ResolvePath(iconFile)) + "\n";
  return WriteText(file, text);
}

bool CreateShellLink(const char* target, const char* linkFile, const char* description, const char* iconFile,
                     int /*iconIndex*/, const char* workingFolder) {
  if (target == nullptr || linkFile == nullptr) return false;
  const std::string program = os::ResolvePath(target);
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeValue(EntryName(linkFile)) + "\n";
  if (description != nullptr && description[0] != '\0') text += "Comment=" + EscapeValue(description) + "\n";
  text += "Exec=" + QuotedExecArgument(program) + "\n";
  text += "TryExec=" + EscapeValue(program) + "\n";
  if (workingFolder != nullptr && workingFolder[0] != '\0') {
    text += "Path=" + EscapeValue(DiskFolder(workingFolder)) + "\n";
  }
  if (iconFile != nullptr && iconFile[0] != '\0') text += "Icon=" + EscapeValue(os::ResolvePath(iconFile)) + "\n";
  return WriteText(linkFile, text);
}

bool FileExists(const char* path) {
  if (path == nullptr) return false;
  FILE* f = os::OpenFile(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace setup
