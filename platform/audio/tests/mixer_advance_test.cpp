// The mixer moved on without its samples: every voice must end up where mixing the same
// frames would leave it (position, passes left, status), however the frames are split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"

namespace {

constexpr int kOutputRate = 22050;

struct AdvanceCase {
  const char* name;
  uint32_t imageFrames;
  int rateHz;
  int loopCount;               // 0 = for ever
  int startByte;               // a position set before the start, in bytes (-1: none)
  std::vector<size_t> chunks;  // frames per call, the same for Mix and Advance
};

// Two mixers given the same commands for one voice of a 16-bit mono image.
struct MixerPair {
  explicit MixerPair(const AdvanceCase& c) : mixed(kOutputRate), advanced(kOutputRate) {
    samples.assign(c.imageFrames, 1000);
    snd::PcmImage image;
    image.data = reinterpret_cast<const uint8_t*>(samples.data());
    image.frames = c.imageFrames;
    image.channels = 1;
    image.bits = 16;
    image.rate = static_cast<uint32_t>(c.rateHz);
    std::vector<snd::VoiceCommand> commands(5);
    commands[0].type = snd::VoiceCommand::kImage;
    commands[0].image = image;
    commands[1].type = snd::VoiceCommand::kLoopCount;
    commands[1].value = c.loopCount;
    commands[2].type = snd::VoiceCommand::kRate;
    commands[2].value = c.rateHz;
    commands[3].type = snd::VoiceCommand::kStart;
    commands[4].type = snd::VoiceCommand::kPosition;
    commands[4].value = c.startByte;
    if (c.startByte < 0) commands.pop_back();
    for (const snd::VoiceCommand& command : commands) {
      mixed.Apply(command);
      advanced.Apply(command);
    }
  }
  std::vector<int16_t> samples;
  snd::Mixer mixed;
  snd::Mixer advanced;
};

TEST(MixerAdvance, VoicesEndUpWhereMixingLeavesThem) {
  const AdvanceCase cases[] = {
      {"one pass, no end reached", 50000, 22050, 1, -1, {367, 368, 367}},
      {"one pass ends inside a chunk", 1000, 22050, 1, -1, {367, 368, 367}},
      {"one pass ends on a chunk's last frame", 735, 22050, 1, -1, {367, 368, 367}},
      {"endless loop at a fractional step", 997, 31337, 0, -1, {1102, 1103, 1102, 1103}},
      {"three passes, then done", 400, 44100, 3, -1, {300, 300, 300, 300}},
      {"a step longer than the image", 3, 48000, 0, -1, {256, 1, 700}},
      {"several passes in one step end the plays", 2, 30000, 2, -1, {5, 5}},
      {"a slow voice from a set position", 5000, 1, 1, 2000, {2048, 2048}},
      {"a pitch below one output frame per frame", 600, 11025, 2, 900, {1102, 1103, 1102}},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    MixerPair pair(c);
    std::vector<int16_t> out;
    for (size_t frames : c.chunks) {
      out.assign(2 * frames, 0);
      pair.mixed.Mix(out.data(), frames);
      pair.advanced.Advance(frames);
      const snd::VoiceControl& m = pair.mixed.Control(0);
      const snd::VoiceControl& a = pair.advanced.Control(0);
      ASSERT_EQ(a.status, m.status);
      ASSERT_EQ(a.position, m.position);
      ASSERT_EQ(a.playsLeft, m.playsLeft);
    }
  }
}

}  // namespace

namespace {

// Once the voice has played out, the mixer takes its silent path: the output must still be
// written, all zeros, whatever the buffer held.
TEST(MixerSilence, APlayedOutVoiceLeavesZerosInTheOutput) {
  MixerPair pair({"one pass", 300, kOutputRate, 1, -1, {}});
  EXPECT_FALSE(pair.mixed.Silent());
  std::vector<int16_t> out(2 * 800, 0x5555);
  pair.mixed.Mix(out.data(), 800);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 2 * 300 ? 1000 : 0) << i;
  EXPECT_TRUE(pair.mixed.Silent());
  std::fill(out.begin(), out.end(), int16_t{0x5555});
  pair.mixed.Mix(out.data(), 800);
  EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{0}), static_cast<long>(out.size()));
}

}  // namespace
