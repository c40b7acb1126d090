// Shared by the audio layer's tests: a recording driver, signals to play and the
// measurements taken of what the mixer rendered.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "tools/lib/wav_writer.h"

namespace snd_test {

constexpr double kPi = 3.14159265358979323846;

// A recording driver opened for each test and closed after it.
class RecordingDriver : public ::testing::Test {
 protected:
  void OpenAt(int rate) {
    snd::SelectOutput(snd::OutputKind::kRecording);
    snd::Startup();
    driver_ = snd::OpenDigitalDriver(rate, 16, 2);
    ASSERT_NE(driver_, nullptr);
  }
  void SetUp() override { OpenAt(44100); }
  void TearDown() override {
    snd::CloseDriver(driver_);
    snd::Shutdown();
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  // A voice set to play a copy of `image` (kept until the test ends) at its native rate,
  // levels 1, once.
  snd::Voice* VoiceFor(const std::vector<uint8_t>& image) {
    images_.push_back(std::make_unique<std::vector<uint8_t>>(image));
    snd::Voice* voice = snd::AllocateVoice(driver_);
    EXPECT_NE(voice, nullptr);
    EXPECT_TRUE(snd::SetVoiceImage(voice, images_.back()->data(), images_.back()->size()));
    return voice;
  }

 public:
  std::vector<int16_t> Render(size_t frames) { return snd::RenderFrames(driver_, frames); }

 protected:
  snd::Driver* driver_ = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
};

inline std::vector<int16_t> Sine(double hz, int rate, size_t frames, double amplitude,
                                 int channels = 1) {
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

// One channel (0 left, 1 right) of interleaved stereo, from frame `from` on.
inline std::vector<double> Channel(const std::vector<int16_t>& stereo, int channel, size_t from = 0) {
  std::vector<double> out;
  for (size_t i = 2 * from + channel; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

// Amplitude of the component at `hz` (a single-bin DFT over the whole signal).
inline double AmplitudeAt(const std::vector<double>& x, double hz, int rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(2 * kPi * hz * i / rate);
    im += x[i] * std::sin(2 * kPi * hz * i / rate);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

inline double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Frequency from rising zero crossings (first to last crossing).
inline double ZeroCrossingHz(const std::vector<double>& x, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = static_cast<double>(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

}  // namespace snd_test
