// Shared by the speech tests: a byte range of a file named the game's way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/os_path.h"

namespace audio_test {

// The bytes [offset, offset + length) of the file, read through the path layer; empty when the
// range is not inside the file.
inline std::vector<uint8_t> ReadRange(const std::string& path, int32_t offset, int32_t length) {
  std::vector<uint8_t> all;
  if (FILE* f = os::OpenFile(path.c_str(), "rb")) {
    uint8_t block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) all.insert(all.end(), block, block + got);
    std::fclose(f);
  }
  if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > all.size()) return {};
  return std::vector<uint8_t>(all.begin() + offset, all.begin() + offset + length);
}

}  // namespace audio_test
