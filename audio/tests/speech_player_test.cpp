// The speech player over a speech folder compiled into a temporary folder, playing into a
// recording stream of a stand-in device: loading, the sentence handed to the stream, the
// service conditions, volume, prefetch, and Start and Stop.
#include "audio/speech_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tools/lib/speech_compiler.h"

namespace {

namespace se = SpeechEvents;

// One entry per clip handed to Open, kept with the append value of that call, so a test can tell
// which clip began a sentence and which were joined to it.
struct Opened {
  StreamItem item;
  int append;
};

// A stream that records what it is asked to play and plays until the test ends it.
class RecordingStream : public AudioStream {
 public:
  explicit RecordingStream(AudioDevice* device) : AudioStream(device) {}
  // Entries pile up across calls, even when append is 0, so tests count from the stream's
  // creation: a sentence of three clips followed by one of five gives 8, with the second starting
  // at index 3.
  void Open(const StreamItem* items, int count, int append) override {
    for (int i = 0; i < count; ++i) opened.push_back({items[i], append});
    playing = true;
  }
  // The flag changes only through Open, Stop or a test's own assignment. Clearing it by hand is
  // how a test says that the audio has run out.
  bool IsPlaying() override { return playing; }
  void Stop() override {
    playing = false;
    ++stops;
  }
  void Service() override { ++services; }

  std::vector<Opened> opened;
  bool playing = false;
  int stops = 0;
  int services = 0;
};

class RecordingDevice : public AudioDevice {
 public:
  // Each stream made here is a RecordingStream, which is what makes the static_cast in StartOn
  // valid.
  AudioStream* CreateStream() override { return new RecordingStream(this); }
};

// Every choice here has one possible outcome, so tests can name the exact clips. An allowed set is
// a bit mask over attribute values: 0x2 is bit 1 and admits only value 1, which is clip 1 of
// words. Event 5 walks the masks 0x1 to 0x10 and so says clips 0 to 4 in order. The bank big holds
// 40 x 65536 = 2621440 bytes, enough to spread its prefetch over two services.
const char kSpeech[] =
    "event 71 priority=10\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "    slot bank=21\n"
    "      attr source=any allowed=0x2\n"
    "    slot bank=20 arg=2 choice=row\n"
    "event 5 priority=5\n"
    "  phrase\n"
    "    slot bank=21\n      attr source=any allowed=0x1\n"
    "    slot bank=21\n      attr source=any allowed=0x2\n"
    "    slot bank=21\n      attr source=any allowed=0x4\n"
    "    slot bank=21\n      attr source=any allowed=0x8\n"
    "    slot bank=21\n      attr source=any allowed=0x10\n"
    "event 6 priority=20\n"
    "  phrase\n"
    "    slot bank=22\n"
    "bank numbers id=20 rows=200\n"
    "  clip blocks=2\n"
    "bank words id=21 attributes=1\n"
    "  clip values=0 blocks=1\n"
    "  clip values=1 blocks=3\n"
    "  clip values=2 blocks=1\n"
    "  clip values=3 blocks=1\n"
    "  clip values=4 blocks=1\n"
    "bank big id=22 block=65536\n"
    "  clip blocks=40\n";

class SpeechPlayerTest : public ::testing::Test {
 protected:
  // The player file and the configuration are reached through global accessors and outlive a test,
  // so the detail and volume are set afresh each time to values that let speech play.
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    folder_ = temp_.Path() + "/";
    GetPlayerFile().game.commentaryDetail.Set(2);
    GetPlayerFile().sound.announcerVolume.Set(0.5f);
  }
  void TearDown() override {
    player_.Stop();
    GetConfig().SetCommentaryDir("Audio\\Commentary\\");
  }

  // The audio source refuses every clip, and compiling has to succeed all the same; the tests look
  // at offsets, lengths and file names, never at sound. The function returns void because the
  // ASSERT_ macros need that.
  void Write(const std::string& text) {
    std::string error;
    const speech::SpeechAudioSource silence = [](const std::string&, int, std::vector<uint8_t>*) { return false; };
    ASSERT_TRUE(speech::CompileSpeechData(text, silence, &compiled_, &error)) << error;
    ASSERT_TRUE(speech::WriteCompiledSpeech(compiled_, temp_.Path(), &error)) << error;
  }
  // Started on the stand-in device with the folder as the configuration's speech folder.
  void StartOn(const std::string& text) {
    // The folder has to be written and configured before Start, which is given only the device and
    // takes the folder from the configuration.
    Write(text);
    GetConfig().SetCommentaryDir(folder_.c_str());
    ASSERT_EQ(player_.Start(&device_), 0);
    ASSERT_TRUE(player_.IsLoaded());
    stream_ = static_cast<RecordingStream*>(player_.Stream());
    ASSERT_NE(stream_, nullptr);
  }
  // Expected ranges come from the compiled header rather than from fixed numbers. A row adds its
  // number times the audio of one row: numbers has 2 blocks per row, so row 83 begins 83 x 2 = 166
  // blocks in. An unknown bank name gives an empty range.
  speech::SpeechClipRange Range(const std::string& bank, int clip, int row) {
    for (const speech::CompiledBank& b : compiled_.banks)
      if (b.name == bank) return speech::SpeechBankHeader(b.header.data(), b.header.size()).ClipRange(clip, row);
    return {};
  }
  std::string DataPath(const std::string& bank) { return folder_ + bank + ".dat"; }

  // Members are destroyed in reverse order, so the player goes before the device it was started on
  // and before the folder it reads from.
  TempFolder temp_;
  std::string folder_;
  speech::CompiledSpeech compiled_;
  RecordingDevice device_;
  SpeechPlayer player_;
  RecordingStream* stream_ = nullptr;
};

TEST_F(SpeechPlayerTest, LoadRegistersTheFolderBanksAndSkipsRefusedOnes) {
  Write(kSpeech);
  std::ofstream(temp_ / "broken.hdr", std::ios::binary) << "abc";
  // The copy has the contents of a good header, so only its 40-letter name can be the reason for
  // refusing it.
  const std::string longName(40, 'x');
  std::filesystem::copy_file(temp_ / "words.hdr", temp_ / (longName + ".hdr"));
  ASSERT_TRUE(player_.Load(folder_.c_str()));
  // Refused headers still count: three good banks, the broken one and the long-named one make 5. A
  // negative bank number marks those that were not registered.
  ASSERT_EQ(player_.BankCount(), 5);
  std::vector<std::string> registered;
  for (int i = 0; i < player_.BankCount(); ++i) {
    if (player_.BankNumber(i) < 0) continue;
    registered.push_back(player_.DataFileName(i));
    EXPECT_EQ(se::GetBank(player_.BankNumber(i)).Bytes().Size() > 0, true);
  }
  // Sorted because the order in which the folder's files are found is not part of what is tested.
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, (std::vector<std::string>{"big.dat", "numbers.dat", "words.dat"}));
  EXPECT_NE(se::FindBank(21), se::kNone);

  // Without banks the event file still loads and every event says nothing.
  TempFolder bare;
  speech::CompiledSpeech eventsOnly = compiled_;
  eventsOnly.banks.clear();
  std::string error;
  ASSERT_TRUE(speech::WriteCompiledSpeech(eventsOnly, bare.Path(), &error)) << error;
  ASSERT_TRUE(player_.Load((bare.Path() + "/").c_str()));
  EXPECT_EQ(player_.BankCount(), 0);
  // Post accepts the event although its banks are absent; the lack shows only in PlayNext, which
  // finds nothing to say.
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 83, 45), 1);
  EXPECT_EQ(se::PlayNext(0), 0);

  // No event file, or one the check refuses: not loaded.
  TempFolder empty;
  EXPECT_FALSE(player_.Load((empty.Path() + "/").c_str()));
  std::vector<uint8_t> bad = compiled_.eventFile;
  // The second signature byte has to be 12, so 11 makes the check refuse an otherwise unchanged
  // file.
  bad[1] = 11;
  eventsOnly.eventFile = bad;
  ASSERT_TRUE(speech::WriteCompiledSpeech(eventsOnly, empty.Path(), &error)) << error;
  EXPECT_FALSE(player_.Load((empty.Path() + "/").c_str()));
}

TEST_F(SpeechPlayerTest, StartNeedsADeviceAndHappensOnce) {
  Write(kSpeech);
  GetConfig().SetCommentaryDir(folder_.c_str());
  EXPECT_EQ(player_.Start(nullptr), 1);
  EXPECT_FALSE(player_.IsLoaded());
  // Neither failed Start uses up the single allowed one: the call with a good folder and device
  // further down still succeeds.
  GetConfig().SetCommentaryDir((temp_.Path() + "/none/").c_str());
  EXPECT_EQ(player_.Start(&device_), 1) << "no event file";
  EXPECT_EQ(player_.Stream(), nullptr);
  GetConfig().SetCommentaryDir(folder_.c_str());
  ASSERT_EQ(player_.Start(&device_), 0);
  EXPECT_FLOAT_EQ(player_.Stream()->Volume(), 0.5f) << "the announcer volume";
  player_.Stop();
  EXPECT_EQ(player_.Stream(), nullptr);
  // A return of 0 alone does not mean that a stream exists, since this call reports success and
  // creates none.
  EXPECT_EQ(player_.Start(&device_), 0);
  EXPECT_EQ(player_.Stream(), nullptr) << "after Stop, Start does nothing";
}

TEST_F(SpeechPlayerTest, ASentenceReachesTheStreamClipByClipInOrder) {
  StartOn(kSpeech);
  // The two arguments pick rows of numbers: arg=1 gives row 83 and arg=2 gives row 45, with the
  // word clip between them.
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 83, 45), 1);
  EXPECT_TRUE(player_.IsPlaying()) << "a sentence is ready";
  EXPECT_TRUE(stream_->opened.empty());
  player_.Service();
  ASSERT_EQ(stream_->opened.size(), 3u);
  const speech::SpeechClipRange expected[3] = {Range("numbers", 0, 83), Range("words", 1, 0), Range("numbers", 0, 45)};
  const std::string files[3] = {DataPath("numbers"), DataPath("words"), DataPath("numbers")};
  for (int i = 0; i < 3; ++i) {
    const StreamItem& item = stream_->opened[i].item;
    EXPECT_TRUE(item.isFile);
    EXPECT_EQ(item.name, files[i]);
    EXPECT_EQ(item.first, int32_t(expected[i].offset)) << i;
    EXPECT_EQ(item.second, int32_t(expected[i].length)) << i;
    // Only the first clip replaces what the stream had; the rest are appended, so the clips reach
    // the stream in more than one Open call.
    EXPECT_EQ(stream_->opened[i].append, i == 0 ? 0 : 1);
  }
  EXPECT_TRUE(player_.IsPlaying());
  // Nothing new while the stream plays; the next sentence once it has stopped.
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 5), 0), 1);
  player_.Service();
  EXPECT_EQ(stream_->opened.size(), 3u);
  stream_->playing = false;
  player_.Service();
  ASSERT_EQ(stream_->opened.size(), 8u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stream_->opened[3 + i].item.first, int32_t(Range("words", i, 0).offset));
}

TEST_F(SpeechPlayerTest, ServiceStaysSilentWithoutDetailOrVolume) {
  StartOn(kSpeech);
  struct Case {
    int detail;
    float announcer;
    float stream;
  };
  // Each case sets exactly one of the three values to zero, so each is shown to silence speech by
  // itself.
  for (const Case& c : {Case{0, 0.5f, 0.5f}, Case{2, 0.0f, 0.5f}, Case{2, 0.5f, 0.0f}}) {
    GetPlayerFile().game.commentaryDetail.Set(c.detail);
    GetPlayerFile().sound.announcerVolume.Set(c.announcer);
    player_.SetVolume(c.stream);
    ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 1, 2), 1);
    player_.Service();
    EXPECT_TRUE(stream_->opened.empty()) << c.detail << " " << c.announcer << " " << c.stream;
    // Empties the queue so that the next case starts with its own sentence only.
    player_.StopAll();
    EXPECT_EQ(se::QueuedCount(0), 0);
  }
  // SetVolume takes 0..1 only.
  player_.SetVolume(0.25f);
  // Values out of range are ignored, not clamped: clamping would leave 1 or 0 here instead of
  // 0.25.
  player_.SetVolume(1.5f);
  player_.SetVolume(-0.1f);
  EXPECT_FLOAT_EQ(stream_->Volume(), 0.25f);
}

TEST_F(SpeechPlayerTest, APausedGameHoldsTheSentenceUntilItResumes) {
  StartOn(kSpeech);
  GetGame().SetPaused(1);
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 83, 45), 1);
  player_.Service();
  player_.Service();
  EXPECT_TRUE(stream_->opened.empty());
  // The pause also keeps the player from servicing the stream, not just from opening new clips.
  EXPECT_EQ(stream_->services, 0);
  GetGame().SetPaused(0);
  player_.Service();
  EXPECT_EQ(stream_->opened.size(), 3u);
}

TEST_F(SpeechPlayerTest, PrefetchReadsTheDataFilesInsteadOfPlaying) {
  StartOn(kSpeech);
  player_.BeginPrefetch();
  ASSERT_TRUE(player_.InPrefetch());
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 6), 0), 1);
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 1, 2), 1);
  // The bank headers were loaded by Start, so event 71 still resolves to numbers.dat, and its loss
  // shows only when prefetch tries to open it.
  std::filesystem::remove(temp_ / "numbers.dat");
  // The 2.6 MB big.dat takes two rounds of 1 MiB in the first service and the rest in the
  // next; the missing numbers.dat is dropped when it cannot be opened.
  player_.Service();
  EXPECT_TRUE(stream_->opened.empty());
  // Names are not merged: big from event 6, then numbers, words and numbers again from event 71.
  ASSERT_EQ(player_.PrefetchNameCount(), 4);
  EXPECT_EQ(std::string(player_.PrefetchName(0)), DataPath("big"));
  player_.Service();
  ASSERT_EQ(player_.PrefetchNameCount(), 2) << "big.dat ended, numbers.dat dropped";
  EXPECT_EQ(std::string(player_.PrefetchName(0)), DataPath("words"));
  player_.Service();
  EXPECT_EQ(player_.PrefetchNameCount(), 0) << "the words bank and the missing numbers file";

  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 1, 2), 1);
  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 6), 0), 1);
  // The two sentences posted just before were never serviced; ending prefetch discards them, so
  // they are not spoken afterwards.
  player_.EndPrefetch();
  EXPECT_FALSE(player_.InPrefetch());
  EXPECT_EQ(player_.PrefetchNameCount(), 0);
  EXPECT_EQ(se::QueuedCount(0), 0);
}

}  // namespace
