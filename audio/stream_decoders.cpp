// The Layer I and II stream decoder: the file player reading the stream's source forward,
// one frame of PCM a chunk. A frame that cannot be read or decoded ends the stream.
#include "audio/stream_decoders.h"

#include "audio/audio_assert.h"
#include "audio/mpeg_decoder.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/stream_decoder.h"

namespace {

// The player's reader over a forward-only source: a seek may only name where it stands.
class SourceReader : public MpegReader {
 public:
  explicit SourceReader(snd::StreamSource* source) : source_(source) {}
  int Read(void* buffer, int count, int /*flags*/) override {
    if (count <= 0 || buffer == nullptr) return 0;
    return static_cast<int>(source_->Read(buffer, static_cast<size_t>(count)));
  }
  int Seek(int32_t offset, int origin) override {
    return origin == 0 && offset >= 0 && static_cast<uint64_t>(offset) == source_->Position() ? 0 : -1;
  }

 private:
  snd::StreamSource* source_;
};

class Layer12Decoder : public snd::StreamDecoder {
 public:
  explicit Layer12Decoder(snd::StreamSource* source) : reader_(source), player_(&reader_, 0) {}
  bool Open(const uint8_t header[4]) {
    // The player takes the header's four bytes as they lie in memory, the first the lowest.
    const uint32_t word = uint32_t{header[0]} | (uint32_t{header[1]} << 8) |
                          (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 24);
    if (player_.Open(word, 0) != 0) return false;
    if (player_.nLayer != 1 && player_.nLayer != 2) return false;
    rate_ = player_.nSampleRate;
    channels_ = player_.cChannels;
    return rate_ > 0 && (channels_ == 1 || channels_ == 2);
  }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  size_t Decode(const int16_t** samples) override {
    if (ended_) return 0;
    // A frame of another rate or channel count ends the stream like a damaged one.
    if (player_.DecodeFrame(player_.pcmFrame) != 0 || player_.nSampleRate != rate_ ||
        player_.cChannels != channels_) {
      ended_ = true;
      return 0;
    }
    *samples = player_.pcmFrame;
    return static_cast<size_t>(player_.cPcmFrameBytes) / (2u * static_cast<size_t>(channels_));
  }

 private:
  SourceReader reader_;
  CMpegFilePlayer player_;
  int rate_ = 0;
  int channels_ = 0;
  bool ended_ = false;
};

std::unique_ptr<snd::StreamDecoder> MakeLayer12Decoder(snd::StreamSource* source,
                                                       const uint8_t header[4]) {
  auto decoder = std::make_unique<Layer12Decoder>(source);
  if (!decoder->Open(header)) return nullptr;
  return decoder;
}

void TraceLine(int level, const char* text) { AudioPrint(level, "%s\n", text); }

}  // namespace

void RegisterStreamDecoders() {
  snd::RegisterMpegDecoder(&MakeLayer12Decoder);
  snd::SetTraceHook(&TraceLine);
}
