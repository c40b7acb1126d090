// The replay's side of the recorded player controls: the control table's step at each frame
// end, its control-event file at the session's end and at a replay's start, the recorded
// keys HWInput takes during playback, and the instant-replay keys of the playback hook.
#include <cstring>

#include "audio/sound.h"
#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/hwinput.h"

namespace {

// The instant-replay steps: slow motion moves 1/12 of the frame time, fast 3.34 times it.
constexpr double kSlowStep = 1.0 / 12.0;
constexpr double kFastStep = 3.34;
constexpr float kSlowRate = 0.5f;
constexpr float kFastRate = 1.67f;
constexpr int kStatePlayBackwards = 4;
constexpr int kStateForwardScan = 7;

void HeldKeys(uint8_t down[ReplayControls::kCodes]) {
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  for (int c = 0; c < ReplayControls::kCodes; ++c) down[c] = (keyboard.GetKeyState(c) & kKeyHeld) != 0 ? 1 : 0;
}

}  // namespace

bool Replay::IsPlayingBackInput() const {
  return state_ == kStatePlayingBack && controlMode_ == ReplayControls::kReplaying;
}

void Replay::GetRecordedKeys(uint8_t keys[256]) const { controls_.CopyOutputs(keys); }

void Replay::RecordControls(float time) {
  controlMode_ = ReplayControls::kRecording;
  controls_.ChangeMode(controlMode_, time);
  uint8_t down[ReplayControls::kCodes] = {};
  if (keyStates_) {
    keyStates_(down);
  } else {
    HeldKeys(down);
  }
  controls_.Record(time, down);
}

void Replay::UpdateControls() {
  if (state_ != kStatePlayingBack || !tape_.IsOpenForPlayback()) return;
  const float time = tape_.GetTime();
  controlMode_ = ReplayControls::kReplaying;
  if (controls_.ChangeMode(controlMode_, time)) GetHWInput().SetReplayControl(true);
  controls_.Replay(time);
}

void Replay::SaveControls(float startTime) {
  // Only a recorded session writes: a replay's own file is left as it was read.
  if (state_ == kStateRecording && controls_.HasEvents()) {
    WriteControlEventFile(controls_, ControlEventFileName(replayName_).c_str(), startTime);
  }
  controls_.Reset();
  // The session's keys are done with: the front end that follows reads the live keyboard.
  controlMode_ = ReplayControls::kIdle;
}

void Replay::LoadControls() {
  controls_.Reset();
  const std::string name = ControlEventFileName(replayName_);
  // A replay without its control-event file plays without recorded controls.
  ReadControlEventFile(controls_, name.c_str(), tape_.GetStartTime());
}

void Replay::SetSoundRate(float factor) {
  if (sound_.setRate) {
    sound_.setRate(factor);
  } else {
    GetSound().SetPlaybackRateScale(factor);
  }
}

bool Replay::StepInstantReplay(double dt) {
  if (!GetPlayerFile().game.superPlayerReplay.Get()) return false;
  const int reading = replayControlSource_ ? replayControlSource_() : GetHWInput().GetReplayControl();
  if (reading < HWInput::kReplayBack || reading > HWInput::kReplayFast) return false;
  const float now = tape_.GetTime();
  const float step = static_cast<float>(dt);
  float rate = 1.0f;
  switch (reading) {
    case HWInput::kReplayBack:
      SeekTo(now - step);
      tape_.SetCommand(kStatePlayBackwards);
      break;
    case HWInput::kReplayStop:
      // Held still: the time set to itself, so the step is 0, and every sound paused
      // until another reading resumes them.
      tape_.SetTime(now);
      tape_.SetCommand(kCommandStop);
      if (sound_.pauseAll) {
        sound_.pauseAll();
      } else {
        GetSound().PauseAllSounds();
      }
      return true;
    case HWInput::kReplaySlow:
      tape_.SetTime(now + static_cast<float>(dt * kSlowStep));
      tape_.SetCommand(kCommandPlay);
      rate = kSlowRate;
      break;
    case HWInput::kReplayFast:
      tape_.SetTime(now + static_cast<float>(dt * kFastStep));
      tape_.SetCommand(kStateForwardScan);
      rate = kFastRate;
      break;
    default:
      tape_.SetTime(now + step);
      tape_.SetCommand(kCommandPlay);
      break;
  }
  // A forward step that wrapped to the start is a move like a seek.
  if (reading != HWInput::kReplayBack && tape_.GetTime() < now) Moved();
  if (sound_.resumeAll) {
    sound_.resumeAll();
  } else {
    GetSound().ResumeAllSounds();
  }
  SetSoundRate(rate);
  return true;
}
