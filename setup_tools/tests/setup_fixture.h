// A private world for the setup programs' tests: a medium, an install folder, a registry
// file and XDG folders of the test's own, all below one temporary folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"

class SetupWorld {
 public:
  SetupWorld()
      : registry_("VORTREK_REGISTRY_FILE", (tmp_ / "registry.ini").c_str()),
        home_("HOME", (tmp_ / "home").c_str()),
        config_("XDG_CONFIG_HOME", (tmp_ / "home/.config").c_str()),
        data_("XDG_DATA_HOME", (tmp_ / "home/.local/share").c_str()) {
    std::filesystem::create_directories(Medium());
    std::filesystem::create_directories(Install());
    os::FlushPathCache();
  }
  ~SetupWorld() { os::FlushPathCache(); }

  std::string Root() const { return tmp_.Path(); }
  std::string Medium() const { return tmp_ / "medium"; }
  std::string Install() const { return tmp_ / "my games/install"; }
  std::string Menu() const { return tmp_ / "home/.local/share/applications/Korvan Vortrek TM 2004 Demo"; }

  // The installation values; a null language writes none.
  void Register(const std::string& installDir, const std::string& from, const char* language = nullptr) const {
    std::ofstream out(tmp_ / "registry.ini", std::ios::binary);
    out << "[HKEY_LOCAL_MACHINE\\Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo]\n"
        << "Install Dir=\"" << installDir << "\"\n"
        << "Installed From=\"" << from << "\"\n"
        << "Folder=\"Korvan Vortrek TM 2004 Demo\"\n";
    if (language != nullptr) out << "Language=\"" << language << "\"\n";
  }
  void Register(const char* language = nullptr) const { Register(Install(), Medium(), language); }

 private:
  TempFolder tmp_;
  ScopedEnv registry_;
  ScopedEnv home_;
  ScopedEnv config_;
  ScopedEnv data_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file and folder below `root` ("/"-separated relative paths, folders ending in "/").
inline std::vector<std::string> TreeOf(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}
