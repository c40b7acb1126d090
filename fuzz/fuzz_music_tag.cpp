// Fuzzes the music read-out's ID3 version 1 reader: from the file and from the bytes, which
// must agree; whatever it accepts ends in the label and holds the three fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/screens/text_values.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fromBytes = readout::MusicTagOf(data, size);
  const std::string path = fuzzing::WriteScratchFile("music_tag", ".mp3", data, size);
  if (!path.empty() && readout::ReadMusicTag(path.c_str()) != fromBytes) std::abort();
  if (fromBytes.empty()) return 0;
  const std::string label = std::string("|") + readout::kMusicLabel;
  if (fromBytes.size() < label.size() + 5 || fromBytes.compare(fromBytes.size() - label.size(), label.size(), label) != 0)
    std::abort();
  if (fromBytes.size() > 3 * 30 + 2 + label.size()) std::abort();
  return 0;
}
