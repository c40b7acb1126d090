// Sound banks through the library's file callbacks: entries as made-up WAV files, MPEG
// entries decoded on the fly, virtual names, the bounded seeks and reads, hostile banks,
// the stdio file reader and the demo installation's music bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/audio_files.h"
#include "audio/sound_bank.h"
#include "audio/tests/audio_device_support.h"
#include "audio/tests/mpeg_test_support.h"
#include "engine/util/byte_io.h"
#include "platform/audio/tests/stream_test_support.h"
#include "tools/lib/demo_music_bank.h"
#include "tools/lib/mpeg_writer.h"
#include "tools/lib/sdt_writer.h"

namespace {

using audio_test::AsStereo;
using audio_test::DeviceTest;
using audio_test::Layer2;
using audio_test::Ramp;
using audio_test::Tone;
using sdt_tools::SdtEntry;
using snd_test::EndRecorder;

// An MPEG entry over a real Layer II stream, stating the PCM bytes it decodes to.
SdtEntry MpegEntryOf(const std::vector<uint8_t>& stream, int channels, int rate) {
  // DecodeAll returns 16-bit samples counted over both channels, so doubling its size gives bytes
  // without a further factor for `channels`. The figure comes from the same decoder the bank tests
  // compare against, which lets them demand exact sizes.
  return sdt_tools::MpegEntry(stream, channels, rate, static_cast<uint32_t>(DecodeAll(stream).size() * 2));
}

// Serialises expected samples so they can be compared directly with the byte vectors that the read
// callback delivers.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  ByteWriter w;
  for (int16_t s : samples) w.I16(s);
  return w.Bytes();
}

// Reads an open handle through the callbacks in pieces of `piece` bytes until a short read.
std::vector<uint8_t> ReadAll(intptr_t handle, uint32_t piece) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    const uint32_t got = AudioFileRead(handle, buffer.data(), piece);
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    // A short read is the only sign of the end. When the form is an exact multiple of `piece`, one
    // further read returning 0 ends the loop. Only `got` bytes are appended, because the callback
    // pads the rest of the buffer with zeros.
    if (got < piece) break;
  }
  return out;
}

class SoundBanks : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(1);
    EndRecorder::Reset();
  }
  std::shared_ptr<SoundBank> OpenBank(const std::vector<uint8_t>& bank, int32_t id = 7) {
    // The file name carries the id, so banks opened side by side in one test need different ids
    // both for the device and to avoid overwriting each other's file.
    const std::string file = "BANK" + std::to_string(id) + ".SDT";
    Write(file, bank);
    // The device joins folder and file name as they are, so the separator has to be part of the
    // folder.
    const std::string folder = folder_.Path() + "/";
    EXPECT_TRUE(device_.OpenBank({folder.c_str(), file.c_str()}, id));
    return device_.FindBankById(id);
  }
  // Opens entry `index` and then its virtual name through the callbacks.
  intptr_t OpenEntry(SoundBank& bank, uint32_t index) {
    // The entry must be selected first: the virtual name carries just the bank's handle, not an
    // entry index. The handle that comes back is the bank's own, so it stays usable when a test
    // opens another entry of the same bank.
    EXPECT_EQ(bank.OpenEntry(index), 0);
    intptr_t handle = -1;
    EXPECT_TRUE(AudioFileOpen(BankEntryName(bank.Handle()).c_str(), &handle));
    EXPECT_EQ(handle, bank.Handle());
    return handle;
  }
  // Plays the entry open in `bank` as a library stream to its end; what was rendered, with
  // 2000 frames past the end.
  std::vector<int16_t> PlayEntry(SoundBank& bank, size_t frames) {
    // Relies on the caller having opened an entry already. Closing the stream also closes that
    // entry, so each further call needs a new OpenEntry first.
    snd::Stream* stream = snd::OpenStream(device_.Driver(), BankEntryName(bank.Handle()).c_str());
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return {};
    // Registered before the stream starts, so an end reported early is still counted.
    snd::RegisterStreamCallback(stream, &EndRecorder::Callback);
    snd::StartStream(stream);
    std::vector<int16_t> out = Render(frames + 2000);
    EXPECT_EQ(EndRecorder::WaitFor(1), 1);
    snd::CloseStream(stream);
    // The recorder is shared static state. Without this reset, the end counted here would still be
    // there when the next PlayEntry in the same test waits for its own.
    EndRecorder::Reset();
    return out;
  }
};

TEST_F(SoundBanks, EntriesArePresentedAsWavFilesWithTheirFormatAndLength) {
  struct Case {
    const char* what;
    SdtEntry entry;
    uint32_t length, channels, rate, byteRate, blockAlign, bits;
  };
  SdtEntry mpeg = MpegEntryOf(Layer2(44100, mpeg_tools::ChannelMode::kStereo, 192, 0.3), 2, 44100);
  mpeg.flags = 0x25;
  // Replaces the length the stream really decodes to, so the 88200 expected below shows that the
  // header repeats the entry's stated figure. The byte rate follows from the format: 44100 frames
  // of 2 channels times 2 bytes is 176400.
  mpeg.decodedLength = 88200;
  SdtEntry eight = sdt_tools::PcmEntry(2, 11025, Ramp(100));
  // The 100 samples still occupy 200 bytes. Read as 8-bit stereo, a frame takes 2 bytes, which
  // gives the expected block size of 2 and 11025 * 2 = 22050 bytes per second.
  eight.bits = 8;
  const Case cases[] = {
      {"mono 16-bit PCM", sdt_tools::PcmEntry(1, 22050, Ramp(500)), 1000, 1, 22050, 44100, 2, 16},
      {"stereo MPEG with its decoded length", mpeg, 88200, 2, 44100, 176400, 4, 16},
      {"stereo 8-bit PCM", eight, 200, 2, 11025, 22050, 2, 8},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({c.entry}), id++);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->OpenEntry(0), 0);
    // The form is the 44-byte header plus the data, while the RIFF size field leaves out its own
    // first 8 bytes. For 1000 data bytes that makes 1044 here and 1036 in the field.
    EXPECT_EQ(bank->FormLength(), c.length + 44);
    ByteReader h(bank->Header(), kWavHeaderBytes);
    EXPECT_EQ(h.FixedString(4), "RIFF");
    EXPECT_EQ(h.U32(), c.length + 36);
    EXPECT_EQ(h.FixedString(4), "WAVE");
    EXPECT_EQ(h.FixedString(4), "fmt ");
    EXPECT_EQ(h.U32(), 16u);
    EXPECT_EQ(h.U16(), 1u);
    EXPECT_EQ(h.U16(), c.channels);
    EXPECT_EQ(h.U32(), c.rate);
    EXPECT_EQ(h.U32(), c.byteRate);
    EXPECT_EQ(h.U16(), c.blockAlign);
    EXPECT_EQ(h.U16(), c.bits);
    EXPECT_EQ(h.FixedString(4), "data");
    EXPECT_EQ(h.U32(), c.length);
  }
}

TEST_F(SoundBanks, ReadsServeTheHeaderFirstThenTheData) {
  const SdtEntry entry = sdt_tools::PcmEntry(1, 22050, Ramp(500));
  std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({entry}));
  const intptr_t handle = OpenEntry(*bank, 0);
  const std::vector<uint8_t> header(bank->Header(), bank->Header() + kWavHeaderBytes);
  std::vector<uint8_t> first(10), second(100);
  EXPECT_EQ(AudioFileRead(handle, first.data(), 10), 10u);
  EXPECT_EQ(first, std::vector<uint8_t>(header.begin(), header.begin() + 10));
  EXPECT_EQ(AudioFileRead(handle, second.data(), 100), 100u);
  // This read crosses from header to data: 10 of the 44 header bytes are gone, so 34 remain and
  // the other 66 of the 100 bytes come from the entry.
  EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 34),
            std::vector<uint8_t>(header.begin() + 10, header.end()));
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 34, second.end()),
            std::vector<uint8_t>(entry.data.begin(), entry.data.begin() + 66));
  // The rest, then a read past the form: zeros after the last real byte, the real count.
  std::vector<uint8_t> rest(2000, 0xAA);
  EXPECT_EQ(AudioFileRead(handle, rest.data(), 2000), 1000u - 66u);
  EXPECT_TRUE(std::equal(entry.data.begin() + 66, entry.data.end(), rest.begin()));
  EXPECT_TRUE(std::all_of(rest.begin() + (1000 - 66), rest.end(), [](uint8_t b) { return b == 0; }));
  std::fill(rest.begin(), rest.end(), 0xAA);
  EXPECT_EQ(AudioFileRead(handle, rest.data(), 100), 0u);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.begin() + 100, [](uint8_t b) { return b == 0; }));
}

TEST_F(SoundBanks, SeeksMoveWithinTheEntryAndHonourTheEndOnlyWithoutAnOffset) {
  std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({sdt_tools::PcmEntry(1, 22050, Ramp(500))}));
  const intptr_t handle = OpenEntry(*bank, 0);
  struct Step {
    int32_t offset, type, result;
  };
  // Each row starts from the position the previous one left, so the order matters. The {0, 1, 15}
  // rows move nothing and just report the position: they prove that the refused end seek and the
  // failed -20 (15 - 20 is before the start) both left it at 15.
  const Step steps[] = {
      {0, 2, 1044},  // the end: the whole WAV form
      {0, 0, 0},     {10, 1, 10}, {5, 1, 15},
      {7, 2, 0},     // an end with an offset is refused without moving
      {0, 1, 15},    {-20, 1, 0},  // before the start: the move fails
      {0, 1, 15},    {100, 0, 100},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(AudioFileSeek(handle, s.offset, s.type), s.result) << s.offset << " " << s.type;
  }
  // A plain file's seeks are the file's own.
  const std::string path = Write("PLAIN.BIN", std::vector<uint8_t>(300, 1));
  intptr_t plain = -1;
  ASSERT_TRUE(AudioFileOpen(path.c_str(), &plain));
  EXPECT_EQ(AudioFileSeek(plain, 0, 2), 300);
  // An end seek with an offset works here, 300 - 50 = 250, whereas a bank entry refuses the same
  // request.
  EXPECT_EQ(AudioFileSeek(plain, -50, 2), 250);
  EXPECT_EQ(AudioFileSeek(plain, 20, 0), 20);
  AudioFileClose(plain);
}

TEST_F(SoundBanks, VirtualNamesReachOpenBanksOnly) {
  struct Case {
    const char* name;
    int handle;
  };
  // Once the escapes are resolved, each virtual name begins with four backslashes. The number
  // after them is the handle and stops at a comma, so "7,300.mp3" gives 7. Without digits, or with
  // anything before the backslashes, the result is -1.
  const Case cases[] = {
      {"\\\\\\\\12", 12},  {"\\\\\\\\7,300.mp3", 7}, {"\\\\\\\\", -1},  {"\\\\\\\\x", -1},
      {"MUSIC.WAV", -1},   {"a\\\\\\\\12", -1},       {nullptr, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualNameHandle(c.name), c.handle) << (c.name ? c.name : "null");
  EXPECT_EQ(MpegSectionName(9, 4000), "\\\\\\\\9,4000.mp3");

  std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({sdt_tools::PcmEntry(1, 22050, Ramp(50))}));
  // Taken while the bank is open, because the last check needs the same name after the bank has
  // been closed.
  const std::string name = BankEntryName(bank->Handle());
  intptr_t handle = -1;
  ASSERT_TRUE(AudioFileOpen(name.c_str(), &handle));
  EXPECT_EQ(handle, bank->Handle());
  // The library's close of a bank handle closes the bank's entry, never the bank.
  ASSERT_EQ(bank->OpenEntry(0), 0);
  AudioFileClose(handle);
  EXPECT_EQ(bank->CurrentEntry(), -1);
  EXPECT_EQ(bank->OpenEntry(0), 0);
  // With the bank closed the name is an ordinary file name, and there is no such file.
  device_.CloseBank(7);
  EXPECT_EQ(device_.FindBankById(7), nullptr);
  EXPECT_EQ(device_.BankCount(), 0u);
  EXPECT_FALSE(AudioFileOpen(name.c_str(), &handle));
}

TEST_F(SoundBanks, OpenBankRefusesIdsInUseEmptyPathsAndMissingFiles) {
  std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({sdt_tools::PcmEntry(1, 22050, Ramp(50))}), 3);
  ASSERT_NE(bank, nullptr);
  const std::string folder = folder_.Path() + "/";
  EXPECT_FALSE(device_.OpenBank({folder.c_str(), "BANK3.SDT"}, 3)) << "id in use";
  EXPECT_FALSE(device_.OpenBank({nullptr, nullptr}, 4));
  EXPECT_FALSE(device_.OpenBank({"", ""}, 4));
  EXPECT_FALSE(device_.OpenBank({folder.c_str(), "MISSING.SDT"}, 4));
  // Refused opens must leave nothing registered: the count stays at 1 and id 4 is still unused.
  EXPECT_EQ(device_.BankCount(), 1u);
  EXPECT_EQ(device_.FindBankById(4), nullptr);
  EXPECT_EQ(device_.FindBankByHandle(bank->Handle()), bank);
  EXPECT_EQ(bank->Name(), folder + "BANK3.SDT");
}

TEST_F(SoundBanks, MpegEntriesReadAsTheirDecodedFrames) {
  const std::vector<uint8_t> stream = Layer2(44100, mpeg_tools::ChannelMode::kStereo, 192, 0.5);
  const std::vector<int16_t> pcm = DecodeAll(stream);
  ASSERT_FALSE(pcm.empty());
  const SdtEntry entry = MpegEntryOf(stream, 2, 44100);
  // A PCM entry after it: the decoder must stop at the MPEG entry's own end.
  std::shared_ptr<SoundBank> bank =
      OpenBank(sdt_tools::WriteSoundBank({entry, sdt_tools::PcmEntry(1, 22050, Ramp(3000))}));
  const intptr_t handle = OpenEntry(*bank, 0);
  EXPECT_EQ(bank->Kind(), 1);
  EXPECT_EQ(AudioFileSeek(handle, 0, 2), static_cast<int32_t>(pcm.size() * 2 + 44));
  EXPECT_EQ(AudioFileSeek(handle, 0, 0), 0);
  // 4608 bytes is the PCM of one stereo Layer II frame (1152 * 2 * 2), but the header shifts it,
  // so the first such read holds 44 header bytes and 4564 of sound. 333 is odd and splits 16-bit
  // samples between reads.
  for (uint32_t piece : {1000u, 4608u, 333u}) {
    SCOPED_TRACE(piece);
    // Opening the entry again starts it over from the header, so one handle serves all three
    // passes.
    ASSERT_EQ(bank->OpenEntry(0), 0);
    const std::vector<uint8_t> all = ReadAll(handle, piece);
    ASSERT_EQ(all.size(), pcm.size() * 2 + 44);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 44, all.end()), Bytes16(pcm));
  }
  // Stated longer than its frames: the decoder's silence fills up, counted as nothing.
  SdtEntry longer = entry;
  longer.decodedLength += 10000;
  std::shared_ptr<SoundBank> other = OpenBank(sdt_tools::WriteSoundBank({longer}), 8);
  const intptr_t second = OpenEntry(*other, 0);
  std::vector<uint8_t> skip(44 + pcm.size() * 2);
  EXPECT_EQ(AudioFileRead(second, skip.data(), static_cast<uint32_t>(skip.size())), skip.size());
  // 12000 bytes run through the 10000 added to the stated length and 2000 beyond it. The 0xAA fill
  // shows that the zeros were written by the read and not left over.
  std::vector<uint8_t> past(12000, 0xAA);
  EXPECT_EQ(AudioFileRead(second, past.data(), 12000), 0u);
  EXPECT_TRUE(std::all_of(past.begin(), past.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SoundBanks, AnEntryThatCannotBeReadFailsAloneAndTheBankStaysOpen) {
  AudioPrintCapture capture;  // the decoder's assertion for the entry it will not open
  const SdtEntry good = sdt_tools::PcmEntry(1, 22050, Ramp(400));
  const std::vector<uint8_t> stream = Layer2(22050, mpeg_tools::ChannelMode::kMono, 64, 0.2);
  struct Case {
    const char* what;
    SdtEntry entry;
  };
  std::vector<Case> cases;
  SdtEntry e = MpegEntryOf(stream, 1, 22050);
  // Assigning instead of combining drops the other flags, so the entry no longer announces a
  // decoded length although the field is still filled in.
  e.flags = sdt_tools::kMpeg;
  cases.push_back({"MPEG without its decoded length", e});
  e = MpegEntryOf(stream, 1, 22050);
  // The size stays the same, so the bank's layout remains valid. Bytes of 0x11 never contain the
  // run of set bits that begins an MPEG frame, so the decoder finds nothing to open.
  std::fill(e.data.begin(), e.data.end(), 0x11);
  cases.push_back({"MPEG the decoder will not open", e});
  e = good;
  e.offset = 1 << 20;
  cases.push_back({"offset past the file", e});
  e = good;
  e.statedLength = 1 << 20;
  cases.push_back({"stored length past the file", e});
  for (int rate : {0, 7999, 48001}) {
    e = good;
    e.rate = static_cast<uint16_t>(rate);
    cases.push_back({"rate out of range", e});
  }
  for (int bits : {0, 24}) {
    e = good;
    e.bits = static_cast<uint8_t>(bits);
    cases.push_back({"bits neither 8 nor 16", e});
  }
  e = MpegEntryOf(stream, 1, 22050);
  // Above 2147483647, the largest value the signed 32-bit seek offsets and results can express.
  e.decodedLength = 0xF0000000u;
  cases.push_back({"huge decoded length", e});
  int32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad entry comes first and the good one second, so opening entry 1 after the failure
    // shows that the bank still works. With two entries, index 2 is the first one outside the
    // directory.
    std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank({c.entry, good}), id++);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->OpenEntry(0), 1);
    EXPECT_EQ(bank->CurrentEntry(), -1);
    EXPECT_EQ(bank->OpenEntry(2), 1) << "beyond the directory";
    EXPECT_EQ(bank->OpenEntry(1), 0);
  }
  // An entry header cut by the file's end.
  std::vector<uint8_t> cut = sdt_tools::WriteSoundBank({good});
  // Keeps the count, the single offset and 20 bytes of the entry header. The directory is whole,
  // so the bank opens and just the entry fails.
  cut.resize(4 + 4 + 20);
  std::shared_ptr<SoundBank> bank = OpenBank(cut, id++);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->OpenEntry(0), 1);
}

TEST_F(SoundBanks, BanksWhoseDirectoryDoesNotFitTheFileAreRefused) {
  const SdtEntry good = sdt_tools::PcmEntry(1, 22050, Ramp(40));
  const std::string folder = folder_.Path() + "/";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The second argument overrides the count written to the file. With 2^32 - 1 entries, a
  // directory size computed in 32 bits, 4 + 4 * count, wraps to 0 and would seem to fit any file.
  const Case cases[] = {
      {"a 3-byte file", {1, 0, 0}},
      {"an empty file", {}},
      {"a count beyond the file", sdt_tools::WriteSoundBank({good}, 1000)},
      {"a count of 2^32 - 1", sdt_tools::WriteSoundBank({good}, 0xFFFFFFFFu)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("BAD.SDT", c.bytes);
    EXPECT_FALSE(device_.OpenBank({folder.c_str(), "BAD.SDT"}, 1));
    EXPECT_EQ(device_.BankCount(), 0u);
  }
  // No entries at all is a bank, with nothing to open.
  Write("EMPTY.SDT", sdt_tools::WriteSoundBank({}));
  ASSERT_TRUE(device_.OpenBank({folder.c_str(), "EMPTY.SDT"}, 1));
  EXPECT_EQ(device_.FindBankById(1)->OpenEntry(0), 1);
}

TEST_F(SoundBanks, LibraryStreamsPlayEntriesByTheirVirtualNames) {
  const std::vector<int16_t> tone = Tone(300, 22050, 9000, 1);
  const std::vector<int16_t> stereo = Tone(500, 22050, 7000, 2, 5000);
  const std::vector<uint8_t> mpeg = Layer2(22050, mpeg_tools::ChannelMode::kMono, 64, 0.4);
  const std::vector<int16_t> decoded = DecodeAll(mpeg);
  std::shared_ptr<SoundBank> bank = OpenBank(sdt_tools::WriteSoundBank(
      {sdt_tools::PcmEntry(1, 22050, tone), sdt_tools::PcmEntry(2, 22050, stereo), MpegEntryOf(mpeg, 1, 22050)}));
  struct Case {
    uint32_t entry;
    const std::vector<int16_t>& pcm;
    int channels;
  };
  // Entry 0 is played again at the end, after a stereo and an MPEG entry, to show that no format
  // or position carries over.
  const Case cases[] = {{0, tone, 1}, {1, stereo, 2}, {2, decoded, 1}, {0, tone, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_EQ(bank->OpenEntry(c.entry), 0);
    const size_t frames = c.pcm.size() / c.channels;
    EXPECT_EQ(PlayEntry(*bank, frames), AsStereo(c.pcm, c.channels, frames + 2000));
    EXPECT_EQ(bank->CurrentEntry(), -1) << "the library's close closed the entry";
  }
}

TEST_F(SoundBanks, CloseBankAndShutdownLeaveNothingOpen) {
  const std::vector<uint8_t> stream = Layer2(22050, mpeg_tools::ChannelMode::kMono, 64, 0.2);
  OpenBank(sdt_tools::WriteSoundBank({MpegEntryOf(stream, 1, 22050)}), 1);
  std::shared_ptr<SoundBank> second = OpenBank(sdt_tools::WriteSoundBank({MpegEntryOf(stream, 1, 22050)}), 2);
  // Bank 1 is reached through the device alone, while `second` keeps its bank object alive so that
  // its state can be examined after Shutdown.
  ASSERT_EQ(device_.FindBankById(1)->OpenEntry(0), 0);
  ASSERT_EQ(second->OpenEntry(0), 0);
  std::vector<uint8_t> some(500);
  // Takes the header and 456 decoded bytes, so Shutdown meets an entry whose decoder is already in
  // the middle of its stream.
  EXPECT_EQ(AudioFileRead(second->Handle(), some.data(), 500), 500u);
  device_.CloseBank(1);
  EXPECT_EQ(device_.FindBankById(1), nullptr);
  EXPECT_EQ(device_.BankCount(), 1u);
  device_.Shutdown();
  EXPECT_EQ(device_.BankCount(), 0u);
  EXPECT_EQ(second->Handle(), -1);
  EXPECT_EQ(second->CurrentEntry(), -1);
}

TEST(FileReader, OpensOnceCountsReferencesAndReadsTheWholeFile) {
  TempFolder folder;
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(audio_test::WriteBytes(folder / "DATA.BIN", bytes));
  FileReader reader;
  FILE* handle = reader.Open((folder / "DATA.BIN").c_str());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(reader.Open((folder / "DATA.BIN").c_str()), handle) << "an open reader keeps its file";
  // The second Open did not raise the count, so the single Close below brings it back to 0.
  EXPECT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.Seek(100, SEEK_SET), 0);
  EXPECT_EQ(reader.Tell(), 100);
  EXPECT_EQ(reader.Size(), 5000);
  EXPECT_EQ(reader.Tell(), 0) << "Size leaves the position at the start";
  const uint8_t* all = reader.LoadAll();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(all, all + reader.LoadedSize()), bytes);
  // The decoder's read stops at the limit.
  reader.SetLimit(4000);
  ASSERT_EQ(reader.Seek(3990, SEEK_SET), 0);
  uint8_t ten[20];
  EXPECT_EQ(reader.Read(ten, 20, 0), 10);
  EXPECT_EQ(reader.Read(ten, 20, 0), 0);
  reader.Close();
  EXPECT_EQ(reader.Handle(), nullptr);
  EXPECT_EQ(reader.Count(), 0);
  EXPECT_EQ(reader.LoadedSize(), 0u);
  // Without a file every operation gives its failure value.
  EXPECT_EQ(reader.Read(ten, size_t{5}), 0u);
  EXPECT_EQ(reader.Seek(0, SEEK_SET), -1);
  EXPECT_EQ(reader.Size(), 0);
  EXPECT_EQ(reader.Tell(), 0);
  EXPECT_EQ(reader.LoadAll(), nullptr);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Open((folder / "MISSING.BIN").c_str()), nullptr);
  EXPECT_EQ(reader.Count(), 0);
}

TEST_F(SoundBanks, TheDemoMusicBankHoldsFourPlayableEntries) {
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Audio/Music/";
  ASSERT_TRUE(device_.OpenBank({folder.c_str(), demo_music::kBankFile}, 100));
  std::shared_ptr<SoundBank> bank = device_.FindBankById(100);
  const std::vector<SdtEntry> entries = DemoMusicBankEntries();
  ASSERT_EQ(entries.size(), size_t{demo_music::kEntries});
  ASSERT_EQ(bank->EntryCount(), entries.size());
  for (uint32_t i = 0; i < bank->EntryCount(); ++i) {
    SCOPED_TRACE(i);
    const SdtEntry& e = entries[i];
    const intptr_t handle = OpenEntry(*bank, i);
    const std::vector<uint8_t> all = ReadAll(handle, 4096);
    ASSERT_EQ(all.size(), bank->FormLength());
    ByteReader h(all.data(), all.size());
    // Offset 22 is the channel count: 12 bytes of RIFF header, 8 of chunk header and 2 of format
    // tag come before it. The sample rate follows directly.
    h.Seek(22);
    EXPECT_EQ(h.U16(), (e.flags & sdt_tools::kStereo) ? 2u : 1u);
    EXPECT_EQ(h.U32(), e.rate);
    const std::vector<uint8_t> data(all.begin() + 44, all.end());
    if (e.flags & sdt_tools::kMpeg) {
      EXPECT_EQ(data, Bytes16(DecodeAll(e.data)));
    } else {
      EXPECT_EQ(data, e.data);
    }
  }
}

}  // namespace
