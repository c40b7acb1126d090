// The demo installation's music and event sounds: each piece decodes with the game's own
// decoder to whole frames of 44.1 kHz stereo (its ID3v1 tag after the last frame changes
// nothing) and its tag reads back; the section copy matches its piece; the music bank's
// entries state the lengths their streams decode to; every event sound is a playable WAV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"
#include "audio/sound.h"
#include "audio/tests/wav_file_support.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_music.h"
#include "tools/lib/demo_music_bank.h"

namespace {

const std::string kDemo = VORTREK_DEMO_DIR;
// 1152 samples in 2 channels of 2 bytes each make 4608 bytes.
constexpr uint32_t kFrameBytes = 1152 * 2 * 2;  // a Layer II frame of 16-bit stereo

// The PCM bytes the game's decoder makes of a stream, and its rate and channels.
struct Decoded {
  uint32_t bytes = 0;
  int rate = 0, channels = 0;
};
// Feeds the stream from memory to the decoder and adds up the bytes it returns; the PCM itself is
// thrown away. When the decoder can't be created the result stays all zero, so a caller's check of
// the rate or the channels fails.
Decoded Decode(const std::vector<uint8_t>& stream) {
  Decoded d;
  MemoryMpegReader reader(stream.data(), stream.size());
  MpegDecoderHolder holder;
  if (!holder.Create(&reader, 0, static_cast<int32_t>(stream.size()))) return d;
  d.rate = holder.Decoder()->nSampleRate;
  d.channels = holder.Decoder()->cChannels;
  // The buffer has the size of one decoder step, and each read overwrites the last one.
  std::vector<uint8_t> buffer(static_cast<size_t>(holder.Decoder()->cPcmStepBytes));
  // Zero and negative results both end the loop, so an error after some good frames still leaves
  // their bytes counted.
  for (int got; (got = holder.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0;) d.bytes += got;
  return d;
}

// Cuts a fixed-width text field out of the tag and drops what follows its first zero byte.
// "Replay" padded with zeros to 30 bytes comes back as "Replay"; a field with no zero byte, such
// as the 3-byte "TAG", comes back whole. The tag must hold at least at + size bytes.
std::string Field(const std::vector<uint8_t>& tag, size_t at, size_t size) {
  std::string text(tag.begin() + static_cast<long>(at), tag.begin() + static_cast<long>(at + size));
  return text.substr(0, text.find('\0'));
}

TEST(DemoMusic, TheReplayMusicDecodesToHalfAMinuteAndItsTagReadsBack) {
  const std::vector<uint8_t> file = test_files::ReadBytes(kDemo + "/" + demo_music::kReplayMusicFile);
  // The tag takes the last 128 bytes. A longer file makes end() - 128 valid and leaves something
  // to decode.
  ASSERT_GT(file.size(), 128u);
  const std::vector<uint8_t> tag(file.end() - 128, file.end());
  EXPECT_EQ(Field(tag, 0, 3), "TAG");
  EXPECT_EQ(Field(tag, 3, 30), "Replay");
  const Decoded d = Decode(std::vector<uint8_t>(file.begin(), file.end() - 128));
  EXPECT_EQ(d.rate, demo_music::kMusicRate);
  EXPECT_EQ(d.channels, 2);
  // One stereo sample pair takes 4 bytes, so bytes / 4 / rate gives seconds.
  EXPECT_NEAR(d.bytes / 4.0 / demo_music::kMusicRate, demo_music::kReplayMusicSeconds, 0.1);
}

TEST(DemoMusic, PiecesDecodeToWholeFramesAndTheirTagsReadBack) {
  const std::vector<DemoMusicPiece> pieces = DemoMusicPieces();
  ASSERT_EQ(pieces.size(), size_t{demo_music::kPieces});
  // The first piece has to carry the opening title in its file name, as the game's Sound class
  // spells it.
  EXPECT_NE(pieces[0].file.find(Sound::kOpeningTitle), std::string::npos);
  for (const DemoMusicPiece& piece : pieces) {
    SCOPED_TRACE(piece.file);
    const std::vector<uint8_t> file = test_files::ReadBytes(kDemo + "/" + demo_music::kMusicFolder + piece.file);
    ASSERT_GT(file.size(), 128u);
    const std::vector<uint8_t> tag(file.end() - 128, file.end());
    EXPECT_EQ(Field(tag, 0, 3), "TAG");
    // The tag's text fields follow the 3-byte marker in 30-byte steps: title at 3, artist at 33,
    // album at 63. The comparison is exact, so a text longer than 30 characters could not match.
    EXPECT_EQ(Field(tag, 3, 30), piece.title);
    EXPECT_EQ(Field(tag, 33, 30), piece.artist);
    EXPECT_EQ(Field(tag, 63, 30), piece.album);
    const std::vector<uint8_t> stream(file.begin(), file.end() - 128);
    const Decoded d = Decode(stream);
    EXPECT_EQ(d.rate, demo_music::kMusicRate);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.bytes % kFrameBytes, 0u);
    const double seconds = d.bytes / 4.0 / demo_music::kMusicRate;
    // A frame lasts 1152 / 44100 s, about 26 ms, so the tolerance is a little under four frames.
    EXPECT_NEAR(seconds, piece.seconds, 0.1);
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 30.0);
    // Here the decoder gets the file with its tag still attached, and must neither fail early nor
    // produce extra PCM from it.
    EXPECT_EQ(Decode(file).bytes, d.bytes) << "the tag decodes to nothing";
  }
  // The section file must equal the third piece byte for byte, tag included, so changing that
  // piece means writing the copy again.
  EXPECT_EQ(test_files::ReadBytes(kDemo + "/" + demo_music::kMusicFolder + demo_music::kSectionFile),
            test_files::ReadBytes(kDemo + "/" + demo_music::kMusicFolder + pieces[2].file));
}

TEST(DemoMusic, BankEntriesStateTheLengthsTheirStreamsDecodeTo) {
  const std::vector<sdt_tools::SdtEntry> entries = DemoMusicBankEntries();
  ASSERT_EQ(entries.size(), size_t{demo_music::kEntries});
  for (const sdt_tools::SdtEntry& e : entries) {
    EXPECT_EQ(e.flags, 0x25);
    EXPECT_EQ(e.rate, 44100);
    EXPECT_EQ(e.bits, 16);
    const Decoded d = Decode(e.data);
    // decodedLength counts PCM bytes, not samples or compressed bytes. Changing a stream means
    // updating its entry as well.
    EXPECT_EQ(e.decodedLength, d.bytes);
    EXPECT_EQ(e.decodedLength % kFrameBytes, 0u);
  }
}

TEST(DemoMusic, EventSoundsAreMonoWavsAndThePitLoopIsLayerTwo) {
  for (const char* file : Sound::kEventSoundFiles) {
    std::string path = file;
    // The game's names use backslashes and a lower-case folder. Both are changed to match the
    // demo's folders, which matters where file names are case-sensitive: "options\x.wav" becomes
    // "Options/x.wav".
    std::replace(path.begin(), path.end(), '\\', '/');
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));  // "Options", "Ambient"
    const audio_test::Pcm pcm = audio_test::ReadWav(kDemo + "/Audio/" + path);
    EXPECT_EQ(pcm.channels, 1) << path;
    EXPECT_EQ(pcm.rate, 22050) << path;
    EXPECT_GT(pcm.samples.size(), 2000u) << path;
  }
  // The pit loop is an MPEG stream, not a WAV, so it goes through Decode. Eight seconds at 44100 x
  // 4 bytes are 1,411,200 bytes.
  const Decoded pit = Decode(test_files::ReadBytes(kDemo + "/Audio/" + demo_music::kPitFile));
  EXPECT_EQ(pit.rate, 44100);
  EXPECT_EQ(pit.channels, 2);
  EXPECT_NEAR(pit.bytes / 4.0 / 44100, 8.0, 0.1);
}

}  // namespace
