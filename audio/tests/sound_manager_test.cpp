// The Sound manager on the recording output: its lifecycle with and without a device, the
// music playlist, the bank rotation and the fades, the event and pit sounds, the frame's
// update by game state, and the shell's calls into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_stream.h"
#include "audio/sound.h"
#include "audio/speech_player.h"
#include "audio/tests/audio_device_support.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/options.h"
#include "platform/audio/audio_layer.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/osman.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "tools/lib/wav_writer.h"

namespace {

// Drives the process-wide Sound object through its public calls and checks the streams, volumes
// and counters it exposes, with rendered samples standing in for a listener. The fixture selects
// the recording output and points the content folders into a temporary folder, and each test then
// writes the files it needs before calling Enter. Music time moves on when a test calls
// ServiceMusic or a shell call that leads to it, so fades and track changes can be checked step by
// step. Config, player file, replay, options and random source are globals shared with the rest of
// the process, so TearDown puts them back after Exit.
const std::string kDemo = VORTREK_DEMO_DIR;

using audio_test::ToneWav;

// The size test has to come first: for a text shorter than the ending, the unsigned subtraction
// would wrap round to a huge position and compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// SetUp prepares folders and settings but does not call Enter, because a test must put its files
// in place first. TearDown calls Exit whether or not the test already did.
class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snd::SelectOutput(snd::OutputKind::kRecording);
    quality_ = AudioDevice::Instance()->GetQuality();
    // The fixed clock goes in before Seed, so the seed does not depend on the real time and the
    // shuffled playlist order is the same on each run.
    clock_ = std::make_unique<audio_test::FixedRandomClock>(77, 4321);
    GetRandom().SetSource(clock_.get());
    GetRandom().Seed();
    auto& config = GetConfig();
    oldMusic_ = config.GetMusicDir();
    oldSound_ = config.GetSoundDir();
    oldLog_ = config.GetLogDir();
    oldCommentary_ = config.GetCommentaryDir();
    std::filesystem::create_directories(folder_ / "Music");
    std::filesystem::create_directories(folder_ / "Sound/options");
    std::filesystem::create_directories(folder_ / "Sound/ambient");
    std::filesystem::create_directories(folder_ / "Sound/Pit");
    config.SetMusicDir((folder_.Path() + "/Music/").c_str());
    config.SetSoundDir((folder_.Path() + "/Sound/").c_str());
    config.SetLogDir((folder_.Path() + "/").c_str());
    // No folder is created under this name, so Enter finds no commentary to load in these tests.
    config.SetCommentaryDir((folder_.Path() + "/NoSpeech/").c_str());
    config.SetSoundEnabled(true);
    auto& sound = GetPlayerFile().sound;
    oldMusicVolume_ = sound.musicVolume.Get();
    oldEffects_ = sound.maximumEffects.Get();
    // The fade tests compute from this volume: 0.2 over 2 s is a rate of 0.1 per second, and over
    // 5 s it is 0.04.
    sound.musicVolume.Set(0.2f);
    // The lifecycle test expects this same number back as the device's voice count.
    sound.maximumEffects.Set(20);
  }
  void TearDown() override {
    // Exit runs while the folders, settings and recording output it was entered with are still in
    // place; they are restored only below.
    GetSound().Exit();
    // Enter sets the process's one device to its own quality; Exit leaves it.
    AudioDevice::Instance()->SetQuality(quality_);
    GetSpeechPlayer().Unload();
    GetTraceLog().Close();
    auto& config = GetConfig();
    config.SetMusicDir(oldMusic_.c_str());
    config.SetSoundDir(oldSound_.c_str());
    config.SetLogDir(oldLog_.c_str());
    config.SetCommentaryDir(oldCommentary_.c_str());
    config.SetSoundEnabled(true);
    GetPlayerFile().sound.musicVolume.Set(oldMusicVolume_);
    GetPlayerFile().sound.maximumEffects.Set(oldEffects_);
    GetReplay().SetState(Replay::kStateOff);
    GetReplay().SetPlaybackCommand(0);
    GetOptions().SetMonitorMode(false);
    // The clock belongs to the fixture and is destroyed with it, so the global generator must let
    // go of its pointer here.
    GetRandom().SetSource(nullptr);
    snd::SelectOutput(snd::OutputKind::kDevice);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // ASSERT leaves only this helper. After a failed write the test is marked as failed but runs
    // on without the file.
    ASSERT_TRUE(audio_test::WriteBytes(folder_ / name, bytes));
    os::FlushPathCache();  // the path layer's folder listings predate the file
  }
  void WriteMusic(const std::string& name, double seconds = 0.3) {
    // The extension picks the content: ".wav" gets a tone in a WAV file, while any other name,
    // such as ".mp3" or ".djs", gets MPEG Layer 2 data.
    if (EndsWith(name, ".wav")) {
      WriteFile("Music/" + name, ToneWav(seconds, 330));
    } else {
      WriteFile("Music/" + name, audio_test::Layer2(44100, mpeg_tools::ChannelMode::kStereo, 192, seconds));
    }
  }
  std::string Music(const std::string& name) const { return folder_.Path() + "/Music/" + name; }
  // The choice the next service makes once the playing track is done.
  std::string NextChoice() {
    // Needs an earlier PlayMusicFile, since the music stream does not exist before the first play
    // and is used here without a null check.
    Sound& s = GetSound();
    // Stopping the stream stands in for the track reaching its end, so no test has to render a
    // whole file to get to the next one.
    if (s.GetMusicStream()->IsPlaying()) s.GetMusicStream()->Stop();
    s.ServiceMusic(0.05);
    // The order of the tests follows what decides the track: a file chosen by name, then the bank
    // when the playlist is empty, then the playlist entry under the cursor. For a bank entry the
    // stream item's first number is the entry number.
    if (!s.GetMusicFile().empty()) return s.GetMusicFile();
    if (s.GetPlaylist().empty()) return "bank " + std::to_string(s.GetMusicStream()->Item(0).first);
    return s.GetPlaylist()[s.GetPlaylistCursor()];
  }

  TempFolder folder_;
  // The random generator holds a plain pointer to this object between SetUp and TearDown, so it
  // must live as long as the fixture.
  std::unique_ptr<audio_test::FixedRandomClock> clock_;
  std::string oldMusic_, oldSound_, oldLog_, oldCommentary_;
  float oldMusicVolume_ = 0.2f;
  int oldEffects_ = 12;
  int quality_ = 0;
};

TEST_F(SoundManagerTest, EnterOpensTheDeviceAndEveryPhaseButUpdateTraces) {
  GetTraceLog().ParseCommandLine("trace=2");
  // The trace has to be open before Enter, or the first phase looked for below would be missing
  // from it.
  GetTraceLog().Open();
  Sound& s = GetSound();
  EXPECT_EQ(s.Enter(), 0);
  ASSERT_NE(s.GetDevice(), nullptr);
  EXPECT_FLOAT_EQ(s.GetDevice()->GetMasterVolume(), 1.0f);
  EXPECT_EQ(s.GetDevice()->VoiceCount(), 20);
  // Enter sets this quality by itself on the one shared device, which is why the fixture saves and
  // restores the old value.
  EXPECT_EQ(s.GetDevice()->GetQuality(), 2);
  EXPECT_NE(s.GetPitStream(), nullptr);
  EXPECT_NE(s.GetEffectsStream(), nullptr);
  EXPECT_EQ(s.GetMusicStream(), nullptr);  // made by the first play
  s.Setup();
  s.Init();
  s.Restart();
  s.Update();
  s.Post();
  s.Exit();
  EXPECT_EQ(s.GetDevice(), nullptr);
  EXPECT_EQ(s.GetPitStream(), nullptr);
  // Closed before the file is read back, so that the lines are complete on disk.
  GetTraceLog().Close();
  std::ifstream in(folder_ / "trace.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string trace = text.str();
  size_t at = 0;
  for (const char* phase : {"Enter", "Setup", "Init", "Restart", "Post", "Exit"}) {
    const std::string line = std::string("Entered Sound::") + phase + "()";
    // Each search starts at the previous match, so the phases must appear in the order of the
    // calls. A missing phase leaves the position alone, and the later ones are still checked.
    const size_t found = trace.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
  // Update was called above, so its absence shows that the per-frame phase is kept out of the
  // trace.
  EXPECT_EQ(trace.find("Sound::Update"), std::string::npos);
}

// Both ways to end up without a device go through the same list of calls. None may create a stream
// or touch the null device, so callers need no check of their own.
TEST_F(SoundManagerTest, WithoutADeviceEveryOperationDoesNothing) {
  struct Case {
    const char* what;
    bool enabled;
    const char* driver;  // null: the recording output
  } cases[] = {
      {"sound=off", false, nullptr},
      {"a driver that does not open", true, "no_such_audio_driver"},
  };
  WriteMusic("song.wav");
  for (const Case& c : cases) {
    GetConfig().SetSoundEnabled(c.enabled);
    // The first case keeps the recording output, which would open, so there only the disabled
    // setting prevents a device.
    if (c.driver != nullptr) snd::SelectOutput(snd::OutputKind::kDevice, c.driver);
    Sound& s = GetSound();
    // Enter reports 0 here as well, so its result does not tell whether there is sound; GetDevice
    // does.
    EXPECT_EQ(s.Enter(), 0) << c.what;
    EXPECT_EQ(s.GetDevice(), nullptr) << c.what;
    s.Setup();
    s.Init();
    s.Restart();
    // The file exists, so silence cannot come from a failed open.
    s.PlayMusicFile(Music("song.wav").c_str());
    s.PlayMusicFile(nullptr);
    s.FadeInMusic(2.0f, nullptr);
    s.FadeOutMusic(5.0f);
    s.ServiceMusic(0.1);
    s.PauseMusic();
    s.ResumeMusic();
    s.SetMusicVolume(0.5f);
    EXPECT_FALSE(s.IsMusicPlaying()) << c.what;
    EXPECT_FALSE(s.IsMusicOn()) << c.what;
    s.PauseAllSounds();
    s.PauseSampleSounds();
    s.ResumeAllSounds();
    s.StopAllSounds();
    s.SetServiceMode(1);
    s.SetPlaybackRateScale(2.0f);
    s.PlayEventSound(0, 1.0f);
    s.PlaySoundFile(Music("song.wav").c_str(), 1.0f);
    s.Update();
    s.Post();
    EXPECT_EQ(s.GetMusicStream(), nullptr) << c.what;
    EXPECT_EQ(s.GetEventStream(), nullptr) << c.what;
    EXPECT_EQ(s.GetEffectsStream(), nullptr) << c.what;
    EXPECT_EQ(GetSoundDevice(), nullptr) << c.what;
    s.Exit();
    // Undoes the failing driver, so that whatever enters next does not inherit it.
    snd::SelectOutput(snd::OutputKind::kRecording);
  }
}

TEST_F(SoundManagerTest, TheOpeningTitleFirstThenTheOthersInTheSeededOrder) {
  // One other file: title, other, title.
  WriteMusic("other.wav");
  WriteMusic("Vortrek_Theme.mp3");
  Sound& s = GetSound();
  ASSERT_EQ(s.Enter(), 0);
  // With no file named, the playlist decides, and its first entry is what the first service
  // afterwards plays.
  s.PlayMusicFile(nullptr);
  EXPECT_EQ(NextChoice(), Music("Vortrek_Theme.mp3"));
  EXPECT_TRUE(s.IsMusicPlaying());
  EXPECT_EQ(NextChoice(), Music("other.wav"));
  EXPECT_TRUE(s.IsMusicPlaying());
  EXPECT_EQ(NextChoice(), Music("Vortrek_Theme.mp3"));
  // The playlist is built for one Enter, so the files added next are seen only after leaving and
  // entering again.
  s.Exit();

  // Several: the title first, the rest by the nearest-integer pick over the shared table.
  for (const char* name : {"a.wav", "b.mp3", "c.djs", "d.wav", "e.mp3"}) WriteMusic(name);
  // Seeding again from the fixed clock gives a known table, from which the test can work out the
  // same draws as the manager.
  GetRandom().Seed();
  ASSERT_EQ(s.Enter(), 0);
  // The candidates before shuffling are grouped by extension, WAV first, then MP3, then DJS, and
  // sorted by name within each group. The title is left out because it has a fixed place.
  std::vector<std::string> rest = {Music("a.wav"), Music("d.wav"), Music("other.wav"), Music("b.mp3"),
                                   Music("e.mp3"), Music("c.djs")};
  std::vector<std::string> expected = {Music("Vortrek_Theme.mp3")};
  for (int draw = 0; !rest.empty(); ++draw) {
    const int count = static_cast<int>(rest.size());
    // Rounding can reach one past the end, hence the clamp. With 6 files a draw of 0.4 gives 2.4
    // and picks index 2, while 0.95 gives 5.7, rounds to 6 and is held at 5.
    const int i = std::clamp(static_cast<int>(std::lround(count * GetRandom().GetUniform(draw))), 0, count - 1);
    expected.push_back(rest[i]);
    // Erasing closes the gap and keeps the order of the rest, so the next draw is scaled to the
    // smaller count.
    rest.erase(rest.begin() + i);
  }
  ASSERT_EQ(s.GetPlaylist(), expected);
  s.PlayMusicFile(nullptr);
  // Runs one step past the seven entries, so the last check expects the title again after the
  // wrap.
  for (size_t k = 0; k < expected.size() + 1; ++k) EXPECT_EQ(NextChoice(), expected[k % expected.size()]) << k;
}

TEST_F(SoundManagerTest, SectionsBankRotationAndFilesThatDoNotOpen) {
  Sound& s = GetSound();
  // An empty folder plays the bank's entries 0, 2, 3, 1, 0.
  std::filesystem::copy_file(kDemo + "/Audio/Music/musicHD.SDT", folder_ / "Music/musicHD.SDT");
  ASSERT_EQ(s.Enter(), 0);
  EXPECT_TRUE(s.GetPlaylist().empty());
  EXPECT_NE(s.GetDevice()->FindBankById(Sound::kMusicBankId), nullptr);
  s.PlayMusicFile(nullptr);
  // The fifth step shows the rotation starting over after its four entries.
  for (int entry : {0, 2, 3, 1, 0}) {
    EXPECT_EQ(NextChoice(), "bank " + std::to_string(entry));
    EXPECT_TRUE(s.IsMusicPlaying()) << entry;
  }
  s.Exit();

  // A ".djs" file plays as an MPEG section over the whole file.
  WriteMusic("loop.djs");
  ASSERT_EQ(s.Enter(), 0);
  s.PlayMusicFile(Music("loop.djs").c_str());
  const StreamItem& item = s.GetMusicStream()->Item(0);
  EXPECT_TRUE(item.isFile);
  EXPECT_EQ(item.first, 0);
  // For a section, the two numbers are the byte offset and the length, so a whole file is 0 and
  // its size.
  EXPECT_EQ(item.second, static_cast<int32_t>(std::filesystem::file_size(folder_ / "Music/loop.djs")));
  EXPECT_TRUE(s.IsMusicPlaying());
  EXPECT_EQ(std::string(s.GetMusicStream()->GetName()), Music("loop.djs"));

  // A chosen file that does not open: idle, and the next service tries it again.
  s.PlayMusicFile(Music("gone.wav").c_str());
  EXPECT_FALSE(s.IsMusicPlaying());
  // The failed name stays the chosen file, so the service does not fall back to the playlist,
  // which holds "loop.djs".
  EXPECT_EQ(NextChoice(), Music("gone.wav"));
  EXPECT_FALSE(s.IsMusicPlaying());
  WriteMusic("gone.wav");
  // No new PlayMusicFile is needed: once the file exists, the plain service opens it.
  s.ServiceMusic(0.05);
  EXPECT_TRUE(s.IsMusicPlaying());
}

TEST_F(SoundManagerTest, FadesInAndOut) {
  WriteMusic("long.wav", 2.0);
  Sound& s = GetSound();
  ASSERT_EQ(s.Enter(), 0);
  s.FadeInMusic(2.0f, nullptr);  // no stream yet: nothing
  EXPECT_EQ(s.GetMusicStream(), nullptr);
  s.PlayMusicFile(Music("long.wav").c_str());
  EXPECT_FLOAT_EQ(s.GetMusicStream()->Volume(), 0.2f);
  s.FadeInMusic(2.0f, nullptr);
  EXPECT_EQ(s.GetFadeMode(), Sound::kFadeIn);
  EXPECT_FLOAT_EQ(s.GetFadeRate(), 0.1f);
  struct Step {
    double dt;
    float volume;
    int mode;
  };
  // The first row checks the starting volume of 0.01 before any service. At 0.1 per second, half a
  // second gives 0.06 and one more second 0.16; the next would give 0.26, so it is capped at 0.2
  // and the fade ends.
  const Step fadeIn[] = {{0.0, 0.01f, Sound::kFadeIn}, {0.5, 0.06f, Sound::kFadeIn}, {1.0, 0.16f, Sound::kFadeIn},
                         {1.0, 0.2f, Sound::kFadeNone}, {1.0, 0.2f, Sound::kFadeNone}};
  for (const Step& step : fadeIn) {
    if (step.dt > 0) s.ServiceMusic(step.dt);
    EXPECT_NEAR(s.GetMusicStream()->Volume(), step.volume, 1e-5) << step.dt;
    EXPECT_EQ(s.GetFadeMode(), step.mode);
  }
  s.FadeOutMusic(5.0f);
  EXPECT_NEAR(s.GetFadeRate(), 0.04f, 1e-6);
  for (int second = 1; second <= 5; ++second) {
    s.ServiceMusic(1.0);
    EXPECT_NEAR(s.GetMusicStream()->Volume(), 0.2f - 0.04f * second, 1e-5) << second;
  }
  s.ServiceMusic(1.0);  // a last rounding step may remain
  EXPECT_EQ(s.GetFadeMode(), Sound::kFadeNone);
  EXPECT_FALSE(s.IsMusicPlaying());  // at 0 the stream stops and stays stopped
  s.ServiceMusic(1.0);
  EXPECT_FALSE(s.IsMusicPlaying());

  // No time: the music volume is the rate.
  s.PlayMusicFile(Music("long.wav").c_str());
  // A time of 0 cannot be divided by, so the rate becomes the volume itself, 0.2 per second, and
  // the fade takes about one second.
  s.FadeOutMusic(0.0f);
  EXPECT_FLOAT_EQ(s.GetFadeRate(), 0.2f);
  s.FadeInMusic(0.0f, nullptr);
  EXPECT_FLOAT_EQ(s.GetFadeRate(), 0.2f);

  // "Music Volume" 0: no fade, a silent stream and no next track.
  GetPlayerFile().sound.musicVolume.Set(0.0f);
  s.PlayMusicFile(nullptr);
  s.FadeInMusic(2.0f, nullptr);
  EXPECT_EQ(s.GetFadeMode(), Sound::kFadeNone);
  EXPECT_FLOAT_EQ(s.GetMusicStream()->Volume(), 0.0f);
  s.ServiceMusic(0.1);
  EXPECT_FALSE(s.IsMusicPlaying());
}

TEST_F(SoundManagerTest, EventSoundsAndThePitAmbienceInMonitorMode) {
  for (const char* file : Sound::kEventSoundFiles) {
    std::string name = file;
    // The table's names use backslashes, which are turned into slashes to create the files. The
    // stream's name is compared with the untouched table entry further down.
    std::replace(name.begin(), name.end(), '\\', '/');
    WriteFile("Sound/" + name, ToneWav(0.2, 600));
  }
  WriteFile("Sound/Pit/pitSounds.mp3", audio_test::Layer2(44100, mpeg_tools::ChannelMode::kStereo, 192, 0.5));
  Sound& s = GetSound();
  ASSERT_EQ(s.Enter(), 0);
  for (int i = 0; i < Sound::kEventSounds; ++i) {
    s.PlayEventSound(i, 0.7f);
    ASSERT_NE(s.GetEventStream(), nullptr);
    EXPECT_TRUE(s.GetEventStream()->IsPlaying()) << i;
    std::string file = Sound::kEventSoundFiles[i];
    EXPECT_TRUE(EndsWith(s.GetEventStream()->GetName(), file)) << s.GetEventStream()->GetName();
    EXPECT_FLOAT_EQ(s.GetEventStream()->Volume(), 0.7f);
  }
  const std::string last = s.GetEventStream()->GetName();
  // An index outside the table must leave the stream alone. The different volume of 0.3 would show
  // up if the call got as far as setting it.
  for (int outside : {9, -1}) {
    s.PlayEventSound(outside, 0.3f);
    EXPECT_EQ(s.GetEventStream()->GetName(), last);
    EXPECT_FLOAT_EQ(s.GetEventStream()->Volume(), 0.7f);
  }

  // The pit file is already there, so the silence at this point comes from monitor mode being off.
  s.Update();
  EXPECT_FALSE(s.GetPitStream()->IsPlaying());
  GetOptions().SetMonitorMode(true);
  s.Update();
  EXPECT_TRUE(s.GetPitStream()->IsPlaying());
  EXPECT_TRUE(EndsWith(s.GetPitStream()->GetName(), "pitSounds.mp3"));
  EXPECT_FLOAT_EQ(s.GetPitStream()->Volume(), 0.2f);
}

TEST_F(SoundManagerTest, TheWorldIsUpdatedOnlyWhilePlayingOrReplaying) {
  Sound& s = GetSound();
  ASSERT_EQ(s.Enter(), 0);
  struct Case {
    const char* what;
    int replayState, command;
    bool paused;
    bool updated;
  } cases[] = {
      {"racing", Replay::kStateOff, 0, false, true},
      {"paused", Replay::kStateOff, 0, true, false},
      {"replay running", Replay::kStatePlayingBack, 0, false, true},
      {"replay running while paused", Replay::kStatePlayingBack, 0, true, true},
      {"replay stopped", Replay::kStatePlayingBack, Replay::kCommandStop, false, false},
  };
  // The pause flag counts only while no replay is playing back; during playback the stop command
  // decides instead.
  for (const Case& c : cases) {
    GetReplay().SetState(c.replayState);
    GetReplay().SetPlaybackCommand(c.command);
    GetGame().SetPaused(c.paused ? 1 : 0);
    // The counter keeps growing from case to case, so the difference is checked, not the total.
    const long before = s.GetWorldUpdateCount();
    s.Update();
    EXPECT_EQ(s.GetWorldUpdateCount() - before, c.updated ? 1 : 0) << c.what;
  }
  // TearDown does not reset the pause, so it is cleared here for later tests.
  GetGame().SetPaused(0);
}

TEST_F(SoundManagerTest, TheShellsCallsReachTheManager) {
  WriteMusic("long.wav", 2.0);
  WriteFile("Sound/options/welcome.wav", ToneWav(1.0, 500));
  Sound& s = GetSound();
  ASSERT_EQ(s.Enter(), 0);
  s.PlayMusicFile(Music("long.wav").c_str());
  // The loading screen fades the music out over 5 s and services it.
  VidManContext vidman;
  vidman.SetSoundFadeTime(5.0);
  EXPECT_EQ(s.GetFadeMode(), Sound::kFadeOut);
  // At 0.2 / 5 = 0.04 per second, 2.5 s take off 0.1 and leave half the volume.
  vidman.ServiceSound(2.5);
  EXPECT_NEAR(s.GetMusicStream()->Volume(), 0.1f, 1e-5);
  vidman.SetSoundServiceMode(0);

  // Window deactivation pauses voices and streams; reactivation resumes them.
  s.PlayEventSound(0, 1.0f);
  OSManContext osman;
  AudioDevice* device = s.GetDevice();
  // Adds up the absolute samples of one block, so the sum is 0 only for complete silence. The five
  // blocks together are 10240 frames, about a quarter of a second at 44100 Hz, so neither the 1 s
  // event sound nor the 2 s music runs out during the checks.
  auto rendered = [&] {
    const std::vector<int16_t> pcm = snd::RenderFrames(device->Driver(), 2048);
    long energy = 0;
    for (int16_t v : pcm) energy += std::abs(v);
    return energy;
  };
  EXPECT_GT(rendered(), 0);
  osman.PauseSound();
  EXPECT_EQ(rendered(), 0);
  osman.ResumeSound();
  EXPECT_GT(rendered(), 0);
  // The same pause is repeated through the other shell context, which must reach the same output.
  vidman.PauseSound();
  EXPECT_EQ(rendered(), 0);
  vidman.ResumeSound();
  EXPECT_GT(rendered(), 0);
}

}  // namespace
