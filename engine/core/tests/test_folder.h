// A private scratch folder for engine tests with helpers to fill it through the path layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"

class TestFolder {
 public:
  const std::string& Path() const { return folder_.Path(); }
  // A path below the folder, written with "/" separators.
  std::string At(const std::string& relative) const { return folder_ / relative; }

  void MakeDir(const std::string& relative) const { os::MakeDirectories(At(relative).c_str()); }
  bool Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::string full = At(relative);
    os::MakeDirectories(full.substr(0, full.find_last_of('/')).c_str());
    FILE* f = os::OpenFile(full.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
  bool Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  TempFolder folder_;
};
