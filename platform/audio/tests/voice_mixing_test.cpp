// What the mixer renders for voices at given rates and levels, through the recording output.
#include <gmock/gmock.h>

#include "platform/audio/tests/audio_test_support.h"

namespace {

using snd_test::AmplitudeAt;
using snd_test::Channel;
using snd_test::RecordingDriver;
using snd_test::Sine;

using VoiceMixing = RecordingDriver;

// The image is one second of 1000 Hz at 22050 Hz. Played at 44100 Hz it runs through twice as
// fast, so the tone must be found at 2000 Hz and be nearly absent at 1000 Hz.
TEST_F(VoiceMixing, ToneAtTwiceItsRateSoundsAnOctaveUpWithTheLevelsOfEachSide) {
  const int native = 22050;
  const double amplitude = 10000;
  const auto image = WritePcmWav16(1, native, Sine(1000, native, native, amplitude));
  snd::Voice* voice = VoiceFor(image);
  snd::SetVoiceLevels(voice, 0.2f, 0.8f);
  snd::SetVoicePlaybackRate(voice, 44100);
  snd::StartVoice(voice);
  // The voice moves one source frame per output frame here, so 8820 of the 22050 frames are used
  // and the end of the image stays out of the measurement.
  const auto out = Render(8820);  // 0.2 s: 400 periods at 2 kHz
  const auto left = Channel(out, 0), right = Channel(out, 1);
  // Each side may be off by 1 % of its own level: 2000 give or take 20 on the left, 8000 give or
  // take 80 on the right.
  EXPECT_NEAR(AmplitudeAt(left, 2000, 44100), 0.2 * amplitude, 0.01 * 0.2 * amplitude);
  EXPECT_NEAR(AmplitudeAt(right, 2000, 44100), 0.8 * amplitude, 0.01 * 0.8 * amplitude);
  EXPECT_LT(AmplitudeAt(right, 1000, 44100), 0.001 * amplitude);
  EXPECT_NEAR(snd_test::ZeroCrossingHz(right, 44100), 2000, 20);
}

TEST_F(VoiceMixing, EqualRatesAndFullLevelsPassTheSamplesUnchanged) {
  std::vector<int16_t> samples(2 * 3000);
  uint32_t seed = 12345;
  for (int16_t& s : samples) {
    // A fixed seed makes the noise the same on every run. The upper 16 bits are taken because the
    // low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<int16_t>(seed >> 16);
  }
  // The two ends of the 16-bit range are set by hand, so that a clip or a scale that is off by one
  // shows up.
  samples[0] = -32768;
  samples[1] = 32767;
  const auto image = WritePcmWav16(2, 44100, samples);
  snd::StartVoice(VoiceFor(image));
  const auto out = Render(3000);
  EXPECT_EQ(out, samples);  // also: a stereo image keeps its channels
}

TEST_F(VoiceMixing, StereoImageKeepsItsChannelsApart) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 500; ++i) {
    samples.push_back(static_cast<int16_t>(1000 + i));  // left: a rising ramp
    samples.push_back(-7);                              // right: a constant
  }
  snd::Voice* voice = VoiceFor(WritePcmWav16(2, 44100, samples));
  // Different levels on different signals: leaked, swapped or wrongly scaled channels would each
  // break one of the two checks below.
  snd::SetVoiceLevels(voice, 1.0f, 0.5f);
  snd::StartVoice(voice);
  const auto out = Render(500);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(out[2 * i], 1000 + i) << i;
    ASSERT_EQ(out[2 * i + 1], -4) << i;  // -3.5 rounds to even
  }
}

TEST_F(VoiceMixing, EightBitPcmIsCentredOnZero) {
  const std::vector<uint8_t> data = {128, 128, 255, 0, 129, 127};
  const auto image = WritePcmWav(1, 44100, 8, data);
  snd::StartVoice(VoiceFor(image));
  const auto out = Render(6);
  // A byte v becomes (v - 128) * 256, so 255 gives 127 * 256 = 32512 and 0 gives -32768. Each mono
  // sample appears twice, once for each side.
  const std::vector<int16_t> expected = {0, 0, 0, 0, 32512, 32512, -32768, -32768, 256, 256, -256, -256};
  EXPECT_EQ(out, expected);
}

TEST_F(VoiceMixing, VoicesAreSummedAndClippedToSixteenBits) {
  const auto loud = WritePcmWav16(1, 44100, std::vector<int16_t>(100, 30000));
  const auto quiet = WritePcmWav16(1, 44100, std::vector<int16_t>(100, -100));
  snd::Voice* a = VoiceFor(loud);
  snd::Voice* b = VoiceFor(loud);
  snd::Voice* c = VoiceFor(quiet);
  // Voice b is heard on the right only. The left sum is 30000 - 100 = 29900, while the right sum
  // is 59900 and must be clipped. Clipping before the quiet voice is added would give 32667
  // instead.
  snd::SetVoiceLevels(b, 0.0f, 1.0f);
  for (snd::Voice* v : {a, b, c}) snd::StartVoice(v);
  const auto out = Render(10);
  EXPECT_EQ(out[0], 29900);
  EXPECT_EQ(out[1], 32767);
}

// Rates of 0.5 to 80 times the native rate (rate factor 10 x Doppler 8) give the right
// pitch; a once-only voice at each rate ends without reading past its data (ASan build).
TEST_F(VoiceMixing, RateMultiplesGiveTheRightPitchAndStayInsideTheData) {
  const int native = 22050;
  const double tone = 100;  // 100 whole periods in a second: the loop joins in phase
  const auto image = WritePcmWav16(1, native, Sine(tone, native, native, 8000));
  // The output runs at twice the native rate, so these factors step 0.25, 0.5, 4 and 40 source
  // frames per output frame. At 80 the render passes through the one-second image 40 times.
  for (double factor : {0.5, 1.0, 8.0, 80.0}) {
    SCOPED_TRACE(factor);
    snd::Voice* looping = VoiceFor(image);
    snd::SetVoiceLoopCount(looping, 0);
    snd::SetVoicePlaybackRate(looping, static_cast<int32_t>(native * factor));
    snd::StartVoice(looping);
    const auto out = Render(22050);
    EXPECT_NEAR(snd_test::ZeroCrossingHz(Channel(out, 0), 44100), tone * factor, tone * factor * 0.01);
    snd::ReleaseVoice(looping);

    // An image whose length is no multiple of the step, held in a buffer of exactly its size.
    const auto shortImage = WritePcmWav16(1, native, Sine(tone, native, 1001, 8000));
    // At factor 80 the voice reads frames 0, 40 and so on up to 1000, the last one. The next step
    // overshoots the end, and there is no frame after 1000 to interpolate with.
    snd::Voice* once = VoiceFor(shortImage);
    snd::SetVoicePlaybackRate(once, static_cast<int32_t>(native * factor));
    snd::StartVoice(once);
    // One pass takes 2 * 1001 / factor output frames, from 4004 at factor 0.5 down to about 25 at
    // 80. The extra 300 make sure that the end is reached.
    Render(static_cast<size_t>(2 * 1001 / factor) + 300);
    EXPECT_EQ(snd::VoiceStatus(once), snd::kVoiceDone);
    snd::ReleaseVoice(once);
  }
}

TEST_F(VoiceMixing, RateBelowOneHertzPlaysSilence) {
  snd::Voice* voice = VoiceFor(WritePcmWav16(1, 44100, std::vector<int16_t>(100, 5000)));
  snd::SetVoicePlaybackRate(voice, 0);
  snd::StartVoice(voice);
  const auto out = Render(50);
  EXPECT_THAT(out, ::testing::Each(0));
  // Silence from a zero rate is not an end: the voice still counts as playing, and raising the
  // rate makes it heard again without another start.
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoicePlaying);
  snd::SetVoicePlaybackRate(voice, 44100);
  EXPECT_EQ(Render(1)[0], 5000);
}

TEST_F(VoiceMixing, LagrangeInterpolatorKeepsSamplesAtEqualRatesAndFollowsATone) {
  // The filter is opened on the driver before the voice is given it as its processor.
  ASSERT_TRUE(snd::OpenFilter(snd::kLagrangeInterpolator, driver_));
  const auto samples = Sine(440, 44100, 2000, 12000);
  snd::Voice* voice = VoiceFor(WritePcmWav16(1, 44100, samples));
  snd::SetVoiceProcessor(voice, snd::kFilterStage, snd::kLagrangeInterpolator);
  snd::StartVoice(voice);
  const auto out = Render(2000);
  const auto left = Channel(out, 0);
  // At equal rates each output falls exactly on a source frame, so the interpolator must return
  // that sample and add nothing from its neighbours.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(left[i], samples[i]) << i;

  snd::SetVoicePlaybackRate(voice, 33075);  // 0.75 x: 330 Hz
  snd::SetVoiceLoopCount(voice, 0);
  // The first render used up all 2000 frames, so the voice has to be started again. At 0.75 x,
  // 1000 output frames need only 750 source frames and no loop join is reached.
  snd::StartVoice(voice);
  EXPECT_NEAR(snd_test::ZeroCrossingHz(Channel(Render(1000), 0), 44100), 330, 3.3);
}

}  // namespace
