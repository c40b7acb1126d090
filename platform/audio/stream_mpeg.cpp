// MPEG audio streams: an ID3v2 tag in front is skipped, then the first frame header chooses
// the decoder: Layer III through libmpg123, Layers I and II through the decoder the game
// registers. Both read the stream's file forward through the same source.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio/stream_internal.h"

namespace snd {
namespace {

constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;
constexpr size_t kFeedBytes = 4096;
// Calls of the decoder that produce nothing before a chunk is given up on.
constexpr int kMaxIdleDecodes = 64;

std::atomic<MpegDecoderFactory>& Factory() {
  static std::atomic<MpegDecoderFactory> factory{nullptr};
  return factory;
}

// Layer bits of a frame header: 3 = Layer I, 2 = Layer II, 1 = Layer III, 0 reserved.
int LayerOf(const uint8_t* h) { return 4 - ((h[1] >> 1) & 3); }

bool LooksLikeFrameHeader(const uint8_t* h) {
  const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
  const bool version = ((h[1] >> 3) & 3) != 1;  // 1 is reserved
  const bool layer = ((h[1] >> 1) & 3) != 0;
  return sync && version && layer;
}

// Layer III through libmpg123's portable decoder (the same samples on every processor),
// fed from the source a few kilobytes at a time. A frame that cannot be decoded ends the
// stream: damaged data is not searched for the next frame.
class Mpg123Decoder : public StreamDecoder {
 public:
  explicit Mpg123Decoder(FileSource* source) : source_(source) {}
  ~Mpg123Decoder() override {
    if (handle_) mpg123_delete(handle_);
  }
  bool Open() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    handle_ = mpg123_new("generic", &error);
    if (!handle_) handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC, 0);
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(handle_) != MPG123_OK) return false;
    // Decodes up to the first frame's format; that frame's samples come with the first chunk.
    for (int idle = 0; idle < kMaxIdleDecodes;) {
      off_t frame = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int rc = mpg123_decode_frame(handle_, &frame, &audio, &bytes);
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int encoding = 0;
        mpg123_getformat(handle_, &rate, &channels_, &encoding);
        rate_ = static_cast<int>(rate);
        return rate_ > 0 && (channels_ == 1 || channels_ == 2);
      }
      if (rc == MPG123_NEED_MORE) {
        if (!Feed()) return false;
        continue;
      }
      if (rc != MPG123_OK) return false;
      ++idle;
    }
    return false;
  }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  size_t Decode(const int16_t** samples) override {
    for (int idle = 0; !ended_ && idle < kMaxIdleDecodes;) {
      off_t frame = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int rc = mpg123_decode_frame(handle_, &frame, &audio, &bytes);
      if (rc == MPG123_OK && bytes >= 2u * channels_) {
        const size_t frames = bytes / (2u * channels_);
        // libmpg123's buffer is suitably aligned for its 16-bit output.
        pcm_.resize(frames * channels_);
        std::memcpy(pcm_.data(), audio, frames * 2u * channels_);
        *samples = pcm_.data();
        return frames;
      }
      if (rc == MPG123_NEED_MORE) {
        if (!Feed()) ended_ = true;
        continue;
      }
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        if (rate != rate_ || channels != channels_) ended_ = true;  // a stream keeps one format
        continue;
      }
      if (rc != MPG123_OK) ended_ = true;
      ++idle;
    }
    return 0;
  }

 private:
  bool Feed() {
    unsigned char bytes[kFeedBytes];
    const size_t n = source_->Read(bytes, sizeof bytes);
    return n > 0 && mpg123_feed(handle_, bytes, n) == MPG123_OK;
  }

  FileSource* source_;
  mpg123_handle* handle_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  bool ended_ = false;
  std::vector<int16_t> pcm_;
};

}  // namespace

void RegisterMpegDecoder(MpegDecoderFactory factory) { Factory().store(factory); }

std::unique_ptr<StreamDecoder> OpenMpegStream(FileSource* source) {
  uint8_t head[kId3HeaderBytes];
  if (source->Read(head, 4) != 4) return nullptr;
  if (std::memcmp(head, "ID3", 3) == 0) {
    // An ID3v2 tag: its size is four 7-bit bytes, after the version and flags.
    if (source->Read(head + 4, kId3HeaderBytes - 4) != kId3HeaderBytes - 4) return nullptr;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) return nullptr;
    uint64_t size = (uint64_t{head[6]} << 21) | (uint64_t{head[7]} << 14) | (uint64_t{head[8]} << 7) | head[9];
    if (head[5] & kId3FooterFlag) size += kId3HeaderBytes;
    if (!source->Skip(size) || source->Read(head, 4) != 4) return nullptr;
  }
  if (!LooksLikeFrameHeader(head)) return nullptr;
  source->Unread(head, 4);
  if (LayerOf(head) == 3) {
    auto decoder = std::make_unique<Mpg123Decoder>(source);
    if (!decoder->Open()) return nullptr;
    return decoder;
  }
  const MpegDecoderFactory factory = Factory().load();
  if (!factory) {
    Trace(3, "no decoder registered for MPEG Layer I and II streams");
    return nullptr;
  }
  return factory(source, head);
}

}  // namespace snd
