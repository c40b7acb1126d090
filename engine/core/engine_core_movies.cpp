// The engine core's forwards to the movie list.
#include "engine/core/engine_core.h"
#include "engine/gfx/movie/movie.h"

int EngineCore::OpenMovie(Movie** out, const char* name, uint32_t openFlags, void* soundHandle) {
  return EngineMovies::Open(out, name, openFlags, soundHandle);
}

int EngineCore::CloseMovie(Movie* movie) { return EngineMovies::Close(movie); }
