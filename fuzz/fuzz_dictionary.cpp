// Fuzzes GAME.DIC reading: any file loads without overrunning, the count it reports is the
// count kept, and translations always come back terminated within the caller's buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "shell/dictionary.h"

namespace {

// GAME.DIC in a scratch folder, rewritten for each input; the folder goes when the fuzzer
// exits.
const std::string& InputFolder() {
  static const TempFolder scratch;
  static const std::string folder = scratch.Path().empty() ? "" : scratch.Path() + "/";
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (InputFolder().empty()) return 0;
  const std::string path = InputFolder() + "GAME.DIC";
  {
    DataFile file;
    if (!file.OpenWrite(path.c_str(), DataFile::kPlain, false, false)) return 0;
    file.Write(data, size);
  }

  Dictionary dictionary;
  const int added = dictionary.Load(InputFolder().c_str());
  if (added != dictionary.GetCount()) __builtin_trap();

  // The input's own text as a key, and a few short ones, into small and null buffers.
  const std::string asKey(reinterpret_cast<const char*>(data), size);
  for (const char* key : {asKey.c_str(), "PAUSED", "", "\xff"}) {
    char out[16];
    std::memset(out, '#', sizeof out);
    dictionary.Translate(key, out, 9);
    if (std::memchr(out, '\0', 9) == nullptr || out[9] != '#') __builtin_trap();
    dictionary.Translate(key, nullptr, 0);
    if (std::strlen(dictionary.SharedText()) >= Dictionary::kSharedSize) __builtin_trap();
  }
  return 0;
}
