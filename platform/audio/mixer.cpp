#include "platform/audio/mixer.h"

#include "platform/audio/stream_internal.h"

#include <algorithm>
#include <cmath>

namespace snd {
namespace {

constexpr float kDefaultLowPassCutoff = 2000.0f;
constexpr float kDefaultHighPassCutoff = 500.0f;
constexpr float kDefaultReverbTime = 1.0f;
constexpr float kFractionScale = 1.0f / 4294967296.0f;  // 2^-32: the fixed point's fraction

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

template <int Bits>
float ReadSample(const uint8_t* p) {
  if constexpr (Bits == 16) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  } else {
    return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);  // unsigned, centred
  }
}

}  // namespace

VoiceControl::VoiceControl()
    : lowPassCutoff(kDefaultLowPassCutoff),
      highPassCutoff(kDefaultHighPassCutoff),
      reverbTime(kDefaultReverbTime) {}

void VoiceControl::Finish() {
  status = kVoiceDone;
  position = 0;
  playsLeft = loopCount;
}

bool VoiceControl::Apply(const VoiceCommand& c) {
  switch (c.type) {
    case VoiceCommand::kInit:
      *this = VoiceControl();
      return true;
    case VoiceCommand::kImage:
      image = c.image;
      hasImage = c.image.data && c.image.frames > 0;
      status = hasImage ? kVoiceDone : kVoiceFree;
      position = 0;
      playsLeft = loopCount;
      rateHz = hasImage ? static_cast<int32_t>(std::min<uint32_t>(image.rate, INT32_MAX)) : 0;
      return true;
    case VoiceCommand::kLoopCount:
      loopCount = std::max(0, c.value);
      playsLeft = loopCount;
      return false;
    case VoiceCommand::kLevels:
      left = Clamp01(c.left);
      right = Clamp01(c.right);
      return false;
    case VoiceCommand::kRate:
      rateHz = std::max(0, c.value);
      return false;
    case VoiceCommand::kPosition: {
      if (!hasImage) return false;
      const uint32_t frame = static_cast<uint32_t>(c.value) / image.FrameBytes();
      if (frame >= image.frames) {
        Finish();
        return true;
      }
      position = uint64_t{frame} << 32;
      return false;
    }
    case VoiceCommand::kStart:
      if (!hasImage) return false;
      position = 0;
      playsLeft = loopCount;
      status = kVoicePlaying;
      return true;
    case VoiceCommand::kStop:
      if (status == kVoicePlaying) status = kVoiceStopped;
      return false;
    case VoiceCommand::kResume:
      if (hasImage && (status == kVoiceStopped || status == kVoiceDone)) status = kVoicePlaying;
      return false;
    case VoiceCommand::kEnd:
      if (hasImage) Finish();
      return true;
    case VoiceCommand::kProcessor:
      processor = (c.value >= kNoFilter && c.value <= kFilterCount) ? c.value : kNoFilter;
      return true;
    case VoiceCommand::kFilterValue:
      if (c.value != processor) return false;  // a value for a filter the voice does not run
      if (processor == kLowPassFilter) lowPassCutoff = c.left;
      if (processor == kHighPassFilter) highPassCutoff = c.left;
      if (processor == kReverbFilter) reverbTime = c.left;
      return true;
  }
  return false;
}

Mixer::Mixer(int rate) : rate_(rate) { streams_.reserve(32); }

void Mixer::Apply(const VoiceCommand& c) {
  if (c.voice < 0 || c.voice >= kMaxVoices) return;
  VoiceState& voice = voices_[c.voice];
  if (c.type == VoiceCommand::kInit) voice.reverb = nullptr;
  if (c.type == VoiceCommand::kProcessor) voice.reverb = c.reverb;
  if (voice.control.Apply(c)) SetUpFilter(voice);
}

void Mixer::SetUpFilter(VoiceState& voice) {
  const VoiceControl& c = voice.control;
  if (c.processor == kLowPassFilter) voice.biquad.SetLowPass(c.lowPassCutoff, rate_);
  if (c.processor == kHighPassFilter) voice.biquad.SetHighPass(c.highPassCutoff, rate_);
  voice.biquad.Reset();
  if (voice.reverb) {
    voice.reverb->SetTime(c.reverbTime);
    voice.reverb->Reset();
  }
}

namespace {

// Frame index k of the image as the interpolation needs it: past either end it wraps when
// the voice goes round again, else it holds the end frame. Never outside the data.
uint32_t Neighbour(int64_t k, uint32_t frames, bool wraps) {
  if (k >= 0 && k < frames) return static_cast<uint32_t>(k);
  if (wraps) return static_cast<uint32_t>(((k % frames) + frames) % frames);
  return k < 0 ? 0 : frames - 1;
}

template <int Bits, int Channels, bool Lagrange>
void MixFrames(VoiceControl& v, Biquad& biquad, Reverb* reverb, uint64_t step, float* acc,
               size_t frames) {
  constexpr uint32_t kFrameBytes = Channels * Bits / 8;
  const uint8_t* data = v.image.data;
  const uint32_t count = v.image.frames;
  const bool biquadOn = v.processor == kLowPassFilter || v.processor == kHighPassFilter;
  const bool reverbOn = v.processor == kReverbFilter && reverb;
  const float left = v.left, right = v.right;
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t idx = v.position >> 32;  // always < count here
    const float f = static_cast<float>(static_cast<uint32_t>(v.position)) * kFractionScale;
    const bool wraps = v.loopCount == 0 || v.playsLeft > 1;
    float s[2];
    if constexpr (!Lagrange) {
      const uint8_t* p0 = data + idx * kFrameBytes;
      const uint8_t* p1 = idx + 1 < count ? p0 + kFrameBytes
                                          : data + Neighbour(int64_t(idx) + 1, count, wraps) * kFrameBytes;
      for (int ch = 0; ch < Channels; ++ch) {
        const float a = ReadSample<Bits>(p0 + ch * (Bits / 8));
        const float b = ReadSample<Bits>(p1 + ch * (Bits / 8));
        s[ch] = a + (b - a) * f;
      }
    } else {
      const uint8_t* p[4];
      if (idx >= 1 && idx + 2 < count) {
        p[0] = data + (idx - 1) * kFrameBytes;
        p[1] = p[0] + kFrameBytes;
        p[2] = p[1] + kFrameBytes;
        p[3] = p[2] + kFrameBytes;
      } else {
        for (int k = 0; k < 4; ++k) {
          p[k] = data + Neighbour(int64_t(idx) + k - 1, count, wraps) * kFrameBytes;
        }
      }
      // Lagrange weights of the points at -1, 0, 1, 2 for a place f in [0, 1).
      const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
      const float w0 = -f * fm1 * fm2 * (1.0f / 6.0f);
      const float w1 = fp1 * fm1 * fm2 * 0.5f;
      const float w2 = -fp1 * f * fm2 * 0.5f;
      const float w3 = fp1 * f * fm1 * (1.0f / 6.0f);
      for (int ch = 0; ch < Channels; ++ch) {
        const int o = ch * (Bits / 8);
        s[ch] = w0 * ReadSample<Bits>(p[0] + o) + w1 * ReadSample<Bits>(p[1] + o) +
                w2 * ReadSample<Bits>(p[2] + o) + w3 * ReadSample<Bits>(p[3] + o);
      }
    }
    if (biquadOn) {
      for (int ch = 0; ch < Channels; ++ch) s[ch] = biquad.Process(ch, s[ch]);
    }
    if (reverbOn) {
      const float wet = reverb->Process(Channels == 2 ? (s[0] + s[1]) * 0.5f : s[0]);
      for (int ch = 0; ch < Channels; ++ch) s[ch] += wet;
    }
    acc[2 * i] += s[0] * left;
    acc[2 * i + 1] += s[Channels - 1] * right;

    v.position += step;
    const uint64_t next = v.position >> 32;
    if (next >= count) {
      const uint64_t passes = next / count;  // passes completed by this step (a long step may make several)
      if (v.loopCount != 0 && passes >= static_cast<uint64_t>(v.playsLeft)) {
        v.Finish();
        return;
      }
      if (v.loopCount != 0) v.playsLeft -= static_cast<int32_t>(passes);
      v.position -= (passes * count) << 32;
    }
  }
}

using MixFunction = void (*)(VoiceControl&, Biquad&, Reverb*, uint64_t, float*, size_t);

template <bool Lagrange>
MixFunction Pick(int bits, int channels) {
  if (bits == 16) return channels == 2 ? MixFrames<16, 2, Lagrange> : MixFrames<16, 1, Lagrange>;
  return channels == 2 ? MixFrames<8, 2, Lagrange> : MixFrames<8, 1, Lagrange>;
}

}  // namespace

// The voice's step through its image per output frame, 32.32 fixed point.
uint64_t Mixer::VoiceStep(const VoiceControl& v) const {
  return (static_cast<uint64_t>(v.rateHz) << 32) / static_cast<uint64_t>(rate_);
}

void Mixer::MixVoice(VoiceState& voice, float* acc, size_t frames) {
  VoiceControl& v = voice.control;
  if (v.status != kVoicePlaying || !v.hasImage || v.rateHz < 1) return;
  const uint64_t step = VoiceStep(v);
  const bool lagrange = v.processor == kLagrangeInterpolator;
  MixFunction mix = lagrange ? Pick<true>(v.image.bits, v.image.channels)
                             : Pick<false>(v.image.bits, v.image.channels);
  mix(v, voice.biquad, voice.reverb, step, acc, frames);
  if (v.status != kVoicePlaying) SetUpFilter(voice);  // ended: the next start begins clean
}

// MixFrames's stepping without the samples: from one pass over the image's end to the next
// at once rather than frame by frame, with the same integer arithmetic, so the voice ends
// up where mixing would leave it.
void Mixer::AdvanceVoice(VoiceState& voice, size_t frames) {
  VoiceControl& v = voice.control;
  if (v.status != kVoicePlaying || !v.hasImage || v.rateHz < 1) return;
  const uint64_t step = VoiceStep(v);
  if (step == 0) return;
  const uint64_t end = uint64_t{v.image.frames} << 32;
  while (frames > 0) {
    // Frames until the position first reaches the end (the position is always before it).
    const uint64_t toEnd = (end - v.position + step - 1) / step;
    if (toEnd > frames) {
      v.position += frames * step;
      return;
    }
    v.position += toEnd * step;
    frames -= toEnd;
    const uint64_t passes = (v.position >> 32) / v.image.frames;
    if (v.loopCount != 0 && passes >= static_cast<uint64_t>(v.playsLeft)) {
      v.Finish();
      SetUpFilter(voice);  // ended: the next start begins clean, as after mixing
      return;
    }
    if (v.loopCount != 0) v.playsLeft -= static_cast<int32_t>(passes);
    v.position -= (passes * v.image.frames) << 32;
  }
}

void Mixer::Advance(size_t frames) {
  AdvanceVoices(frames);
  AdvanceStreams(frames);
}

void Mixer::AdvanceVoices(size_t frames) {
  // A voice's position moves by whole steps and its ends come where they come, however the
  // frames are cut into blocks: one pass over the voices does for all the blocks.
  if (frames == 0) return;
  for (VoiceState& voice : voices_) AdvanceVoice(voice, frames);
}

void Mixer::AdvanceStreams(size_t frames) {
  if (streams_.empty()) return;
  while (frames > 0) {
    const size_t n = std::min(frames, kBlockFrames);
    std::fill(acc_.begin(), acc_.begin() + 2 * n, 0.0f);
    for (Stream* stream : streams_) MixStream(*stream, rate_, acc_.data(), n);
    frames -= n;
  }
}

bool Mixer::Silent() const {
  for (const VoiceState& voice : voices_) {
    const VoiceControl& v = voice.control;
    if (v.status == kVoicePlaying && v.hasImage && v.rateHz >= 1) return false;
  }
  for (const Stream* s : streams_) {
    if (s->run.load(std::memory_order_relaxed) == kStreamPlaying && !s->playedOut.load(std::memory_order_relaxed)) {
      return false;
    }
  }
  return true;
}

void Mixer::Mix(int16_t* out, size_t frames) {
  // The output thread asks for samples all the time, with nothing playing most of it on a
  // server or in the menus: zeros then, without the block-by-block pass.
  if (Silent()) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  while (frames > 0) {
    const size_t n = std::min(frames, kBlockFrames);
    std::fill(acc_.begin(), acc_.begin() + 2 * n, 0.0f);
    for (VoiceState& voice : voices_) MixVoice(voice, acc_.data(), n);
    for (Stream* stream : streams_) MixStream(*stream, rate_, acc_.data(), n);
    for (size_t i = 0; i < 2 * n; ++i) {
      const float v = std::nearbyint(acc_[i]);
      out[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace snd
