// Streams of the audio device: the queue of three items played in order, the three item
// forms (named file, bank entry, MPEG section of a larger file), failures that leave the
// stream idle, and the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/sound_bank.h"
#include "audio/tests/audio_device_support.h"
#include "audio/tests/mpeg_test_support.h"
#include "tools/lib/mpeg_writer.h"
#include "tools/lib/sdt_writer.h"
#include "tools/lib/wav_writer.h"

namespace {

using audio_test::AsStereo;
using audio_test::DeviceTest;
using audio_test::Tone;

// The exact comparisons of rendered output with source samples below need files at the rate the
// device plays, because resampling would change the samples.
constexpr int kRate = 22050;

std::vector<uint8_t> Layer2Mono(double hz, double seconds) {
  return audio_test::Layer2(kRate, mpeg_tools::ChannelMode::kMono, 64, seconds, hz);
}

// Nothing here plays in real time. A test opens items, pulls frames with Render, gives the feeder
// time to report an end, and calls the device's Update, which is the step that turns an ended
// stream idle.
class Streams : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(1);
    stream_.reset(device_.CreateStream());
    ASSERT_NE(stream_, nullptr);
  }
  // The stream goes before the base class tears down the device that created it.
  void TearDown() override {
    stream_.reset();
    DeviceTest::TearDown();
  }
  // Renders in frame-sized steps with the device's update after each, until the stream goes
  // idle (or `limit` frames); the names the stream reported playing, in order.
  std::vector<std::string> PlayOut(size_t limit = 5 * kRate, std::vector<int16_t>* out = nullptr) {
    std::vector<std::string> names;
    // The limit counts frames, and the last step may pass it: 110250 frames allow 216 steps of
    // 512, or 110592 frames. It keeps a stream that fails to end from hanging the test.
    for (size_t done = 0; done < limit && stream_->IsPlaying(); done += 512) {
      const char* name = stream_->GetName();
      // Comparing with the last name gives one entry per run of steps, so two neighbouring items
      // of the same name would count once. Bank entries report a null name and add nothing.
      if (name != nullptr && (names.empty() || names.back() != name)) names.push_back(name);
      const std::vector<int16_t> part = Render(512);
      if (out != nullptr) out->insert(out->end(), part.begin(), part.end());
      // The end callback has to run before Update, because Update acts on the ended state that the
      // callback leaves.
      WaitForFeeder();
      device_.Update();
    }
    return names;
  }
  // Lets the library's feeder run its end callbacks.
  static void WaitForFeeder() {
    // Three rounds sleep for at least 6 ms in total, which leaves other threads time to run
    // between the calls to Serve.
    for (int i = 0; i < 3; ++i) {
      snd::Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string WavFile(const char* name, double hz, size_t frames) {
    return Write(name, WritePcmWav16(1, kRate, Tone(hz, kRate, frames, 1)));
  }
  std::unique_ptr<AudioStream> stream_;
};

TEST_F(Streams, QueuedItemsPlayInOrderAndTheStreamGoesIdleAfterTheLast) {
  // The three lengths add up to 7500 frames, so the queue is through after about fifteen steps,
  // far below PlayOut's limit.
  const StreamItem items[] = {StreamItem::File(WavFile("A.WAV", 300, 3000)),
                              StreamItem::File(WavFile("B.WAV", 400, 2000)),
                              StreamItem::File(WavFile("C.WAV", 500, 2500))};
  stream_->Open(items, 3, 0);
  EXPECT_EQ(stream_->State(), kStreamPlaying);
  EXPECT_EQ(PlayOut(), (std::vector<std::string>{items[0].name, items[1].name, items[2].name}));
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_EQ(stream_->GetName(), nullptr);
  for (int slot = 0; slot < kStreamQueueSize; ++slot) EXPECT_TRUE(stream_->Item(slot).IsFree());
}

TEST_F(Streams, AnEndedStreamCountsAsPlayingUntilItsService) {
  const StreamItem item = StreamItem::File(WavFile("A.WAV", 300, 1000));
  stream_->Open(&item, 1, 0);
  // 3000 frames run well past the item's 1000. Update is deliberately not called yet, so the
  // stream can reach the ended state but not the idle one.
  Render(3000);
  // The end is reported asynchronously, so the test polls, for at least 1.2 seconds before it
  // gives up.
  for (int i = 0; i < 200 && stream_->State() != kStreamEnded; ++i) WaitForFeeder();
  ASSERT_EQ(stream_->State(), kStreamEnded);
  EXPECT_TRUE(stream_->IsPlaying());
  device_.Update();
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_EQ(stream_->State(), kStreamIdle);
}

TEST_F(Streams, OpenTakesOneToThreeItemsAndAppendsOnlyIntoFreeSlots) {
  const StreamItem items[] = {StreamItem::File(WavFile("A.WAV", 300, 20000)), StreamItem::File(WavFile("B.WAV", 400, 200)),
                              StreamItem::File(WavFile("C.WAV", 500, 200)), StreamItem::File(WavFile("D.WAV", 600, 200))};
  // A count of 0, a count of 4 and a null pointer are each refused whole: no item of the call
  // enters the queue.
  stream_->Open(items, 0, 0);
  stream_->Open(items, 4, 0);
  stream_->Open(nullptr, 1, 0);
  EXPECT_EQ(stream_->State(), kStreamIdle);
  EXPECT_TRUE(stream_->Item(0).IsFree());
  stream_->Open(items, 1, 0);
  // The last argument 1 appends behind the queued items. Nothing is rendered in this test, so A
  // keeps slot 0 throughout.
  stream_->Open(items + 1, 1, 1);
  EXPECT_EQ(stream_->Item(1).name, items[1].name);
  stream_->Open(items + 2, 2, 1);  // one free slot left: C goes in, D does not
  EXPECT_EQ(stream_->Item(2).name, items[2].name);
  stream_->Open(items + 3, 1, 1);  // a full queue copies nothing
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(stream_->Item(slot).name, items[slot].name);
  // Appending to an idle stream starts it.
  stream_->Stop();
  EXPECT_FALSE(stream_->IsPlaying());
  stream_->Open(items + 3, 1, 1);
  EXPECT_TRUE(stream_->IsPlaying());
  EXPECT_EQ(std::string(stream_->GetName()), items[3].name);
}

TEST_F(Streams, AnItemThatCannotOpenLeavesTheStreamIdleWithAnEmptyQueue) {
  const std::string good = WavFile("A.WAV", 300, 1000);
  Write("NOTWAV.WAV", std::vector<uint8_t>(500, 7));
  // The bad item comes first and a playable one second, to show that a failed open does not move
  // on to the next item.
  const StreamItem cases[][2] = {
      {StreamItem::File(folder_ / "MISSING.WAV"), StreamItem::File(good)},
      {StreamItem::File(folder_ / "NOTWAV.WAV"), StreamItem::File(good)},
      {StreamItem::BankEntry(0, 55), StreamItem::File(good)},        // no such bank
      {StreamItem::Section(good, 0, 0), StreamItem::File(good)},      // a section needs a length
      {StreamItem::Section(folder_ / "MISSING.MP3", 0, 100), StreamItem::File(good)},
  };
  for (const auto& items : cases) {
    SCOPED_TRACE(items[0].name);
    stream_->Open(items, 2, 0);
    EXPECT_EQ(stream_->State(), kStreamIdle);
    EXPECT_FALSE(stream_->IsPlaying());
    for (int slot = 0; slot < kStreamQueueSize; ++slot) EXPECT_TRUE(stream_->Item(slot).IsFree());
    // Besides the queue, the file handle must be back at -1, also in the cases where the file
    // exists but its content or range is refused.
    EXPECT_EQ(stream_->FileHandle(), -1);
  }
}

TEST_F(Streams, AnMpegSectionOfALargerFilePlaysExactlyItsBytes) {
  // Three different pitches make it visible in the samples if playback starts too early or runs on
  // past the section.
  const std::vector<uint8_t> before = Layer2Mono(900, 0.3);
  const std::vector<uint8_t> section = Layer2Mono(350, 0.5);
  const std::vector<uint8_t> after = Layer2Mono(700, 0.5);
  std::vector<uint8_t> file = before;
  file.insert(file.end(), section.begin(), section.end());
  file.insert(file.end(), after.begin(), after.end());
  const std::string path = Write("MUSIC.DJS", file);
  // The reference is the section decoded by itself, so playback from the middle of the file must
  // carry over no decoder state from the bytes before it.
  const std::vector<int16_t> pcm = DecodeAll(section);
  ASSERT_FALSE(pcm.empty());
  const StreamItem item =
      StreamItem::Section(path, static_cast<int32_t>(before.size()), static_cast<int32_t>(section.size()));
  stream_->Open(&item, 1, 0);
  ASSERT_EQ(stream_->State(), kStreamPlaying);
  EXPECT_GE(stream_->FileHandle(), 0);
  // The queue slot is renamed to a virtual name built from the open handle and the section's
  // length, while GetName still gives the path.
  EXPECT_EQ(stream_->Item(0).name, MpegSectionName(stream_->FileHandle(), static_cast<int32_t>(section.size())));
  EXPECT_EQ(std::string(stream_->GetName()), path) << "the file, not the virtual name";
  std::vector<int16_t> out;
  PlayOut(5 * kRate, &out);
  // Output holds two values per frame and the source is mono, hence twice the number of samples.
  ASSERT_GE(out.size(), 2 * pcm.size());
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2 * pcm.size()), AsStereo(pcm, 1, pcm.size()));
  // PlayOut renders whole steps of 512 frames, so the output runs on after the section, and that
  // tail must be silent.
  EXPECT_TRUE(std::all_of(out.begin() + 2 * pcm.size(), out.end(), [](int16_t v) { return v == 0; }))
      << "nothing of the file after the section";
  EXPECT_EQ(stream_->FileHandle(), -1);
}

TEST_F(Streams, ABankEntryItemPlaysAndItsEntryIsClosedAfterwards) {
  const std::vector<int16_t> tone = Tone(440, kRate, 6000, 1);
  // The entry under test has index 1. Entry 0 differs in rate, pitch and length, so playing the
  // wrong one would fail the comparison.
  Write("SOUNDS.SDT", sdt_tools::WriteSoundBank({sdt_tools::PcmEntry(1, 11025, Tone(200, 11025, 500, 1)),
                                                  sdt_tools::PcmEntry(1, kRate, tone)}));
  const std::string folder = folder_.Path() + "/";
  ASSERT_TRUE(device_.OpenBank({folder.c_str(), "SOUNDS.SDT"}, 100));
  // Holding the bank lets the test watch CurrentEntry, which is the entry index during playback
  // and -1 once the stream has finished.
  std::shared_ptr<SoundBank> bank = device_.FindBankById(100);
  const StreamItem item = StreamItem::BankEntry(1, 100);
  stream_->Open(&item, 1, 0);
  ASSERT_EQ(stream_->State(), kStreamPlaying);
  EXPECT_EQ(bank->CurrentEntry(), 1);
  EXPECT_EQ(stream_->GetName(), nullptr) << "a bank entry has no name";
  std::vector<int16_t> out;
  PlayOut(5 * kRate, &out);
  ASSERT_GE(out.size(), 2 * tone.size());
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2 * tone.size()), AsStereo(tone, 1, tone.size()));
  EXPECT_EQ(bank->CurrentEntry(), -1);
  // Closing the bank stops a stream still playing one of its entries.
  stream_->Open(&item, 1, 0);
  ASSERT_TRUE(stream_->IsPlaying());
  device_.CloseBank(100);
  // No Update comes between, so CloseBank itself must stop the stream.
  EXPECT_FALSE(stream_->IsPlaying());
}

TEST_F(Streams, VolumeZeroStopsAPlayingStream) {
  const StreamItem item = StreamItem::File(WavFile("A.WAV", 300, 20000));
  // The volume is set while the stream is idle and must still apply to the item opened afterwards.
  stream_->SetVolume(0.5f);
  stream_->Open(&item, 1, 0);
  Render(256);
  std::vector<int16_t> out = Render(2000);
  const std::vector<int16_t> tone = Tone(300, kRate, 20000, 1);
  // The first 256 frames were rendered separately, so frame 1000 of this block is sample 1256 of
  // the tone. The tolerance of 1 allows for rounding after the scaling by 0.5.
  EXPECT_NEAR(out[2 * 1000], tone[256 + 1000] * 0.5, 1.0) << "the volume scales both sides";
  // Stopping happens inside SetVolume, with no Update or Render needed, and the handle is released
  // with it.
  stream_->SetVolume(0.0f);
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_EQ(stream_->Handle(), nullptr);
  EXPECT_FLOAT_EQ(stream_->Volume(), 0.0f);
}

}  // namespace
