// WAV streams through the recording sink: exact samples at the driver rate, levels, the end
// callback's once-only firing on the feeder thread, pause and resume, closing in mid-play,
// sources that do not open, lengths learnt by seeking, and streams mixed with voices.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/audio/stream_internal.h"
#include "platform/audio/tests/audio_test_support.h"
#include "platform/audio/tests/stream_test_support.h"

namespace {

using snd_test::EndRecorder;
using snd_test::MemoryFiles;

// The same seed gives the same samples on each call, so a mismatch can be reproduced. Both ends of
// the range are included, and the amplitude must not exceed 32767 or the cast would change values.
std::vector<int16_t> Noise(size_t count, uint32_t seed, int amplitude = 20000) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<int16_t> out(count);
  for (int16_t& v : out) v = static_cast<int16_t>(value(random));
  return out;
}

// What a stream of `samples` (interleaved, `channels`) renders at levels left and right.
std::vector<int16_t> Expected(const std::vector<int16_t>& samples, int channels, float left,
                              float right, size_t totalFrames) {
  // Zeros first, so frames past the end of the samples are expected as silence, not left out of
  // the comparison.
  std::vector<int16_t> out(2 * totalFrames, 0);
  const size_t frames = samples.size() / channels;
  for (size_t i = 0; i < frames && i < totalFrames; ++i) {
    // Results are compared bit for bit, so the rounding matters: nearbyint in its default mode
    // takes ties to even, so a sample of 3 at level 0.5 gives 2, and so does a sample of 5.
    out[2 * i] = static_cast<int16_t>(std::nearbyint(samples[i * channels] * left));
    // The last channel of the frame feeds the right side: index 1 for stereo, index 0 for mono,
    // which repeats the left sample.
    out[2 * i + 1] = static_cast<int16_t>(std::nearbyint(samples[i * channels + channels - 1] * right));
  }
  return out;
}

class Streams : public snd_test::RecordingDriver {
 protected:
  void SetUp() override {
    // The base opens the driver at 44100 Hz, the rate of the files whose samples are compared
    // exactly.
    snd_test::RecordingDriver::SetUp();
    // The recorder's state is static and outlives a test, so the count must be cleared here; this
    // also notes the current thread as the test's own.
    EndRecorder::Reset();
  }
  // Null passes straight through without registering a callback, so tests of refused files can use
  // this too.
  snd::Stream* Open(const char* name) {
    snd::Stream* stream = snd::OpenStream(driver_, name);
    if (stream) snd::RegisterStreamCallback(stream, &EndRecorder::Callback);
    return stream;
  }
  // Built with the fixture and destroyed after TearDown, so the file callbacks are still in place
  // when the driver closes streams left open.
  MemoryFiles files_;
};

TEST_F(Streams, WavStreamsRenderTheirSamplesExactlyAndEndOnceOnTheFeeder) {
  struct Case {
    const char* what;
    int channels;
    int bits;
    float left, right;
  };
  const Case cases[] = {
      {"16-bit stereo", 2, 16, 1.0f, 1.0f},
      {"16-bit mono feeds both sides", 1, 16, 1.0f, 1.0f},
      {"levels scale each side", 2, 16, 0.5f, 0.25f},
      {"8-bit mono", 1, 8, 1.0f, 1.0f},
  };
  // 1.5 s: several times the ring, so the feeder refills it while the recording waits.
  const size_t frames = 66150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the end counted in the previous case would satisfy WaitFor(1) at once.
    EndRecorder::Reset();
    std::vector<int16_t> samples = Noise(frames * c.channels, 7);
    std::vector<uint8_t> image;
    if (c.bits == 16) {
      image = WritePcmWav16(c.channels, 44100, samples);
    } else {
      std::vector<uint8_t> data(samples.size());
      for (size_t i = 0; i < samples.size(); ++i) {
        // 8-bit WAV samples are unsigned with 128 as zero. The expected samples are cut to the
        // same precision: -300 is stored as 126 and must come back as -512.
        data[i] = static_cast<uint8_t>((samples[i] >> 8) + 128);
        samples[i] = static_cast<int16_t>((samples[i] >> 8) * 256);
      }
      image = WritePcmWav(c.channels, 44100, 8, data);
    }
    // Each case replaces the bytes under the same name. Open handles point into that entry, so the
    // previous stream has to be closed first.
    files_.Add("MUSIC\\TRACK.WAV", image);
    snd::Stream* stream = Open("MUSIC\\TRACK.WAV");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(snd::StreamRate(stream), 44100);
    EXPECT_EQ(snd::StreamChannels(stream), c.channels);
    snd::SetStreamLevels(stream, c.left, c.right);
    snd::StartStream(stream);
    // Exactly the stream's length, so no mix has yet run past its last sample and the end must not
    // be reported.
    std::vector<int16_t> out = Render(frames);
    EXPECT_EQ(EndRecorder::AfterPasses(), 0) << "the last sample was only just mixed";
    const std::vector<int16_t> tail = Render(1000);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_EQ(out, Expected(samples, c.channels, c.left, c.right, frames + 1000));
    EXPECT_EQ(EndRecorder::WaitFor(1), 1);
    // More silence and more feeder passes give a second callback the chance to show itself.
    Render(5000);
    EXPECT_EQ(EndRecorder::AfterPasses(), 1) << "once only";
    EXPECT_FALSE(EndRecorder::OnTestThread());
    snd::CloseStream(stream);
    EXPECT_EQ(files_.Opens(), files_.Closes());
  }
}

TEST_F(Streams, SourcesThatAreNotPlayableWavGiveNoStream) {
  const std::vector<uint8_t> good = WritePcmWav16(2, 22050, Noise(200, 3));
  // Too short for a RIFF header, a 16-byte format chunk and a data chunk header, which take 44
  // bytes together.
  std::vector<uint8_t> cutHeader(good.begin(), good.begin() + 30);
  std::vector<uint8_t> noFormat = WriteWavChunks({{"data", {1, 2, 3, 4}}});
  std::vector<uint8_t> dataBeforeFormat = WriteWavChunks(
      {{"data", {1, 2, 3, 4}}, {"fmt ", WavFormatBody(1, 2, 22050, 16)}});
  // Format tag 3 is floating point. The 64 data bytes would hold eight frames, so only the format
  // can be the reason for refusal.
  std::vector<uint8_t> floats = WriteWavChunks(
      {{"fmt ", WavFormatBody(3, 2, 22050, 32)}, {"data", std::vector<uint8_t>(64)}});
  // A 16-bit stereo frame takes four bytes, so two bytes of data hold no whole frame.
  std::vector<uint8_t> noFrame = WriteWavChunks(
      {{"fmt ", WavFormatBody(1, 2, 22050, 16)}, {"data", {1, 2}}});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"EMPTY.WAV", {}},
      {"CUT.WAV", cutHeader},
      {"TEXT.WAV", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}},
      {"NOFMT.WAV", noFormat},
      {"LATEFMT.WAV", dataBeforeFormat},
      {"FLOAT.WAV", floats},
      {"NOFRAME.WAV", noFrame},
  };
  for (const Case& c : cases) {
    files_.Add(c.name, c.bytes);
    EXPECT_EQ(Open(c.name), nullptr) << c.name;
  }
  EXPECT_EQ(Open("MISSING.WAV"), nullptr);
  EXPECT_EQ(snd::OpenStream(nullptr, "EMPTY.WAV"), nullptr);
  EXPECT_EQ(files_.Opens(), files_.Closes()) << "every file that opened was closed";
}

TEST_F(Streams, ALengthLearntBySeekingEndsTheStreamInsideTheFile) {
  const std::vector<int16_t> samples = Noise(2 * 4000, 11);
  std::vector<uint8_t> image = WritePcmWav16(2, 44100, samples);
  // What remains after the 16000 bytes of samples is the offset at which they start.
  const size_t header = image.size() - samples.size() * 2;
  const size_t keptFrames = 1500;
  // The bank entry ends 1500 frames and one odd byte into the data; the rest is another's.
  files_.Add("ENTRY.WAV", image, static_cast<int32_t>(header + keptFrames * 4 + 1));
  snd::Stream* stream = Open("ENTRY.WAV");
  ASSERT_NE(stream, nullptr);
  snd::StartStream(stream);
  // Renders all 4000 frames the WAV header still promises, so anything played beyond frame 1500
  // would show up where zeros are expected.
  const std::vector<int16_t> out = Render(4000);
  const std::vector<int16_t> kept(samples.begin(), samples.begin() + 2 * keptFrames);
  EXPECT_EQ(out, Expected(kept, 2, 1, 1, 4000));
  EXPECT_EQ(EndRecorder::WaitFor(1), 1);
  // The in-memory read stops only at the real end of the bytes, not at the reported length, so
  // this checks that the stream limits its own reads.
  EXPECT_LE(files_.FurthestRead(), header + keptFrames * 4 + 1);
  snd::CloseStream(stream);
}

TEST_F(Streams, PauseHoldsThePlaceAndNeverEndsResumeGoesOn) {
  const std::vector<int16_t> samples = Noise(2 * 3000, 5);
  files_.Add("SHORT.WAV", WritePcmWav16(2, 44100, samples));
  snd::Stream* stream = Open("SHORT.WAV");
  ASSERT_NE(stream, nullptr);
  snd::StartStream(stream);
  std::vector<int16_t> played = Render(1000);
  snd::PauseStream(stream, 1);
  // Only 2000 frames are left, so 8000 paused ones would run past the end if the place moved on
  // while paused.
  const std::vector<int16_t> paused = Render(8000);
  EXPECT_EQ(paused, std::vector<int16_t>(16000, 0));
  EXPECT_EQ(EndRecorder::AfterPasses(), 0);
  snd::StartStream(stream);  // start of a paused stream resumes too
  snd::PauseStream(stream, 1);
  snd::PauseStream(stream, 0);
  // The 2000 frames left plus 1000 of silence. Joined to the first 1000 they must match an
  // unbroken play, with nothing lost or repeated at the pause.
  const std::vector<int16_t> rest = Render(3000);
  played.insert(played.end(), rest.begin(), rest.end());
  EXPECT_EQ(played, Expected(samples, 2, 1, 1, 4000));
  EXPECT_EQ(EndRecorder::WaitFor(1), 1);
  snd::CloseStream(stream);
}

TEST_F(Streams, ClosingInMidPlayReturnsAndNoCallbackFollows) {
  files_.Add("LONG.WAV", WritePcmWav16(2, 44100, Noise(2 * 44100, 9)));
  files_.Add("TINY.WAV", WritePcmWav16(1, 44100, Noise(10, 9)));
  for (int round = 0; round < 20; ++round) {
    // Even rounds play ten frames, odd rounds a full second. Rendering seven frames more each
    // round closes streams before any mixing (round 0), after their samples ran out (round 2, 14
    // frames) and far from the end (round 19, 133 frames).
    snd::Stream* stream = Open(round % 2 ? "LONG.WAV" : "TINY.WAV");
    ASSERT_NE(stream, nullptr);
    snd::StartStream(stream);
    Render(static_cast<size_t>(round) * 7);
    snd::CloseStream(stream);
  }
  // A tiny stream may or may not report its end before it is closed, so the total is not fixed; it
  // only has to stop growing after the last close.
  const int seen = EndRecorder::Count();
  EXPECT_EQ(EndRecorder::AfterPasses(), seen) << "no callback after close";
  EXPECT_EQ(files_.Opens(), 20);
  EXPECT_EQ(files_.Closes(), 20);
  // Closing the driver closes the streams still open.
  ASSERT_NE(Open("LONG.WAV"), nullptr);
  snd::CloseDriver(driver_);
  // TearDown closes driver_ too, so it must not be left pointing at the driver closed here.
  driver_ = nullptr;
  EXPECT_EQ(files_.Closes(), 21);
}

TEST_F(Streams, ThreeStreamsAtTheirOwnRatesPlayWithADozenVoices) {
  struct Source {
    const char* name;
    int rate;
    double hz;
  };
  const Source sources[] = {{"A.WAV", 44100, 440}, {"B.WAV", 22050, 660}, {"C.WAV", 11025, 880}};
  std::vector<snd::Stream*> streams;
  for (const Source& s : sources) {
    // Half a second each at its own rate, which fills the 22050 output frames rendered below.
    files_.Add(s.name, WritePcmWav16(1, s.rate, snd_test::Sine(s.hz, s.rate, s.rate / 2, 4000)));
    streams.push_back(Open(s.name));
    ASSERT_NE(streams.back(), nullptr);
    snd::StartStream(streams.back());
  }
  const std::vector<uint8_t> hum = WritePcmWav16(1, 44100, snd_test::Sine(220, 44100, 44100, 500));
  for (int i = 0; i < 12; ++i) {
    snd::Voice* voice = VoiceFor(hum);
    snd::SetVoiceLoopCount(voice, 0);
    snd::StartVoice(voice);
  }
  // In half a second each tone completes whole cycles (220, 330, 440, and 110 for the hum), so
  // measuring one frequency picks up next to nothing of the others.
  const std::vector<int16_t> out = Render(22050);
  const std::vector<double> left = snd_test::Channel(out, 0);
  for (const Source& s : sources) {
    EXPECT_NEAR(snd_test::AmplitudeAt(left, s.hz, 44100), 4000, 100) << s.name;
  }
  // The twelve voices start before the same render and so run in phase, adding up to 6000. With
  // three streams of 4000 the peak stays at or below 18000, clear of clipping.
  EXPECT_NEAR(snd_test::AmplitudeAt(left, 220, 44100), 12 * 500, 100);
  // Carries all three streams past their last samples, without which their ends would not be
  // reported.
  Render(2000);
  EXPECT_EQ(EndRecorder::WaitFor(3), 3);
  for (snd::Stream* s : streams) snd::CloseStream(s);
}

// The device output (SDL's dummy driver) mixes on its own thread while the feeder fills:
// streams end there on the feeder thread, and closing one in mid-play is safe.
// A 22050 Hz stereo driver on SDL's dummy device.
class StreamsOnTheDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    EndRecorder::Reset();
    snd::SelectOutput(snd::OutputKind::kDevice, "dummy");
    snd::Startup();
    driver = snd::OpenDigitalDriver(22050, 16, 2);
    ASSERT_NE(driver, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and then there is no driver to close.
    if (driver != nullptr) snd::CloseDriver(driver);
    snd::Shutdown();
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  MemoryFiles files;
  snd::Driver* driver = nullptr;
};

TEST_F(StreamsOnTheDevice, EndAndCloseWhileTheDeviceMixes) {
  snd::SetPreference(snd::kPreferenceFeederInterval, 8);
  // A tenth of a second against three seconds: the short stream ends well inside WaitFor's
  // two-second limit, while the long one is still playing when it is closed.
  files.Add("SHORT.WAV", WritePcmWav16(2, 22050, Noise(2 * 2205, 1)));
  files.Add("LONG.WAV", WritePcmWav16(2, 22050, Noise(2 * 22050 * 3, 2)));
  snd::Stream* shortOne = snd::OpenStream(driver, "SHORT.WAV");
  snd::Stream* longOne = snd::OpenStream(driver, "LONG.WAV");
  ASSERT_NE(shortOne, nullptr);
  ASSERT_NE(longOne, nullptr);
  snd::RegisterStreamCallback(shortOne, &EndRecorder::Callback);
  snd::RegisterStreamCallback(longOne, &EndRecorder::Callback);
  snd::StartStream(shortOne);
  snd::StartStream(longOne);
  // Nothing is rendered by hand here; the device's own thread moves the streams on while this
  // polls.
  EXPECT_EQ(EndRecorder::WaitFor(1), 1);
  EXPECT_FALSE(EndRecorder::OnTestThread());
  snd::SetStreamLevels(longOne, 0.5f, 0.5f);
  snd::CloseStream(longOne);
  snd::CloseStream(shortOne);
  // Still one: the long stream was closed before its end, so it must not report one.
  EXPECT_EQ(EndRecorder::AfterPasses(), 1);
  EXPECT_EQ(files.Closes(), 2);
}

// With no stream open the feeder sleeps (it has nothing to top up) until a stream opens, which
// it then fills and plays to its end as usual; closing the last stream lets it sleep again.
TEST_F(StreamsOnTheDevice, TheFeederSleepsWithoutStreamsAndWakesForANewOne) {
  snd::SetPreference(snd::kPreferenceFeederInterval, 5);
  // Counts the passes made during a plain sleep. It avoids EndRecorder's waiting helpers because
  // they call Serve, which asks for passes and would spoil the count.
  const auto passesOver = [](int ms) {
    const uint64_t before = snd::FeederPasses();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return snd::FeederPasses() - before;
  };
  // 200 ms at a 5 ms interval would be 40 passes.
  EXPECT_LE(passesOver(200), 1u);
  files.Add("SHORT.WAV", WritePcmWav16(2, 22050, Noise(2 * 2205, 3)));
  snd::Stream* stream = snd::OpenStream(driver, "SHORT.WAV");
  ASSERT_NE(stream, nullptr);
  snd::RegisterStreamCallback(stream, &EndRecorder::Callback);
  snd::StartStream(stream);
  EXPECT_EQ(EndRecorder::WaitFor(1), 1);
  snd::CloseStream(stream);
  passesOver(20);  // a pass under way when the stream closed
  EXPECT_LE(passesOver(200), 1u);
}

}  // namespace
