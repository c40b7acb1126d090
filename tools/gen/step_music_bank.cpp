// The music bank the game plays from when the music folder holds no music file.
#include <cstdio>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_music_bank.h"

namespace {

bool WriteMusicBank(GenContext& ctx) {
  const std::vector<uint8_t> bank = DemoMusicBank();
  if (bank.empty()) {
    std::fprintf(stderr, "vortrek_gen: music bank: the MPEG encoder failed\n");
    return false;
  }
  if (!GenMakeDirs(ctx.Path("Audio/Music"))) return false;
  return GenWriteFile(ctx.Path(demo_music::kBankPath), std::string(bank.begin(), bank.end()));
}

}  // namespace

VORTREK_GEN_STEP("music bank", 45, WriteMusicBank);
