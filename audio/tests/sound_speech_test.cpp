// The Sound manager's speech: Enter starts the speech player on the demo's commentary, and a
// sentence posted to the speech-event library is serviced frame by frame into the recording
// output, its clips heard in order at their own pitches.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_stream.h"
#include "audio/sound.h"
#include "audio/speech_events.h"
#include "audio/speech_player.h"
#include "audio/tests/file_range_support.h"
#include "audio/tests/pitch_support.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/audio/audio_layer.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tools/lib/mpeg_writer.h"

namespace {

namespace se = SpeechEvents;
const std::string kDemo = VORTREK_DEMO_DIR;
constexpr int kOutputRate = 44100;

class SoundSpeech : public ::testing::Test {
 protected:
  void SetUp() override {
    snd::SelectOutput(snd::OutputKind::kRecording);
    quality_ = AudioDevice::Instance()->GetQuality();
    auto& config = GetConfig();
    oldCommentary_ = config.GetCommentaryDir();
    oldMusic_ = config.GetMusicDir();
    config.SetCommentaryDir((kDemo + "/Audio/Commentary/").c_str());
    config.SetMusicDir((music_.Path() + "/").c_str());
  }
  void TearDown() override {
    GetSound().Exit();
    // Enter sets the process's one device to its own quality; Exit leaves it.
    AudioDevice::Instance()->SetQuality(quality_);
    GetConfig().SetCommentaryDir(oldCommentary_.c_str());
    GetConfig().SetMusicDir(oldMusic_.c_str());
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  TempFolder music_;
  std::string oldCommentary_, oldMusic_;
  int quality_ = 0;
};

TEST_F(SoundSpeech, APostedSentenceIsHeardClipByClipAtTheClipsPitches) {
  auto& config = GetConfig();
  config.SetSoundEnabled(true);
  GetPlayerFile().game.commentaryDetail.Set(2);
  GetPlayerFile().sound.announcerVolume.Set(1.0f);

  Sound& sound = GetSound();
  ASSERT_EQ(sound.Enter(), 0);
  ASSERT_NE(sound.GetDevice(), nullptr);
  SpeechPlayer& player = GetSpeechPlayer();
  ASSERT_TRUE(player.IsLoaded());
  ASSERT_NE(player.Stream(), nullptr);

  ASSERT_EQ(se::Post(se::MakeEventKey(0, 0, 71), 2, 83, 45), 1);
  sound.Update();
  // The three clips handed to the stream, and the pitch each one decodes to.
  std::vector<double> expected;
  for (int slot = 0; slot < kStreamQueueSize; ++slot) {
    const StreamItem& item = player.Stream()->Item(slot);
    ASSERT_TRUE(item.isFile) << slot;
    // The playing item goes by its virtual name; the stream gives its file.
    const std::string file = slot == 0 ? player.Stream()->GetName() : item.name;
    const mpeg_tools::ReferencePcm pcm = mpeg_tools::DecodeReference(audio_test::ReadRange(file, item.first, item.second));
    ASSERT_FALSE(pcm.samples.empty()) << slot << " " << file;
    expected.push_back(audio_test::EstimatePitch(pcm.samples, pcm.sampleRate));
  }

  // Frame by frame: the manager's update services the speech, the output is mixed.
  std::vector<std::vector<int16_t>> chunks;
  std::vector<int16_t> chunk;
  for (int frame = 0; frame < 600 && (frame < 5 || player.IsPlaying()); ++frame) {
    const std::vector<int16_t> stereo = snd::RenderFrames(sound.GetDevice()->Driver(), 735);  // 1/60 s
    for (size_t i = 0; i < stereo.size(); i += 2) chunk.push_back(stereo[i]);
    if (chunk.size() >= 4410) {
      chunks.push_back(std::move(chunk));
      chunk.clear();
    }
    // The library's feeder runs the end callbacks on its own thread.
    for (int i = 0; i < 3; ++i) {
      snd::Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sound.Update();
  }
  EXPECT_FALSE(player.IsPlaying()) << "the sentence ends";
  // The pitches heard, chunk by chunk where the output is loud, with repeats merged.
  std::vector<double> heard;
  for (const std::vector<int16_t>& c : chunks) {
    double energy = 0;
    for (int16_t v : c) energy += std::fabs(v);
    if (energy / static_cast<double>(c.size()) < 500) continue;
    const double pitch = audio_test::EstimatePitch(c, kOutputRate);
    if (pitch <= 0) continue;
    if (heard.empty() || std::fabs(pitch - heard.back()) > 0.03 * pitch) heard.push_back(pitch);
  }
  size_t matched = 0;
  for (double p : heard) {
    if (matched < expected.size() && std::fabs(p - expected[matched]) < 0.03 * expected[matched]) ++matched;
  }
  std::string report;
  for (double p : expected) report += " expected " + std::to_string(p);
  for (double p : heard) report += " heard " + std::to_string(p);
  EXPECT_EQ(matched, expected.size()) << report << " chunks " << chunks.size();

  sound.Exit();
  EXPECT_EQ(player.Stream(), nullptr);
}

}  // namespace
