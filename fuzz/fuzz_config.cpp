// Fuzzes the reading of Config.ini's text: sections, keys, values and clamps.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/util/data_file.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_config_" + std::to_string(getpid()) + ".ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  DataFile file;
  if (file.OpenRead(path.c_str(), true)) {
    Config config;
    config.ParseText(file);
    config.GetGridSize();
  }
  return 0;
}
