// Replay: which sessions are recorded, the recording steps of each frame, the disk guard, and
// the saves at the session's end (the replay and the player's hot lap).
#include "replay/replay.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "platform/os/os_system.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "race/event_queue.h"
#include "replay/recorded_car.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The game mode ("Settings Type") in which nothing is recorded.
constexpr int kUnrecordedGameMode = 6;
// The session kind a network game records without the replay-control flag: the race.
constexpr int kRaceSession = 7;
// The most replays of one name and second told apart by a number.
constexpr int kMaxNameSuffix = 99;

bool SystemFreeSpace(const char* folder, uint64_t* bytes) {
  char disk[DataFile::kNameSize];
  if (folder == nullptr || !SanitizePath(folder, disk, sizeof disk)) return false;
  return os::GetFreeDiskBytes(disk, bytes);
}

bool PlayerBestLap(float* lapTime, float* lapStart) {
  DynMan& dyn = GetDynMan();
  if (!dyn.HasPlayerVehicle()) return false;
  const VehicleSlot* slot = dyn.GetPlayerSlot();
  if (slot == nullptr) return false;
  *lapTime = slot->GetStatus().bestLap;
  *lapStart = slot->GetStatus().GetBestLapStart();
  return true;
}

std::string Translated(const char* key) {
  char text[512];
  GetDictionary().Translate(key, text, sizeof text);
  return text;
}

// Database and dictionary text: a path character would put the replay outside the replay
// folder.
void MakePathSafe(std::string* name) {
  for (char& c : *name) {
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
}

bool AnyRecordingOption() {
  const PlayerFile& profile = GetPlayerFile();
  return profile.game.recordReplays.Get() || profile.game.recordHotlaps.Get();
}

}  // namespace

Replay& GetReplay() {
  static Replay manager;
  return manager;
}

Replay::Replay() = default;

void Replay::SetMessageHook(std::function<void(const char*)> hook) {
  messageHook_ = hook;
  tape_.SetMessageHook(std::move(hook));
}

void Replay::ShowMessage(const char* key) {
  if (!messageHook_) return;
  messageHook_(Translated(key).c_str());
}

// ----- Lifecycle -----

void Replay::Setup() {
  state_ = kStateOff;
  tape_.SetCommand(kCommandStop);
}

void Replay::Init() {
  if (state_ == kStatePlayingBack) {
    // A replay to play: any failure and the session runs as an ordinary one, unrecorded.
    if (!LoadForPlayback()) {
      state_ = kStateOff;
      return;
    }
    tape_.SetCommand(kCommandStop);
    DynMan& dyn = GetDynMan();
    dyn.SetViewedVehicleBySlot(tape_.GetPlayerSlot());
    dyn.SetPlayerVehicleBySlot(tape_.GetPlayerSlot());
    tape_.SetTime(tape_.GetStartTime());
    return;
  }
  const PlayerFile& profile = GetPlayerFile();
  bool record = AnyRecordingOption();
  if (GetAutoLaunch().IsLocalModeActive() || profile.game.settingsType.Get() == kUnrecordedGameMode) record = false;
  state_ = record ? kStateRecording : kStateOff;
}

void Replay::Restart() {
  // The tape's sampling stopwatch reads the frame clock's tick source, so in play it measures
  // real time and in a harness, whose clock moves one frame step per frame, it moves with the
  // frames (one seed records one replay).
  tape_.SetSamplingClock(GetVidMan().GetClock());
  // The controls start afresh each session; its first frame end sets their mode.
  controls_.Reset();
  controlMode_ = ReplayControls::kIdle;
  if (GetNetComm().IsNetworkGame()) {
    const bool every = GetPlayerFile().game.superPlayerReplay.Get();
    if (AnyRecordingOption() && (every || GetGame().GetSession() == kRaceSession)) {
      state_ = kStateRecording;
    } else {
      state_ = kStateOff;
      return;
    }
  }
  if (state_ == kStateRecording) {
    StartRecording();
  } else if (state_ == kStatePlayingBack) {
    RestartPlayback();
  }
}

std::string Replay::ReplayBaseName(const char* translatedTrack) {
  std::string name = translatedTrack != nullptr ? translatedTrack : "";
  if (name.size() > kMaxTrackNameLength) name.resize(kMaxTrackNameLength);
  const size_t comma = name.find(',');
  if (comma != std::string::npos) name.resize(comma);
  MakePathSafe(&name);
  return name;
}

std::string Replay::SessionReplayName(const char* translatedTrack, const char* session, const std::tm& began) {
  std::string name = ReplayBaseName(translatedTrack);
  std::string kind = session != nullptr ? session : "";
  MakePathSafe(&kind);
  char date[32];
  // Dots between the hours, minutes and seconds: a colon is no file-name character everywhere.
  if (std::strftime(date, sizeof date, "%Y-%m-%d %H.%M.%S", &began) == 0) date[0] = '\0';
  for (const std::string& part : {kind, std::string(date)}) {
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

void Replay::StartRecording() {
  const std::string folder = GetConfig().GetReplayDir();
  if (!folder.empty() && !os::DirectoryExists(folder.c_str())) os::MakeDirectories(folder.c_str());
  char track[256] = {};
  GameDatabase::GetTrackName(track, sizeof track);
  const std::time_t now = std::time(nullptr);
  std::tm began{};
  localtime_r(&now, &began);
  const std::string base = folder + SessionReplayName(Translated(track).c_str(),
                                                      Translated(GetSessionName(GetGame().GetSession(), true)).c_str(),
                                                      began);
  // Two sessions begun within one second (or a clock set back) still keep both replays.
  replayName_ = base + ".Vcr";
  for (int n = 2; n <= kMaxNameSuffix && os::FileExists(replayName_.c_str()); ++n) {
    replayName_ = base + " (" + std::to_string(n) + ").Vcr";
  }
  diskQueryFailed_ = false;
  recordingStarted_ = false;
  stopped_ = false;
  bestLapTime_ = bestLapStart_ = -1.0f;
  if (!tape_.OpenForRecording(replayName_.c_str())) {
    state_ = kStateOff;
    return;
  }
  tape_.Reset();
  tape_.SetFidelity(GetPlayerFile().game.replayFidelity.Get());
}

void Replay::AfterReceive() {
  // What the guard, the length limit or the pause stopped at the last frame's end stays
  // stopped for the received events too.
  if (state_ != kStateRecording || tape_.IsClamped() || stopped_ || GetGame().IsPaused()) return;
  tape_.Record(&GetFirstRaceEventQueue(), nullptr, GetVidMan().GetGameTime());
}

void Replay::FrameEnd() {
  EventQueue& local = GetSecondRaceEventQueue();
  recorded_.clear();
  local.Rewind();
  EventRecord r;
  while (local.GetNext(r)) recorded_.push_back(r);
  if (state_ == kStateRecording) {
    RecordFrame(GetVidMan().GetFrameTime(), GetVidMan().GetGameTime());
  } else if (state_ == kStatePlayingBack) {
    UpdateControls();
  }
}

bool Replay::MayRecord(double gameTime) const {
  const double limit = 60.0 * GetPlayerFile().game.maxReplayLength.Get();
  return gameTime - recordingStart_ < limit && !GetGame().IsPaused();
}

void Replay::RecordFrame(double frameTime, double gameTime) {
  const bool allowed = RunDiskGuard(frameTime);
  if (!recordingStarted_) {
    recordingStarted_ = true;
    recordingStart_ = gameTime;
  }
  const bool record = allowed && MayRecord(gameTime);
  stopped_ = !record;
  if (record) {
    tape_.SetTimeRange(static_cast<float>(recordingStart_), static_cast<float>(gameTime));
    tape_.Record(&GetSecondRaceEventQueue(), cars_ != nullptr ? cars_ : &GetSessionCars(), gameTime);
  }
  TakeBestLap();
  RecordControls(static_cast<float>(gameTime));
}

void Replay::TakeBestLap() {
  float lap = -1.0f, start = -1.0f;
  const bool known = bestLap_ ? bestLap_(&lap, &start) : PlayerBestLap(&lap, &start);
  // The slots are emptied before Post runs: the values are kept from the recording steps.
  if (known) {
    bestLapTime_ = lap;
    bestLapStart_ = start;
  }
}

void Replay::Post() {
  if (state_ == kStateRecording) {
    // Thinned and flushed before the hot lap is cut, so that a best lap ending in the last
    // seconds of the session is whole in the recording file.
    tape_.FinishStaging();
    if (GetPlayerFile().game.recordHotlaps.Get()) SaveHotLap();
  }
  const bool playedBack = tape_.IsOpenForPlayback();
  const float start = tape_.GetStartTime();
  tape_.SavePending(GetPlayerFile().game.recordReplays.Get());
  SaveControls(start);
  // The playback copy goes with the session.
  if (playedBack) CloseReplay();
  instantReplay_ = false;
  tape_.SetCommand(kCommandStop);
}

void Replay::Exit() {
  const std::string leftover = std::string(GetConfig().GetReplayDir()) + ReplayTape::kTemporaryName;
  if (os::FileExists(leftover.c_str())) DeleteFileForced(leftover.c_str());
}

// ----- Disk guard -----

bool Replay::QueryFreeSpace(const char* folder, uint64_t* bytes) const {
  return freeSpace_ ? freeSpace_(folder, bytes) : SystemFreeSpace(folder, bytes);
}

bool Replay::RunDiskGuard(double frameTime) {
  double accumulated = tape_.GetDiskCheckAccumulator() + frameTime;
  if (accumulated >= kDiskCheckInterval && !tape_.IsDiskLow()) {
    accumulated = 0.0;
    const char* folder = GetConfig().GetReplayDir();
    uint64_t bytes = 0;
    const bool known = QueryFreeSpace(folder, &bytes);
    if (!known) {
      // An unknown answer does not stop the recording: only a known low disk does.
      if (!diskQueryFailed_) TRACE(1, "Free space of the replay folder %s cannot be read", folder);
      diskQueryFailed_ = true;
    } else if ((bytes >> 20) < kDiskLowMiB) {
      tape_.SetDiskLow(true);
      GetMessageLog().AddMessage(Translated("Disk space low, replay recording stopped.").c_str(), 3,
                                 MessageLog::kLevelColour);
    }
  }
  tape_.SetDiskCheckAccumulator(accumulated);
  return !tape_.IsDiskLow();
}

// ----- Hot lap -----

bool Replay::SaveHotLap() {
  const float lapTime = bestLapTime_, lapStart = bestLapStart_;
  if (lapTime == -1.0f || !(lapTime > 0.0f) || tape_.GetTemporaryPath().empty()) return false;
  std::string base = replayName_;
  const size_t slash = base.find_last_of("\\/");
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  const std::string name = base + " " + Translated("Hot Lap") + ".Vcr";
  ShowMessage("Saving Hot Lap");
  DataFile in;
  if (!in.OpenRead(tape_.GetTemporaryPath().c_str(), false)) {
    TRACE(1, "Replay recording file %s cannot be read", tape_.GetTemporaryPath().c_str());
    return false;
  }
  const float from = lapStart, to = lapStart + lapTime;
  uint64_t copied = 0;
  const bool ok = WriteLastingFile(name.c_str(), tape_.GetCompressionLevel(), false, [&](DataFile& out) {
    if (!tape_.WriteHeader(out, from, to, true)) return false;
    copied = tape_.CopyFrames(in, out, from, to);
    return copied > 0;
  });
  if (!ok) TRACE(1, "Hot lap %s could not be saved", name.c_str());
  return ok && copied > 0;
}

// ----- Files -----

bool Replay::ValidateFile(const char* name) const {
  DataFile file;
  if (name == nullptr || !file.OpenRead(name, false)) return false;
  uint8_t head[8];
  const bool read = file.Read(head, sizeof head) == sizeof head;
  file.Close();
  if (!read || std::memcmp(head, vcr::kMagic, sizeof vcr::kMagic) != 0) return false;
  const uint32_t version = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                           static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
  return version == vcr::kVersionBits;
}

// ----- Stand-ins -----

void Replay::SetVehicleState(int slot, const EventRecord* record) {
  if (slot < 0 || slot >= kStateSlots) return;
  hasState_[slot] = record != nullptr;
  if (record != nullptr) stateRecords_[slot] = *record;
}
