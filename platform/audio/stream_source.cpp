// A stream's file read forward through the game's callbacks (or the path layer), and the
// RIFF PCM WAV stream decoder over it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_internal.h"
#include "platform/audio/stream_internal.h"
#include "platform/os/os_path.h"

namespace snd {
namespace {

// Origins handed to the game's seek callback. The path layer's branch uses the C library's
// SEEK_SET and SEEK_END instead.
constexpr int32_t kSeekStart = 0;
constexpr int32_t kSeekEnd = 2;

}  // namespace

// Whether to close is decided by open_, not by the handle's value, so a callback handle of 0 is
// closed like any other. A source whose Open failed after the file itself had opened is closed
// here too.
FileSource::~FileSource() {
  if (!open_) return;
  if (viaCallbacks_) {
    callbacks_.close(handle_);
  } else {
    fclose(static_cast<FILE*>(file_));
  }
}

bool FileSource::Open(const char* name) {
  if (!name || !*name) return false;
  {
    // The callbacks are copied under the library's lock and called after it is released. Keeping a
    // copy also means the file is read and closed through the same set that opened it, even if the
    // game registers others meanwhile.
    std::lock_guard<std::mutex> hold(Lib().lock);
    callbacks_ = Lib().callbacks;
  }
  const FileCallbacks& cb = callbacks_;
  // All four callbacks are needed; with one missing, the file goes through the path layer.
  viaCallbacks_ = cb.open && cb.close && cb.seek && cb.read;
  if (viaCallbacks_) {
    if (!cb.open(name, &handle_)) return false;
    // Set before the seeks, so that a failure below still leaves the destructor to close the
    // handle. When open itself fails the flag stays false and close is not called.
    open_ = true;
    // Bank entries and stream sections answer the seek to the end with their own length.
    const int32_t end = cb.seek(handle_, 0, kSeekEnd);
    const int32_t start = cb.seek(handle_, 0, kSeekStart);
    // The end comes back as a signed 32-bit number, so a file read through callbacks can be at
    // most 2147483647 bytes long.
    if (end < 0 || start != 0) return false;
    length_ = static_cast<uint64_t>(end);
    return true;
  }
  FILE* file = os::OpenFile(name, "rb");
  if (!file) return false;
  file_ = file;
  open_ = true;
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  length_ = static_cast<uint64_t>(end);
  return true;
}

// Serves given-back bytes first, then the file, and keeps asking until the request is met or the
// source ends. A result shorter than the request therefore means the end, which ReadExactly relies
// on.
size_t FileSource::Read(void* to, size_t bytes) {
  auto* out = static_cast<uint8_t*>(to);
  size_t got = 0;
  while (got < bytes && unreadAt_ < unreadCount_) out[got++] = unread_[unreadAt_++];
  // Once the given-back bytes are used up both counters return to zero, which frees the whole
  // buffer for the next Unread.
  if (unreadAt_ == unreadCount_) unreadAt_ = unreadCount_ = 0;
  while (got < bytes && consumed_ < length_ && open_) {
    const uint64_t left = length_ - consumed_;
    // The cap of 2^30 bytes a call keeps the cast to the callback's 32-bit count lossless; larger
    // requests take several turns of the loop.
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>({bytes - got, left, uint64_t{1} << 30}));
    size_t n = viaCallbacks_ ? callbacks_.read(handle_, out + got, static_cast<uint32_t>(want))
                             : fread(out + got, 1, want, static_cast<FILE*>(file_));
    if (n == 0) {
      // Lowering the length makes later calls return 0 without asking the file again.
      length_ = consumed_;  // the file delivered less than its length: that is its end
      break;
    }
    if (n > want) n = want;  // a callback claiming more than asked for is not believed
    got += n;
    consumed_ += n;
  }
  position_ += got;
  return got;
}

void FileSource::Unread(const uint8_t* bytes, size_t count) {
  if (count > kMaxUnread - unreadCount_) count = kMaxUnread - unreadCount_;
  // Bytes still waiting move up behind the new ones, so the new ones are read first. The two
  // ranges may overlap, hence memmove. consumed_ is left alone, because the file itself has not
  // moved back.
  std::memmove(unread_ + count, unread_ + unreadAt_, unreadCount_ - unreadAt_);
  std::memcpy(unread_, bytes, count);
  unreadCount_ = unreadCount_ - unreadAt_ + count;
  unreadAt_ = 0;
  // After OpenMpegStream gives back the four header bytes, positions count from the first frame,
  // without any tag in front of it.
  position_ = 0;
}

// Goes through Read rather than a seek, so given-back bytes count as skipped too. Skipping 10000
// bytes reads 4096, 4096 and 1808. On false, whatever was left has been consumed.
bool FileSource::Skip(uint64_t bytes) {
  uint8_t scratch[4096];
  while (bytes > 0) {
    const size_t n = Read(scratch, static_cast<size_t>(std::min<uint64_t>(bytes, sizeof scratch)));
    if (n == 0) return false;
    bytes -= n;
  }
  return true;
}

// --- WAV streams ------------------------------------------------------------------------

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr size_t kWavChunkFrames = 1024;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
// overflow a signed int.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Turns the data chunk into 16-bit frames, at most 1024 a call. The samples handed out live in
// pcm_ and are overwritten by the next Decode, so the caller must use them up first, as Fill does.
class WavDecoder : public StreamDecoder {
 public:
  WavDecoder(FileSource* source, int rate, int channels, int bits, uint64_t dataBytes)
      : source_(source), rate_(rate), channels_(channels), bits_(bits), left_(dataBytes) {
    bytes_.resize(kWavChunkFrames * channels * (bits / 8));
    pcm_.resize(kWavChunkFrames * channels);
  }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  size_t Decode(const int16_t** samples) override {
    const size_t frameBytes = static_cast<size_t>(channels_) * (bits_ / 8);
    // The buffer holds a whole number of frames, so only the last read can end inside one. With 10
    // data bytes left of 16-bit stereo, 10 / 4 gives 2 frames and the odd 2 bytes are dropped.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, bytes_.size()));
    size_t got = 0;
    while (got < want) {
      const size_t n = source_->Read(bytes_.data() + got, want - got);
      if (n == 0) break;
      got += n;
    }
    const size_t frames = got / frameBytes;
    left_ = got < want ? 0 : left_ - got;  // a file cut short ends here, its part frame dropped
    for (size_t i = 0; i < frames * channels_; ++i) {
      // For 8-bit sound 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      pcm_[i] = bits_ == 16 ? static_cast<int16_t>(Le16(&bytes_[2 * i]))
                            : static_cast<int16_t>((int{bytes_[i]} - 128) * 256);  // unsigned, centred
    }
    *samples = pcm_.data();
    return frames;
  }

 private:
  FileSource* source_;
  int rate_, channels_, bits_;
  uint64_t left_;  // data bytes still to read
  std::vector<uint8_t> bytes_;
  std::vector<int16_t> pcm_;
};

bool ReadExactly(FileSource* source, uint8_t* to, size_t bytes) {
  return source->Read(to, bytes) == bytes;
}

}  // namespace

// Expects the source at its first byte and leaves it at the first data byte. The size in the RIFF
// header is not consulted; the walk ends at the data chunk or when the file runs out.
std::unique_ptr<StreamDecoder> OpenWavStream(FileSource* source) {
  uint8_t riff[12];
  if (!ReadExactly(source, riff, sizeof riff)) return nullptr;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return nullptr;
  // Forward only: the format must come before the data; other chunks are read past.
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  for (;;) {
    uint8_t chunk[8];
    if (!ReadExactly(source, chunk, sizeof chunk)) return nullptr;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      // The format is judged here rather than where it is read. The checks also guarantee
      // WavDecoder a frame size of 1, 2 or 4 bytes, which it divides by.
      if (!haveFormat || format != kFormatPcm || (bits != 8 && bits != 16) ||
          (channels != 1 && channels != 2) || rate < 1 || rate > kMaxStreamRate) {
        return nullptr;
      }
      // A data size larger than the file, such as 0xFFFFFFFF, is cut to the bytes that are there.
      const uint64_t dataBytes = std::min<uint64_t>(size, source->Remaining());
      if (dataBytes < uint64_t{channels} * (bits / 8)) return nullptr;  // not one whole frame
      return std::make_unique<WavDecoder>(source, static_cast<int>(rate), channels, bits, dataBytes);
    }
    // Computed in 64 bits, as padding a size of 0xFFFFFFFF would wrap to 0 in 32.
    uint64_t skip = uint64_t{size} + (size & 1u);  // odd sizes are padded to a word
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      uint8_t body[16];
      if (size < sizeof body || !ReadExactly(source, body, sizeof body)) return nullptr;
      format = Le16(body);
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
      haveFormat = true;
      // The 16 bytes just read are taken off, and any extension is skipped: a size of 18 leaves 2.
      // A second format chunk is skipped whole.
      skip -= sizeof body;
    }
    if (!source->Skip(skip)) return nullptr;
  }
}

}  // namespace snd
