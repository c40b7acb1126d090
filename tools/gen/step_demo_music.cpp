// The demo's music folder (three pieces, one also as a ".djs" section file), the event and
// pit sounds under the sound folder, and the replay music.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_music.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Gives the text before the last slash, so "a/b.wav" yields "a"; a path without a slash yields an
// empty string, not the whole path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool WriteDemoMusic(GenContext& ctx) {
  using namespace demo_music;
  if (!GenMakeDirs(ctx.Path(kMusicFolder))) return false;
  // Indexed below by piece number, so the list must hold at least kPieces entries.
  const std::vector<DemoMusicPiece> pieces = DemoMusicPieces();
  for (int i = 0; i < kPieces; ++i) {
    const std::vector<uint8_t> file = DemoMusicFile(i);
    // An empty result means the encoding failed. The step stops there, leaving the pieces already
    // written in place.
    if (file.empty()) {
      std::fprintf(stderr, "vortrek_gen: music: the MPEG encoder failed\n");
      return false;
    }
    if (!GenWriteFile(ctx.Path(kMusicFolder + pieces[i].file), Bytes(file))) return false;
    // The third piece's bytes go out a second time, unchanged, under the section file's name.
    if (i == 2 && !GenWriteFile(ctx.Path(std::string(kMusicFolder) + kSectionFile), Bytes(file))) return false;
  }
  const std::vector<uint8_t> replay = DemoReplayMusicFile();
  if (replay.empty() || !GenMakeDirs(ctx.Path(FolderOf(kReplayMusicFile))) ||
      !GenWriteFile(ctx.Path(kReplayMusicFile), Bytes(replay))) {
    return false;
  }
  // Each sound's path can carry its own subfolder, so the folder is taken from the joined path and
  // made before each write.
  for (const DemoEventSound& sound : DemoEventSounds()) {
    const std::string path = std::string(kSoundFolder) + sound.path;
    if (sound.bytes.empty() || !GenMakeDirs(ctx.Path(FolderOf(path))) ||
        !GenWriteFile(ctx.Path(path), Bytes(sound.bytes))) {
      return false;
    }
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("demo_music", 46, WriteDemoMusic);
