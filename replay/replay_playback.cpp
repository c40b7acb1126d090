// Replay playback: a replay loaded as a session (copied, cars set up from its entries), the
// transport commands, the cursor's advance, and the tape applied at the cursor: the cars by
// their entries, each car's pose from its two recorded samples around the cursor, loose
// parts, and the race events of the stretch played. Also the saves made from playback:
// bookmarks and clips.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "engine/util/byte_io.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "platform/os/os_path.h"
#include "platform/os/os_clock.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "race/event_queue.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "replay/vcr_format.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/effects_state.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_iterator.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kReverseFast = 3.3333333f;
constexpr float kScan = 1.6666666f;
// How far back (or ahead) of a seek the race events are played again.
constexpr float kEventWindow = 1.667f;
constexpr float kEdge = 0.001f;
// The visual update runs when the time crosses a 1/40 s step.
constexpr double kVisualRate = 40.0;
constexpr const char* kReplayMusic = "Ambient\\replay.mp3";
constexpr double kClipMessageSeconds = 1.0;

bool IsSample(const EventRecord& r) {
  return r.GetClass() == EventRecord::kClassState && r.GetType() == 0 && r.GetSubIndex() < vcr::kSlotCount;
}

// A race car's effects state (class 2 type 2) in either of its two sizes.
bool IsEffectsState(const EventRecord& r) {
  return r.GetClass() == EventRecord::kClassAppearance && r.GetType() == 2 && r.GetSubIndex() < DynMan::kListSize &&
         (r.GetSize() == EffectsState::kShortSize || r.GetSize() == EffectsState::kFullSize);
}

bool IsLoosePart(const EventRecord& r) {
  return r.GetClass() == EventRecord::kClassState && r.GetType() >= 1 && r.GetType() <= 6;
}

// Whether the vehicle list holds a definition whose file name begins with `prefix`.
bool VehicleListed(const std::string& prefix) {
  if (prefix.empty()) return false;
  const VehicleList& list = GetVehicleList();
  for (int i = 0; i < list.GetCount(); ++i) {
    const VehicleDefinition* d = list.GetDefinition(i);
    if (d != nullptr && strncasecmp(d->fileName, prefix.c_str(), prefix.size()) == 0) return true;
  }
  return false;
}

VehicleSlot* SlotOf(int slot) { return GetDynMan().GetSlotById(slot); }

// The race events the cars' standings follow: a running order (7), a line crossing (8), the
// countdown (20), a phase change (21) and the green (38).
bool IsStanding(const EventRecord& r) {
  if (r.GetClass() != EventRecord::kClassRace) return false;
  const int type = r.GetType();
  return type == 7 || type == 8 || type == 20 || type == 21 || type == 38;
}

// Standings records queued before the queue is processed, well inside its capacity.
constexpr int kStandingsBatch = 256;

// Calls `apply` with each race car that plays back.
template <typename Apply>
void ForEachReplayCar(Apply apply) {
  for (int s = 0; s < DynMan::kListSize; ++s) {
    VehicleSlot* slot = SlotOf(s);
    if (slot != nullptr && slot->GetVehicle().GetControlMode() == kModeReplay) apply(*slot, s);
  }
}

// A clip's name is a plain file name in the replay folder.
bool IsPlainName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strpbrk(name, "\\/:") != nullptr) return false;
  return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

double SystemSeconds() { return static_cast<double>(os::MonotonicTicks()) / static_cast<double>(os::kMonotonicFrequency); }
void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

// ----- Commands -----

const char* Replay::GetCommandDescription(int code) {
  static constexpr const char* kNames[] = {"Begin",  "End",          "Reverse Scan (Fast)", "Reverse Scan",
                                           "Play Backwards", "Stop", "Play",
                                           "Forward Scan", "Forward Scan (Fast)", "Drop Bookmark",
                                           "Remove Bookmark"};
  return code >= 0 && code <= 10 ? kNames[code] : "No Description";
}

void Replay::SetPlaybackCommand(int command) {
  const bool open = tape_.IsOpenForPlayback();
  const int before = tape_.GetCommand();
  if (command >= 0 && command <= 8) {
    tape_.SetCommand(command);
    if (!open) return;
    if (command == kCommandStop && before != kCommandStop) {
      if (music_) {
        music_(nullptr);
      } else {
        GetSound().StopMusic();
      }
    }
    if (command == kCommandPlay && before == kCommandStop && GetPlayerFile().sound.musicVolume.Get() > 0.0f) {
      char path[DataFile::kNameSize];
      std::snprintf(path, sizeof path, "%s%s", "", kReplayMusic);
      if (music_) {
        music_(path);
      } else {
        GetSound().PlayMusicFile(path);
      }
    }
    return;
  }
  if (!open) return;
  switch (command) {
    case 9: tape_.DropBookmark(); break;
    case 10: tape_.RemoveBookmarksNear(); break;
    case 11: tape_.RemoveAllBookmarks(); break;
    // A jump is applied afresh at the next step, as a seek of the slider is: stopped, that
    // step would otherwise find the cursor where it left it and apply nothing.
    case 12:
      if (tape_.GoToNextBookmark()) {
        Moved();
        tape_.SetRefreshNeeded(true);
      }
      break;
    case 13:
      if (tape_.GoToPreviousBookmark()) {
        Moved();
        tape_.SetRefreshNeeded(true);
      }
      break;
    default: break;  // codes above 13 do nothing
  }
}

bool Replay::IsTimeMovingForward() const {
  if (state_ != kStatePlayingBack) return true;
  const int c = tape_.GetCommand();
  return c == 6 || c == 7 || c == 8;
}

// ----- Loading -----

bool Replay::LoadForPlayback() {
  if (!OpenReplayForPlayback(replayName_.c_str())) return false;
  if (!SetUpCars()) {
    CloseReplay();
    return false;
  }
  return true;
}

bool Replay::OpenReplayForPlayback(const char* name) {
  tape_.Reset();
  TRACE(2, "Loading VCR File for playback");
  replayName_ = name != nullptr ? name : "";
  DataFile in;
  if (replayName_.empty() || !in.OpenRead(replayName_.c_str(), false)) {
    TRACE(1, "Replay %s cannot be opened", replayName_.c_str());
    return false;
  }
  ShowMessage("Loading Replay");
  // The playback copy holds the replay's uncompressed bytes, so that a seek is a file seek.
  const std::string copy = std::string(GetConfig().GetReplayDir()) + ReplayTape::kTemporaryName;
  if (os::FileExists(copy.c_str())) DeleteFileForced(copy.c_str());
  const bool ok = ExpandForPlayback(in, copy);
  in.Close();
  if (!ok || !tape_.OpenForPlayback(copy.c_str(), replayName_.c_str()) || !IndexRecording()) {
    CloseReplay();
    return false;
  }
  for (SlotPlayback& sp : slots_) sp = SlotPlayback();
  tape_.GetLooseParts().Reset();
  tape_.SetCommand(kCommandStop);
  tape_.SetRefreshNeeded(true);
  return true;
}

bool Replay::ExpandForPlayback(DataFile& in, const std::string& copy) {
  // The header, read into memory until it decodes: its frame and record counts bound what
  // may follow. A header is a few kilobytes; 4 MiB of one is not a replay.
  constexpr size_t kMaxHeaderBytes = size_t{4} << 20;
  std::vector<uint8_t> head;
  vcr::Header header;
  std::string fault;
  size_t headerBytes = 0;
  for (bool more = true;;) {
    ByteReader reader(head.data(), head.size());
    if (vcr::DecodeHeaderFields(reader, &header, &fault)) {
      headerBytes = reader.Position();
      break;
    }
    if (!more || head.size() >= kMaxHeaderBytes) {
      TRACE(1, "Replay %s refused: %s", replayName_.c_str(), fault.c_str());
      return false;
    }
    const size_t had = head.size();
    head.resize(std::min(kMaxHeaderBytes, std::max<size_t>(had * 2, 65536)));
    const size_t got = in.Read(head.data() + had, head.size() - had);
    head.resize(had + got);
    more = got > 0;
  }
  const uint64_t limit = headerBytes + vcr::MaxBytesAfterHeader(header);
  if (limit > ReplayTape::kMaxFileBytes) {
    TRACE(1, "Replay %s refused: its header declares up to %llu MiB of frames, more than a replay may hold (%llu MiB)",
          replayName_.c_str(), static_cast<unsigned long long>(limit >> 20),
          static_cast<unsigned long long>(ReplayTape::kMaxFileBytes >> 20));
    return false;
  }
  uint64_t freeBytes = 0;
  const char* folder = GetConfig().GetReplayDir();
  if (QueryFreeSpace(folder, &freeBytes) && freeBytes < limit) {
    TRACE(1, "Replay %s refused: playing it may take %llu KiB in %s, which has %llu KiB free", replayName_.c_str(),
          static_cast<unsigned long long>((limit + 1023) >> 10), folder, static_cast<unsigned long long>(freeBytes >> 10));
    return false;
  }

  DataFile out;
  if (!out.OpenWrite(copy.c_str(), DataFile::kPlain, false, true)) {
    TRACE(1, "Replay playback file %s cannot be created", copy.c_str());
    return false;
  }
  // Removed by the game's end whatever way it comes; CloseReplay removes it at once.
  char disk[DataFile::kNameSize];
  if (SanitizePath(copy.c_str(), disk, sizeof disk)) os::RemoveAtAbruptEnd(disk);
  bool ok = out.Write(head.data(), head.size()) == head.size();
  uint64_t written = head.size();
  char piece[65536];
  while (ok) {
    const size_t got = in.Read(piece, sizeof piece);
    if (got == 0) break;
    written += got;
    if (written > limit) {
      TRACE(1, "Replay %s refused: it runs past the %llu bytes its header declares", replayName_.c_str(),
            static_cast<unsigned long long>(limit));
      ok = false;
      break;
    }
    ok = out.Write(piece, got) == got;
  }
  ok = out.Flush() && ok;
  out.Close();
  return ok;
}

void Replay::CloseReplay() {
  tape_.Close();
  const std::string copy = std::string(GetConfig().GetReplayDir()) + ReplayTape::kTemporaryName;
  if (os::FileExists(copy.c_str())) DeleteFileForced(copy.c_str());
  char disk[DataFile::kNameSize];
  if (SanitizePath(copy.c_str(), disk, sizeof disk)) os::KeepAtAbruptEnd(disk);
  for (auto& list : sampleIndex_) list.clear();
  for (auto& list : effectsIndex_) list.clear();
  looseRecords_.clear();
  standings_.clear();
  frameCache_.clear();
  for (SlotPlayback& sp : slots_) sp = SlotPlayback();
}

bool Replay::IndexRecording() {
  static_assert(sizeof(EffectsRef::block) == VehicleGraphics::kStateBlockSize);
  static_assert(VehicleGraphics::kStateBlockSize == EffectsState::kFullSize);
  for (auto& list : sampleIndex_) list.clear();
  for (auto& list : effectsIndex_) list.clear();
  looseRecords_.clear();
  standings_.clear();
  frameCache_.clear();
  std::vector<EventRecord> records;
  const int frames = static_cast<int>(tape_.GetFrames().size());
  for (int i = 0; i < frames; ++i) {
    if (!tape_.ReadFrame(i, &records)) return false;
    for (const EventRecord& r : records) {
      if (IsSample(r)) {
        sampleIndex_[r.GetSubIndex()].push_back({r.GetArgumentFloat(), i});
      } else if (IsLoosePart(r)) {
        looseRecords_.push_back(r);
      } else if (IsStanding(r)) {
        standings_.push_back({tape_.GetFrames()[static_cast<size_t>(i)].time, r});
      } else if (IsEffectsState(r) && std::isfinite(r.GetArgumentFloat())) {
        // The short form leaves out the engine smoke and the sparks: they are off.
        EffectsRef e{r.GetArgumentFloat(), {}};
        std::memcpy(e.block, r.Payload(), static_cast<size_t>(r.GetSize()));
        effectsIndex_[r.GetSubIndex()].push_back(e);
      }
    }
  }
  for (auto& list : sampleIndex_) {
    std::stable_sort(list.begin(), list.end(), [](const SampleRef& a, const SampleRef& b) { return a.time < b.time; });
  }
  for (auto& list : effectsIndex_) {
    std::stable_sort(list.begin(), list.end(), [](const EffectsRef& a, const EffectsRef& b) { return a.time < b.time; });
  }
  std::stable_sort(looseRecords_.begin(), looseRecords_.end(),
                   [](const EventRecord& a, const EventRecord& b) { return a.GetArgumentFloat() < b.GetArgumentFloat(); });
  return true;
}

bool Replay::SetUpCars() {
  const float start = tape_.GetStartTime();
  DynMan& dyn = GetDynMan();
  int cars = 0;
  for (int s = 0; s < vcr::kSlotCount; ++s) {
    slots_[s] = SlotPlayback();
    VehicleSlot* slot = SlotOf(s);
    if (slot == nullptr) continue;
    const vcr::VehicleEntry* e = tape_.FindEntry(s, start);
    if (e != nullptr && !VehicleListed(e->vehiclePrefix)) {
      TRACE(1, "Replay car %s of slot %d is not in the vehicle list", e->vehiclePrefix.c_str(), s);
      e = nullptr;
    }
    if (e == nullptr) {
      if (s < DynMan::kListSize) slot->GetVehicle().SetControlMode(kModeUnused, 0);
      continue;
    }
    slot->GetVehicle().SetControlMode(kModeReplay, 0);
    TakeEntry(*slot, *e);
    slot->GetStatus().SetPlace(s + 1);
    slots_[s].loaded = true;
    slots_[s].prefix = e->vehiclePrefix;
    slots_[s].driver = e->driverName;
    if (s < DynMan::kListSize) ++cars;
  }
  if (cars == 0) {
    TRACE(1, "Replay %s holds no car of the vehicle list", replayName_.c_str());
    return false;
  }
  SceneList& scenes = GetSceneList();
  if (!scenes.SelectByFile(tape_.GetTrackName().c_str())) {
    TRACE(1, "Replay %s: no scene for track %s", replayName_.c_str(), tape_.GetTrackName().c_str());
    return false;
  }
  scenes.ApplyCurrent();
  const int count = dyn.BuildVehicleList();
  dyn.SetVehicleCount(count);
  KeyValueInt& opponents = GetPlayerFile().game.opponents[0];
  opponents.Set(std::clamp(count - 1, opponents.GetMin(), opponents.GetMax()));
  GetGame().SetSession(tape_.GetSessionKind());
  return true;
}

void Replay::TakeEntry(VehicleSlot& slot, const vcr::VehicleEntry& e) {
  slot.SetDefinitionByPrefix(e.vehiclePrefix.c_str());
  VehicleGraphics& gfx = slot.GetVehicle().GetGraphics();
  if (!e.graphicsEntry.empty()) gfx.SelectEntryFile(e.graphicsEntry.c_str());
  slot.SetDriverName(e.driverName.c_str());
  gfx.SetPartSet(e.hasAppearance ? &e.appearance : nullptr);
}

void Replay::RestartPlayback() {
  if (!tape_.IsOpenForPlayback()) return;
  tape_.SetRefreshNeeded(true);
  tape_.SetCommand(kCommandStop);
  // The cars' graphics were restarted: their effects states are applied afresh.
  for (SlotPlayback& sp : slots_) sp.effects = -2;
  LoadControls();
}

// ----- The playback hook -----

void Replay::FrameStart() {
  if (state_ != kStatePlayingBack || !tape_.IsOpenForPlayback() || tape_.IsClamped()) return;
  StepPlayback(GetVidMan().GetFrameTime());
}

void Replay::StepPlayback(double dt) {
  if (StepInstantReplay(dt)) {
    ApplyAtCursor();
    return;
  }
  SetSoundRate(1.0f);
  const float now = tape_.GetTime();
  const float step = static_cast<float>(dt);
  switch (tape_.GetCommand()) {
    case 0:
      SeekTo(tape_.GetStartTime() + kEdge);
      tape_.SetCommand(kCommandStop);
      break;
    case 1:
      SeekTo(tape_.GetEndTime() - kEdge);
      tape_.SetCommand(kCommandStop);
      break;
    case 2: SeekTo(now - step * kReverseFast); break;
    case 3: SeekTo(now - step * kScan); break;
    case 4: SeekTo(now - step); break;
    case 6: tape_.SetTime(now + step); break;
    case 7: tape_.SetTime(now + step * kScan); break;
    case 8: tape_.SetTime(now + step * kReverseFast); break;
    default:
      // Stopped: the time stays (the step is 0).
      tape_.SetTime(now);
      break;
  }
  // A forward step that wrapped to the start is a move like a seek.
  if (tape_.GetTime() < now && tape_.GetCommand() >= 6) Moved();
  ApplyAtCursor();
}

void Replay::Moved() {
  ReplayDamage(tape_.GetTime());
}

void Replay::SeekTo(double time) {
  if (tape_.IsOpenForPlayback()) tape_.SetTime(static_cast<float>(time));
  ReplayDamage(tape_.IsOpenForPlayback() ? tape_.GetTime() : time);
}

void Replay::ReplayDamage(double time) {
  DynMan& dyn = GetDynMan();
  const float t = static_cast<float>(time);
  for (int i = 0; i < dyn.GetPaceCarCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetPaceCar(i)) slot->GetVehicle().GetGraphics().ReplayDamage(t);
  }
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetSlot(i)) slot->GetVehicle().GetGraphics().ReplayDamage(t);
  }
}

void Replay::SeekToFraction(float fraction) {
  if (!tape_.IsOpenForPlayback() || !std::isfinite(fraction)) return;
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  SeekTo(tape_.GetStartTime() + f * tape_.GetLength());
  tape_.SetRefreshNeeded(true);
}

// ----- Applying the tape at the cursor -----

void Replay::ApplyAtCursor() {
  const float t = tape_.GetTime();
  const float p = tape_.GetPreviousTime();
  const bool refresh = tape_.IsRefreshNeeded();
  if (t == p && !refresh) return;
  ApplyCars(t);
  ApplySamples(t);
  ApplyLooseParts(t);
  PlayEvents(t, p, refresh);
  ApplyEffectsStates(t);
  if (std::floor(kVisualRate * t) != std::floor(kVisualRate * p) || refresh) {
    VehicleIterator it;
    for (int id = it.First(); !it.AtEnd(); id = it.Next()) {
      VehicleSlot* slot = SlotOf(id);
      if (slot == nullptr) continue;
      slot->GetVehicle().UpdateEffects();
      slot->GetVehicle().GetGraphics().Update();
    }
  }
  tape_.SetRefreshNeeded(false);
}

void Replay::ApplyCars(float t) {
  DynMan& dyn = GetDynMan();
  bool changed = false;
  for (int s = 0; s < vcr::kSlotCount; ++s) {
    VehicleSlot* slot = SlotOf(s);
    if (slot == nullptr) continue;
    SlotPlayback& sp = slots_[s];
    const vcr::VehicleEntry* e = tape_.FindEntry(s, t);
    if (e != nullptr && !VehicleListed(e->vehiclePrefix)) e = nullptr;
    if (e == nullptr) {
      // The pace car's slot is the session's own; only race cars leave.
      if (sp.loaded && s < DynMan::kListSize) {
        slot->Post();
        slot->GetVehicle().SetControlMode(kModeUnused, 0);
        sp = SlotPlayback();
        changed = true;
      }
      continue;
    }
    if (!sp.loaded || sp.prefix != e->vehiclePrefix) {
      if (sp.loaded) slot->Post();
      slot->GetVehicle().SetControlMode(kModeFullModel, 0);
      TakeEntry(*slot, *e);
      slot->Init(0);
      slot->GetVehicle().SetControlMode(kModeReplay, 0);
      sp = SlotPlayback();
      sp.loaded = true;
      sp.prefix = e->vehiclePrefix;
      changed = true;
    }
    if (sp.driver != e->driverName) {
      slot->SetDriverName(e->driverName.c_str());
      sp.driver = e->driverName;
    }
  }
  if (changed) dyn.SetVehicleCount(dyn.BuildVehicleList());
}

// The effects states are applied by time rather than as events of the window: played backwards
// or after a seek, the window's last state would be one recorded after the cursor, so the
// same time could show other smoke and sparks depending on how the cursor got there. The
// dispatch of these events in the window leaves replayed cars alone.
void Replay::ApplyEffectsStates(float t) {
  for (int s = 0; s < DynMan::kListSize; ++s) {
    SlotPlayback& sp = slots_[s];
    VehicleSlot* slot = SlotOf(s);
    if (slot == nullptr || slot->GetVehicle().GetControlMode() != kModeReplay) continue;
    const vcr::VehicleEntry* e = tape_.FindEntry(s, t);
    const std::vector<EffectsRef>& list = effectsIndex_[s];
    const auto after = std::upper_bound(list.begin(), list.end(), t,
                                        [](float v, const EffectsRef& r) { return v < r.time; });
    int index = after == list.begin() ? -1 : static_cast<int>(after - list.begin()) - 1;
    // A state recorded before the entry began was another car's.
    if (index >= 0 && (e == nullptr || (e->fromTime != vcr::kOpenTime && list[static_cast<size_t>(index)].time < e->fromTime))) {
      index = -1;
    }
    if (index == sp.effects) continue;
    static constexpr uint8_t kQuiet[VehicleGraphics::kStateBlockSize] = {};
    slot->GetVehicle().GetGraphics().SetStateBlock(index >= 0 ? list[static_cast<size_t>(index)].block : kQuiet);
    sp.effects = index;
  }
}

const std::vector<EventRecord>* Replay::CachedFrame(int index) {
  for (const CachedFrameRecords& c : frameCache_) {
    if (c.index == index) return &c.records;
  }
  CachedFrameRecords fresh;
  fresh.index = index;
  if (!tape_.ReadFrame(index, &fresh.records)) return nullptr;
  if (frameCache_.size() >= kFrameCacheSize) frameCache_.erase(frameCache_.begin());
  frameCache_.push_back(std::move(fresh));
  return &frameCache_.back().records;
}

bool Replay::FindSample(int slot, int ref, EventRecord* out) {
  const SampleRef& s = sampleIndex_[slot][static_cast<size_t>(ref)];
  const std::vector<EventRecord>* records = CachedFrame(s.frame);
  if (records == nullptr) return false;
  for (const EventRecord& r : *records) {
    if (IsSample(r) && r.GetSubIndex() == slot && r.GetArgumentFloat() == s.time) {
      *out = r;
      return true;
    }
  }
  return false;
}

void Replay::ApplySamples(float t) {
  for (int s = 0; s < vcr::kSlotCount; ++s) {
    vcr::VehicleEntry* e = tape_.FindEntry(s, t);
    if (e == nullptr || !slots_[s].loaded) continue;
    SlotPlayback& sp = slots_[s];
    const std::vector<SampleRef>& list = sampleIndex_[s];
    // The entry's own samples: those inside its span.
    const float from = e->fromTime == vcr::kOpenTime ? -1e38f : e->fromTime;
    const float to = e->toTime == vcr::kOpenTime ? 1e38f : e->toTime;
    const auto after = std::upper_bound(list.begin(), list.end(), t,
                                        [](float v, const SampleRef& r) { return v < r.time; });
    int next = after == list.end() || after->time > to ? -1 : static_cast<int>(after - list.begin());
    int previous = after == list.begin() ? -1 : static_cast<int>(after - list.begin()) - 1;
    if (previous >= 0 && list[static_cast<size_t>(previous)].time < from) previous = -1;
    if (previous != sp.previousSample || next != sp.nextSample || e != sp.entry) {
      e->state.Reset();
      EventRecord r;
      if (previous >= 0 && FindSample(s, previous, &r)) e->state.AddSample(t, r);
      if (next >= 0 && FindSample(s, next, &r)) e->state.AddSample(t, r);
      sp.previousSample = previous;
      sp.nextSample = next;
      sp.entry = e;
    }
    EventRecord state;
    VehicleSlot* slot = SlotOf(s);
    if (slot != nullptr && slot->GetVehicle().GetControlMode() == kModeReplay &&
        e->state.GetSampleAt(t, state, 0.0f, false)) {
      slot->ApplyRemoteState(state);
    }
  }
}

void Replay::ApplyLooseParts(float t) {
  LoosePartBuffer& buffer = tape_.GetLooseParts();
  buffer.MoveTo(t, nullptr);
  const float reach = LoosePartBuffer::kStaleDistance;
  const auto first = std::lower_bound(looseRecords_.begin(), looseRecords_.end(), t - reach,
                                      [](const EventRecord& r, float v) { return r.GetArgumentFloat() < v; });
  for (auto it = first; it != looseRecords_.end() && it->GetArgumentFloat() <= t + reach; ++it) buffer.Add(*it);
  DynObjectManager& objects = GetDynObjectManager();
  buffer.MoveTo(t, [&objects](const EventRecord& r) { objects.ApplyReplayRecord(r); });
}

void Replay::PlayEvents(float t, float p, bool refresh) {
  played_.clear();
  if (t == p && !refresh) return;
  const float start = tape_.GetStartTime(), end = tape_.GetEndTime();
  const bool wrapped = !refresh && t >= p && p < start && t >= start;
  // A step of play or a forward scan: the window holds everything since the last step.
  const bool forward = !refresh && !wrapped && t >= p && t - kEventWindow <= p;
  // Played forwards, the standings follow the window's records as they come. Any other move
  // (backwards, a jump, a wrap, a refresh) rebuilds them at t from the session's start, and
  // the window leaves those records out: a crossing dispatched again while going backwards
  // would add a lap rather than take one off, and a jump would skip crossings.
  if (!forward && (refresh || wrapped || (t >= p ? StandingsChangeIn(p, t) : StandingsChangeIn(t, p)))) {
    RebuildStandings(t);
  }
  // Forwards (p, t], backwards [t, p), at most 1.667 s of it; after a refresh nothing was
  // played at p, and both ends count.
  if (t >= p) {
    if (wrapped) {
      // A forward step that wrapped: the end of the recording, then its start.
      const float before = p + (end - start);
      const float from = std::max(before, end - kEventWindow);
      PlayWindow(from, end, from != before, true, false);
      PlayWindow(start, t, true, true, false);
    } else {
      // A refresh found with the cursor standing (a jump or a seek while stopped, whose step
      // left the previous time at the cursor) no longer knows where the cursor came from:
      // the whole window before it is played.
      const float from = refresh && t == p ? t - kEventWindow : std::max(p, t - kEventWindow);
      PlayWindow(from, t, refresh || from != p, true, forward);
    }
  } else {
    const float to = std::min(p, t + kEventWindow);
    PlayWindow(t, to, true, refresh || to != p, false);
  }
  if (!played_.empty()) GetSecondRaceEventQueue().ProcessAll();
}

void Replay::PlayWindow(float from, float to, bool fromIncluded, bool toIncluded, bool standings) {
  if (from > to) return;
  int index = tape_.FindFrame(from);
  if (index < 0) return;
  EventQueue& queue = GetSecondRaceEventQueue();
  std::vector<EventRecord> records;
  const int frames = static_cast<int>(tape_.GetFrames().size());
  for (; index < frames; ++index) {
    const float ft = tape_.GetFrames()[static_cast<size_t>(index)].time;
    if (ft > to || (ft == to && !toIncluded)) break;
    if (ft == from && !fromIncluded) continue;
    if (!tape_.ReadFrame(index, &records)) break;
    for (const EventRecord& r : records) {
      if (r.GetClass() == EventRecord::kClassState) continue;
      if (IsStanding(r)) {
        if (!standings) continue;
        if (r.GetType() == 20 || r.GetType() == 38) ApplyStart(r);
      }
      queue.Append().CopyFrom(r);
      played_.push_back(r);
    }
  }
}

bool Replay::StandingsChangeIn(float from, float to) const {
  const auto first = std::upper_bound(standings_.begin(), standings_.end(), from,
                                      [](float v, const Standing& s) { return v < s.time; });
  return first != standings_.end() && first->time <= to;
}

void Replay::RebuildStandings(float t) {
  ForEachReplayCar([](VehicleSlot& slot, int s) {
    slot.GetStatus().Reset();
    slot.GetStatus().SetPlace(s + 1);
  });
  EventQueue& queue = GetSecondRaceEventQueue();
  int queued = 0;
  for (const Standing& s : standings_) {
    if (s.time > t) break;
    const int type = s.record.GetType();
    if (type == 20 || type == 38) {
      // Applied at once, after what was queued before it.
      if (queued > 0) queue.ProcessAll();
      queued = 0;
      ApplyStart(s.record);
      continue;
    }
    queue.Append().CopyFrom(s.record);
    if (++queued == kStandingsBatch) {
      queue.ProcessAll();
      queued = 0;
    }
  }
  if (queued > 0) queue.ProcessAll();
}

// The Steward does not run while a replay plays back, so the cars' part of the recorded
// countdown and green is applied here: without it the cars' timing would not start, and every
// car would count one lap fewer than it did in the recording.
void Replay::ApplyStart(const EventRecord& r) {
  if (r.GetType() == 20) {
    GetGame().SetSessionPhase(race::kPhaseCountdown);
    const float green = r.GetF32(4);
    ForEachReplayCar([green](VehicleSlot& slot, int) { slot.GetStatus().ApplyCountdown(green); });
  } else {
    GetGame().SetSessionPhase(race::kPhaseGreen);
    const float time = r.GetArgumentFloat();
    const int car = r.GetSubIndex();
    ForEachReplayCar([time, car](VehicleSlot& slot, int s) { slot.GetStatus().ApplyGreen(time, s == car); });
  }
}

// ----- Saves from playback -----

bool Replay::SaveBookmarks() {
  if (!tape_.IsOpenForPlayback() || !tape_.AreBookmarksChanged()) return false;
  return tape_.RewriteReplay();
}

bool Replay::SaveClip(const char* name) {
  if (!tape_.IsOpenForPlayback() || !IsPlainName(name)) return false;
  const double began = clipClock_ ? clipClock_() : SystemSeconds();
  const float now = tape_.GetTime();
  const std::vector<vcr::Bookmark>& marks = tape_.GetBookmarks();
  int before = -1, after = -1;
  for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
    const float bt = marks[static_cast<size_t>(i)].time;
    if (bt <= now) before = i;
    if (bt > now && after < 0) after = i;
  }
  if (before < 0 || after < 0) return false;
  if (messageHook_) {
    char format[256], text[512];
    GetDictionary().Translate("Saving replay clip %s", format, sizeof format);
    std::string message = format;
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, name);
    std::snprintf(text, sizeof text, "%s", message.c_str());
    messageHook_(text);
  }
  const float from = marks[static_cast<size_t>(before)].time, to = marks[static_cast<size_t>(after)].time;
  const std::string path = std::string(GetConfig().GetReplayDir()) + name + ".Vcr";
  const int level = tape_.GetCompressionLevel();
  const int kind = level >= 0 && level <= 3 ? level : DataFile::kGzipBest;
  uint64_t copied = 0;
  const bool ok = WriteLastingFile(path.c_str(), kind, false, [&](DataFile& out) {
    if (!tape_.WriteHeader(out, from, to, false)) return false;
    copied = tape_.CopyFrames(tape_.GetFile(), out, from, to);
    return copied > 0;
  });
  if (!ok) TRACE(1, "Replay clip %s could not be saved", path.c_str());
  // The message stays up for a second at least.
  for (int guard = 0; guard < 100000; ++guard) {
    const double elapsed = (clipClock_ ? clipClock_() : SystemSeconds()) - began;
    if (!(elapsed < kClipMessageSeconds)) break;
    if (clipSleep_) {
      clipSleep_();
    } else {
      SleepOneMillisecond();
    }
  }
  return ok;
}

// ----- Queries -----

bool Replay::GetVehicleState(int slot, double time, EventRecord* out) const {
  if (slot < 0 || slot >= kStateSlots || out == nullptr) return false;
  if (hasState_[slot]) {
    *out = stateRecords_[slot];
    return true;
  }
  if (state_ != kStatePlayingBack || !tape_.IsOpenForPlayback() || !slots_[slot].loaded) return false;
  const float t = time == kCursorTime ? tape_.GetTime() : static_cast<float>(time);
  const vcr::VehicleEntry* e = slots_[slot].entry;
  return e != nullptr && e->Covers(t) && e->state.GetSampleAt(t, *out, 0.0f, false);
}
