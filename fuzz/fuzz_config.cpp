// Fuzzes Config.ini's text: reading (sections, keys, values and clamps), the write-back
// that merges the values into the file's own text, and the command-line switches.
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
    file.Close();
    config.GetGridSize();
    // The write-back merges into this very text and reads it again.
    if (config.Save(path.c_str()) && file.OpenRead(path.c_str(), true)) {
      Config again;
      again.ParseText(file);
      file.Close();
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  Config fromText;
  fromText.ParseString(text);
  fromText.ParseCommandLine(text.c_str());
  return 0;
}
