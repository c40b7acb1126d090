// A private world for the setup programs' tests: a medium, an install folder, a registry
// file and XDG folders of the test's own, all below one temporary folder.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "setup_tools/install_record.h"
#include "tests/unit_support/test_files.h"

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

inline std::string ReadWholeFile(const std::string& path) { return test_files::ReadText(path); }

// Writes the file, making its folder first.
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test_files::Write(path, bytes);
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

// The installation's record in `dir`, listing `manifests`.
inline void WriteRecord(const std::string& dir, const std::vector<std::string>& manifests) {
  std::string text = std::string(setup::kInstallRecordHeader) + "\n";
  for (const std::string& m : manifests) text += m + "\n";
  WriteWholeFile(dir + "/" + setup::kInstallRecord, text);
}

struct ProgramRun {
  int status = -1000;  // the exit status, -1000 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs a setup program (vortrek_inst, vortrek_uninst) as a process with the test's
// environment, after `prefix` (a command such as "env -u DISPLAY", or empty); its output
// and error go through files in `scratch`.
inline ProgramRun RunProgram(const char* program, const std::string& scratch, const std::string& prefix = "") {
  const std::string out = scratch + "/program.out", err = scratch + "/program.err";
  const std::string command =
      prefix + " '" + VORTREK_BINARY_DIR + "/" + program + "' >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
  run.out = ReadWholeFile(out);
  run.err = ReadWholeFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// The lines of a text that start with `prefix`.
inline int LinesStartingWith(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, prefix.size(), prefix) == 0) ++n;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}
