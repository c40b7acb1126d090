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

// Writes the input to the scratch file named after `tag`, ending in `extension`, and returns
// its path; empty when the file cannot be written.
inline std::string WriteScratchFile(const char* tag, const char* extension, const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
  }();
  const std::string path = folder + "/vortrek_fuzz_" + tag + "_" + std::to_string(::getpid()) + extension;
  FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) return {};
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace fuzzing
