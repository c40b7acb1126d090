// For fuzz targets whose reader opens files by name: the input is written to one scratch
// file per process (in TMPDIR, else /tmp), rewritten for every input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/os_path.h"

namespace fuzzing {

// TMPDIR, else /tmp.
inline const std::string& TempRoot() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
  }();
  return folder;
}

// The path of this process's scratch folder named after `tag` (not created).
inline std::string ScratchFolder(const char* tag) {
  return TempRoot() + "/vortrek_fuzz_" + tag + "_" + std::to_string(::getpid());
}

// Writes the input to the scratch file named after `tag`, ending in `extension`, and returns
// its path; empty when the file cannot be written.
inline std::string WriteScratchFile(const char* tag, const char* extension, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder(tag) + extension;
  FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) return {};
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace fuzzing
