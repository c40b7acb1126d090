// The audio device and its samples, measured in the sound library's recording output: the
// global controls, voice stealing by priority and distance, gain, Doppler and pan, the
// sample flags, shared data, search paths and the per-frame update.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "audio/audio_sample.h"
#include "audio/audio_stream.h"
#include "audio/tests/audio_device_support.h"
#include "shell/random.h"
#include "tools/lib/wav_writer.h"

namespace {

using audio_test::DeviceTest;
using audio_test::TestDevice;

// The rate the device runs at under quality 1, which the Samples fixture starts it with. A file at
// this rate therefore advances one frame per output frame while the pitch and the rate factor are
// 1, so frame counts of files and renders compare directly.
constexpr int kRate = 22050;
// Leaves headroom for mixing: a centred play gives 5000 on each side, and a stream of 4000 on top
// makes 9000, far from the 16-bit limit where clipping would falsify the means.
constexpr int16_t kLevel = 10000;

// A sample's file: `frames` mono frames of one constant value, so the output shows the gain.
std::vector<uint8_t> Constant(size_t frames, int rate = kRate, int16_t value = kLevel) {
  // With no variation in the data, a mean does not depend on where in the file the play began or
  // how many frames were rendered, provided the voice sounds throughout.
  return WritePcmWav16(1, rate, std::vector<int16_t>(frames, value));
}

// The mean of one channel over a render.
double Mean(const std::vector<int16_t>& stereo, int channel) {
  // The samples are interleaved, so channel 0 reads indexes 0, 2, 4 and channel 1 reads 1, 3, 5.
  // An empty render gives 0 instead of a division by zero.
  double sum = 0;
  for (size_t i = channel; i < stereo.size(); i += 2) sum += stereo[i];
  return stereo.empty() ? 0 : sum / static_cast<double>(stereo.size() / 2);
}

// Starts the device and provides two files chosen by length: TONE.WAV holds four seconds and
// outlasts the renders made here, while SHORT.WAV ends after 100 frames, inside a render of 200 or
// 300.
class Samples : public DeviceTest {
 protected:
  void SetUp() override {
    // Must come before Start: the base selects the recording output, and the driver is opened on
    // whichever output is selected at that moment.
    DeviceTest::SetUp();
    Start(1);
    Write("TONE.WAV", Constant(4 * kRate));
    Write("SHORT.WAV", Constant(100));
  }
  // A loaded sample of a file in the test's folder.
  std::unique_ptr<AudioSample> Make(const char* file, int32_t mode, int32_t flags = 0) {
    SampleSource source;
    source.name = folder_ / file;
    std::unique_ptr<AudioSample> sample(device_.CreateSample(&source, mode, flags));
    // An ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded, the load is skipped and the caller receives null.
    EXPECT_NE(sample, nullptr);
    if (sample) {
      EXPECT_EQ(sample->Load(), 0);
    }
    return sample;
  }
  // The index of the voice `sample` holds, -1 none.
  int VoiceOf(const AudioSample* sample) {
    // Searches the device's side of the link, the voice's owner, where AudioSample::Voice reads
    // the sample's side. Tests use both to see that the two agree after a voice is taken.
    for (int i = 0; i < device_.VoiceCount(); ++i) {
      if (device_.Voice(i)->owner == sample) return i;
    }
    return -1;
  }
  // The left and right levels the sample plays at, from a render of its constant data.
  std::pair<double, double> Levels(size_t frames = 256) {
    // The output is the mix of all sounding voices, so the result belongs to one sample only while
    // nothing else plays. Full gain at centre pan reads as 0.5 on each side, not 1.
    const std::vector<int16_t> out = Render(frames);
    return {Mean(out, 0) / kLevel, Mean(out, 1) / kLevel};
  }
};

// Own process: the process's one device is made by the first call, and any earlier test
// that starts the sound makes it.
TEST(AudioDeviceInstance, IsMadeOnceWithItsInitialValues) {
  AudioDevice* device = CreateAudioDevice(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device, AudioDevice::Instance());
  // Once the device exists a further call returns null, not the existing device; later users reach
  // it through Instance.
  EXPECT_EQ(CreateAudioDevice(0), nullptr);
  EXPECT_EQ(CreateAudioDevice(2), nullptr);
  EXPECT_EQ(device->IsEnabled(), 1);
  EXPECT_EQ(device->GetRateFactor(), 1.0f);
  EXPECT_EQ(device->GetQuality(), 1);
  EXPECT_EQ(device->VoiceCount(), 0);
  EXPECT_FALSE(device->IsStarted());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->Environment()[i], 0.0f);
}

TEST_F(DeviceTest, ControlsKeepTheirRanges) {
  struct QualityCase {
    int quality, rate;
  };
  // Each Startup follows the previous one with no Shutdown between, so a restart has to replace
  // the open driver. The quality is set first because the driver's rate follows from it, and 7 is
  // held to the highest, 2.
  for (const QualityCase& c : {QualityCase{0, 11025}, {1, 22050}, {2, 44100}, {7, 44100}}) {
    device_.SetQuality(c.quality);
    ASSERT_EQ(device_.Startup(nullptr), 0);
    EXPECT_EQ(snd::DriverRate(device_.Driver()), c.rate) << c.quality;
    EXPECT_EQ(snd::ActiveDriver(), device_.Driver()) << "a second Startup closed the first";
    EXPECT_EQ(device_.VoiceCount(), 12);
  }
  struct FloatCase {
    void (AudioDevice::*set)(float);
    float given, stored;
  };
  // The rate factor is held to 0.001 to 10 and the master volume to 0 to 1. Each control gets a
  // value below, one above and one inside its range, and the last must come back unchanged.
  const FloatCase floats[] = {
      {&AudioDevice::SetRateFactor, 0.0f, 0.001f}, {&AudioDevice::SetRateFactor, 20.0f, 10.0f},
      {&AudioDevice::SetRateFactor, 2.5f, 2.5f},   {&AudioDevice::SetMasterVolume, -1.0f, 0.0f},
      {&AudioDevice::SetMasterVolume, 3.0f, 1.0f}, {&AudioDevice::SetMasterVolume, 0.25f, 0.25f},
  };
  for (const FloatCase& c : floats) {
    (device_.*c.set)(c.given);
    // The getter is chosen by comparing the member pointer, so a row for a third setter would be
    // checked against the master volume unless this line is extended.
    const float stored = c.set == &AudioDevice::SetRateFactor ? device_.GetRateFactor() : device_.GetMasterVolume();
    EXPECT_FLOAT_EQ(stored, c.stored) << c.given;
  }
  struct ServiceCase {
    int mode, preference;
    bool served;
  };
  // A value that no case expects, so the first case can pass only if the mode really writes the
  // preference.
  snd::SetPreference(snd::kPreferenceFeederInterval, 1);
  // The rows depend on their order: 50 is already in place when modes 2 and -1 run, so for those
  // two the serve count is the telling check. It must not move, while modes 0 and 1 each cause at
  // least one serve.
  for (const ServiceCase& c : {ServiceCase{0, 8, true}, {1, 50, true}, {2, 50, false}, {-1, 50, false}}) {
    const uint64_t serves = snd::ServeCount();
    device_.SetServiceMode(c.mode);
    EXPECT_EQ(snd::GetPreference(snd::kPreferenceFeederInterval), c.preference) << c.mode;
    EXPECT_EQ(snd::ServeCount() > serves, c.served) << c.mode;
  }
  device_.AddSearchPath("Audio\\Vehicle\\");
  device_.AddSearchPath("AUDIO\\vehicle\\");
  device_.AddSearchPath(nullptr);
  device_.AddSearchPath("Audio\\");
  // Paths are compared without regard to case, the first spelling and the order of adding are
  // kept, and a null path is ignored.
  EXPECT_EQ(device_.SearchPaths(), (std::vector<std::string>{"Audio\\Vehicle\\", "Audio\\"}));
  // The stored order differs from the argument order: the third argument lands in entry 0 and the
  // second in entry 2, with 0.01 between them. A first argument of 0 puts 0 in entry 0 whatever
  // the third one says.
  device_.SetEnvironment(1, 0.7f, 2.5f);
  EXPECT_EQ(device_.Environment()[0], 2.5f);
  EXPECT_EQ(device_.Environment()[1], 0.01f);
  EXPECT_EQ(device_.Environment()[2], 0.7f);
  device_.SetEnvironment(0, 0.7f, 2.5f);
  EXPECT_EQ(device_.Environment()[0], 0.0f);
  // Shut down, nothing is made.
  device_.Shutdown();
  SampleSource source;
  source.name = "TONE.WAV";
  EXPECT_EQ(device_.CreateSample(&source, 0, 0), nullptr);
  EXPECT_EQ(device_.CreateStream(), nullptr);
  EXPECT_TRUE(device_.SearchPaths().empty());
}

// The library's shutdown closes every open driver, a second device's as well: that device's
// own shutdown afterwards must not touch the voices that went with its driver (the sanitizer
// build reads freed memory if it does).
TEST_F(DeviceTest, ASecondDeviceShutsDownAfterTheLibraryClosedItsDriver) {
  // The fixture's device has to be started first, so that it still holds voices when the other
  // device's shutdown closes both drivers. TearDown then calls Shutdown on it once more, so
  // repeated calls must be harmless too.
  Start();
  ASSERT_GT(device_.VoiceCount(), 0);
  TestDevice other;
  ASSERT_EQ(other.Startup(nullptr), 0);
  other.Shutdown();  // the library shuts down with both drivers
  EXPECT_FALSE(snd::IsStarted());
  device_.Shutdown();
  EXPECT_FALSE(device_.IsStarted());
  EXPECT_EQ(device_.VoiceCount(), 0);
}

TEST_F(DeviceTest, ADriverThatWillNotOpenLeavesTheLibraryShutDown) {
  // No SDL audio driver has this name, so opening fails after the library was started; Startup has
  // to undo that start and return 1. TearDown selects the device output again without the name.
  snd::SelectOutput(snd::OutputKind::kDevice, "no-such-sdl-driver");
  EXPECT_EQ(device_.Startup(nullptr), 1);
  EXPECT_FALSE(device_.IsStarted());
  EXPECT_FALSE(snd::IsStarted());
  EXPECT_EQ(device_.VoiceCount(), 0);
  EXPECT_EQ(device_.CreateStream(), nullptr);
  SampleSource source;
  source.name = "X.WAV";
  EXPECT_EQ(device_.CreateSample(&source, 0, 0), nullptr);
  EXPECT_EQ(device_.CreateSample(nullptr, 0, 0), nullptr);
}

TEST_F(Samples, VoicesGoToNearerAndHigherPrioritySounds) {
  struct Holder {
    int priority;
    float distance;
    bool finished;
  };
  struct Case {
    const char* what;
    // With more voices than holders, the holders fill the lowest indexes and the first free voice
    // is the one after them.
    int voices;  // more than holders: the rest are free
    std::vector<Holder> holders;
    int priority;
    float distance;
    // Passed as Play's last argument. Nonzero starts the voice at once and also allows a finished
    // voice to be reclaimed; zero leaves the play pending until Update.
    int start;
    int taken;  // -1: refused
  };
  // A weight is the distance squared, and priority 1 halves it. A request takes the voice with the
  // greatest weight if its own is smaller: distance 10 weighs 100, which beats 900 but not 25, and
  // at priority 1 it weighs 50 and beats 64. In the four-voice case the weights are 400, 900, 900
  // and 25, so voice 1 goes.
  const Case cases[] = {
      {"a far voice (900) goes to a nearer request (100)", 1, {{0, 30, false}}, 0, 10, 0, 0},
      {"a near voice (25) is kept", 1, {{0, 5, false}}, 0, 10, 0, -1},
      {"priority halves the request's weight (50 < 64)", 1, {{0, 8, false}}, 1, 10, 0, 0},
      {"the greatest weight goes, ties keep the earlier",
       4, {{0, 20, false}, {0, 30, false}, {0, 30, false}, {0, 5, false}}, 0, 10, 0, 1},
      {"a free voice is taken first", 2, {{0, 30, false}}, 0, 10, 0, 1},
      {"with reclaim a finished voice is taken", 2, {{0, 30, false}, {0, 1, true}}, 0, 10, 1, 1},
      {"without reclaim a finished voice counts by its weight", 2, {{0, 30, false}, {0, 1, true}}, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Holders and request of the previous case were destroyed at the end of its pass, so every
    // voice is free again here and holder i gets voice i, which the check of the previous owner
    // relies on.
    device_.SetVoiceCount(c.voices);
    std::vector<std::unique_ptr<AudioSample>> holders;
    for (const Holder& h : c.holders) {
      holders.push_back(Make(h.finished ? "SHORT.WAV" : "TONE.WAV", 0, kSampleNoDistance));
      ASSERT_EQ(holders.back()->Play(h.priority, Vec3f(0, 0, h.distance), Vec3f(), 1, 1, 1), 0);
      // The distance the voice keeps is the one given with the play.
      device_.Voice(VoiceOf(holders.back().get()))->distance = h.distance;
    }
    Render(300);  // the short ones finish
    std::unique_ptr<AudioSample> request = Make("TONE.WAV", 0);
    const int result = request->Play(c.priority, Vec3f(0, 0, c.distance), Vec3f(), 1, 1, c.start);
    EXPECT_EQ(result, c.taken < 0 ? 1 : 0);
    EXPECT_EQ(VoiceOf(request.get()), c.taken);
    // A taken index beyond the holders was a free voice, which had no owner to release.
    if (c.taken >= 0 && c.taken < static_cast<int>(holders.size())) {
      EXPECT_EQ(holders[c.taken]->Voice(), nullptr) << "the previous owner was released";
    }
  }
}

TEST_F(Samples, GainFollowsDistanceAndVolumesBelowAudibilityAreRefused) {
  std::unique_ptr<AudioSample> sample = Make("TONE.WAV", kSampleLoop);
  // At volume 0.001 the play is refused with 1 and takes no voice, so an inaudible sound cannot
  // push out an audible one.
  EXPECT_EQ(sample->Play(0, Vec3f(0, 0, 10), Vec3f(), 0.001f, 1, 1), 1);
  EXPECT_EQ(sample->Voice(), nullptr);
  struct Case {
    float distance, gain;
  };
  // Dead ahead the pan is the centre: each side carries half the gain.
  for (const Case& c : {Case{0.5f, 1.0f}, {2.0f, 1.0f}, {100.0f, 0.317f}, {400.0f, 0.1045f}}) {
    SCOPED_TRACE(c.distance);
    // A sample that still holds a voice would be moved by the next Play; releasing it makes each
    // distance a fresh start.
    sample->Release();
    ASSERT_EQ(sample->Play(0, Vec3f(0, 0, c.distance), Vec3f(), 0.8f, 1, 1), 0);
    const auto [left, right] = Levels();
    // At distance 100 each side reads 0.5 * 0.8 * 0.317, about 0.127. Distances 0.5 and 2 both
    // give full gain, so the fall-off begins no nearer than 2.
    EXPECT_NEAR(left, 0.5 * 0.8 * c.gain, 0.002);
    EXPECT_NEAR(right, 0.5 * 0.8 * c.gain, 0.002);
  }
  // The master volume and the enable switch scale every play.
  device_.SetMasterVolume(0.5f);
  sample->Release();
  ASSERT_EQ(sample->Play(0, Vec3f(0, 0, 1), Vec3f(), 0.8f, 1, 1), 0);
  EXPECT_NEAR(Levels().first, 0.5 * 0.4, 0.002);
  device_.SetEnabled(0);
  // The sample still held its voice from the play before, so the null checked next shows that
  // voice was given up as well.
  EXPECT_EQ(sample->Play(0, Vec3f(0, 0, 1), Vec3f(), 0.8f, 1, 1), 1);
  EXPECT_EQ(sample->Voice(), nullptr);
}

TEST_F(Samples, DopplerShiftsLoopsAndStaysWithinItsBounds) {
  struct Case {
    const char* what;
    Vec3f listenerVelocity, sourceVelocity;
    int32_t flags;
    float pitch;
  };
  // The pitch is (330 + listener's closing speed) / (330 + source's receding speed), held to 0.125
  // to 8. Closing at 33 gives 363 / 330 = 1.1 and receding at 330 gives 330 / 660 = 0.5. A source
  // closing at 400 makes the divisor negative and gets the upper bound; a listener receding at 320
  // gives 10 / 330, about 0.03, and gets the lower.
  const Case cases[] = {
      {"listener closing at 33 m/s", Vec3f(0, 0, 33), Vec3f(), 0, 1.1f},
      {"source receding at 330 m/s", Vec3f(), Vec3f(0, 0, 330), 0, 0.5f},
      {"source closing faster than sound", Vec3f(), Vec3f(0, 0, -400), 0, 8.0f},
      {"listener receding at 320 m/s", Vec3f(0, 0, -320), Vec3f(), 0, 0.125f},
      {"no Doppler flag", Vec3f(0, 0, 33), Vec3f(), kSampleNoDoppler, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.SetListener(Vec3f(), Vec3f(), c.listenerVelocity);
    std::unique_ptr<AudioSample> sample = Make("TONE.WAV", kSampleLoop, c.flags);
    ASSERT_EQ(sample->Play(0, Vec3f(0, 0, 50), c.sourceVelocity, 1, 1, 1), 0);
    EXPECT_EQ(snd::VoicePlaybackRate(sample->Voice()->handle), kRate) << "a start plays at the pitch given";
    Render(64);
    device_.Update();  // the loop plays on: its pitch follows the motion
    EXPECT_NEAR(sample->Pitch(), c.pitch, 1e-5);
    EXPECT_EQ(snd::VoicePlaybackRate(sample->Voice()->handle), std::lround(c.pitch * kRate));
  }
  // The rate factor multiplies the rate.
  device_.SetListener(Vec3f(), Vec3f());
  device_.SetRateFactor(0.5f);
  std::unique_ptr<AudioSample> sample = Make("TONE.WAV", 0);
  ASSERT_EQ(sample->Play(0, Vec3f(0, 0, 5), Vec3f(), 1, 1.5f, 1), 0);
  // 0.5 * 1.5 * 22050 is 16537.5, which rounds to 16538.
  EXPECT_EQ(snd::VoicePlaybackRate(sample->Voice()->handle), std::lround(0.5 * 1.5 * kRate));
}

TEST_F(Samples, PanFollowsTheListenersRightAndTheFlags) {
  struct Case {
    const char* what;
    Vec3f position;
    float heading;
    int32_t flags;
    double left, right;
  };
  const double kHalfPi = 1.5707963267948966;
  // The distance flag keeps the gain at 1 at distance 10, so the levels show the pan alone. The
  // last row has to leave that flag out and uses distance 1, where the gain is still full. A side
  // never falls below 0.2, and the two sides add up to 1.
  const Case cases[] = {
      {"dead ahead", Vec3f(0, 0, 10), 0, kSampleNoDistance, 0.5, 0.5},
      {"behind", Vec3f(0, 0, -10), 0, kSampleNoDistance, 0.5, 0.5},
      {"on the right", Vec3f(10, 0, 0), 0, kSampleNoDistance, 0.2, 0.8},
      {"on the left", Vec3f(-10, 0, 0), 0, kSampleNoDistance, 0.8, 0.2},
      {"turned a quarter: +z is on the right", Vec3f(0, 0, 10), static_cast<float>(kHalfPi), kSampleNoDistance, 0.2, 0.8},
      {"centre pan pinned", Vec3f(10, 0, 0), 0, kSampleNoDistance | kSampleCentrePan, 0.5, 0.5},
      {"centre flag alone pins nothing", Vec3f(1, 0, 0), 0, kSampleCentrePan, 0.2, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.SetListener(Vec3f(), Vec3f(0, c.heading, 0));
    std::unique_ptr<AudioSample> sample = Make("TONE.WAV", kSampleLoop, c.flags);
    ASSERT_EQ(sample->Play(0, c.position, Vec3f(), 1, 1, 1), 0);
    const auto [left, right] = Levels();
    EXPECT_NEAR(left, c.left, 0.002);
    EXPECT_NEAR(right, c.right, 0.002);
  }
}

// Constant readings make Seed fill the shared table with the same values on every run.
class FixedClock : public RandomSource {
 public:
  uint32_t TickCount() override { return 4242; }
  uint64_t TimeStampCounter() override { return 99; }
};

TEST_F(Samples, ARandomStartTakesItsPlaceFromTheSharedTable) {
  FixedClock clock;
  GetRandom().SetSource(&clock);
  GetRandom().Seed();  // the running index back to 0
  // Reads entry 0 by index without advancing the running index, so the play still finds that entry
  // next.
  const float r = GetRandom().GetUniform(0);
  std::unique_ptr<AudioSample> sample = Make("TONE.WAV", 0, kSampleRandomStart | kSampleNoDistance);
  ASSERT_EQ(sample->Play(0, Vec3f(), Vec3f(), 1, 1, 1), 0);
  // Length counts bytes and a mono 16-bit frame has two, so clearing the lowest bit drops to a
  // frame boundary: 1001 becomes 1000. The position is read before any render, while it is still
  // the starting place.
  const uint32_t expected = static_cast<uint32_t>(r * sample->Length()) & ~1u;  // whole frames
  EXPECT_EQ(snd::VoicePosition(sample->Voice()->handle), expected);
  EXPECT_EQ(snd::VoiceStatus(sample->Voice()->handle), snd::kVoicePlaying);
  EXPECT_FLOAT_EQ(GetRandom().NextUniform(), GetRandom().GetUniform(1)) << "one entry was taken";
  // The generator is shared and holds a pointer to the local clock, so it must let go before the
  // clock leaves scope.
  GetRandom().SetSource(nullptr);
}

TEST_F(Samples, SamplesOfOneSourceShareOneCopy) {
  std::unique_ptr<AudioSample> a = Make("TONE.WAV", 0);
  SampleSource source;
  source.name = folder_ / "tone.wav";  // another spelling of the same name
  std::unique_ptr<AudioSample> b(device_.CreateSample(&source, 0, 0));
  ASSERT_EQ(b->Load(), 0);
  ASSERT_NE(a->Data(), nullptr);
  EXPECT_EQ(a->Data(), b->Data());
  EXPECT_EQ(a->Data()->references, 2);
  EXPECT_EQ(a->Rate(), kRate);
  // Length is in bytes: 4 seconds * 22050 frames * 2 bytes = 176400.
  EXPECT_EQ(a->Length(), 4.0f * kRate * 2);
  // Kept so the count can still be read after the first sample drops its reference; the second
  // sample's reference keeps the data alive.
  SampleData* shared = b->Data();
  a->FreeData();
  EXPECT_EQ(a->Data(), nullptr);
  EXPECT_EQ(shared->references, 1);
  ASSERT_EQ(b->Play(0, Vec3f(), Vec3f(), 1, 1, 1), 0);
  EXPECT_NEAR(Levels().first, 0.5, 0.002) << "the copy is still there";
  b.reset();
  a.reset();
  EXPECT_EQ(device_.SampleCount(), 0u);
}

TEST_F(Samples, FilesAreFoundByNameThenAlongTheSearchPathsInOrder) {
  // The files in the three folders have different rates, so the rate a sample reports tells which
  // file was loaded. 11025 for BEEP means the search passed the empty file in A and stopped at B
  // before reaching C.
  for (const char* sub : {"A", "B", "C"}) std::filesystem::create_directories(folder_ / sub);
  Write("A/BEEP.WAV", {});
  Write("B/BEEP.WAV", Constant(50, 11025));
  Write("C/BEEP.WAV", Constant(50, 44100));
  Write("C/HORN.Wav", Constant(50, 16000));
  device_.AddSearchPath((folder_ / "A/").c_str());  // an empty file there reads as nothing
  device_.AddSearchPath((folder_ / "B/").c_str());
  device_.AddSearchPath((folder_ / "C/").c_str());
  struct Case {
    const char* name;
    int load;
    float rate;
  };
  // The extension may be left out and case does not matter, even for the mixed-case HORN.Wav. A
  // missing file fails the load and leaves the rate at 22050, which none of the searched files
  // has.
  for (const Case& c : {Case{"BEEP", 0, 11025}, {"beep.wav", 0, 11025}, {"HORN.Wav", 0, 16000},
                        {"horn", 0, 16000}, {"MISSING", 1, 22050}}) {
    SCOPED_TRACE(c.name);
    SampleSource source;
    source.name = c.name;
    std::unique_ptr<AudioSample> sample(device_.CreateSample(&source, 0, 0));
    EXPECT_EQ(sample->Load(), c.load);
    EXPECT_EQ(sample->Rate(), c.rate);
  }
  SampleSource none;
  std::unique_ptr<AudioSample> empty(device_.CreateSample(&none, 0, 0));
  EXPECT_EQ(empty->Load(), 1) << "neither a name nor a bank entry";
}

TEST_F(Samples, UpdateStartsPendingPlaysFreesFinishedOnesAndMovesLoops) {
  std::unique_ptr<AudioSample> once = Make("SHORT.WAV", 0, kSampleNoDistance);
  ASSERT_EQ(once->Play(0, Vec3f(), Vec3f(), 1, 1, 0), 0);
  EXPECT_EQ(device_.Voice(VoiceOf(once.get()))->pending, 1);
  EXPECT_NE(once->Status(), kSampleOnce) << "pending until the update";
  device_.Update();
  EXPECT_EQ(once->Status(), kSampleOnce);
  Render(200);
  EXPECT_EQ(once->Status(), kSampleStopped);
  // The end of the data stops the sound but does not free the voice; that happens only in the next
  // Update, so a stopped sample may still hold one.
  ASSERT_NE(once->Voice(), nullptr);
  device_.Update();
  EXPECT_EQ(once->Voice(), nullptr) << "a finished once-only sample gives its voice back";

  std::unique_ptr<AudioSample> loop = Make("TONE.WAV", kSampleLoop);
  ASSERT_EQ(loop->Play(0, Vec3f(0, 0, 2), Vec3f(), 1, 1, 1), 0);
  EXPECT_NEAR(Levels().first, 0.5, 0.002);
  // Playing a sample that already sounds, with a start of 0, hands over the new position without
  // restarting it; Update then applies the gain for distance 100.
  ASSERT_EQ(loop->Play(0, Vec3f(0, 0, 100), Vec3f(), 1, 1, 0), 0);  // the owner moved it
  device_.Update();
  EXPECT_NEAR(Levels().first, 0.5 * 0.317, 0.002);
  EXPECT_EQ(loop->Status(), kSampleLooping);
}

TEST_F(Samples, PauseResumeAndStopReachEveryVoiceAndStream) {
  Write("MUSIC.WAV", Constant(4 * kRate, kRate, 4000));
  std::unique_ptr<AudioSample> loop = Make("TONE.WAV", kSampleLoop, kSampleNoDistance);
  ASSERT_EQ(loop->Play(0, Vec3f(), Vec3f(), 1, 1, 1), 0);
  std::unique_ptr<AudioStream> stream(device_.CreateStream());
  const StreamItem item = StreamItem::File(folder_ / "MUSIC.WAV");
  stream->Open(&item, 1, 0);
  ASSERT_TRUE(stream->IsPlaying());
  // Discarded, so the reference mean is taken from output that is already running.
  Render(256);
  const double both = Mean(Render(256), 0);
  // The sample's 10000 is halved by the centre pan, while the stream's 4000 reaches each side
  // whole.
  EXPECT_NEAR(both, 5000 + 4000, 2);
  device_.PauseSamples();
  EXPECT_NEAR(Mean(Render(256), 0), 4000, 2) << "the stream goes on";
  device_.ResumeAll();
  EXPECT_NEAR(Mean(Render(256), 0), both, 2);
  device_.PauseAll();
  EXPECT_NEAR(Mean(Render(256), 0), 0, 1);
  device_.ResumeAll();
  EXPECT_NEAR(Mean(Render(256), 0), both, 2);
  device_.StopAll();
  // Unlike a pause, which ResumeAll can undo, a stop takes the voice away from the sample.
  EXPECT_EQ(loop->Voice(), nullptr);
  EXPECT_FALSE(stream->IsPlaying());
  EXPECT_NEAR(Mean(Render(256), 0), 0, 1);
}

TEST_F(Samples, ShutdownWithLiveSamplesAndStreamsThenDeletingThemIsClean) {
  Write("MUSIC.WAV", Constant(kRate));
  std::unique_ptr<AudioSample> loop = Make("TONE.WAV", kSampleLoop);
  std::unique_ptr<AudioSample> shared = Make("TONE.WAV", 0);
  ASSERT_EQ(loop->Play(0, Vec3f(), Vec3f(), 1, 1, 1), 0);
  std::unique_ptr<AudioStream> stream(device_.CreateStream());
  const StreamItem item = StreamItem::File(folder_ / "MUSIC.WAV");
  stream->Open(&item, 1, 0);
  Render(100);
  // The test still owns the sample and stream objects, so the device can only detach them: it
  // frees the shared data, clears their pointers and empties its own lists.
  device_.Shutdown();
  EXPECT_EQ(loop->Data(), nullptr);
  EXPECT_EQ(shared->Data(), nullptr);
  EXPECT_EQ(device_.SampleCount(), 0u);
  EXPECT_EQ(device_.StreamCount(), 0u);
  EXPECT_FALSE(stream->IsPlaying());
  EXPECT_EQ(stream->Handle(), nullptr);
  // A detached stream must accept Stop, and the destructors after it must not reach for the driver
  // or the data that went with the shutdown.
  stream->Stop();
  stream.reset();
  loop.reset();
  shared.reset();
  // The device starts again with nothing of the last run.
  Start(1);
  EXPECT_EQ(device_.VoiceCount(), 12);
}

}  // namespace
