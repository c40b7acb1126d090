// A voice's life: statuses, loops, start, stop and resume, end and positions, as the game
// drives them and as the rendered output shows them.
#include <gmock/gmock.h>

#include <functional>

#include "platform/audio/tests/audio_test_support.h"

namespace {

using snd_test::Channel;

// A mono image whose every sample is its own frame number plus one, so the output tells
// which frame the voice is at.
constexpr int kFrames = 1000;
// No frame holds 0, so a 0 in the output can only mean silence.
std::vector<int16_t> Numbered() {
  std::vector<int16_t> s(kFrames);
  for (int i = 0; i < kFrames; ++i) s[i] = static_cast<int16_t>(i + 1);
  return s;
}

class VoiceLife : public snd_test::RecordingDriver {
 protected:
  // The image is built before the voice is made from it, and it stays in the fixture because the
  // table hands the same bytes to the voice again for each row.
  void SetUp() override {
    RecordingDriver::SetUp();
    image_ = WritePcmWav16(1, 44100, Numbered());
    voice_ = VoiceFor(image_);
  }
  // Rendering moves the voice on, so two calls in a row give consecutive stretches of the image,
  // not the same one twice.
  std::vector<double> Left(size_t frames) { return Channel(Render(frames), 0); }
  std::vector<uint8_t> image_;
  snd::Voice* voice_ = nullptr;
};

// One row of the table. `before` gets the fixture as well as the voice so that it can render
// between calls; `frames` must be at least the size of `head`, or the row fails.
struct LifeCase {
  const char* name;
  std::function<void(snd::Voice*, VoiceLife&)> before;  // calls before the measured render
  int loopCount;
  size_t frames;           // rendered after `before`
  int statusAfter;
  std::vector<double> head;  // the first output samples of that render
};

TEST_F(VoiceLife, Table) {
  auto start = [](snd::Voice* v, VoiceLife&) { snd::StartVoice(v); };
  const std::vector<LifeCase> cases = {
      {"once: playing one frame before its end", start, 1, kFrames - 1, snd::kVoicePlaying, {1, 2, 3}},
      {"once: done exactly at its end", start, 1, kFrames, snd::kVoiceDone, {1, 2, 3}},
      {"twice: plays the image twice, then done",
       [](snd::Voice* v, VoiceLife& t) {
         snd::StartVoice(v);
         // This uses up 1999 of the 2000 frames, so the one measured frame is the last of the
         // second pass: it reads 1000 and leaves the voice done.
         t.Render(2 * kFrames - 1);
         EXPECT_EQ(snd::VoiceStatus(v), snd::kVoicePlaying);
       },
       2, 1, snd::kVoiceDone, {kFrames}},
      {"start restarts",
       [](snd::Voice* v, VoiceLife& t) {
         snd::StartVoice(v);
         t.Render(300);
         snd::StartVoice(v);
       },
       1, 3, snd::kVoicePlaying, {1, 2, 3}},
      {"stop holds the place, resume goes on",
       [](snd::Voice* v, VoiceLife& t) {
         snd::StartVoice(v);
         t.Render(300);
         snd::StopVoice(v);
         EXPECT_EQ(snd::VoiceStatus(v), snd::kVoiceStopped);
         EXPECT_THAT(t.Render(50), ::testing::Each(0));
         // Positions count bytes: 300 mono 16-bit frames make 600. The 50 silent frames rendered
         // since the stop have not moved it.
         EXPECT_EQ(snd::VoicePosition(v), 600u);
         snd::ResumeVoice(v);
       },
       1, 3, snd::kVoicePlaying, {301, 302, 303}},
      {"resume plays a voice never started",
       [](snd::Voice* v, VoiceLife&) { snd::ResumeVoice(v); }, 1, 2, snd::kVoicePlaying, {1, 2}},
      {"end stops and goes back to the start",
       [](snd::Voice* v, VoiceLife& t) {
         snd::StartVoice(v);
         t.Render(10);
         snd::EndVoice(v);
       },
       1, 3, snd::kVoiceDone, {0, 0, 0}},
      {"a position starts at that byte, rounded down to its frame",
       [](snd::Voice* v, VoiceLife&) {
         // Byte 1401 lies inside frame 700, whose sample is 701. ResumeVoice follows because
         // StartVoice would go back to the first frame.
         snd::SetVoicePosition(v, 2 * 700 + 1);
         snd::ResumeVoice(v);
       },
       1, 2, snd::kVoicePlaying, {701, 702}},
      {"a position at the data's end ends the voice",
       [](snd::Voice* v, VoiceLife&) {
         snd::StartVoice(v);
         // 2000 bytes is the whole length of the data. A loop count of 0 means endless, yet the
         // voice ends here instead of wrapping round.
         snd::SetVoicePosition(v, 2 * kFrames);
       },
       0, 2, snd::kVoiceDone, {0, 0}},
      {"stop on a voice that is not playing changes nothing",
       [](snd::Voice* v, VoiceLife&) { snd::StopVoice(v); }, 1, 1, snd::kVoiceDone, {0}},
  };
  for (const LifeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before left behind, so rows do not depend on their order. The voice is
    // free until it has an image, then done until it is started or resumed.
    snd::InitVoice(voice_);
    ASSERT_EQ(snd::VoiceStatus(voice_), snd::kVoiceFree);
    ASSERT_TRUE(snd::SetVoiceImage(voice_, image_.data(), image_.size()));
    ASSERT_EQ(snd::VoiceStatus(voice_), snd::kVoiceDone);
    snd::SetVoiceLoopCount(voice_, c.loopCount);
    c.before(voice_, *this);
    const auto left = Left(c.frames);
    EXPECT_EQ(snd::VoiceStatus(voice_), c.statusAfter);
    ASSERT_GE(left.size(), c.head.size());
    EXPECT_EQ(std::vector<double>(left.begin(), left.begin() + c.head.size()), c.head);
  }
}

TEST_F(VoiceLife, EndlessLoopJoinsWithoutAStepOverManyLoops) {
  snd::SetVoiceLoopCount(voice_, 0);
  snd::StartVoice(voice_);
  // Rendered in uneven pieces, so loop ends fall inside blocks and at their edges.
  std::vector<double> left;
  // The pieces add up to 19 loops. They end after 1, 1000, 2000, 2257, 9000 and 19000 frames, so
  // the 6743-frame piece crosses the joins at 3000 to 8000.
  for (size_t piece : {1u, 999u, 1000u, 257u, 6743u, 10000u}) {
    const auto part = Left(piece);
    left.insert(left.end(), part.begin(), part.end());
  }
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], static_cast<double>(i % kFrames + 1)) << i;
  EXPECT_EQ(snd::VoiceStatus(voice_), snd::kVoicePlaying);
}

TEST_F(VoiceLife, LoopAtAHalfStepInterpolatesAcrossTheJoin) {
  snd::SetVoiceLoopCount(voice_, 0);
  snd::SetVoicePlaybackRate(voice_, 22050);
  snd::StartVoice(voice_);
  // At half the output rate, output 2k falls on frame k and output 2k + 1 midway to the next.
  // Output 1999 is therefore (1000 + 1) / 2 = 500.5, which rounds to the even 500.
  const auto left = Left(2 * kFrames + 4);
  EXPECT_EQ(left[2 * kFrames - 2], kFrames);
  EXPECT_EQ(left[2 * kFrames - 1], 500);  // halfway from the last frame (1000) to the first (1)
  EXPECT_EQ(left[2 * kFrames], 1);
}

TEST_F(VoiceLife, AnImageThatDoesNotPlayLeavesTheVoiceSilent) {
  const auto adpcm = WriteWavChunks({{"fmt ", WavFormatBody(2, 1, 22050, 4)}, {"data", {1, 2, 3, 4}}});
  // The voice already holds a playable image from SetUp, so a refusal must also take that one
  // away: the status falls back to free and a start has nothing to play.
  EXPECT_FALSE(snd::SetVoiceImage(voice_, adpcm.data(), adpcm.size()));
  EXPECT_EQ(snd::VoiceStatus(voice_), snd::kVoiceFree);
  snd::StartVoice(voice_);
  EXPECT_EQ(snd::VoiceStatus(voice_), snd::kVoiceFree);
  EXPECT_THAT(Render(10), ::testing::Each(0));
}

TEST_F(VoiceLife, VoicesRunOutAndComeBackWhenReleased) {
  // The fixture's own voice already takes one place in the pool, so it has to be counted for the
  // total to reach kMaxVoices.
  std::vector<snd::Voice*> voices = {voice_};
  while (snd::Voice* v = snd::AllocateVoice(driver_)) voices.push_back(v);
  EXPECT_EQ(voices.size(), static_cast<size_t>(snd::kMaxVoices));
  snd::ReleaseVoice(voices[7]);
  EXPECT_EQ(snd::VoiceStatus(voices[7]), snd::kVoiceFree);
  snd::Voice* again = snd::AllocateVoice(driver_);
  // With all other voices taken, the released one is the only one that can come back.
  EXPECT_EQ(again, voices[7]);
  EXPECT_EQ(snd::VoiceStatus(again), snd::kVoiceFree);
}

// Uses no fixture, so no driver is open. Null stands for both a missing voice and a missing
// driver.
TEST(VoiceWithoutDriver, EveryCallIsANoOp) {
  snd::Voice* none = nullptr;
  snd::StartVoice(none);
  snd::SetVoiceLevels(none, 1, 1);
  EXPECT_EQ(snd::VoiceStatus(none), 0);
  EXPECT_EQ(snd::AllocateVoice(nullptr), nullptr);
  EXPECT_TRUE(snd::RenderFrames(nullptr, 10).empty());
}

}  // namespace
