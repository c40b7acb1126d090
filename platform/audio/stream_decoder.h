// What a stream's decoder sees and offers: a forward-only byte source over the stream's
// file, and a decoder that turns it into 16-bit PCM a chunk at a time. The layer brings its
// own decoders for WAV and Layer III; the game's Layer I and II decoder reaches the layer by
// registration (RegisterMpegDecoder), so the layer never includes the game's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace snd {

// The stream's file, read forward from where the decoder is handed it (an MPEG stream's
// first frame header) up to the length the file's seek reported. Nothing is read past that.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Up to `bytes` bytes; fewer only at the end of the length or of what the file delivers.
  virtual size_t Read(void* to, size_t bytes) = 0;
  // Bytes handed out so far, counted from where the decoder was handed the source.
  virtual uint64_t Position() const = 0;
};

class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  virtual int Rate() const = 0;      // frames per second, >= 1
  virtual int Channels() const = 0;  // 1 or 2
  // The next chunk of interleaved PCM: its frame count, and *samples pointing at it (valid
  // until the next call). 0 ends the stream: the source is exhausted, or the next frame
  // cannot be read or decoded. Chunks keep the rate and channels given above.
  virtual size_t Decode(const int16_t** samples) = 0;
};

// Makes the Layer I and II decoder of an MPEG stream. `header` holds the stream's first
// four bytes (the first frame header, as read); the source stands at those same bytes. Null
// when the decoder refuses the stream.
using MpegDecoderFactory = std::unique_ptr<StreamDecoder> (*)(StreamSource* source,
                                                              const uint8_t header[4]);
// Registers the Layer I and II decoder (null: none; such streams then do not open).
void RegisterMpegDecoder(MpegDecoderFactory factory);

}  // namespace snd
