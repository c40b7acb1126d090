// The headless harness records the sound layer's output frame by frame: no device, no
// waiting for real time, the same samples on every run, and a WAV file when asked.
#include <gtest/gtest.h>

#include "platform/audio/audio_layer.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/wav_writer.h"

namespace {

TEST(HarnessAudio, EachFrameRendersOneFrameStepOfTheGamesDriver) {
  harness::RaceHarness h;  // 1/60 s frames
  ASSERT_TRUE(h.Start());
  EXPECT_EQ(snd::SelectedOutput(), snd::OutputKind::kRecording);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));

  // The driver the game's audio device would open, with one voice playing a second of
  // numbered samples at 22050 Hz: 367.5 frames a frame step, so whole frames alternate.
  snd::Driver* driver = snd::OpenDigitalDriver(22050, 16, 2);
  ASSERT_NE(driver, nullptr);
  std::vector<int16_t> samples(22050);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 30000 + 1);
  const auto image = WritePcmWav16(1, 22050, samples);
  snd::Voice* voice = snd::AllocateVoice(driver);
  ASSERT_TRUE(snd::SetVoiceImage(voice, image.data(), image.size()));
  snd::StartVoice(voice);

  h.KeepAudio(true);
  h.RunFrames(59);
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoicePlaying);
  h.RunFrames(1);
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoiceDone);  // exactly a second of audio
  EXPECT_EQ(h.GetAudioRate(), 22050);
  ASSERT_EQ(h.GetAudio().size(), 2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(h.GetAudio()[2 * i], samples[i]) << i;
    ASSERT_EQ(h.GetAudio()[2 * i + 1], samples[i]) << i;
  }

  const std::string path = h.WriteAudio("run.wav");
  ASSERT_FALSE(path.empty());
  snd::Block* written = snd::ReadFile(path.c_str());
  snd::WavInfo info;
  ASSERT_TRUE(snd::GetWavInfo(written, &info));
  EXPECT_EQ(info.rate, 22050u);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.dataLength, 4 * samples.size());
  snd::FreeBlock(written);
  snd::CloseDriver(driver);
}

}  // namespace
