// The voice filters measured in the rendered output, and the providers by name.
#include <gmock/gmock.h>

#include <string>

#include "platform/audio/tests/audio_test_support.h"

namespace {

using snd_test::Channel;
using snd_test::Rms;
using snd_test::Sine;

class VoiceFilter : public snd_test::RecordingDriver {
 protected:
  // RMS of a looping tone through the provider set at `value`, after the filter settled.
  double FilteredRms(snd::Provider provider, const char* preference, float value, double hz) {
    const auto image = WritePcmWav16(1, 44100, Sine(hz, 44100, 44100, 10000));  // whole periods
    snd::Voice* voice = VoiceFor(image);
    snd::SetVoiceLoopCount(voice, 0);
    if (provider != snd::kNoFilter) {
      EXPECT_TRUE(snd::OpenFilter(provider, driver_));
      snd::SetVoiceProcessor(voice, snd::kFilterStage, provider);
      snd::SetFilterVoicePreference(voice, preference, &value);
    }
    snd::StartVoice(voice);
    const double rms = Rms(Channel(Render(8192), 0, 4096));
    snd::ReleaseVoice(voice);
    return rms;
  }
  static double Db(double ratio) { return 20 * std::log10(ratio); }
};

TEST_F(VoiceFilter, LowAndHighPassAtOneKilohertz) {
  struct Case {
    snd::Provider provider;
    const char* preference;
    double hz;
    double minDb, maxDb;  // the filtered level against the unfiltered one
  };
  const Case cases[] = {
      {snd::kLowPassFilter, "LowPass Cutoff", 5000, -1000, -12},
      {snd::kLowPassFilter, "LowPass Cutoff", 200, -1, 1},
      {snd::kHighPassFilter, "HighPass Cutoff", 200, -1000, -12},
      {snd::kHighPassFilter, "HighPass Cutoff", 5000, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preference) + " at " + std::to_string(c.hz));
    const double dry = FilteredRms(snd::kNoFilter, "", 0, c.hz);
    const double wet = FilteredRms(c.provider, c.preference, 1000, c.hz);
    EXPECT_GE(Db(wet / dry), c.minDb);
    EXPECT_LE(Db(wet / dry), c.maxDb);
  }
}

TEST_F(VoiceFilter, APreferenceOfAnotherFilterIsIgnored) {
  const double dry = FilteredRms(snd::kNoFilter, "", 0, 5000);
  // The reverb's time given to a low-pass voice leaves the low-pass at its default cut-off
  // (2 kHz), and a made-up name changes nothing either.
  const double lowPass = FilteredRms(snd::kLowPassFilter, "Reverb Time", 0.5f, 5000);
  const double unknown = FilteredRms(snd::kLowPassFilter, "Cutoff", 20000, 5000);
  EXPECT_LT(Db(lowPass / dry), -12);
  EXPECT_NEAR(lowPass, unknown, 1e-9);
}

// How long a click rings on: the time until the output after the click stays 60 dB below
// the loudest it reached after the click (0 when nothing follows it).
double TailSeconds(const std::vector<double>& x, int rate) {
  double peak = 0;
  for (size_t i = 1; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
  size_t last = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (std::fabs(x[i]) > peak * 1e-3) last = i;
  }
  return static_cast<double>(last) / rate;
}

TEST_F(VoiceFilter, ReverbLengthensAClickByAboutItsTime) {
  ASSERT_TRUE(snd::OpenFilter(snd::kReverbFilter, driver_));
  std::vector<int16_t> click(3 * 44100, 0);
  click[0] = 30000;
  const auto image = WritePcmWav16(1, 44100, click);
  double tails[2] = {};
  const float times[2] = {0.5f, 1.5f};
  for (int i = 0; i < 2; ++i) {
    snd::Voice* voice = VoiceFor(image);
    snd::SetVoiceProcessor(voice, snd::kFilterStage, snd::kReverbFilter);
    snd::SetFilterVoicePreference(voice, "Reverb Time", &times[i]);
    snd::StartVoice(voice);
    tails[i] = TailSeconds(Channel(Render(3 * 44100), 0), 44100);
    snd::ReleaseVoice(voice);
    EXPECT_NEAR(tails[i], times[i], 0.25 * times[i]) << times[i];
  }
  EXPECT_NEAR(tails[1] - tails[0], 1.0, 0.25);
  // Without the reverb the click is all there is.
  snd::Voice* dry = VoiceFor(image);
  snd::StartVoice(dry);
  EXPECT_EQ(TailSeconds(Channel(Render(44100), 0), 44100), 0.0);
}

TEST(FilterProviders, AreFoundByTheirExactNames) {
  std::vector<std::string> names;
  int32_t cursor = 0;
  snd::Provider provider = 0;
  const char* name = nullptr;
  while (snd::EnumerateFilters(&cursor, &provider, &name)) {
    names.push_back(name);
    EXPECT_EQ(snd::FindFilter(name), provider);
  }
  EXPECT_THAT(names, ::testing::ElementsAre("LowPass Filter", "HighPass Filter",
                                            "Lagrangian Interpolator", "Reverb1 Filter"));
  EXPECT_EQ(snd::FindFilter("Chorus Filter"), snd::kNoFilter);
  EXPECT_EQ(snd::FindFilter("lowpass filter"), snd::kNoFilter);
  EXPECT_EQ(snd::FindFilter(nullptr), snd::kNoFilter);
  EXPECT_FALSE(snd::OpenFilter(snd::kLowPassFilter, nullptr));
  EXPECT_FALSE(snd::OpenFilter(9, nullptr));
}

using VoiceFilterOpening = snd_test::RecordingDriver;

TEST_F(VoiceFilterOpening, AProviderNotOpenedForTheDriverIsRefused) {
  const auto image = WritePcmWav16(1, 44100, Sine(5000, 44100, 44100, 10000));
  snd::Voice* voice = VoiceFor(image);
  snd::SetVoiceLoopCount(voice, 0);
  snd::SetVoiceProcessor(voice, snd::kFilterStage, snd::kLowPassFilter);  // never opened
  const float cutoff = 200;
  snd::SetFilterVoicePreference(voice, "LowPass Cutoff", &cutoff);
  snd::StartVoice(voice);
  EXPECT_NEAR(snd_test::AmplitudeAt(Channel(Render(4410), 0), 5000, 44100), 10000, 100);
}

}  // namespace
