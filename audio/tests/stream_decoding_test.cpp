// MPEG streams through the sound layer's recording sink: Layer II decoded by the game's own
// decoder and Layer III by libmpg123 render exactly what those decoders produce; tags around
// the audio and padding after it leave only the audio; garbage gives no stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/stream_decoders.h"
#include "audio/tests/mpeg_test_support.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/tests/stream_test_support.h"
#include "tools/lib/mpeg_writer.h"

namespace {

using snd_test::EndRecorder;
using snd_test::MemoryFiles;

// Interleaved samples: 330 Hz on the first channel and 440 Hz on the second, so swapped or merged
// channels would show in a comparison, with a common 2500 Hz tone on top. The two amplitudes add
// up to at most 11000, well inside 16 bits, so the cast never overflows.
std::vector<int16_t> Tones(int rate, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < channels; ++ch) {
      const double t = static_cast<double>(i) / rate;
      pcm[i * channels + ch] = static_cast<int16_t>(
          8000 * std::sin(2 * M_PI * (330 + 110 * ch) * t) + 3000 * std::sin(2 * M_PI * 2500 * t));
    }
  }
  return pcm;
}

// The channel count of the test tones has to follow the mode, one for mono and two otherwise. A
// failed encode only marks the test as failed; whatever is in the stream is still returned.
std::vector<uint8_t> Layer2(int rate, mpeg_tools::ChannelMode mode, int kbps, double seconds) {
  mpeg_tools::Layer2Options options;
  options.sampleRate = rate;
  options.mode = mode;
  options.bitRate = kbps;
  std::vector<uint8_t> stream;
  const int channels = mode == mpeg_tools::ChannelMode::kMono ? 1 : 2;
  EXPECT_TRUE(mpeg_tools::EncodeLayer2(Tones(rate, channels, seconds), options, &stream));
  return stream;
}

// A stream's decoded samples as the stereo driver renders them at levels of 1.
std::vector<int16_t> AsStereo(const std::vector<int16_t>& pcm, int channels, size_t frames) {
  // Frames past the end of the decoded samples stay 0, so comparing against this also checks that
  // a finished stream renders silence.
  std::vector<int16_t> out(2 * frames, 0);
  for (size_t i = 0; i < frames && i < pcm.size() / channels; ++i) {
    out[2 * i] = pcm[i * channels];
    // With one channel the index adds 0 and both sides get the same sample; with two it adds 1 and
    // takes the right one.
    out[2 * i + 1] = pcm[i * channels + channels - 1];
  }
  return out;
}

std::vector<uint8_t> Id3v2Tag(size_t bodyBytes) {
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  // An ID3v2 size is stored as four bytes of 7 bits, highest first. A body of 300 bytes gives 0,
  // 0, 2, 44, since 2 * 128 + 44 = 300.
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((bodyBytes >> shift) & 0x7F));
  // A frame header whose bytes would read as MPEG sync if the tag were not skipped.
  std::vector<uint8_t> body(bodyBytes, 0);
  // These two writes need a body of at least two bytes.
  body[0] = 0xFF;
  body[1] = 0xFB;
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

std::vector<uint8_t> Id3v1Tag() {
  std::vector<uint8_t> tag(128, ' ');
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  return tag;
}

class MpegStreams : public ::testing::Test {
 protected:
  // The recording output is chosen before the sound layer starts, and TearDown goes back to the
  // device output only after shutting the layer down.
  void SetUp() override {
    RegisterStreamDecoders();
    EndRecorder::Reset();
    snd::SelectOutput(snd::OutputKind::kRecording);
    snd::Startup();
  }
  void TearDown() override {
    snd::CloseDriver(driver_);
    snd::Shutdown();
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  // Plays the file to its end at the driver rate `rate` and returns what was rendered,
  // `extra` frames past the expected end included.
  std::vector<int16_t> PlayWhole(const char* name, int rate, size_t frames, size_t extra = 2000) {
    // The driver is opened by the first call and kept for later ones. A test that changes the rate
    // must close it and clear driver_ first, or the next file would play through a driver of the
    // old rate.
    if (!driver_) driver_ = snd::OpenDigitalDriver(rate, 16, 2);
    EXPECT_NE(driver_, nullptr);
    snd::Stream* stream = snd::OpenStream(driver_, name);
    EXPECT_NE(stream, nullptr);
    // EXPECT_NE does not leave the function, so this return keeps the calls below from using a
    // null stream.
    if (!stream) return {};
    snd::RegisterStreamCallback(stream, &EndRecorder::Callback);
    EXPECT_EQ(snd::StreamRate(stream), rate);
    snd::StartStream(stream);
    // Exactly the expected frames are rendered first, and the end callback must not have been
    // recorded by then. The extra frames then carry the stream past its end.
    std::vector<int16_t> out = snd::RenderFrames(driver_, frames);
    EXPECT_EQ(EndRecorder::AfterPasses(), 0) << "not before the last sample";
    const std::vector<int16_t> tail = snd::RenderFrames(driver_, extra);
    out.insert(out.end(), tail.begin(), tail.end());
    // The callback is expected on a thread other than the test's, so its arrival is waited for
    // before the counts are checked.
    EXPECT_EQ(EndRecorder::WaitFor(1), 1);
    EXPECT_EQ(EndRecorder::AfterPasses(), 1);
    EXPECT_FALSE(EndRecorder::OnTestThread());
    snd::CloseStream(stream);
    // The recorder is cleared for the next file, whose checks again begin at no callbacks.
    EndRecorder::Reset();
    return out;
  }
  MemoryFiles files_;
  snd::Driver* driver_ = nullptr;
};

TEST_F(MpegStreams, Layer2StreamsRenderExactlyTheDecodedSamples) {
  struct Case {
    const char* name;
    int rate;
    mpeg_tools::ChannelMode mode;
    int kbps;
    int channels;
  };
  const Case cases[] = {
      {"MUSIC\\STEREO.MP3", 44100, mpeg_tools::ChannelMode::kStereo, 192, 2},
      {"SPEECH\\MONO.mp3", 22050, mpeg_tools::ChannelMode::kMono, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = Layer2(c.rate, c.mode, c.kbps, 1.2);
    const std::vector<int16_t> pcm = DecodeAll(stream);
    ASSERT_FALSE(pcm.empty());
    const size_t frames = pcm.size() / c.channels;
    files_.Add(c.name, stream);
    const std::vector<int16_t> out = PlayWhole(c.name, c.rate, frames);
    EXPECT_EQ(out, AsStereo(pcm, c.channels, frames + 2000));
    // The two cases run at 44100 and 22050, so each needs a driver of its own; the null pointer
    // makes PlayWhole open it.
    snd::CloseDriver(driver_);
    driver_ = nullptr;
  }
  // Each file opened through the sound layer must also have been closed, here and after the
  // refused files below.
  EXPECT_EQ(files_.Opens(), files_.Closes());
}

TEST_F(MpegStreams, TagsAroundTheAudioAndPaddingAfterItLeaveOnlyTheAudio) {
  const std::vector<uint8_t> stream = Layer2(22050, mpeg_tools::ChannelMode::kMono, 64, 0.5);
  const std::vector<int16_t> pcm = DecodeAll(stream);
  // The stream is mono, so samples and frames are the same number.
  const size_t frames = pcm.size();
  std::vector<uint8_t> tagged = Id3v2Tag(300);
  tagged.insert(tagged.end(), stream.begin(), stream.end());
  const std::vector<uint8_t> v1 = Id3v1Tag();
  tagged.insert(tagged.end(), v1.begin(), v1.end());
  std::vector<uint8_t> padded = stream;
  padded.resize(stream.size() + 3000, 0);
  files_.Add("TAGGED.MP3", tagged);
  files_.Add("PADDED.MP3", padded);
  for (const char* name : {"TAGGED.MP3", "PADDED.MP3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PlayWhole(name, 22050, frames), AsStereo(pcm, 1, frames + 2000));
  }
}

TEST_F(MpegStreams, GarbageAndEmptyFilesGiveNoStream) {
  driver_ = snd::OpenDigitalDriver(22050, 16, 2);
  std::vector<uint8_t> garbage(5000);
  uint32_t x = 99;
  // A fixed seed gives the same bytes on each run; the top byte of the 32-bit state is taken, and
  // the unsigned multiplication wraps by definition.
  for (uint8_t& b : garbage) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  // With 'Q' in front, the file can begin neither with the sync byte 0xFF nor with "ID3".
  garbage[0] = 'Q';
  files_.Add("GARBAGE.MP3", garbage);
  files_.Add("EMPTY.MP3", {});
  // The tag's body contains sync-like bytes but no audio follows it, so a stream here would mean
  // the tag was searched.
  files_.Add("TAGONLY.MP3", Id3v2Tag(100));
  for (const char* name : {"GARBAGE.MP3", "EMPTY.MP3", "TAGONLY.MP3", "NONE.MP3"}) {
    EXPECT_EQ(snd::OpenStream(driver_, name), nullptr) << name;
  }
  // A Layer II stream is not a WAV: the name decides how the bytes are read.
  files_.Add("MUSIC.WAV", Layer2(22050, mpeg_tools::ChannelMode::kMono, 64, 0.2));
  EXPECT_EQ(snd::OpenStream(driver_, "MUSIC.WAV"), nullptr);
  EXPECT_EQ(files_.Opens(), files_.Closes());
}

TEST_F(MpegStreams, Layer3StreamsRenderWhatLibmpg123Decodes) {
  const std::string path = ::testing::TempDir() + "/vortrek_stream_layer3.mp3";
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
      "-ac 2 -c:a libmp3lame -b:a 128k '" + path + "'";
  // This needs ffmpeg with libmp3lame on the machine; without it the test fails and is not
  // skipped.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bytes are in memory by now and are played from files_, so the file on disk can go before
  // the checks that may end the test early.
  std::remove(path.c_str());
  ASSERT_GT(stream.size(), 1000u);
  const mpeg_tools::ReferencePcm reference = mpeg_tools::DecodeReference(stream);
  ASSERT_TRUE(reference.ok);
  ASSERT_EQ(reference.channels, 2);
  const size_t frames = reference.samples.size() / 2;
  files_.Add("MUSIC\\PLAYER.MP3", stream);
  EXPECT_EQ(PlayWhole("MUSIC\\PLAYER.MP3", 44100, frames), AsStereo(reference.samples, 2, frames + 2000));
}

}  // namespace
