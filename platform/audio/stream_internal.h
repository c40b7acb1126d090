// A stream's parts: its source file, its decoder, the ring the feeder fills and the mixer
// empties, and the flags the game, the feeder and the mixer pass between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/stream_decoder.h"

namespace snd {

// Streams play at 1 Hz .. this rate; the ring holds half a second (never under 4096 frames).
constexpr uint32_t kMaxStreamRate = 384000;
constexpr size_t kMinRingFrames = 4096;

// The stream's file through the game's callbacks (or the path layer): its length learnt by
// seeking to the end and back before the first read, then read forward only, never past the
// length. Bytes given back with Unread are read again first.
class FileSource : public StreamSource {
 public:
  ~FileSource() override;
  // False (nothing left open) when the file does not open or its length cannot be learnt.
  bool Open(const char* name);
  size_t Read(void* to, size_t bytes) override;
  uint64_t Position() const override { return position_; }
  // Gives back the last `bytes` bytes read (at most kMaxUnread) and counts the position from
  // there afresh.
  static constexpr size_t kMaxUnread = 16;
  void Unread(const uint8_t* bytes, size_t count);
  // Reads and drops `bytes` bytes; false when the source ends first.
  bool Skip(uint64_t bytes);
  uint64_t Remaining() const { return length_ - consumed_ + unreadCount_; }

 private:
  FileCallbacks callbacks_;
  bool viaCallbacks_ = false;
  intptr_t handle_ = 0;
  void* file_ = nullptr;  // FILE* of the path layer
  bool open_ = false;
  uint64_t length_ = 0;    // bytes the file may deliver
  uint64_t consumed_ = 0;  // bytes taken from the file
  uint64_t position_ = 0;
  uint8_t unread_[kMaxUnread] = {};
  size_t unreadCount_ = 0;
  size_t unreadAt_ = 0;
};

// The decoders the layer brings: a RIFF PCM WAV read forward chunk by chunk, and MPEG audio
// (an ID3v2 tag skipped, then Layer III through libmpg123 and Layers I and II through the
// registered decoder). Null when the source is not playable audio of that kind.
std::unique_ptr<StreamDecoder> OpenWavStream(FileSource* source);
std::unique_ptr<StreamDecoder> OpenMpegStream(FileSource* source);

// Interleaved 16-bit frames between the feeder (the only writer) and the mixer (the only
// reader). Counters only grow; a frame's slot is its counter modulo the capacity.
struct StreamRing {
  std::vector<int16_t> samples;
  size_t capacity = 0;  // frames
  int channels = 1;
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> read{0};
  int16_t Sample(uint64_t frame, int channel) const {
    return samples[(frame % capacity) * channels + channel];
  }
};

enum StreamRun : int { kStreamOpened, kStreamPlaying, kStreamPaused };

struct Stream {
  Driver* driver = nullptr;
  std::string name;
  std::unique_ptr<FileSource> source;
  std::unique_ptr<StreamDecoder> decoder;  // destroyed before the source
  int rate = 0;
  StreamRing ring;

  // Set by the game.
  std::atomic<int> run{kStreamOpened};
  std::atomic<float> left{1.0f}, right{1.0f};
  std::atomic<StreamCallback> callback{nullptr};

  // The feeder's side: a decoded chunk not yet wholly in the ring.
  const int16_t* pending = nullptr;
  size_t pendingFrames = 0;
  std::atomic<bool> sourceDone{false};  // the decoder gave its last chunk
  bool endFired = false;
  bool underrunNoted = false;

  // The mixer's side.
  uint64_t fraction = 0;  // 32.32 place between ring.read and the next frame
  std::atomic<bool> playedOut{false};  // the last frame was mixed
  std::atomic<bool> underrun{false};   // ran dry before the source's end
};

// Mixes a playing stream's ring into `acc` (2 x frames floats), resampled to `driverRate`.
void MixStream(Stream& stream, int driverRate, float* acc, size_t frames);
// Frames the ring must hold for MixStream to mix `frames` output frames without running dry.
uint64_t FramesNeeded(const Stream& stream, int driverRate, size_t frames);

// The feeder thread: started when the first driver opens, stopped when the last closes.
void StartFeeder();
void StopFeeder();
// The feeder's passes so far (tests: an idle feeder makes none).
uint64_t FeederPasses();
// Recording output: waits until every playing stream of the list holds enough frames for
// the next `frames` output frames (or has reached its source's end).
void WaitForStreams(const std::vector<Stream*>& streams, int driverRate, size_t frames);

void Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace snd
