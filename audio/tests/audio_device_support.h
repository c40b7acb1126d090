// Shared by the audio device's tests: a device of its own per test, started on the sound
// library's recording output, a private folder for the files it reads, and signals to put
// into them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/audio/audio_layer.h"
#include "shell/random.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/mpeg_writer.h"
#include "tools/lib/wav_writer.h"

namespace audio_test {

// The device is a singleton in the game; each test gets a fresh one.
class TestDevice : public AudioDevice {};

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return test_files::Write(path, bytes);
}

// A mono or stereo 16-bit ramp that never repeats within 65536 samples: any misplaced byte
// shows.
inline std::vector<int16_t> Ramp(size_t samples, int start = 0) {
  std::vector<int16_t> out(samples);
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(start + static_cast<int>(i) * 7);
  return out;
}

inline std::vector<int16_t> Tone(double hz, int rate, size_t frames, int channels, double amplitude = 8000) {
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

// A 16-bit mono 22050 Hz WAV image of a tone.
inline std::vector<uint8_t> ToneWav(double seconds, double hz) {
  return WritePcmWav16(1, 22050, Tone(hz, 22050, static_cast<size_t>(22050 * seconds), 1));
}

// Random readings that repeat, so the shared tables hold the same values on every run.
class FixedRandomClock : public RandomSource {
 public:
  FixedRandomClock(uint32_t tick, uint64_t counter) : tick_(tick), counter_(counter) {}
  uint32_t TickCount() override { return tick_; }
  uint64_t TimeStampCounter() override { return counter_; }

 private:
  uint32_t tick_;
  uint64_t counter_;
};

// A tone encoded as Layer II.
inline std::vector<uint8_t> Layer2(int rate, mpeg_tools::ChannelMode mode, int kbps, double seconds,
                                   double hz = 440) {
  mpeg_tools::Layer2Options options;
  options.sampleRate = rate;
  options.mode = mode;
  options.bitRate = kbps;
  const int channels = mode == mpeg_tools::ChannelMode::kMono ? 1 : 2;
  std::vector<uint8_t> stream;
  EXPECT_TRUE(mpeg_tools::EncodeLayer2(Tone(hz, rate, static_cast<size_t>(rate * seconds), channels),
                                       options, &stream));
  return stream;
}

// Interleaved samples as the stereo recording renders them at levels of 1.
inline std::vector<int16_t> AsStereo(const std::vector<int16_t>& pcm, int channels, size_t frames) {
  std::vector<int16_t> out(2 * frames, 0);
  for (size_t i = 0; i < frames && i < pcm.size() / channels; ++i) {
    out[2 * i] = pcm[i * channels];
    out[2 * i + 1] = pcm[i * channels + channels - 1];
  }
  return out;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snd::SelectOutput(snd::OutputKind::kRecording);
    ASSERT_FALSE(folder_.Path().empty());
  }
  void TearDown() override {
    device_.Shutdown();
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  // Starts the device at `quality` (0, 1, 2: 11025, 22050, 44100 Hz).
  void Start(int quality = 1) {
    device_.SetQuality(quality);
    ASSERT_EQ(device_.Startup(nullptr), 0);
    device_.SetMasterVolume(1.0f);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ / name;
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }
  std::vector<int16_t> Render(size_t frames) { return snd::RenderFrames(device_.Driver(), frames); }

  TempFolder folder_;
  TestDevice device_;
};

}  // namespace audio_test
