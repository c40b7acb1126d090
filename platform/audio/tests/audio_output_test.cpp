// The library's life and preferences, the driver formats, and the SDL output under SDL's
// dummy driver (the only test here that opens SDL).
#include <gmock/gmock.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/audio/tests/audio_test_support.h"

namespace {

// SetPreference returns the value it replaces, so each call below also checks the one before it:
// setting 50 must return the 8 set just above.
TEST(AudioLibrary, KeepsPreferencesAndCountsServes) {
  snd::Startup();
  EXPECT_TRUE(snd::IsStarted());
  // The preferences are the process's: a device started earlier in it set its own.
  const int32_t mixer = snd::GetPreference(snd::kPreferenceMixerOption);
  const int32_t interval = snd::GetPreference(snd::kPreferenceFeederInterval);
  EXPECT_EQ(snd::SetPreference(snd::kPreferenceMixerOption, 0), mixer);
  EXPECT_EQ(snd::SetPreference(snd::kPreferenceFeederInterval, 8), interval);
  EXPECT_EQ(snd::SetPreference(snd::kPreferenceFeederInterval, 50), 8);
  EXPECT_EQ(snd::GetPreference(snd::kPreferenceFeederInterval), 50);
  // A number nobody has set reads as 0. FeederMain depends on this to fall back to its default
  // interval.
  EXPECT_EQ(snd::GetPreference(77), 0);
  // The earlier values go back, because later tests in the same process would otherwise run with
  // the ones set here.
  snd::SetPreference(snd::kPreferenceMixerOption, mixer);
  snd::SetPreference(snd::kPreferenceFeederInterval, interval);
  // Compared with a count taken just before, since earlier tests may already have served the
  // library.
  const uint64_t serves = snd::ServeCount();
  snd::Serve();
  EXPECT_EQ(snd::ServeCount(), serves + 1);
  snd::Shutdown();
  EXPECT_FALSE(snd::IsStarted());
}

// Runs on the recording output, so the result depends on the format alone and not on a sound
// device.
TEST(AudioLibrary, OpensSixteenBitStereoDriversOnly) {
  snd::SelectOutput(snd::OutputKind::kRecording);
  struct Case {
    int rate, bits, channels;
    bool opens;
  };
  // The refused cases each change one thing from an accepted format: 8 bits, one channel, a rate
  // of 0 and a rate far too high.
  const Case cases[] = {{11025, 16, 2, true},  {22050, 16, 2, true}, {44100, 16, 2, true},
                        {22050, 8, 2, false},  {22050, 16, 1, false}, {0, 16, 2, false},
                        {1000000, 16, 2, false}};
  for (const Case& c : cases) {
    // Packs the case into one number for the failure message: 22050 Hz, 16 bits, 1 channel shows
    // as 2205017.
    SCOPED_TRACE(c.rate * 100 + c.bits + c.channels);
    snd::Driver* driver = snd::OpenDigitalDriver(c.rate, c.bits, c.channels);
    EXPECT_EQ(driver != nullptr, c.opens);
    // For a refused format the driver is null, so these cases also require the rate query, the
    // window call and the close to accept null.
    EXPECT_EQ(snd::DriverRate(driver), c.opens ? c.rate : 0);
    snd::SetDriverWindow(driver, this);  // accepted and ignored
    snd::CloseDriver(driver);
  }
  snd::SelectOutput(snd::OutputKind::kDevice);
}

// Closing the newest driver must make the one opened before it active again, not leave none.
TEST(AudioLibrary, TheActiveDriverIsTheLastOpenedAndShutdownClosesEveryDriver) {
  snd::SelectOutput(snd::OutputKind::kRecording);
  snd::Startup();
  EXPECT_EQ(snd::ActiveDriver(), nullptr);
  snd::Driver* first = snd::OpenDigitalDriver(22050, 16, 2);
  snd::Driver* second = snd::OpenDigitalDriver(44100, 16, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(snd::ActiveDriver(), second);
  snd::CloseDriver(second);
  EXPECT_EQ(snd::ActiveDriver(), first);
  // The result is dropped on purpose: with the first driver still open, Shutdown now has two to
  // close.
  snd::OpenDigitalDriver(11025, 16, 2);
  snd::Shutdown();  // ASan's leak check tells whether the drivers went
  EXPECT_EQ(snd::ActiveDriver(), nullptr);
  snd::SelectOutput(snd::OutputKind::kDevice);
}

TEST(SdlOutput, OpensPlaysAndClosesOnTheDummyDriver) {
  snd::SelectOutput(snd::OutputKind::kDevice, "dummy");
  snd::Driver* driver = snd::OpenDigitalDriver(22050, 16, 2);
  ASSERT_NE(driver, nullptr);
  EXPECT_FALSE(snd::RenderFrames(driver, 10).size());  // the device mixes, not the caller
  // 50 ms of tone, played once: the device's thread mixes it to its end.
  const auto image = WritePcmWav16(1, 22050, snd_test::Sine(440, 22050, 1102, 8000));
  snd::Voice* voice = snd::AllocateVoice(driver);
  ASSERT_TRUE(snd::SetVoiceImage(voice, image.data(), image.size()));
  snd::StartVoice(voice);
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoicePlaying);
  // Polls instead of sleeping for the tone's length, so a slow machine does not fail the test. The
  // deadline keeps a stalled device thread from hanging it, and the check after the loop tells the
  // two endings apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (snd::VoiceStatus(voice) == snd::kVoicePlaying && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoiceDone);
  snd::CloseDriver(driver);
  // Closing the sole open driver must also shut SDL's audio subsystem down; SDL_WasInit gives 0
  // once it is.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  snd::SelectOutput(snd::OutputKind::kDevice);
}

// Frees a block while the device thread is playing from it. The tone is 22050 frames at 22050 Hz,
// one second, while the test sleeps about 60 ms before the free, so the voice is normally still
// well inside the sound.
TEST(SdlOutput, ABlockFreedWhileTheDeviceMixesItIsSilencedFirst) {
  const std::string path = ::testing::TempDir() + "snd_device_block.wav";
  const auto tone = snd_test::Sine(440, 22050, 22050, 8000);
  ASSERT_TRUE(snd::WriteWavFile(path, tone.data(), tone.size(), 1, 22050));
  snd::SelectOutput(snd::OutputKind::kDevice, "dummy");
  snd::Driver* driver = snd::OpenDigitalDriver(22050, 16, 2);
  ASSERT_NE(driver, nullptr);
  snd::Block* block = snd::ReadFile(path.c_str());
  snd::Voice* voice = snd::AllocateVoice(driver);
  ASSERT_TRUE(snd::SetVoiceImage(voice, block));
  snd::SetVoiceLoopCount(voice, 0);
  snd::StartVoice(voice);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  snd::FreeBlock(block);  // the device thread may be inside a block reading it (ASan build)
  // Expects free rather than done: the voice was taken off its block, it did not play to the end.
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoiceFree);
  // Gives the device thread time to mix more blocks after the free, so that a read of the released
  // memory would show up under ASan.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  snd::CloseDriver(driver);
  snd::SelectOutput(snd::OutputKind::kDevice);
  std::remove(path.c_str());
}

// Opening must fail with null, and the failed attempt must not leave SDL's audio subsystem
// initialised.
TEST(SdlOutput, ADriverNameThatDoesNotExistGivesNoDriver) {
  snd::SelectOutput(snd::OutputKind::kDevice, "no-such-audio-driver");
  EXPECT_EQ(snd::OpenDigitalDriver(44100, 16, 2), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  snd::SelectOutput(snd::OutputKind::kDevice);
}

}  // namespace
