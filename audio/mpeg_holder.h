// The owner of one MPEG file player, as the sound banks use it: create it on a reader,
// then ask for any number of PCM bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_reader.h"

class MpegDecoderHolder {
 public:
  MpegDecoderHolder() = default;
  ~MpegDecoderHolder() { Release(); }
  MpegDecoderHolder(const MpegDecoderHolder&) = delete;
  MpegDecoderHolder& operator=(const MpegDecoderHolder&) = delete;

  // Creates and opens a player whose first header is read at the reader's position;
  // `startOffset` is where the player seeks back to. False when a decoder is already held
  // (it is kept), the decoder cannot be allocated, or opening fails.
  bool Create(MpegReader* reader, int32_t startOffset, int32_t length);
  // PCM bytes produced (0 without a decoder).
  int Read(void* dst, int count);
  // True when a decoder was destroyed.
  bool Release();

  // The held decoder (sample rate, channels), or null.
  const CMpegBase* Decoder() const { return decoder_.get(); }

 private:
  std::unique_ptr<CMpegFilePlayer> decoder_;
};
