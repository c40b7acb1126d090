// The demo's movie: a short lossless clip under the ".BIK" name the game opens, in the
// front end's animation folder and as the intro the front end plays on its first load
// ("Movies/vms.bik"). A stripe sweeps across a dark blue field, one column a frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/movie/movie_decoder.h"
#include "tools/gen/gen_registry.h"

namespace {

constexpr int kWidth = 64, kHeight = 32, kFrames = 24, kFps = 12;

bool WriteMovies(GenContext& ctx) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
        const bool stripe = x >= f * 2 && x < f * 2 + 8;
        p[0] = stripe ? 40 : 120;                            // blue
        p[1] = stripe ? 200 : static_cast<uint8_t>(20 + y);  // green
        p[2] = stripe ? 240 : 20;                            // red
        p[3] = 255;
      }
    }
    frames.push_back(std::move(px));
  }
  if (!GenMakeDirs(ctx.Path("Options/Movies"))) return false;
  std::string error;
  if (!mov::WriteTestMovie(ctx.Path("Options/Movies/Intro.bik"), kWidth, kHeight, kFps, frames, &error)) {
    std::fprintf(stderr, "vortrek_gen: movie: %s\n", error.c_str());
    return false;
  }
  if (!GenMakeDirs(ctx.Path("Movies")) ||
      !mov::WriteTestMovie(ctx.Path("Movies/vms.bik"), kWidth, kHeight, kFps, frames, &error)) {
    std::fprintf(stderr, "vortrek_gen: intro movie: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("movies", 40, WriteMovies);
