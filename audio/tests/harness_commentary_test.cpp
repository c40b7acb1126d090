// The commentary in a harness race: ten demo cars, the player's among them driven by the
// computer, race ten laps under race control with the demo's speech loaded. The halfway,
// laps-to-go, last-lap and finish calls are posted and their clips are heard in the recording
// output at their own pitches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ai/ai_db.h"
#include "audio/audio_stream.h"
#include "audio/commentary.h"
#include "audio/speech_events.h"
#include "audio/speech_player.h"
#include "audio/tests/file_range_support.h"
#include "audio/tests/pitch_support.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/mpeg_writer.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;

constexpr int kScanSpace = 57;
constexpr int kLaps = 10;
constexpr float kCruise = 40.0f;
constexpr float kSpacing = 140.0f;

struct Posted {
  int id;
  std::vector<int> args;
  bool operator==(const Posted&) const = default;
};

std::vector<Posted> g_posts;

void RecordAndPost(uint32_t key, int count, const int32_t* args) {
  g_posts.push_back({static_cast<int>(key & 0xFFFF), std::vector<int>(args, args + count)});
  SpeechEvents::PostArgs(key, count, args);
}

harness::SessionPlan TenCarRace(int laps) {
  harness::SessionPlan plan{std::vector<int>(10, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.raceControl = true;
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
  plan.beforeInit = [laps] {
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(laps);
    p.raceConditions.reconnaissance[0].Set(0);
    p.raceConditions.gridWalkthrough[0].Set(0);
    p.raceConditions.formationLap[0].Set(0);
    // The rule checks without full-course cautions: the cars placed at the green settle
    // with a slide the incident scan would take for a spin.
    p.raceConditions.flagRules[0].Set(1);
    // No car breaks down: a slowed car would be passed and called.
    p.mechanicalFailures.failureRate[0].Set(0);
    p.game.commentaryDetail.Set(2);
    p.sound.announcerVolume.Set(1.0f);
    // Only the announcer is heard.
    p.sound.engineVolume.Set(0.0f);
    p.sound.soundFXVolume.Set(0.0f);
    p.sound.musicVolume.Set(0.0f);
    p.sound.music.Set(false);
  };
  return plan;
}

struct RaceRun {
  std::vector<Posted> posts;
  std::set<std::tuple<std::string, int32_t, int32_t>> clips;  // every clip handed to the stream
  std::vector<int16_t> audio;                                    // mono
  int rate = 0;
  bool finished = false;
};

RaceRun Race(RaceHarness& h, int laps = kLaps) {
  RaceRun run;
  g_posts.clear();
  EXPECT_TRUE(h.BeginSession(TenCarRace(laps)));
  SpeechPlayer& speech = GetSpeechPlayer();
  EXPECT_TRUE(speech.IsLoaded());
  EXPECT_TRUE(speech.InPrefetch()) << "Init reads the numbers through";
  speech.EndPrefetch();
  // The demo oval's season race names its introduction.
  EXPECT_EQ(Commentary::GetTrackId(), 3);
  EXPECT_EQ(Commentary::GetRaceNumber(), 1);
  EXPECT_EQ(Commentary::GetVariant(Commentary::GetTrackId()), 1);
  GetCommentary().SetPostHook(&RecordAndPost);
  Game& game = GetGame();
  DynMan& dyn = GetDynMan();
  VehicleSlot* player = dyn.GetPlayerSlot();
  EXPECT_NE(player, nullptr);
  if (player == nullptr) return run;

  // To the pace lap, then the skip to the green.
  int i = 0;
  h.RunWhile([&] { return i++ < 40 * 30 && game.GetSessionPhase() != race::kPhaseFormation; });
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  // The computer drivers race in slot order, the player's car among them, spread along the
  // racing line before the start line and held at the cruise speed the AI keeps steadily.
  const float lap = GetAIDatabase().GetLapLength();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot& slot = *dyn.GetSlot(i);
    harness::PlaceCar(slot, *harness::MainWaypointAt(lap - 20.0f - kSpacing * static_cast<float>(i)), 0.0f, kCruise);
    slot.SetAIMode(Driver::kModeRacing);
    slot.plan.cruiseSpeed = kCruise;
  }

  h.KeepAudio(true);
  bool told = false;
  double quietUntil = -1.0;
  const auto watch = [&](RaceHarness&) {
    if (AudioStream* stream = speech.Stream()) {
      for (int slot = 0; slot < kStreamQueueSize; ++slot) {
        const StreamItem& item = stream->Item(slot);
        if (!item.isFile || item.second <= 0 || item.first < 0) continue;
        const std::string file = slot == 0 ? stream->GetName() : item.name;
        run.clips.emplace(file, item.first, item.second);
      }
    }
    VehicleStatus& status = player->GetStatus();
    if (!told && status.finishState == VehicleStatus::kFinished) {
      // Where the front end's bridge asks for the finish speech.
      PlayerFile& p = GetPlayerFile();
      const int mode = p.game.settingsType.Get();
      p.game.settingsType.Set(2);
      GetCommentary().CheckPlayerSpeech(player->GetSlotId());
      p.game.settingsType.Set(mode);
      told = true;
      quietUntil = GetVidMan().GetGameTime() + 20.0;
    }
    return RaceHarness::kGoOn;
  };
  const double limit = GetVidMan().GetGameTime() + 30.0 * 2.0 * laps;
  while (GetVidMan().GetGameTime() < limit) {
    h.RunFrames(40, watch);
    if (told && (GetVidMan().GetGameTime() > quietUntil || !speech.IsPlaying())) break;
  }
  run.finished = told;
  run.posts = g_posts;
  GetCommentary().SetPostHook(nullptr);
  const std::vector<int16_t>& stereo = h.GetAudio();
  for (size_t i = 0; i < stereo.size(); i += 2) run.audio.push_back(stereo[i]);
  run.rate = h.GetAudioRate();
  h.KeepAudio(false);
  h.EndSession();
  return run;
}

bool Has(const std::vector<Posted>& posts, const Posted& p) {
  for (const Posted& q : posts)
    if (q == p) return true;
  return false;
}

TEST(HarnessCommentary, ATenLapRaceIsCalledAndHeard) {
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  options.seed = 12;  // a race whose cars run apart, so only the race calls are made
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  const RaceRun first = Race(h);
  ASSERT_TRUE(first.finished) << h.ReadSessionTrace();

  EXPECT_TRUE(Has(first.posts, {26, {32, 0}})) << "halfway";
  EXPECT_TRUE(Has(first.posts, {26, {512, 0}})) << "two to go";
  EXPECT_TRUE(Has(first.posts, {26, {1024, 0}})) << "the last lap";
  bool finish = false;
  for (const Posted& p : first.posts) finish = finish || (p.id == 20 && p.args.size() == 4 && p.args[1] == 999999);
  EXPECT_TRUE(finish) << "the finish";
  // Nothing else spoke: the cars run apart, nobody is alongside, no contact. Only the player
  // is told on the pace lap whom to follow (the line-up call) before the skip to the green,
  // and a change of places is called (the computer drivers' race moods let one car catch
  // another now and then, the player's slot among them).
  for (const Posted& p : first.posts) {
    EXPECT_TRUE(p.id == 26 || p.id == 20 || p.id == Commentary::kEventLineup || p.id == Commentary::kEventPassed ||
                p.id == Commentary::kEventDroppedBack)
        << p.id;
  }

  // Every clip handed to the stream is heard: its pitch is found in the output.
  ASSERT_FALSE(first.clips.empty());
  std::vector<double> heard;
  const size_t chunk = static_cast<size_t>(first.rate) / 10;
  for (size_t at = 0; at + chunk <= first.audio.size(); at += chunk) {
    const std::vector<int16_t> piece(first.audio.begin() + long(at), first.audio.begin() + long(at + chunk));
    double energy = 0;
    for (int16_t v : piece) energy += std::fabs(v);
    if (energy / static_cast<double>(piece.size()) < 300) continue;
    const double pitch = audio_test::EstimatePitch(piece, first.rate);
    if (pitch > 0) heard.push_back(pitch);
  }
  int found = 0;
  for (const auto& [file, offset, length] : first.clips) {
    const mpeg_tools::ReferencePcm pcm = mpeg_tools::DecodeReference(audio_test::ReadRange(file, offset, length));
    ASSERT_FALSE(pcm.samples.empty()) << file << " " << offset;
    const double pitch = audio_test::EstimatePitch(pcm.samples, pcm.sampleRate);
    bool in = false;
    for (double p : heard) in = in || std::fabs(p - pitch) < 0.03 * pitch;
    found += in;
    EXPECT_TRUE(in) << file << " at " << offset << ": " << pitch << " Hz";
  }
  EXPECT_GE(found, 4);
  h.Finish();
}

// Two races with one seed in one game post the same calls with the same values.
TEST(HarnessCommentary, OneSeedPostsTheSameCallsTwice) {
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  options.seed = 12;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  const RaceRun first = Race(h, 3);
  ASSERT_TRUE(first.finished) << h.ReadSessionTrace();
  const RaceRun second = Race(h, 3);
  ASSERT_TRUE(second.finished) << h.ReadSessionTrace();
  EXPECT_TRUE(Has(first.posts, {26, {1024, 0}})) << "the last lap";
  EXPECT_EQ(first.posts, second.posts);
  EXPECT_EQ(first.clips, second.clips);
  h.Finish();
}

}  // namespace
