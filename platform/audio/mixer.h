// The 2D mixer behind every driver: each voice resampled from its rate to the driver's
// (linear, or 4-point Lagrange with the interpolator), filtered, scaled by its left and
// right levels, summed and clipped to 16 bits. It knows no threads: the driver hands it
// the game's commands between blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/pcm_image.h"
#include "platform/audio/voice_filters.h"

namespace snd {

struct VoiceCommand {
  enum Type : uint8_t {
    kInit,
    kImage,       // image (frames 0 with no data: an image that does not play)
    kLoopCount,   // value
    kLevels,      // left, right
    kRate,        // value in Hz
    kPosition,    // value in bytes
    kStart,
    kStop,
    kResume,
    kEnd,
    kProcessor,   // value = provider, reverb = the voice's reverb when the provider is the reverb
    kFilterValue  // value = provider the value belongs to, left = the value
  };
  Type type = kInit;
  int16_t voice = 0;
  int32_t value = 0;
  float left = 0, right = 0;
  PcmImage image;
  Reverb* reverb = nullptr;
};

// What a voice plays and where it is. The driver keeps one copy per voice for the game's
// questions and the mixer another; both change by the same commands.
struct VoiceControl {
  PcmImage image;
  bool hasImage = false;
  int status = kVoiceFree;
  uint64_t position = 0;  // frames, 32.32 fixed point
  int32_t loopCount = 1;  // 0 = for ever
  int32_t playsLeft = 1;  // passes still to play, the current one included (loopCount > 0)
  float left = 1, right = 1;
  int32_t rateHz = 0;
  Provider processor = kNoFilter;
  float lowPassCutoff = 0, highPassCutoff = 0, reverbTime = 0;

  VoiceControl();
  // Applies a command; true when the voice's filter state must start afresh.
  bool Apply(const VoiceCommand& command);
  uint32_t PositionBytes() const {
    return static_cast<uint32_t>((position >> 32) * image.FrameBytes());
  }
  void Finish();  // played to the end, or ended: done at position 0
};

class Mixer {
 public:
  explicit Mixer(int rate);
  int Rate() const { return rate_; }
  void Apply(const VoiceCommand& command);
  // Mixes `frames` stereo frames (left first) into out; plain zeros when nothing plays.
  void Mix(int16_t* out, size_t frames);
  // True when no voice and no stream would add a sample (a mix would be all zeros).
  bool Silent() const;
  // Moves every voice on by `frames` as Mix would (positions, loops, ends) without making its
  // samples, and drains the streams as Mix does: for a recording nobody listens to. The
  // voices' filters are not run, so they keep the history they last had when mixed.
  void Advance(size_t frames);
  // Advance in two halves: the voices (which no stream touches) over all the frames at once,
  // and the streams. Advance is AdvanceVoices then AdvanceStreams, and AdvanceVoices over n
  // frames leaves every voice as AdvanceVoices over any cut of n into parts.
  void AdvanceVoices(size_t frames);
  void AdvanceStreams(size_t frames);
  const VoiceControl& Control(int voice) const { return voices_[voice].control; }
  // The streams mixed after the voices (the driver's open streams, taken in between blocks).
  void SetStreams(const std::vector<Stream*>& streams) { streams_.assign(streams.begin(), streams.end()); }
  const std::vector<Stream*>& Streams() const { return streams_; }

 private:
  struct VoiceState {
    VoiceControl control;
    Biquad biquad;
    Reverb* reverb = nullptr;
  };
  static constexpr size_t kBlockFrames = 256;
  void SetUpFilter(VoiceState& voice);
  void MixVoice(VoiceState& voice, float* acc, size_t frames);
  void AdvanceVoice(VoiceState& voice, size_t frames);
  uint64_t VoiceStep(const VoiceControl& v) const;

  int rate_;
  std::array<VoiceState, kMaxVoices> voices_;
  std::array<float, 2 * kBlockFrames> acc_;
  std::vector<Stream*> streams_;
};

}  // namespace snd
