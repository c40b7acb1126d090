// Movies over the platform decoder: lookup, sharing, frame timing and copies into textures.
#include "engine/gfx/movie/movie.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/ascii.h"
#include "platform/movie/movie_decoder.h"
#include "platform/os/os_path.h"

namespace {

// The list holds raw pointers: Open adds a movie once its decoder exists, and Close takes it out
// and deletes it. As a local static it is built on the first call, whatever the start-up order of
// other globals.
std::vector<Movie*>& MovieList() {
  static std::vector<Movie*> list;
  return list;
}

// Borrowed, not owned: a clock set here must stay alive until it is replaced or set back to null,
// which selects the system clock.
const TickClock* gClock = nullptr;

const TickClock& Clock() { return gClock != nullptr ? *gClock : SystemTickClock(); }

// Builds the key movies are shared under: "intro" and "Intro.bik" both give "INTRO.BIK", and null
// gives ".BIK". Any folder in the name stays part of the key.
std::string MovieName(const char* name) {
  std::string upper = name != nullptr ? name : "";
  for (char& c : upper) c = AsciiUpper(c);
  if (upper.find(".BIK") == std::string::npos) upper += ".BIK";
  return upper;
}

// The name to look up: as given (folders of absolute paths keep their case), with ".BIK"
// added when the name has no such extension in any case.
std::string LookupName(const char* name) {
  std::string lookup = name != nullptr ? name : "";
  std::string upper = lookup;
  for (char& c : upper) c = AsciiUpper(c);
  if (upper.find(".BIK") == std::string::npos) lookup += ".BIK";
  return lookup;
}

bool LayoutFor(int format, mov::PixelLayout* layout) {
  switch (format) {
    case Texture::kFormat1555: *layout = mov::PixelLayout::kA1R5G5B5; return true;
    case Texture::kFormat565: *layout = mov::PixelLayout::kR5G6B5; return true;
    case Texture::kFormatRgb: *layout = mov::PixelLayout::kX8R8G8B8; return true;
    case Texture::kFormatArgb: *layout = mov::PixelLayout::kA8R8G8B8; return true;
    default: return false;
  }
}

}  // namespace

void Movie::SetClock(const TickClock* clock) { gClock = clock; }

// Defined here because the header only forward-declares mov::Decoder, and the unique_ptr needs the
// complete type to destroy it.
Movie::~Movie() = default;

uint32_t Movie::GetFrameCount() const { return decoder_ ? decoder_->FrameCount() : 0; }

// A true result also uses up the time slot by storing the current tick, so call it once per update
// and decode when it says so.
bool Movie::FrameDue() {
  const TickClock& clock = Clock();
  const uint64_t now = clock.ReadCounter();
  if (!started_) {
    started_ = true;
    lastFrameTick_ = now;
    return true;
  }
  const double frequency = static_cast<double>(clock.Frequency());
  // Without a usable frequency no elapsed time can be worked out, so every call counts as due.
  if (frequency <= 0) return true;
  const double elapsed = static_cast<double>(now - lastFrameTick_) / frequency;
  // At 10 frames a second the period is 0.1 s: 0.05 s is too early, and the small margin lets an
  // elapsed time rounded just under 0.1 still pass.
  if (elapsed + 1e-9 < 1.0 / decoder_->FrameRate()) return false;
  // The next period runs from this call, not from when the frame fell due. After a 0.35 s pause at
  // 10 frames a second one frame is decoded, not three.
  lastFrameTick_ = now;
  return true;
}

int Movie::CopyInto(Texture* target, uint32_t flags, bool skipLockFailures) {
  if (target == nullptr) return 0;
  mov::PixelLayout layout;
  // Checked before the lock, so an unsupported format returns with nothing to unlock.
  if (!LayoutFor(target->Format(), &layout)) return 0;
  uint8_t* bits = target->Lock(0, 0);
  if (bits == nullptr) return skipLockFailures ? 0 : -1;
  const int pitch = target->Pitch();
  // Dirty rectangles cover only what the decoder reports as changed, so a target that does not
  // hold the preceding picture needs kWholeFrame.
  const std::vector<mov::Rect> rects =
      (flags & kWholeFrame) ? std::vector<mov::Rect>{mov::Rect{0, 0, width_, height_}} : decoder_->DirtyRects();
  const int bytesPerPixel = Texture::FormatBits(target->Format()) == 16 ? 2 : 4;
  for (const mov::Rect& r : rects) {
    // Past this check the room left in the target, passed to CopyRect as its limits, is at least
    // one pixel each way. In a 4 x 2 target a rectangle at x 4 is skipped, and one at 0, 0 gets
    // the limits 4 and 2.
    if (r.x >= target->Width() || r.y >= target->Height()) continue;
    uint8_t* at = bits + static_cast<ptrdiff_t>(r.y) * pitch + static_cast<ptrdiff_t>(r.x) * bytesPerPixel;
    decoder_->CopyRect(at, pitch, target->Width() - r.x, target->Height() - r.y, r, layout);
  }
  target->Unlock(0);
  target->SetFlags(target->Flags() & ~Texture::kNotWritten);
  return 0;
}

int Movie::Update(Texture* target, uint32_t flags) {
  if (!decoder_) return 0;
  if (FrameDue()) {
    // The counter moves only when a frame was really decoded. With five frames it goes from 4 back
    // to 0, which makes this call return 1.
    if (decoder_->DecodeNext()) current_ = (current_ + 1) % decoder_->FrameCount();
  } else if (flags & kSkipWhenNotDue) {
    return current_ == 0 ? 1 : 0;
  }
  // Reached without a new frame too, unless kSkipWhenNotDue is set, so the current picture is
  // copied again on each call.
  if (decoder_->CurrentFrame() >= 0 && CopyInto(target, flags, false) < 0) return -1;
  return current_ == 0 ? 1 : 0;
}

// Shares its timing with Update through FrameDue, so a movie feeding several stages advances once
// per period, not once per stage.
int Movie::CopyCurrentFrame(Texture* target, uint32_t flags) {
  if (!decoder_) return 0;
  if (FrameDue() && decoder_->DecodeNext()) current_ = (current_ + 1) % decoder_->FrameCount();
  if (decoder_->CurrentFrame() >= 0) CopyInto(target, flags | kWholeFrame, true);
  return 0;
}

int Movie::ShowFrame(Texture* target, uint32_t flags, uint32_t frame) {
  if (!decoder_ || frame >= decoder_->FrameCount()) return 0;
  if (!decoder_->Goto(frame)) return 0;
  // Here the counter equals the frame shown, while after a decode it is one past it. The frame
  // timing is left alone.
  current_ = frame;
  return CopyInto(target, flags, false);
}

int EngineMovies::Open(Movie** out, const char* name, uint32_t /*openFlags*/, void* /*soundHandle*/) {
  if (out == nullptr) return EngineCore::kError;
  *out = nullptr;
  const std::string upper = MovieName(name);
  if (Movie* open = Find(upper.c_str())) {
    ++open->references_;
    *out = open;
    return 0;
  }
  // Stands as the message when the lookup finds nothing; the later steps replace it with their
  // own.
  std::string error = "file not found";
  std::unique_ptr<mov::Decoder> decoder;
  ResourceLocation where;
  // The name as given, then under each search path, then in the open archives.
  if (EngineCore::FindResource(LookupName(name).c_str(), &where)) {
    if (where.archive == nullptr) {
      decoder = mov::Decoder::OpenFile(os::ResolvePath(where.diskPath.c_str()), &error);
    } else {
      std::vector<uint8_t> bytes;
      // No entry name is passed, so this relies on the archive still standing at the entry
      // FindResource located.
      if (where.archive->ReadCurrentEntry(&bytes) == 0) {
        decoder = mov::Decoder::OpenMemory(std::move(bytes), &error);
      } else {
        error = "damaged archive entry";
      }
    }
  }
  if (!decoder) {
    EngineCore::ReportError(EngineCore::kError, "Error: %s for BINK file %s", error.c_str(), upper.c_str());
    return EngineCore::kError;
  }
  // Created only once a decoder exists, so a failed open leaves the list untouched and the
  // caller's pointer null.
  Movie* movie = new Movie;
  movie->decoder_ = std::move(decoder);
  movie->name_ = upper;
  movie->width_ = movie->decoder_->Width();
  movie->height_ = movie->decoder_->Height();
  movie->references_ = 1;
  MovieList().push_back(movie);
  *out = movie;
  return 0;
}

int EngineMovies::Close(Movie* movie) {
  if (movie == nullptr) return 0;
  if (--movie->references_ > 0) return 0;
  auto& list = MovieList();
  // Taken off the list before the delete, so Find cannot return a freed movie.
  list.erase(std::remove(list.begin(), list.end(), movie), list.end());
  delete movie;
  return 0;
}

// Adds no reference, so the pointer is good only while some opener still holds the movie.
Movie* EngineMovies::Find(const char* name) {
  const std::string upper = MovieName(name);
  for (Movie* m : MovieList()) {
    if (m->Name() == upper) return m;
  }
  return nullptr;
}

int EngineMovies::Count() { return static_cast<int>(MovieList().size()); }

Texture* MovieStageImage(Movie* movie, Texture* image) {
  if (movie != nullptr && image != nullptr && EngineCore::MovieTextureUpdate()) {
    movie->CopyCurrentFrame(image, Movie::kWholeFrame);
  }
  return image;
}
