// The demo installation's music bank: four short pieces in "Audio\Music\musicHD.SDT", each
// stored as MPEG Layer II (44.1 kHz stereo), which the game plays in turn when the music
// folder holds no music file of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/sdt_writer.h"

namespace demo_music {
inline constexpr char kBankFile[] = "musicHD.SDT";
inline constexpr char kBankPath[] = "Audio/Music/musicHD.SDT";  // below the installation
inline constexpr int kEntries = 4;
}  // namespace demo_music

// The entries as written (the same on every run); empty when the encoder fails.
std::vector<sdt_tools::SdtEntry> DemoMusicBankEntries();
// The bank file's bytes.
std::vector<uint8_t> DemoMusicBank();
