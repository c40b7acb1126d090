// Fuzzes opening a movie from memory and decoding a few frames.
#include <cstdint>
#include <vector>

#include "platform/movie/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto d = mov::Decoder::OpenMemory(std::vector<uint8_t>(data, data + size), nullptr);
  if (d == nullptr) return 0;
  uint8_t target[8 * 8 * 4];
  for (int i = 0; i < 3 && d->DecodeNext(); ++i) {
    d->CopyRect(target, 8 * 4, 8, 8, mov::Rect{0, 0, d->Width(), d->Height()}, mov::PixelLayout::kA8R8G8B8);
  }
  d->Goto(d->FrameCount() - 1);
  return 0;
}
