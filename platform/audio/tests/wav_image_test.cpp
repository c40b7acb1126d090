// WAV images read chunk by chunk, and files read whole through the callbacks or the path layer.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/audio/pcm_image.h"
#include "platform/audio/tests/audio_test_support.h"

namespace {

// The values rise by one and wrap after 255, so a long run contains zeros, but with the default
// `first` it begins with 1.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

TEST(WavImage, Table) {
  // Stereo 16-bit makes frames of 4 bytes, so the 8-byte data chunks below hold two whole frames.
  const auto fmt16 = WavFormatBody(1, 2, 22050, 16);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    // When this is false, the rate, length and offset of the row are not compared, because
    // GetWavInfo fills in its result only on success.
    bool info;          // GetWavInfo succeeds
    uint32_t rate, dataLength;
    size_t dataOffset;
    bool plays;         // a voice takes it
  };
  // The data header claims 1000 bytes but only 8 follow. GetWavInfo cuts the length to the bytes
  // that are there.
  auto longData = WriteWavChunks({{"fmt ", fmt16}, {"data", Bytes(8), 1000}});
  auto withList = WriteWavChunks({{"LIST", Bytes(26)}, {"fmt ", fmt16}, {"data", Bytes(8)}});
  // Offsets count the 12-byte RIFF header, 8 bytes per chunk header and the chunk bodies. Plain is
  // 12 + 8 + 16 + 8 = 44; the 26-byte LIST chunk adds 34 and makes 78; the 3-byte chunk takes 8 +
  // 3 + 1 of padding and makes 56. The last four rows can be described but not played: "no whole
  // frame" has 3 bytes where one frame needs 4.
  const Case cases[] = {
      {"plain", WriteWavChunks({{"fmt ", fmt16}, {"data", Bytes(8)}}), true, 22050, 8, 44, true},
      {"data before fmt", WriteWavChunks({{"data", Bytes(8)}, {"fmt ", fmt16}}), true, 22050, 8, 20, true},
      {"a LIST chunk first", withList, true, 22050, 8, 78, true},
      {"an odd chunk is padded", WriteWavChunks({{"junk", Bytes(3)}, {"fmt ", fmt16}, {"data", Bytes(4)}}),
       true, 22050, 4, 56, true},
      {"a data chunk longer than the file is cut", longData, true, 22050, 8, 44, true},
      {"a 5-byte file", {'R', 'I', 'F', 'F', 0}, false, 0, 0, 0, false},
      {"no data chunk", WriteWavChunks({{"fmt ", fmt16}}), false, 0, 0, 0, false},
      {"a cut fmt chunk", WriteWavChunks({{"fmt ", Bytes(10)}, {"data", Bytes(8)}}), false, 0, 0, 0, false},
      {"not RIFF", std::vector<uint8_t>(64, 'x'), false, 0, 0, 0, false},
      {"a non-PCM format", WriteWavChunks({{"fmt ", WavFormatBody(85, 2, 44100, 0)}, {"data", Bytes(8)}}),
       true, 44100, 8, 44, false},
      {"24-bit PCM", WritePcmWav(1, 8000, 24, Bytes(9)), true, 8000, 9, 44, false},
      {"three channels", WritePcmWav(3, 8000, 16, Bytes(12)), true, 8000, 12, 44, false},
      {"no whole frame", WritePcmWav(2, 8000, 16, Bytes(3)), true, 8000, 3, 44, false},
  };
  // The recording output stands in for a sound device. One voice takes all the images in turn, so
  // a playable one is often followed by a refused one.
  snd::SelectOutput(snd::OutputKind::kRecording);
  snd::Driver* driver = snd::OpenDigitalDriver(22050, 16, 2);
  snd::Voice* voice = snd::AllocateVoice(driver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snd::WavInfo info;
    ASSERT_EQ(snd::GetWavInfo(c.image.data(), c.image.size(), &info), c.info);
    if (c.info) {
      EXPECT_EQ(info.rate, c.rate);
      EXPECT_EQ(info.dataLength, c.dataLength);
      EXPECT_EQ(info.dataOffset, c.dataOffset);
      // Holds for the cut chunk too: whoever reads dataLength bytes from dataOffset stays inside
      // the image.
      EXPECT_LE(info.dataOffset + info.dataLength, c.image.size());
    }
    EXPECT_EQ(snd::SetVoiceImage(voice, c.image.data(), c.image.size()), c.plays);
    // An image that is refused leaves the voice free even when the row before had given it a
    // playable one.
    EXPECT_EQ(snd::VoiceStatus(voice), c.plays ? snd::kVoiceDone : snd::kVoiceFree);
  }
  snd::CloseDriver(driver);
  // The choice of output is not tied to a driver and outlives this one, so it is put back for the
  // tests that follow.
  snd::SelectOutput(snd::OutputKind::kDevice);
}

TEST(WavImage, WrittenRecordingReadsBack) {
  const std::string path = ::testing::TempDir() + "snd_recording.wav";
  const std::vector<int16_t> samples = {1, -2, 300, -32768, 32767, 0};
  // The count is in frames, not samples: 3 frames of 2 channels are the 6 values above.
  ASSERT_TRUE(snd::WriteWavFile(path, samples.data(), 3, 2, 44100));
  snd::Block* block = snd::ReadFile(path.c_str());
  ASSERT_NE(block, nullptr);
  snd::PcmImage pcm;
  // The PcmImage points into the block's bytes and owns nothing, so the block must not be freed
  // before the last use of it.
  ASSERT_TRUE(snd::ReadPcmImage(snd::BlockData(block), snd::BlockSize(block), &pcm));
  EXPECT_EQ(pcm.rate, 44100u);
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.frames, 3u);
  // Byte for byte what the tools' writer makes of the same samples.
  EXPECT_EQ(std::vector<uint8_t>(snd::BlockData(block), snd::BlockData(block) + snd::BlockSize(block)),
            WritePcmWav16(2, 44100, samples));
  snd::FreeBlock(block);
  std::remove(path.c_str());
}

// Memory files served through the four callbacks, as the game's bank layer serves them.
struct MemoryFiles {
  // The callbacks are static functions with no object to work on, so the files and the open
  // handles live in statics that all tests of this program share.
  static std::map<std::string, std::vector<uint8_t>>& Files() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
  }
  // `length` is kept apart from the stored bytes, so a file can claim to be shorter or longer than
  // it is.
  struct Open {
    std::string name;
    size_t at = 0;
    size_t length = 0;  // what a seek to the end reports
  };
  static std::map<intptr_t, Open>& Handles() {
    static std::map<intptr_t, Open> handles;
    return handles;
  }
  // A negative value means the real size. OpenFn copies it into the handle, so it must be set
  // before the file is opened.
  static inline int64_t reportedLength = -1;  // overrides the length seen by seeking
  static inline int closes = 0;
  // Names must match exactly, including case and backslashes. Handles are numbered from the count
  // of open ones, starting at 10, so a number comes round again after a close.
  static bool OpenFn(const char* name, intptr_t* handle) {
    auto it = Files().find(name);
    if (it == Files().end()) return false;
    *handle = static_cast<intptr_t>(Handles().size() + 10);
    Handles()[*handle] = {name, 0, reportedLength >= 0 ? static_cast<size_t>(reportedLength) : it->second.size()};
    return true;
  }
  static void CloseFn(intptr_t handle) {
    Handles().erase(handle);
    ++closes;
  }
  // Type 2 goes to the end and ignores the offset, type 1 moves from the current place, and others
  // count from the start. The new place is returned, which is how a caller learns the length.
  static int32_t SeekFn(intptr_t handle, int32_t offset, int32_t type) {
    Open& o = Handles()[handle];
    o.at = type == 2 ? o.length : (type == 1 ? o.at + offset : static_cast<size_t>(offset));
    return static_cast<int32_t>(o.at);
  }
  static uint32_t ReadFn(intptr_t handle, void* buffer, uint32_t bytes) {
    Open& o = Handles()[handle];
    const auto& data = Files()[o.name];
    // The limit is the stored bytes, not the reported length: asking for 500 of 300 gives 300. The
    // comparison comes first because the unsigned subtraction would wrap once the place is past
    // the end.
    const size_t n = std::min<size_t>(bytes, data.size() > o.at ? data.size() - o.at : 0);
    std::memcpy(buffer, data.data() + o.at, n);
    o.at += n;
    return static_cast<uint32_t>(n);
  }
  static snd::FileCallbacks Callbacks() {
    snd::FileCallbacks cb;
    cb.open = OpenFn;
    cb.close = CloseFn;
    cb.seek = SeekFn;
    cb.read = ReadFn;
    return cb;
  }
};

TEST(WholeFileRead, GoesThroughTheCallbacksOnceRegistered) {
  MemoryFiles::Files()["SOUNDS\\HORN.WAV"] = Bytes(300);
  // The counter is static, so closes from earlier use would spoil the count checked at the end.
  MemoryFiles::closes = 0;
  snd::SetFileCallbacks(MemoryFiles::Callbacks());
  struct Case {
    const char* name;
    int64_t reportedLength;
    size_t size;  // 0: no block
  };
  const Case cases[] = {
      {"SOUNDS\\HORN.WAV", -1, 300},
      {"SOUNDS\\HORN.WAV", 120, 120},                  // a section: its own length, not the file's
      {"SOUNDS\\HORN.WAV", 500, 300},                  // the source runs short: what came is kept
      {"SOUNDS\\HORN.WAV", 0, 0},                      // empty
      {"SOUNDS\\HORN.WAV", int64_t{257} << 20, 0},     // above 256 MiB: refused before allocating
      {"SOUNDS\\MISSING.WAV", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reportedLength));
    MemoryFiles::reportedLength = c.reportedLength;
    snd::Block* block = snd::ReadFile(c.name);
    // Rows that expect no block pass a null one here and to FreeBlock, and the size must then read
    // as 0.
    EXPECT_EQ(snd::BlockSize(block), c.size);
    if (block) {
      EXPECT_EQ(snd::BlockData(block)[0], 1);
    }
    snd::FreeBlock(block);
  }
  // Six rows, but the missing file is never opened. The empty and the oversized file are opened
  // and must be closed as well, although they give no block.
  EXPECT_EQ(MemoryFiles::closes, 5);  // every open was closed
  EXPECT_TRUE(MemoryFiles::Handles().empty());
  // Empty callbacks send ReadFile back to the path layer. Left registered, they would keep serving
  // these memory files to later tests.
  snd::SetFileCallbacks({});
  MemoryFiles::reportedLength = -1;
}

TEST(WholeFileRead, ReadsPlainFilesThroughThePathLayerWithoutCallbacks) {
  // Callbacks take precedence over the path layer, so none may be registered here, whichever test
  // ran before.
  snd::SetFileCallbacks({});
  const std::string folder = ::testing::TempDir() + "snd_files";
  std::filesystem::create_directories(folder);
  const auto image = WritePcmWav16(1, 11025, {5, 6, 7});
  FILE* f = std::fopen((folder + "/Horn.wav").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
  // Named the Windows way, in other letter case.
  snd::Block* block = snd::ReadFile((folder + "\\HORN.WAV").c_str());
  ASSERT_NE(block, nullptr);
  snd::WavInfo info;
  ASSERT_TRUE(snd::GetWavInfo(block, &info));
  EXPECT_EQ(info.rate, 11025u);
  // Three mono 16-bit samples are 6 bytes.
  EXPECT_EQ(info.dataLength, 6u);
  snd::FreeBlock(block);
  EXPECT_EQ(snd::ReadFile((folder + "/none.wav").c_str()), nullptr);
  EXPECT_EQ(snd::ReadFile(""), nullptr);
  std::filesystem::remove_all(folder);
}

using BlockOnVoice = snd_test::RecordingDriver;

TEST_F(BlockOnVoice, FreeingABlockAVoicePlaysSilencesTheVoice) {
  const std::string path = ::testing::TempDir() + "snd_block.wav";
  // 4000 frames against the 10 rendered before the block is freed: the voice is still in the
  // middle of its data at that moment.
  const std::vector<int16_t> samples(4000, 1234);
  ASSERT_TRUE(snd::WriteWavFile(path, samples.data(), samples.size(), 1, 44100));
  snd::Block* block = snd::ReadFile(path.c_str());
  ASSERT_NE(block, nullptr);
  snd::Voice* voice = snd::AllocateVoice(driver_);
  ASSERT_TRUE(snd::SetVoiceImage(voice, block));
  snd::StartVoice(voice);
  EXPECT_EQ(Render(10)[0], 1234);
  // The voice must let go of the block as it is freed. Otherwise the next render would read memory
  // that is no longer there; instead it gives silence and the voice is free again.
  snd::FreeBlock(block);
  EXPECT_EQ(snd::VoiceStatus(voice), snd::kVoiceFree);
  EXPECT_THAT(Render(10), ::testing::Each(0));
  std::remove(path.c_str());
}

}  // namespace
