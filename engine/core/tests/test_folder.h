// A private scratch folder for engine tests, removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os_path.h"

class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vortrek_engine_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TestFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& Path() const { return path_; }
  // A path below the folder, written with "/" separators.
  std::string At(const std::string& relative) const { return path_ + "/" + relative; }

  void MakeDir(const std::string& relative) const { os::MakeDirectories(At(relative).c_str()); }
  bool Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::string full = At(relative);
    const size_t slash = full.find_last_of('/');
    os::MakeDirectories(full.substr(0, slash).c_str());
    FILE* f = os::OpenFile(full.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
  bool Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  std::string path_;
};
