// The demo's movie: a short lossless clip under the ".BIK" name the game opens, in the
// front end's animation folder, as the intro the front end plays on its first load
// ("Movies/vms.bik") and as each movie the demo's events name in "Movies/": the
// championship race's season opener, the demo track's own movie (its scene's name) and the
// race and constructors' title wins, and a champion's movie for each of the demo's drivers
// (named after the driver, as a profile or a season names them). A stripe sweeps across a
// dark blue field, one column a frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/movie/movie_decoder.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_movie.h"

namespace {

bool WriteMovies(GenContext& ctx) {
  using demo_movie::kFps, demo_movie::kHeight, demo_movie::kWidth;
  const std::vector<std::vector<uint8_t>> frames = demo_movie::StripeFrames(kWidth, kHeight, demo_movie::kFrames);
  if (!GenMakeDirs(ctx.Path("Options/Movies"))) return false;
  std::string error;
  if (!mov::WriteTestMovie(ctx.Path("Options/Movies/Intro.bik"), kWidth, kHeight, kFps, frames, &error)) {
    std::fprintf(stderr, "vortrek_gen: movie: %s\n", error.c_str());
    return false;
  }
  if (!GenMakeDirs(ctx.Path("Movies"))) return false;
  std::vector<std::string> names = {"vms.bik", "Season.bik", "Oval.bik", "winRace.bik", "winconstructors.bik"};
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) names.push_back(demo_drivers::FullName(d) + ".bik");
  for (const std::string& name : names) {
    if (!mov::WriteTestMovie(ctx.Path("Movies/" + name), kWidth, kHeight, kFps, frames, &error)) {
      std::fprintf(stderr, "vortrek_gen: movie %s: %s\n", name.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("movies", 40, WriteMovies);
