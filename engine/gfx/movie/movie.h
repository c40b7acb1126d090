// Movies played into engine textures: the front end's animated backgrounds and texture
// stages that carry a movie. Movies are opened by name, shared and reference-counted, and
// found as loose files, under the search paths or inside MAS archives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/timer/tick_clock.h"

namespace mov {
class Decoder;
}
class Texture;

class Movie {
 public:
  // Open flags: 0x1 and 0x2 hand the sound to the sound system (accepted; the sound is not
  // played until the audio subsystem takes it), 0x4, 0x8 and 0x10 are decoder options.
  static constexpr uint32_t kOpenSound = 0x1;
  static constexpr uint32_t kOpenDirectSound = 0x2;
  // Update flags.
  static constexpr uint32_t kSkipWhenNotDue = 0x40;
  static constexpr uint32_t kWholeFrame = 0x80;

  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  uint32_t GetFrameCount() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The movie's counter: advanced (modulo the frame count) after each decoded frame.
  uint32_t CurrentFrame() const { return current_; }
  const std::string& Name() const { return name_; }  // upper case, with ".BIK"
  int References() const { return references_; }

  // When a frame is due, decodes it and advances the counter; copies the frame into the
  // target (formats 5 to 8; clipped to the target). 1 while the counter is 0 (the movie has
  // just started or wrapped), else 0; -1 when the target cannot be locked.
  int Update(Texture* target, uint32_t flags);
  // The texture-stage path: decodes when due and copies the whole frame; lock failures are
  // skipped. 0.
  int CopyCurrentFrame(Texture* target, uint32_t flags);
  // Jumps to a frame and copies it; frames at or past the frame count are ignored. 0, or -1
  // when the target cannot be locked.
  int ShowFrame(Texture* target, uint32_t flags, uint32_t frame);

  // The clock frames are timed by (tests use a fake one).
  static void SetClock(const TickClock* clock);

 private:
  friend class EngineMovies;
  Movie() = default;
  bool FrameDue();
  int CopyInto(Texture* target, uint32_t flags, bool skipLockFailures);

  std::unique_ptr<mov::Decoder> decoder_;
  uint32_t current_ = 0;
  int references_ = 0;
  std::string name_;
  int width_ = 0, height_ = 0;
  uint64_t lastFrameTick_ = 0;
  bool started_ = false;
};

// The engine's list of open movies.
class EngineMovies {
 public:
  // 0 and the movie with one more reference (an open movie of that name is shared), or -1
  // with "Error: %s for BINK file %s" through the error sink.
  static int Open(Movie** out, const char* name, uint32_t openFlags, void* soundHandle);
  // Drops a reference; the last one frees the movie. 0.
  static int Close(Movie* movie);
  // The open movie of that name (".BIK" added when missing, case folded), or null.
  static Movie* Find(const char* name);
  static int Count();
};

// The image a movie-fed texture stage shows: when movie texture updates are on, the movie's
// current frame is first copied into it.
Texture* MovieStageImage(Movie* movie, Texture* image);
