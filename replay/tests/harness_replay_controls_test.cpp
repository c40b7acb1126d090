// The player's keys recorded with a harness race and played back with its replay: camera keys
// pressed at known frames reach the control-event file beside the replay, come back from it
// at the same cursor times, reach HWInput's keyboard and change the cameras as in the race,
// while a live Escape still reaches the game.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "presentation/camera_def.h"
#include "presentation/camera_manager.h"
#include "race/tests/race_control_plan.h"
#include "replay/replay.h"
#include "replay/replay_controls.h"
#include "shell/hwinput.h"
#include "shell/key_names.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"

namespace harness_replay_controls_test {

using harness::HarnessOptions;
using harness::RaceHarness;

// Frames of the race and the camera keys pressed in them (PgUp trackside, Home onboard,
// PgDn swingman), plus the keys that are never recorded.
const std::map<int, int> kPresses = {{30, 201}, {70, 199}, {110, 209}, {140, 1}, {150, 200}};
constexpr int kFrames = 180;

std::string CurrentCamera() {
  const CameraDef* camera = GetCameraManager().GetCurrentCamera();
  return camera != nullptr ? camera->GetName() : "";
}

TEST(HarnessReplayControls, TheRecordedCameraKeysPlayBackAtTheirTimes) {
  HarnessOptions o;
  o.recordReplays = true;
  o.seed = 5;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  // The game time of each frame whose keyboard held a pressed key, and the cameras'
  // changes by game time.
  std::map<int, float> heldAt;
  std::vector<std::pair<float, std::string>> raceCameras;
  h.RunFrames(kFrames, [&](RaceHarness& game) {
    const float now = static_cast<float>(GetVidMan().GetGameTime());
    for (const auto& [frame, code] : kPresses) {
      if ((GetHWInput().GetKeyboard().GetKeyState(code) & kKeyHeld) != 0 && !heldAt.count(code)) heldAt[code] = now;
    }
    const std::string camera = CurrentCamera();
    if (raceCameras.empty() || raceCameras.back().second != camera) raceCameras.push_back({now, camera});
    const auto press = kPresses.find(game.GetFrame());
    if (press != kPresses.end()) game.PressKey(press->second);
    return RaceHarness::kGoOn;
  });
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();
  ASSERT_EQ(heldAt.size(), kPresses.size());
  ASSERT_GE(raceCameras.size(), 3u);

  // The file beside the replay lists the camera keys and none that are never recorded.
  std::ifstream in(os::ResolvePath(ControlEventFileName(name).c_str()));
  ASSERT_TRUE(in.good()) << ControlEventFileName(name);
  std::stringstream text;
  text << in.rdbuf();
  for (int code : {201, 199, 209}) {
    EXPECT_NE(text.str().find(std::string("  ") + KeyScanCodeName(code) + "=Down\n"), std::string::npos) << code;
  }
  for (int code : {1, 200, 203, 205}) {
    EXPECT_EQ(text.str().find(std::string("  ") + KeyScanCodeName(code) + "="), std::string::npos) << code;
  }

  // Played back: the recorded keys at the cursor, the keyboard and the cameras follow them.
  GetReplay().SetReplayName(name.c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStatePlayingBack);
  const ReplayTape& tape = GetReplay().GetTape();
  GetReplay().SetPlaybackCommand(6);
  const float frame = static_cast<float>(h.GetFrameStep());
  std::map<int, float> recordedAt, keyboardAt;
  std::vector<std::pair<float, std::string>> playedCameras;
  bool escapeReached = false, liveHomeReached = false;
  h.RunFrames(kFrames, [&](RaceHarness& game) {
    const float t = tape.GetTime();
    // From the first frame's end on.
    if (game.GetFrame() > 1) {
      EXPECT_TRUE(GetReplay().IsPlayingBackInput()) << game.GetFrame();
    }
    uint8_t keys[256];
    GetReplay().GetRecordedKeys(keys);
    for (const auto& [f, code] : kPresses) {
      if ((keys[code] & 0x80) != 0 && !recordedAt.count(code)) recordedAt[code] = t;
      if ((GetHWInput().GetKeyboard().GetKeyState(code) & kKeyHeld) != 0 && !keyboardAt.count(code) && code != 1) {
        keyboardAt[code] = t;
      }
    }
    const std::string camera = CurrentCamera();
    if (playedCameras.empty() || playedCameras.back().second != camera) playedCameras.push_back({t, camera});
    // Live keys late in the playback: Escape reaches the game, a camera key does not.
    if (game.GetFrame() == kFrames - 10) {
      game.PressKey(1);
      game.PressKey(207);
    }
    if (game.GetFrame() > kFrames - 10) {
      escapeReached |= (GetHWInput().GetKeyboard().GetKeyState(1) & kKeyHeld) != 0;
      liveHomeReached |= (GetHWInput().GetKeyboard().GetKeyState(207) & kKeyHeld) != 0;
    }
    return RaceHarness::kGoOn;
  });
  h.EndSession();

  for (int code : {201, 199, 209}) {
    SCOPED_TRACE(::testing::Message() << "key " << code);
    ASSERT_TRUE(recordedAt.count(code));
    EXPECT_NEAR(recordedAt[code], heldAt[code], frame * 1.01f);
    ASSERT_TRUE(keyboardAt.count(code));
    EXPECT_NEAR(keyboardAt[code], heldAt[code], 2.01f * frame);
  }
  for (int code : {1, 200}) EXPECT_FALSE(recordedAt.count(code)) << code;
  EXPECT_TRUE(escapeReached);
  EXPECT_FALSE(liveHomeReached);

  // The same cameras in the same order, each change within a frame or two of the race's.
  ASSERT_EQ(playedCameras.size(), raceCameras.size());
  for (size_t i = 1; i < raceCameras.size(); ++i) {
    EXPECT_EQ(playedCameras[i].second, raceCameras[i].second) << i;
    EXPECT_NEAR(playedCameras[i].first, raceCameras[i].first, 2.01f * frame) << i;
  }
}

}  // namespace harness_replay_controls_test
