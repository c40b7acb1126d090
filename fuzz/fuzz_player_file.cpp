// Fuzzes the profile file's reader: any file, plain or gzip (the first byte chooses), loads
// without overrunning; afterwards every numeric key is within its bounds (or still at its
// default), and a profile saved and loaded once comes back unchanged from every further save
// and load.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "fuzz/fuzz_input_file.h"
#include "player/plrfile.h"

namespace {

const TempFolder& Scratch() {
  static const TempFolder scratch;
  return scratch;
}

template <typename Number>
bool WithinBounds(const KeyValueEntry* entry) {
  const auto* number = dynamic_cast<const Number*>(entry);
  if (number == nullptr) return true;
  const auto v = number->Get();
  return v == number->GetDefault() || (v >= number->GetMin() && v <= number->GetMax());
}

std::string ReadBytes(const std::string& path) { return ReadWholeFile(path); }

// Loads `from` into a new profile and saves it to `to`; the saved bytes.
std::string LoadAndSave(const std::string& from, const std::string& to) {
  auto profile = std::make_unique<PlayerFile>();
  profile->SetPath(from.c_str());
  if (profile->Load() != 0) __builtin_trap();
  profile->SetPath(to.c_str());
  if (profile->Save() != 0) __builtin_trap();
  return ReadBytes(to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Scratch().Path().empty() || size == 0) return 0;
  const std::string input = Scratch() / "Input.PLR";
  if (!WriteFuzzInputFile(input, data, size)) return 0;

  auto profile = std::make_unique<PlayerFile>();
  profile->SetPath(input.c_str());
  if (profile->Load() != 0) return 0;
  const KeyValueList& keys = profile->GetKeyList();
  for (int i = 0; i < keys.GetCount(); ++i) {
    const KeyValueEntry* entry = keys.GetEntry(i);
    if (!WithinBounds<KeyValueInt>(entry) || !WithinBounds<KeyValueFloat>(entry) ||
        !WithinBounds<KeyValueBool>(entry) || !WithinBounds<KeyValueShort>(entry)) {
      __builtin_trap();
    }
  }

  // The first round may round floats and cut values; every further round changes nothing.
  const std::string first = Scratch() / "First.PLR";
  const std::string second = Scratch() / "Second.PLR";
  const std::string third = Scratch() / "Third.PLR";
  profile->SetPath(first.c_str());
  if (profile->Save() != 0) __builtin_trap();
  const std::string a = LoadAndSave(first, second);
  const std::string b = LoadAndSave(second, third);
  if (a != b) __builtin_trap();
  return 0;
}
