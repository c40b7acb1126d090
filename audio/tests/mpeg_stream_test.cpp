// Layer I and II decoding against libmpg123's generic decoder, the file player's reading
// and the PCM read loop's cases, Layer III and hostile streams.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"
#include "audio/tests/mpeg_test_support.h"
#include "tools/lib/mpeg_writer.h"

namespace {

using mpeg_tools::ChannelMode;

// Interleaved test music: two partials per channel and a little noise.
std::vector<int16_t> Music(int rate, int channels, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < channels; ++ch) {
      noise = noise * 1664525u + 1013904223u;
      const double t = static_cast<double>(i) / rate;
      const double v = 9000 * std::sin(2 * M_PI * (220 + 110 * ch) * t) +
                       4000 * std::sin(2 * M_PI * 3150 * t) + static_cast<int>(noise >> 20) - 2048;
      pcm[static_cast<size_t>(i) * channels + ch] = static_cast<int16_t>(v);
    }
  }
  return pcm;
}

// Test music encoded by libtwolame; empty when it refuses the settings.
std::vector<uint8_t> EncodedMusic(int rate, ChannelMode mode, int kbps, double seconds, bool crc = false) {
  mpeg_tools::Layer2Options options;
  options.sampleRate = rate;
  options.mode = mode;
  options.bitRate = kbps;
  options.crc = crc;
  std::vector<uint8_t> stream;
  mpeg_tools::EncodeLayer2(Music(rate, mode == ChannelMode::kMono ? 1 : 2, seconds), options, &stream);
  return stream;
}

// Every sample within 1 of the reference and the same count, a whole number of frames.
void ExpectMatchesReference(const std::vector<uint8_t>& stream, int samplesPerFrame, const std::string& what) {
  const mpeg_tools::ReferencePcm ref = mpeg_tools::DecodeReference(stream);
  ASSERT_TRUE(ref.ok) << what;
  ASSERT_GT(ref.channels, 0) << what;
  const std::vector<int16_t> ours = DecodeAll(stream);
  ASSERT_EQ(ours.size(), ref.samples.size()) << what;
  ASSERT_GT(ours.size(), 0u) << what;
  EXPECT_EQ(ours.size() % static_cast<size_t>(samplesPerFrame * ref.channels), 0u) << what;
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - ref.samples[i]));
  EXPECT_LE(worst, 1) << what;
}

struct RateCase {
  int rate;
  int lowest, middle, highest;  // kbit/s for the two-channel modes
  int monoLowest, monoMiddle, monoHighest;
};

TEST(MpegDecoding, Layer2StreamsFromLibtwolameMatchTheReference) {
  const RateCase rates[] = {
      {44100, 64, 192, 384, 32, 96, 192}, {48000, 64, 192, 384, 32, 96, 192},
      {32000, 64, 192, 384, 32, 96, 192}, {22050, 8, 64, 160, 8, 64, 160},
      {24000, 8, 64, 160, 8, 64, 160},    {16000, 8, 64, 160, 8, 64, 160},
  };
  const ChannelMode modes[] = {ChannelMode::kMono, ChannelMode::kStereo, ChannelMode::kJointStereo,
                               ChannelMode::kDualChannel};
  for (const RateCase& r : rates) {
    for (ChannelMode mode : modes) {
      const bool mono = mode == ChannelMode::kMono;
      const int kbps[3] = {mono ? r.monoLowest : r.lowest, mono ? r.monoMiddle : r.middle,
                           mono ? r.monoHighest : r.highest};
      for (bool crc : {false, true}) {
        for (int rate : kbps) {
          const std::vector<uint8_t> stream = EncodedMusic(r.rate, mode, rate, 0.25, crc);
          const std::string what = std::to_string(r.rate) + " Hz mode " + std::to_string(static_cast<int>(mode)) +
                                   " " + std::to_string(rate) + " kbit/s crc " + std::to_string(crc);
          ASSERT_FALSE(stream.empty()) << what;
          ExpectMatchesReference(stream, 1152, what);
        }
      }
    }
  }
}

TEST(MpegDecoding, RandomLayer1And2FramesMatchTheReference) {
  int n = 0;
  for (int layer : {1, 2}) {
    for (int rate : {44100, 48000, 32000, 22050, 24000, 16000}) {
      for (int mode = 0; mode < 4; ++mode, ++n) {
        mpeg_tools::RandomStreamOptions options;
        options.layer = layer;
        options.sampleRate = rate;
        options.mode = static_cast<ChannelMode>(mode);
        options.modeExtension = n % 4;
        options.crc = n % 3 == 0;
        options.bitRateIndex = 14 - n % 4;
        options.frames = 24;
        options.seed = 1000u + static_cast<uint32_t>(n);
        ExpectMatchesReference(mpeg_tools::WriteRandomStream(options), layer == 1 ? 384 : 1152,
                               "layer " + std::to_string(layer) + " " + std::to_string(rate) + " Hz mode " +
                                   std::to_string(mode));
      }
    }
  }
}

// Length of the frame (with its header) that starts at `at`.
size_t FrameLength(const std::vector<uint8_t>& stream, size_t at) {
  CMpegBase parser;
  const uint32_t header = (uint32_t{stream[at]} << 24) | (uint32_t{stream[at + 1]} << 16) |
                          (uint32_t{stream[at + 2]} << 8) | stream[at + 3];
  return parser.ProcessHeader(header) == 0 ? static_cast<size_t>(parser.cFrameSize) + 4 : 0;
}

std::vector<uint8_t> RandomStream(int layer, int rate, ChannelMode mode, int frames, uint32_t seed = 7) {
  mpeg_tools::RandomStreamOptions options;
  options.layer = layer;
  options.sampleRate = rate;
  options.mode = mode;
  options.frames = frames;
  options.seed = seed;
  return mpeg_tools::WriteRandomStream(options);
}

// A holder over a stream, with the whole stream's PCM decoded by the reference for the
// read loop's cases.
class ReadLoop : public ::testing::Test {
 protected:
  void Open(const std::vector<uint8_t>& stream) {
    stream_ = stream;
    reader_ = std::make_unique<MemoryMpegReader>(stream_.data(), stream_.size());
    ASSERT_TRUE(holder_.Create(reader_.get(), 0, static_cast<int32_t>(stream_.size())));
    step_ = holder_.Decoder()->cPcmStepBytes;
    ref_ = mpeg_tools::DecodeReference(stream_).samples;
  }
  CMpegBase& Decoder() { return const_cast<CMpegBase&>(*holder_.Decoder()); }
  // The reference's PCM bytes from byte `at` on, compared within 1 per sample.
  void ExpectPcm(const std::vector<int16_t>& got, size_t firstSample) {
    ASSERT_LE(firstSample + got.size(), ref_.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - ref_[firstSample + i]), 1) << i;
  }

  AudioPrintCapture capture_;
  std::vector<uint8_t> stream_;
  std::unique_ptr<MemoryMpegReader> reader_;
  MpegDecoderHolder holder_;
  std::vector<int16_t> ref_;
  int step_ = 0;
};

TEST_F(ReadLoop, FrameSizesOfTheLayersAndChannelCounts) {
  struct Case {
    int layer;
    ChannelMode mode;
    int bytes;
  };
  const Case cases[] = {{1, ChannelMode::kMono, 768},
                        {1, ChannelMode::kStereo, 1536},
                        {2, ChannelMode::kMono, 2304},
                        {2, ChannelMode::kStereo, 4608}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = RandomStream(c.layer, 44100, c.mode, 2);
    MemoryMpegReader reader(stream.data(), stream.size());
    MpegDecoderHolder holder;
    ASSERT_TRUE(holder.Create(&reader, 0, static_cast<int32_t>(stream.size())));
    EXPECT_EQ(holder.Decoder()->cPcmFrameBytes, c.bytes);
    std::vector<uint8_t> pcm(static_cast<size_t>(c.bytes) * 2);
    EXPECT_EQ(holder.Read(pcm.data(), static_cast<int>(pcm.size())), c.bytes * 2);
  }
}

TEST_F(ReadLoop, WholeFrameGoesStraightIntoTheDestination) {
  Open(RandomStream(2, 48000, ChannelMode::kStereo, 4));
  std::fill(std::begin(Decoder().pcmFrame), std::end(Decoder().pcmFrame), int16_t{0x5555});
  std::vector<int16_t> pcm(static_cast<size_t>(step_) / 2);
  EXPECT_EQ(holder_.Read(pcm.data(), step_), step_);
  EXPECT_EQ(Decoder().nPcmBufferPos, step_);
  EXPECT_EQ(Decoder().pcmFrame[0], 0x5555);
  EXPECT_EQ(Decoder().cFramesDecoded, 1);
  ExpectPcm(pcm, 0);
}

TEST_F(ReadLoop, ALaterLargerFrameNeverWritesPastTheCallersRoom) {
  // A mono Layer I frame sets a 768-byte step; the stereo Layer II frames after it decode
  // to 4608 bytes each. Reads of exactly one step must stay inside the caller's bytes.
  std::vector<uint8_t> stream = RandomStream(1, 44100, ChannelMode::kMono, 1);
  const std::vector<uint8_t> larger = RandomStream(2, 44100, ChannelMode::kStereo, 2);
  stream.insert(stream.end(), larger.begin(), larger.end());
  Open(stream);
  ASSERT_EQ(step_, 768);
  std::vector<uint8_t> room(static_cast<size_t>(step_) + 8192, 0xAB);
  for (int i = 0; i < 3; ++i) holder_.Read(room.data(), step_);
  EXPECT_TRUE(std::all_of(room.begin() + step_, room.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST_F(ReadLoop, PartialReadsKeepTheRestAndCrossFrameBoundaries) {
  Open(RandomStream(1, 32000, ChannelMode::kStereo, 6));
  std::vector<int16_t> pcm(static_cast<size_t>(step_));  // two frames
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pcm.data());
  EXPECT_EQ(holder_.Read(bytes, 100), 100);
  EXPECT_EQ(Decoder().nPcmBufferPos, 100);
  EXPECT_EQ(Decoder().cFramesDecoded, 1);
  // Across the boundary: the 1436 bytes left of frame 1, then frame 2 and part of 3.
  EXPECT_EQ(holder_.Read(bytes + 100, 2 * step_ - 100), 2 * step_ - 100);
  EXPECT_EQ(Decoder().cFramesDecoded, 2);
  ExpectPcm(pcm, 0);
  // An odd count leaves half a sample for the next read.
  std::vector<uint8_t> tail(static_cast<size_t>(step_) + 1);
  EXPECT_EQ(holder_.Read(tail.data(), step_ + 1), step_ + 1);
}

TEST_F(ReadLoop, AfterTheEndReadsGiveZeroAndWholeFramesOfSilence) {
  Open(RandomStream(2, 22050, ChannelMode::kMono, 2));
  std::vector<uint8_t> pcm(static_cast<size_t>(step_) * 2);
  EXPECT_EQ(holder_.Read(pcm.data(), 2 * step_), 2 * step_);
  std::fill(pcm.begin(), pcm.end(), uint8_t{0x7F});
  capture_.Clear();
  EXPECT_EQ(holder_.Read(pcm.data(), 2 * step_), 0);
  for (uint8_t b : pcm) ASSERT_EQ(b, 0);
  std::fill(pcm.begin(), pcm.end(), uint8_t{0x7F});
  EXPECT_EQ(holder_.Read(pcm.data(), 10), 0);
  for (size_t i = 0; i < 10; ++i) ASSERT_EQ(pcm[i], 0);
  EXPECT_EQ(pcm[10], 0x7F);
  // Each frame: the short header read, then the read loop's line; at level 3.
  ASSERT_GE(capture_.Count(), 2u);
  EXPECT_EQ(AudioPrintCapture::Lines()[0].text, "waiting for cd access\n");
  EXPECT_EQ(AudioPrintCapture::Lines()[1].text, "mpeg fail 1 " + std::to_string(step_) + "\n");
  EXPECT_EQ(AudioPrintCapture::Lines().back().text, "mpeg fail 2 " + std::to_string(step_) + "\n");
  for (const auto& line : AudioPrintCapture::Lines()) EXPECT_EQ(line.level, kAudioInfoLevel);
}

TEST_F(ReadLoop, LowerRateLayer2UsesTheFifthTable) {
  // 32 kbit/s stereo at 22050 Hz: the MPEG-1 grid would give 8 subbands.
  Open(EncodedMusic(22050, ChannelMode::kStereo, 32, 0.2));
  std::vector<int16_t> pcm(static_cast<size_t>(step_) / 2);
  EXPECT_EQ(holder_.Read(pcm.data(), step_), step_);
  EXPECT_EQ(Decoder().nSbLimit, 30);
  ExpectPcm(pcm, 0);
}

TEST(MpegHolder, EmptyHolderSecondCreateAndRelease) {
  MpegDecoderHolder holder;
  uint8_t pcm[64];
  EXPECT_EQ(holder.Read(pcm, 64), 0);
  EXPECT_FALSE(holder.Release());
  const std::vector<uint8_t> a = RandomStream(1, 44100, ChannelMode::kMono, 2);
  const std::vector<uint8_t> b = RandomStream(2, 48000, ChannelMode::kStereo, 2);
  MemoryMpegReader readerA(a.data(), a.size()), readerB(b.data(), b.size());
  ASSERT_TRUE(holder.Create(&readerA, 0, static_cast<int32_t>(a.size())));
  EXPECT_FALSE(holder.Create(&readerB, 0, static_cast<int32_t>(b.size())));
  EXPECT_EQ(holder.Decoder()->nLayer, 1);
  EXPECT_TRUE(holder.Release());
  EXPECT_FALSE(holder.Release());
  EXPECT_EQ(holder.Decoder(), nullptr);
}

TEST(MpegHolder, OpeningSeeksBackToTheStartOffset) {
  // The stream sits 10 bytes into the reader's data; the caller positions the reader.
  std::vector<uint8_t> data(10, 0xAA);
  const std::vector<uint8_t> stream = RandomStream(2, 44100, ChannelMode::kStereo, 2);
  data.insert(data.end(), stream.begin(), stream.end());
  MemoryMpegReader reader(data.data(), data.size());
  reader.Seek(10, 0);
  MpegDecoderHolder holder;
  ASSERT_TRUE(holder.Create(&reader, 10, static_cast<int32_t>(stream.size())));
  EXPECT_EQ(reader.Position(), 10u);
  std::vector<uint8_t> pcm(4608 * 2);
  EXPECT_EQ(holder.Read(pcm.data(), static_cast<int>(pcm.size())), 4608 * 2);
}

TEST(MpegPlayer, OpenFromTheArgumentAndItsAssertions) {
  AudioPrintCapture capture;
  const std::vector<uint8_t> stream = RandomStream(2, 44100, ChannelMode::kStereo, 1);
  MemoryMpegReader reader(stream.data(), stream.size());
  CMpegFilePlayer player(&reader, 0);
  uint32_t inMemory = 0;
  std::memcpy(&inMemory, stream.data(), 4);
  EXPECT_EQ(player.Open(inMemory, static_cast<int32_t>(stream.size())), 0);
  EXPECT_EQ(player.nSampleRate, 44100);
  EXPECT_EQ(capture.Count(), 0u);
  EXPECT_EQ(player.Open(0x000000FEu, 0), -1);  // bytes 0xFE 0 0 0: no sync
  ASSERT_EQ(capture.Count(), 3u);
  EXPECT_NE(AudioPrintCapture::Lines()[1].text.find("CMpegFilePlayer::Open GetHeader() failed 1"), std::string::npos);
  capture.Clear();
  const uint8_t noSync[8] = {0x12, 0x34};
  MemoryMpegReader badReader(noSync, sizeof noSync);
  CMpegFilePlayer badPlayer(&badReader, 0);
  EXPECT_EQ(badPlayer.Open(0, 8), -1);
  ASSERT_EQ(capture.Count(), 3u);
  EXPECT_NE(AudioPrintCapture::Lines()[1].text.find("CMpegFilePlayer::Open GetHeader() failed 2"), std::string::npos);
}

TEST(MpegPlayer, BareDecoderOverMemory) {
  AudioPrintCapture capture;
  const std::vector<uint8_t> stream = RandomStream(2, 32000, ChannelMode::kJointStereo, 3);
  const std::vector<int16_t> expected = DecodeAll(stream);
  CMpegBase bare;
  const uint32_t first = (uint32_t{stream[0]} << 24) | (uint32_t{stream[1]} << 16) | (uint32_t{stream[2]} << 8) | stream[3];
  ASSERT_EQ(bare.Open(first, static_cast<int32_t>(stream.size())), 0);
  // Without its buffer a frame cannot be decoded.
  std::vector<int16_t> pcm(1152 * 2 * 3);
  EXPECT_EQ(bare.DecodeFrame(pcm.data()), -1);
  ASSERT_EQ(bare.Open(first, static_cast<int32_t>(stream.size())), 0);
  bare.AttachMemory(stream.data(), static_cast<int32_t>(stream.size()));
  EXPECT_EQ(bare.GetHeader(), 0);
  for (int f = 0; f < 3; ++f) ASSERT_EQ(bare.DecodeFrame(pcm.data() + f * 2304), 0) << f;
  EXPECT_EQ(bare.DecodeFrame(pcm.data()), -1);  // the end of the buffer; nothing written
  EXPECT_EQ(pcm, expected);
  CMpegBase refused;
  capture.Clear();
  EXPECT_EQ(refused.Open(0, 0), -1);
  EXPECT_NE(AudioPrintCapture::Lines()[1].text.find("CMpegBase::Open GetHeader() failed"), std::string::npos);
}

TEST(MpegPlayer, BodyCutShortIsReadAgainWithoutAHeader) {
  const std::vector<uint8_t> stream = RandomStream(2, 44100, ChannelMode::kStereo, 2);
  const std::vector<int16_t> expected = DecodeAll(stream);
  MemoryMpegReader reader(stream.data(), stream.size());
  CMpegFilePlayer player(&reader, 0);
  ASSERT_EQ(player.Open(0, static_cast<int32_t>(stream.size())), 0);
  reader.SetAvailable(200);  // the header and part of the first body
  std::vector<int16_t> pcm(2304);
  EXPECT_EQ(player.DecodeFrame(pcm.data()), -1);
  // The source catches up: the caller moves back to the body, and only the body is read.
  reader.SetAvailable(stream.size());
  reader.Seek(4, 0);
  ASSERT_EQ(player.DecodeFrame(pcm.data()), 0);
  EXPECT_EQ(pcm, std::vector<int16_t>(expected.begin(), expected.begin() + 2304));
  ASSERT_EQ(player.DecodeFrame(pcm.data()), 0);
  EXPECT_EQ(pcm, std::vector<int16_t>(expected.begin() + 2304, expected.end()));
}

TEST(MpegPlayer, FreeFormatFailsOpenAndEveryLaterHeader) {
  AudioPrintCapture capture;
  std::vector<uint8_t> stream = RandomStream(2, 44100, ChannelMode::kStereo, 3);
  std::vector<uint8_t> freeFirst = stream;
  freeFirst[2] &= 0x0F;  // bit-rate index 0
  MemoryMpegReader reader(freeFirst.data(), freeFirst.size());
  MpegDecoderHolder holder;
  EXPECT_FALSE(holder.Create(&reader, 0, static_cast<int32_t>(freeFirst.size())));
  // The header's "bad bit rate" assertion, then the player's.
  ASSERT_EQ(capture.Count(), 6u);
  EXPECT_NE(AudioPrintCapture::Lines()[1].text.find("bad bit rate"), std::string::npos);
  EXPECT_NE(AudioPrintCapture::Lines()[4].text.find("CMpegFilePlayer::Open GetHeader() failed 2"), std::string::npos);
  EXPECT_EQ(holder.Decoder(), nullptr);

  // Frame 2 of 3 in free format: its frame fails with the assertion, and so does each
  // later attempt (the reader now stands in its body).
  std::vector<uint8_t> later = stream;
  const size_t second = FrameLength(later, 0);
  ASSERT_EQ(later[second], 0xFF);
  later[second + 2] &= 0x0F;
  MemoryMpegReader laterReader(later.data(), later.size());
  ASSERT_TRUE(holder.Create(&laterReader, 0, static_cast<int32_t>(later.size())));
  capture.Clear();
  std::vector<uint8_t> pcm(4608 * 2);
  EXPECT_EQ(holder.Read(pcm.data(), 4608 * 2), 4608);
  EXPECT_EQ(capture.Count(), 4u);  // the assertion and "mpeg fail 1"
}

// A Layer II stream with an MPEG-1 Layer III frame between two of its frames.
TEST(MpegPlayer, Layer3FrameGivesOneFrameOfSilence) {
  AudioPrintCapture capture;
  const std::vector<uint8_t> layer2 = RandomStream(2, 44100, ChannelMode::kStereo, 2);
  const std::vector<int16_t> expected = DecodeAll(layer2);
  const long first = static_cast<long>(FrameLength(layer2, 0));
  std::vector<uint8_t> stream(layer2.begin(), layer2.begin() + first);
  // 128 kbit/s, 44.1 kHz, stereo, no CRC: 417 bytes with the header.
  const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
  stream.insert(stream.end(), header, header + 4);
  stream.insert(stream.end(), 413, uint8_t{0x5A});
  stream.insert(stream.end(), layer2.begin() + first, layer2.end());
  MemoryMpegReader reader(stream.data(), stream.size());
  MpegDecoderHolder holder;
  ASSERT_TRUE(holder.Create(&reader, 0, static_cast<int32_t>(stream.size())));
  std::vector<int16_t> pcm(2304 * 3, 0x1234);
  EXPECT_EQ(holder.Read(pcm.data(), 4608 * 3), 4608 * 2);
  EXPECT_EQ(std::vector<int16_t>(pcm.begin(), pcm.begin() + 2304),
            std::vector<int16_t>(expected.begin(), expected.begin() + 2304));
  for (size_t i = 2304; i < 4608; ++i) ASSERT_EQ(pcm[i], 0) << i;
  EXPECT_EQ(std::vector<int16_t>(pcm.begin() + 4608, pcm.end()),
            std::vector<int16_t>(expected.begin() + 2304, expected.end()));
}

// Streams whose side information or length asks for more than the frame holds decode
// without reading or writing outside the decoder (the sanitizer build watches).
TEST(MpegPlayer, HostileStreamsStayInsideTheDecoder) {
  AudioPrintCapture capture;
  std::vector<std::vector<uint8_t>> streams;
  // Valid headers of both layers and all modes followed by bodies of 0xFF (every
  // allocation at its largest, every grouped codeword out of range).
  for (uint32_t header : {0xFFFD0000u | 0xE000u, 0xFFFF0000u | 0xE040u, 0xFFF50000u | 0xE0C0u,
                          0xFFFF0000u | 0x1000u, 0xFFF70000u | 0xE070u}) {
    std::vector<uint8_t> s = {static_cast<uint8_t>(header >> 24), static_cast<uint8_t>(header >> 16),
                              static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
    s.insert(s.end(), 2200, 0xFF);
    streams.push_back(s);
  }
  streams.push_back({0xFF, 0xFD, 0xE0, 0x00, 1, 2, 3, 4, 5});  // a header and 5 bytes
  for (const std::vector<uint8_t>& s : streams) {
    for (int mmx : {0, 1}) {
      mpeg::SetMmxPresent(mmx);
      MemoryMpegReader reader(s.data(), s.size());
      MpegDecoderHolder holder;
      ASSERT_TRUE(holder.Create(&reader, 0, static_cast<int32_t>(s.size())));
      std::vector<uint8_t> pcm(4608 * 3 + 7);
      holder.Read(pcm.data(), static_cast<int>(pcm.size()));
    }
  }
  mpeg::SetMmxPresent(0);
  // Each refused header kind: no decoder.
  for (uint32_t header : {0x00000000u, 0xFFF9B000u, 0xFFFDF000u, 0xFFFDBC00u, 0xFFFD0000u, 0xFFE3B000u}) {
    const uint8_t s[8] = {static_cast<uint8_t>(header >> 24), static_cast<uint8_t>(header >> 16),
                          static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
    MemoryMpegReader reader(s, sizeof s);
    MpegDecoderHolder holder;
    EXPECT_FALSE(holder.Create(&reader, 0, 8)) << std::hex << header;
  }
}

// The fixed-point form on whole streams: music from libtwolame and random Layer I frames,
// against the reference decoder. Its truncating Q14 requantisation and 16-bit history
// keep it near 60 dB on music (53 dB on the random frames' quieter mix); a fault in
// either layer's fixed path falls far below 50.
TEST(MpegDecoding, FixedPointFormDecodesStreams) {
  const std::vector<uint8_t> music = EncodedMusic(44100, ChannelMode::kStereo, 256, 0.3);
  ASSERT_FALSE(music.empty());
  const std::vector<uint8_t> layer1 = RandomStream(1, 48000, ChannelMode::kJointStereo, 20, 98);
  const std::vector<uint8_t>* streams[2] = {&music, &layer1};
  for (const std::vector<uint8_t>* s : streams) {
    const std::vector<int16_t> ref = mpeg_tools::DecodeReference(*s).samples;
    mpeg::SetMmxPresent(1);
    const std::vector<int16_t> ours = DecodeAll(*s);
    mpeg::SetMmxPresent(0);
    ASSERT_EQ(ours.size(), ref.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      signal += static_cast<double>(ref[i]) * ref[i];
      noise += static_cast<double>(ours[i] - ref[i]) * (ours[i] - ref[i]);
    }
    const double snr = 10 * std::log10(signal / std::max(noise, 1e-9));
    EXPECT_GE(snr, 50.0);
  }
}

}  // namespace
