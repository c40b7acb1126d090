// ReplayTape's recording: entries that follow the cars in the slots, samples taken at the
// fidelity's spacing, events of the recorded classes, the staging ring that groups them into
// frames streamed to the temporary file, the thinning of redundant samples, and the save
// that turns the temporary file into a replay without ever losing the one it replaces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/math_routines.h"
#include "engine/util/byte_io.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/record_pool.h"
#include "replay/replay_tape.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_state.h"

namespace {

// In radians, the unit of the angle errors in Reproduces: kHalfTurn / 32 is about 5.6 degrees and
// kHalfTurn / 256 about 0.7.
constexpr float kHalfTurn = 3.14159265358979f;
constexpr float kMinimumSpeed = 2.0f;  // m/s: below it only the position base passes
constexpr float kSpeedCap = 7.5f;      // m/s
// Removed samples kept per slot for the checks; beyond it a slot is not thinned further
// until flushing makes old ones final.
constexpr size_t kMaxRemembered = 512;

std::string Cut(const std::string& text, int length) {
  return text.size() > static_cast<size_t>(length) ? text.substr(0, static_cast<size_t>(length)) : text;
}

// State records of other types are events. Thinning goes by this test, so it must not let them
// through: an event cannot be rebuilt from its neighbours as a sample can.
bool IsSample(const EventRecord& r) { return r.GetClass() == EventRecord::kClassState && r.GetType() == 0; }

// The float argument is the record's time, the key by which staging lists are sorted and frames
// are cut.
float TimeOf(const EventRecord* r) { return r->GetArgumentFloat(); }

// Does nothing, and reports nothing, when the path is empty, cannot be turned into a disk path or
// names no existing file, so callers need not check first.
void RemoveGamePath(const std::string& path) {
  char disk[DataFile::kNameSize];
  if (!path.empty() && SanitizePath(path.c_str(), disk, sizeof disk) && os::FileExists(disk)) os::RemoveFile(disk);
}

// A replay whose name without its extension is the temporary file's would be written
// through it (names match without regard to case).
bool NamesTemporaryFile(const std::string& path) {
  std::string base = PathFileName(path);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  // The comparison lowers the case of the given name alone, so kTemporaryName has to be written in
  // lower case for a match to be found.
  std::string tmp = ReplayTape::kTemporaryName;
  tmp.resize(tmp.find_last_of('.'));
  return base.size() == tmp.size() &&
         std::equal(base.begin(), base.end(), tmp.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

Vec3f ReadVec(const EventRecord& r, int offset) { return Vec3f(r.GetF32(offset), r.GetF32(offset + 4), r.GetF32(offset + 8)); }

// The three words hold the velocity and the angular velocity packed together; PackedState unpacks
// either one from the same three.
void ReadMotion(const EventRecord& r, uint32_t m[3]) {
  for (int i = 0; i < 3; ++i) m[i] = r.GetU32(VehicleStateLayout::kMotion + 4 * i);
}

}  // namespace

// ----- Settings and rules -----

int ReplayTape::StagingFrameCount(int level) {
  static constexpr int kCounts[5] = {16, 24, 32, 48, 96};
  return kCounts[std::clamp(level, 0, 4)];
}

// The result is in seconds. An unknown fidelity gives -1, which SetFidelity takes as a refusal;
// the other tables here clamp instead.
double ReplayTape::SampleInterval(int fidelity) {
  static constexpr double kIntervals[5] = {1.0 / 6, 1.0 / 8, 1.0 / 10, 1.0 / 12, 1.0 / 24};
  return fidelity >= 0 && fidelity <= 4 ? kIntervals[fidelity] : -1.0;
}

// The list number also settles ties: FlushOneFrame gathers the lists in this order and sorts
// stably, so at equal times a state record is written before a sound, and a sound before a race
// event. A class that gives -1 is refused by AddRecord.
int ReplayTape::StagingListOf(int eventClass) {
  switch (eventClass) {
    case EventRecord::kClassState: return 0;
    case EventRecord::kClassAppearance:
    case EventRecord::kClassSound: return 1;
    case EventRecord::kClassRace: return 2;
    case EventRecord::kClassPit: return 3;
    default: return -1;
  }
}

// Each step up in fidelity tightens all four limits, so fewer samples are thinned out. A fidelity
// out of range takes the nearest row.
ReplayTape::Tolerance ReplayTape::GetTolerance(int fidelity) {
  static constexpr Tolerance kTable[5] = {
      {0.066f, 0.045f, kHalfTurn / 32, 0.1f},     {0.045f, 0.03f, kHalfTurn / 64, 0.0888f},
      {0.022f, 0.015f, kHalfTurn / 128, 0.0667f}, {0.01f, 0.008f, kHalfTurn / 192, 0.0225f},
      {0.007f, 0.005f, kHalfTurn / 256, 0.015f},
  };
  return kTable[std::clamp(fidelity, 0, 4)];
}

// A faster car is allowed a larger error. At 1 m/s the base alone counts; at 5 m/s the error may
// also reach positionFactor * 5; at 20 m/s it may reach positionFactor * 7.5.
bool ReplayTape::PositionPasses(const Tolerance& t, float error, float speed) {
  if (error < t.positionBase) return true;
  return speed >= kMinimumSpeed && error < t.positionFactor * std::min(speed, kSpeedCap);
}

// The allowance grows with the turning rate but stops at twice the base, so a spinning car still
// keeps samples that mark its rotation.
bool ReplayTape::AnglePasses(const Tolerance& t, float error, float rate) {
  if (error < t.angleBase) return true;
  return error < std::min(t.angleFactor * rate, 2.0f * t.angleBase);
}

// Tells whether a sample can be dropped: the state is interpolated between its neighbours at the
// sample's own time and compared with what was captured. Speed and turning rate come from the real
// sample, not from the guess.
bool ReplayTape::Reproduces(const EventRecord& before, const EventRecord& after, const EventRecord& sample,
                            int fidelity) {
  EventRecord guess;
  VehicleState::Interpolate(before, after, sample.GetArgumentFloat(), true, guess);
  namespace L = VehicleStateLayout;
  const float positionError = Length(ReadVec(guess, L::kPosition) - ReadVec(sample, L::kPosition));
  Quaternion a, b;
  // Angles are compared as rotations, not component by component, because Euler angles that differ
  // by a full turn describe the same attitude.
  EulerToQuaternion(ReadVec(guess, L::kAngles), a);
  EulerToQuaternion(ReadVec(sample, L::kAngles), b);
  // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
  // lift the product slightly above 1, where acos would return NaN.
  const float dot = std::min(1.0f, std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z));
  const float angleError = 2.0f * std::acos(dot);
  uint32_t m[3];
  ReadMotion(sample, m);
  const float speed = Length(PackedState::UnpackVelocity(m));
  const float rate = Length(PackedState::UnpackAngularVelocity(m));
  const Tolerance t = GetTolerance(fidelity);
  return std::isfinite(positionError) && std::isfinite(angleError) && PositionPasses(t, positionError, speed) &&
         AnglePasses(t, angleError, rate);
}

// An unknown fidelity changes nothing, so fidelity_ and sampleInterval_ stay a matching pair.
void ReplayTape::SetFidelity(int fidelity) {
  const double interval = SampleInterval(fidelity);
  if (interval < 0.0) return;
  fidelity_ = fidelity;
  sampleInterval_ = interval;
}

// Saving uses the new level at once, but the staging ring keeps its size until BuildStagingRing
// runs again, as it does when a recording is opened.
void ReplayTape::SetCompressionLevel(int level) { compression_ = std::clamp(level, 0, 4); }

// The clock is fixed when a Timer is built, so the stopwatch is replaced and has to be put into
// counter mode again.
void ReplayTape::SetSamplingClock(const TickClock& clock) {
  stopwatch_ = Timer(clock);
  stopwatch_.Init(Timer::kModeCounter);
}

// ----- Lifecycle -----

ReplayTape::ReplayTape() {
  // The shared pool is made before the tape, so that it outlives it.
  GetRecordPool();
  stopwatch_.Init(Timer::kModeCounter);
  BuildStagingRing();
}

// Staged records go back to the pool and the temporary file is closed, but nothing is saved here:
// a recording is kept only if SavePending ran before.
ReplayTape::~ReplayTape() {
  for (StagingFrame& f : ring_) EmptyStagingFrame(f, 0.0f);
  if (temporary_.IsOpen()) temporary_.Close();
}

bool ReplayTape::StagingFrame::IsEmpty() const {
  for (const auto& list : lists) {
    if (!list.empty()) return false;
  }
  return true;
}

// The frame owns the records its lists point to. They return to the pool here, so no pointer taken
// from this frame may be used afterwards.
void ReplayTape::EmptyStagingFrame(StagingFrame& frame, float startTime) {
  for (int g = 0; g < kStagingLists; ++g) {
    for (EventRecord* r : frame.lists[g]) GetRecordPool().Give(r);
    frame.lists[g].clear();
    frame.sampleSlots[g] = 0;
    frame.marks[g] = 0;
  }
  frame.start = startTime;
}

void ReplayTape::BuildStagingRing() {
  // The frames are emptied before the resize, since shrinking the ring would drop their record
  // pointers without returning them to the pool.
  for (StagingFrame& f : ring_) EmptyStagingFrame(f, 0.0f);
  ring_.resize(static_cast<size_t>(StagingFrameCount(compression_)));
  // An index of -1 goes with used_ == 0. The first StartStagingFrame then steps the write index to
  // 0 and sets the read index to match.
  writeIndex_ = readIndex_ = -1;
  used_ = 0;
  for (auto& list : removed_) list.clear();
}

bool ReplayTape::OpenForRecording(const char* destination) {
  // This has to come first: finishing an earlier recording still needs its destination, entries,
  // frame list and temporary file, which the lines below reset.
  SavePending(true);
  for (auto& list : entries_) list.clear();
  for (int& c : entryCursor_) c = 0;
  bookmarks_.clear();
  bookmarkCursor_ = -1;
  bookmarksChanged_ = false;
  destination_ = destination != nullptr ? destination : "";
  trackName_ = PathFileName(GetPlayerFile().scene.sceneFile.Get());
  aiDatabaseName_ = PathFileName(GetPlayerFile().scene.aiDatabaseFile.Get());
  BuildStagingRing();
  frames_.clear();
  searchCursor_ = -1;
  wholeEnd_ = 0;
  writeFailed_ = false;

  temporaryPath_ = std::string(GetConfig().GetReplayDir()) + kTemporaryName;
  RemoveGamePath(temporaryPath_);
  // The file is opened plain so that offsets in it are byte counts: wholeEnd_ and the frame
  // positions are sums of the sizes written.
  if (temporary_.OpenWrite(temporaryPath_.c_str(), DataFile::kPlain, false, true)) {
    fileState_ = kFileRecording;
  } else {
    TRACE(1, "Replay recording file %s cannot be created", temporaryPath_.c_str());
    // With an empty path, a later CloseTemporary has nothing to remove. Record does nothing while
    // the state is kFileNone.
    temporaryPath_.clear();
    fileState_ = kFileNone;
  }
  frameCount_ = recordCount_ = 0;
  duration_ = 0.0f;
  startTime_ = endTime_ = 0.0f;
  diskLow_ = false;
  diskAccumulator_ = 0.0;
  roundRobin_ = 0;
  paused_ = false;
  lastSamplingTime_ = kNoSamplingTime;
  // Times collected by an earlier recording would otherwise bring forward the first samples of
  // this one.
  for (double& a : accumulators_) a = 0.0;
  stopwatch_.Reset();

  playerSlot_ = 0;
  RecordedCars& cars = sampleSource_ != nullptr ? *sampleSource_ : GetSessionCars();
  const RecordedCar* list[RecordedCars::kMaxCars];
  const int n = cars.Gather(list);
  for (int i = 0; i < n; ++i) {
    if (list[i]->IsPlayer()) playerSlot_ = static_cast<uint8_t>(list[i]->GetSlotId());
  }
  sessionKind_ = static_cast<uint8_t>(GetGame().GetSession() & 0xFF);
  return fileState_ == kFileRecording;
}

// ----- Entries -----

bool ReplayTape::EntryMatchesCar(const vcr::VehicleEntry& entry, const RecordedCar& car) {
  // Compared as the entry stores them, so a name longer than its field still matches.
  return entry.vehiclePrefix == Cut(PathFileName(car.GetVehicleFile()), vcr::kMaxFixedFieldText) &&
         entry.driverName == Cut(car.GetDriverName(), vcr::kMaxDriverNameLength);
}

// Sets everything but the two times, which UpdateEntries supplies.
void ReplayTape::FillEntryFromCar(vcr::VehicleEntry* entry, const RecordedCar& car) {
  entry->driverName = Cut(car.GetDriverName(), vcr::kMaxDriverNameLength);
  entry->vehiclePrefix = Cut(PathFileName(car.GetVehicleFile()), vcr::kMaxFixedFieldText);
  std::string graphics;
  entry->graphicsEntry = car.GetGraphicsEntry(&graphics) ? Cut(graphics, vcr::kMaxFixedFieldText) : std::string();
  const PartSet* appearance = car.GetAppearance();
  entry->hasAppearance = appearance != nullptr;
  entry->appearance = appearance != nullptr ? *appearance : PartSet();
  entry->slot = car.GetSlotId();
}

// Keeps, for each slot, a history of who drove in it, where at most the last entry is open. If car
// A leaves at 40 s and car B takes the slot at 55 s, A's entry ends at 40 and a new open one
// starts at 55. If B is found in the slot in the same step in which A is missed, A's entry ends
// and B's starts at the same time.
void ReplayTape::UpdateEntries(RecordedCars& cars, float now) {
  const RecordedCar* list[RecordedCars::kMaxCars];
  const RecordedCar* bySlot[vcr::kSlotCount] = {};
  const int n = cars.Gather(list);
  for (int i = 0; i < n; ++i) {
    const int id = list[i]->GetSlotId();
    // Ids outside the slot range are skipped, because they index bySlot here and the per-slot
    // arrays elsewhere.
    if (id < 0 || id >= vcr::kSlotCount) continue;
    bySlot[id] = list[i];
    if (list[i]->IsPlayer()) playerSlot_ = static_cast<uint8_t>(id);
  }
  for (int s = 0; s < vcr::kSlotCount; ++s) {
    std::vector<vcr::VehicleEntry>& entries = entries_[s];
    vcr::VehicleEntry* last = entries.empty() ? nullptr : &entries.back();
    // A closed entry is not reopened. A car that comes back to its slot gets a new entry, even if
    // the last one matches it.
    const bool open = last != nullptr && last->toTime == vcr::kOpenTime;
    const RecordedCar* car = bySlot[s];
    if (car == nullptr) {
      if (open) last->toTime = now;  // the car has gone
      continue;
    }
    if (open && EntryMatchesCar(*last, *car)) continue;
    if (open) last->toTime = now;  // another car took the slot
    vcr::VehicleEntry entry;
    FillEntryFromCar(&entry, *car);
    entry.slot = s;
    entry.fromTime = now;
    entry.toTime = vcr::kOpenTime;
    entries.push_back(std::move(entry));
  }
}

// ----- The recording step -----

void ReplayTape::Record(EventQueue* queue, RecordedCars* cars, double time) {
  if (paused_ || fileState_ != kFileRecording) return;
  const float now = static_cast<float>(time);
  if (cars != nullptr) UpdateEntries(*cars, now);

  const double elapsed = stopwatch_.Elapsed();
  // Two conditions: enough stopwatch time since the last sampling, and session time that has moved
  // since the previous call. While the session stands still no samples are taken, but the
  // stopwatch runs on, as it is reset only inside this block.
  if (elapsed > kSamplingGate && std::fabs(now - lastSamplingTime_) > kSamplingTimeGap) {
    stopwatch_.Reset();
    RecordedCars& source = sampleSource_ != nullptr ? *sampleSource_ : GetSessionCars();
    const RecordedCar* list[RecordedCars::kMaxCars];
    const int n = source.Gather(list);
    EventRecord sample;
    for (int i = 0; i < n; ++i) {
      const int id = list[i]->GetSlotId();
      if (id < 0 || id >= vcr::kSlotCount) continue;
      accumulators_[id] += elapsed;
      if (accumulators_[id] < sampleInterval_) continue;
      // The overshoot is dropped, not carried over. With an interval of 0.1 s and sampling steps
      // of 0.06 s a car is sampled every 0.12 s, and one long step gives one sample, not several.
      accumulators_[id] = 0.0;
      list[i]->CaptureSample(now, sample);
      // AddRecord copies the bytes, so the one sample object can be filled again for the next car.
      AddRecord(sample);
    }
    // One slot is thinned per sampling step to spread the cost. Turns numbered kSlotCount or
    // higher thin nothing.
    if (roundRobin_ < vcr::kSlotCount && thinning_) ThinSlot(roundRobin_);
    roundRobin_ = (roundRobin_ + 1) % kRoundRobinSteps;
  }
  lastSamplingTime_ = now;

  if (queue != nullptr) {
    queue->Rewind();
    EventRecord event;
    while (queue->GetNext(event)) {
      const int c = event.GetClass();
      const int type = event.GetType();
      // State records of type 0 are left out because the samples come from CaptureSample above;
      // taking them from the queue too would record them twice.
      const bool recorded = (c == EventRecord::kClassState && type != 0 && type != 7) ||
                            c == EventRecord::kClassAppearance || c == EventRecord::kClassSound ||
                            c == EventRecord::kClassRace || c == EventRecord::kClassPit;
      if (recorded) AddRecord(event);
    }
  }

  // The next frame starts only after this step's records are staged. The used_ test comes first
  // because the write index is -1 while the ring is empty; AddRecord opens the first frame.
  if (used_ > 0 && static_cast<double>(ring_[static_cast<size_t>(writeIndex_)].start) + sampleInterval_ <= now) {
    StartStagingFrame(now);
  }
}

// ----- The staging ring -----

bool ReplayTape::AddRecord(const EventRecord& record) {
  const int g = StagingListOf(record.GetClass());
  const float t = record.GetArgumentFloat();
  // A time that is NaN or infinite fits no frame and would break the ordering that the binary
  // searches on these lists rely on.
  if (g < 0 || !std::isfinite(t)) return false;
  if (used_ == 0) StartStagingFrame(t);
  const int size = static_cast<int>(ring_.size());
  // Goes from the newest frame back to the oldest and takes the first that started at or before t
  // and within kStagingReach of it. With frames starting at 10.0, 10.1 and 10.2, a record at 10.15
  // passes over the last and is tried against 10.1. A record that fits none is refused.
  for (int k = 0; k < used_; ++k) {
    // Adding size keeps the index from going negative: with 16 frames, write index 1 and k = 3
    // give (1 - 3 + 16) % 16 = 14.
    StagingFrame& f = ring_[static_cast<size_t>((writeIndex_ - k + size) % size)];
    if (!(f.start <= t && t - f.start < kStagingReach)) continue;
    EventRecord* copy = GetRecordPool().Take();
    std::memcpy(copy->Bytes(), record.Bytes(), EventRecord::kSize);
    PlaceInStagingFrame(f, g, copy);
    return true;
  }
  return false;
}

void ReplayTape::PlaceInStagingFrame(StagingFrame& f, int g, EventRecord* record) {
  const float t = TimeOf(record);
  std::vector<EventRecord*>& list = f.lists[g];
  // Time order; a record at the time of others goes after them.
  if (list.empty() || TimeOf(list.back()) <= t) {
    list.push_back(record);
  } else {
    list.insert(std::upper_bound(list.begin(), list.end(), t,
                                 [](float v, const EventRecord* r) { return v < TimeOf(r); }),
                record);
  }
  // The bit tells ThinSlot that this list may hold samples of the slot. Without it, the frame
  // would be skipped when the slot is thinned.
  if (IsSample(*record) && record->GetSubIndex() < vcr::kSlotCount) {
    f.sampleSlots[g] = static_cast<uint16_t>(f.sampleSlots[g] | (1u << record->GetSubIndex()));
  }
}

void ReplayTape::CarryForward(StagingFrame& from, StagingFrame& to) {
  for (int g = 0; g < kStagingLists; ++g) {
    std::vector<EventRecord*>& list = from.lists[g];
    // A record at the next start itself stays: a frame at that time keeps the file in order.
    const auto first = std::upper_bound(list.begin(), list.end(), to.start,
                                        [](float v, const EventRecord* r) { return v < TimeOf(r); });
    // The pointers change owner and nothing goes back to the pool. The source's slot bits stay as
    // they were: a set bit means only that a sample may be there, and ThinSlot checks each record.
    for (auto it = first; it != list.end(); ++it) PlaceInStagingFrame(to, g, *it);
    list.erase(first, list.end());
  }
}

void ReplayTape::StartStagingFrame(float time) {
  const int size = static_cast<int>(ring_.size());
  // This is what streams the recording to disk: a full ring writes out its oldest frame, whose
  // place the new one then takes. With 32 frames at 1/10 s, about 3.2 s stay in memory.
  if (used_ == size) FlushOldest();
  writeIndex_ = (writeIndex_ + 1) % size;
  EmptyStagingFrame(ring_[static_cast<size_t>(writeIndex_)], time);
  ++used_;
  if (readIndex_ < 0) readIndex_ = writeIndex_;
}

bool ReplayTape::WriteTemporary(const uint8_t* bytes, size_t size) {
  if (!temporary_.IsOpen()) return false;
  // A frame cut short before is written over.
  if (writeFailed_ && temporary_.Seek(static_cast<long>(wholeEnd_)) < 0) return false;
  size_t allowed = size;
  // A negative byteLimit_ means no limit; otherwise it is a budget that each write uses up. With
  // 100 left, a frame of 80 bytes passes and leaves 20; the next such frame writes 20 bytes and
  // counts as failed.
  if (byteLimit_ >= 0) {
    allowed = std::min<size_t>(size, static_cast<size_t>(byteLimit_));
    byteLimit_ -= static_cast<long long>(allowed);
  }
  const size_t written = allowed > 0 ? temporary_.Write(bytes, allowed) : 0;
  if (written != size) {
    // A run of failed writes is traced once, at its first failure; a whole write clears the flag.
    if (!writeFailed_) TRACE(1, "Replay recording file %s: a frame could not be written", temporaryPath_.c_str());
    writeFailed_ = true;
    return false;
  }
  writeFailed_ = false;
  return true;
}

// Turns the earliest records of the oldest staging frame into one file frame. FlushOldest repeats
// this until the staging frame is empty, so one staging frame may become several file frames.
bool ReplayTape::FlushOneFrame() {
  StagingFrame& f = ring_[static_cast<size_t>(readIndex_)];
  float frameTime = 1e38f;
  for (const auto& list : f.lists) {
    // Looking at the front is enough, because each list is kept in time order.
    if (!list.empty()) frameTime = std::min(frameTime, TimeOf(list.front()));
  }
  const float limit = frameTime + kFrameGrouping;
  std::vector<EventRecord*> batch;
  for (int g = 0; g < kStagingLists; ++g) {
    std::vector<EventRecord*>& list = f.lists[g];
    size_t n = 0;
    while (n < list.size() && TimeOf(list[n]) < limit && batch.size() < 0xFFFF) batch.push_back(list[n++]);
    // The records now belong to the batch alone, which has to return them to the pool.
    list.erase(list.begin(), list.begin() + static_cast<long>(n));
  }
  // Stable, so that records of equal time keep the list order and, within a list, the order they
  // were staged in.
  std::stable_sort(batch.begin(), batch.end(), [](const EventRecord* a, const EventRecord* b) { return TimeOf(a) < TimeOf(b); });
  ByteWriter body;
  uint16_t count = 0;
  for (const EventRecord* r : batch) {
    // Records the encoder turns down are not counted, since the header's count must match what
    // follows it.
    if (vcr::EncodeRecord(body, *r, frameTime)) ++count;
  }
  // Returned before the write, so the records of a frame that fails to be written are not tried
  // again.
  for (EventRecord* r : batch) GetRecordPool().Give(r);
  // Nothing to write is not a failure: returning false would make FlushOldest drop the rest of the
  // staging frame.
  if (count == 0) return true;
  ByteWriter out;
  vcr::EncodeFrameHeader(out, vcr::FrameHeader{frameTime, count});
  out.Bytes().insert(out.Bytes().end(), body.Bytes().begin(), body.Bytes().end());
  if (!WriteTemporary(out.Bytes().data(), out.Size())) return false;
  // The frame list, the totals and wholeEnd_ change only after the whole frame is written, so they
  // never describe a frame cut short, and the next write can start over at wholeEnd_.
  FrameNode node;
  node.time = frameTime;
  node.position = wholeEnd_;
  node.recordCount = count;
  frames_.push_back(node);
  wholeEnd_ += out.Size();
  ++frameCount_;
  recordCount_ += count;
  return true;
}

bool ReplayTape::FlushOldest() {
  if (used_ == 0) return true;
  StagingFrame& f = ring_[static_cast<size_t>(readIndex_)];
  // A record timed ahead of the frame it was staged in (an event that names a coming time
  // goes into the newest frame while later frames start before it) belongs after the next
  // frame's start: written now, it would put a frame ahead of earlier ones in the file,
  // which no reader takes. It moves on to the next frame.
  if (used_ > 1) CarryForward(f, ring_[static_cast<size_t>((readIndex_ + 1) % static_cast<int>(ring_.size()))]);
  bool ok = true;
  while (ok && !f.IsEmpty()) ok = FlushOneFrame();
  // Also clears the slot bits and marks, which taking records out of the lists leaves set.
  EmptyStagingFrame(f, f.start);  // what a failed write left is lost with the frame
  --used_;
  if (used_ == 0) {
    readIndex_ = writeIndex_ = -1;
  } else {
    readIndex_ = (readIndex_ + 1) % static_cast<int>(ring_.size());
  }
  return ok;
}

void ReplayTape::FlushAll() {
  while (used_ > 0) {
    if (!FlushOldest()) {
      // A write failed: the rest is not written.
      while (used_ > 0) {
        EmptyStagingFrame(ring_[static_cast<size_t>(readIndex_)], 0.0f);
        --used_;
        readIndex_ = (readIndex_ + 1) % static_cast<int>(ring_.size());
      }
      readIndex_ = writeIndex_ = -1;
    }
  }
  for (auto& list : removed_) list.clear();
}

// ----- Thinning -----

void ReplayTape::ThinSlot(int slot) {
  // Thins one car's pending samples. For each list it gathers the newest kThinWindow of them, then
  // drops those that interpolation between the neighbours that stay would reproduce within the
  // fidelity's tolerance.
  if (slot < 0 || slot >= vcr::kSlotCount || used_ == 0) return;
  const uint16_t bit = static_cast<uint16_t>(1u << slot);
  const int size = static_cast<int>(ring_.size());
  std::vector<EventRecord>& removed = removed_[slot];
  struct Pending {
    StagingFrame* frame;
    EventRecord* record;
  };
  for (int g = 0; g < kStagingLists; ++g) {
    Pending found[kThinWindow];
    int n = 0;
    bool all = true;  // every pending sample of the car in this list was collected
    for (int k = 0; k < used_; ++k) {
      StagingFrame& f = ring_[static_cast<size_t>((writeIndex_ - k + size) % size)];
      if ((f.sampleSlots[g] & bit) == 0) continue;
      std::vector<EventRecord*>& list = f.lists[g];
      // Backwards through each list as well as through the frames, so that found runs from newest
      // to oldest across the whole ring.
      for (size_t i = list.size(); i-- > 0;) {
        EventRecord* r = list[i];
        if (!IsSample(*r) || r->GetSubIndex() != slot) continue;
        if (n == kThinWindow) {
          all = false;
          break;
        }
        found[n++] = {&f, r};
      }
      if (!all) break;
    }
    // Removed samples before the oldest pending one can no longer change neighbours.
    if (all) {
      const float oldest = n > 0 ? TimeOf(found[n - 1].record) : 1e38f;
      removed.erase(std::remove_if(removed.begin(), removed.end(),
                                   [oldest](const EventRecord& r) { return r.GetArgumentFloat() < oldest; }),
                    removed.end());
    }
    if (n < kThinFrom || removed.size() >= kMaxRemembered) continue;
    // The loop below takes found[i - 1] as the older neighbour and found[after] as the newer one,
    // which needs rising times.
    std::reverse(found, found + n);  // oldest first
    bool gone[kThinWindow] = {};
    int after = n - 1;
    // The first and last samples of the window are never dropped, as they have no neighbour on one
    // side. Going from new to old, i - 1 is still present when i is judged, and after is the
    // nearest newer sample that was kept.
    for (int i = n - 2; i >= 1; --i) {
      const EventRecord& a = *found[i - 1].record;
      const EventRecord& b = *found[after].record;
      const float ta = a.GetArgumentFloat(), tb = b.GetArgumentFloat();
      bool fits = Reproduces(a, b, *found[i].record, fidelity_);
      // Dropping samples in a row widens the gap, so the wider pair must also reproduce those
      // already dropped inside it. With samples at 1, 2, 3 and 4 s, 3 is tested between 2 and 4;
      // if it goes, 2 is tested between 1 and 4, and 3 is tested again with that pair.
      for (size_t j = 0; fits && j < removed.size(); ++j) {
        const float t = removed[j].GetArgumentFloat();
        if (t > ta && t < tb) fits = Reproduces(a, b, removed[j], fidelity_);
      }
      if (!fits) {
        after = i;
        continue;
      }
      removed.push_back(*found[i].record);
      gone[i] = true;
    }
    // Records are taken out only after all checks, because the checks read neighbours through the
    // same pointers that are given back to the pool here.
    for (int i = 0; i < n; ++i) {
      if (!gone[i]) continue;
      std::vector<EventRecord*>& list = found[i].frame->lists[g];
      list.erase(std::find(list.begin(), list.end(), found[i].record));
      GetRecordPool().Give(found[i].record);
      // The frame may hold more samples of this car, so its bit is cleared only once none is left
      // in the list.
      const bool still = std::any_of(list.begin(), list.end(),
                                     [slot](const EventRecord* r) { return IsSample(*r) && r->GetSubIndex() == slot; });
      if (!still) found[i].frame->sampleSlots[g] = static_cast<uint16_t>(found[i].frame->sampleSlots[g] & ~bit);
    }
  }
}

// ----- Saving -----

void ReplayTape::ShowSavingMessage() {
  if (!messageHook_) return;
  char text[256];
  GetDictionary().Translate("Saving Replay", text, sizeof text);
  // The text is a local buffer, so the hook must use or copy it before it returns.
  messageHook_(text);
}

void ReplayTape::CloseTemporary(bool remove) {
  if (temporary_.IsOpen()) temporary_.Close();
  // The removal works on the path and not on the open file, so it can follow in a second call
  // after the file was closed, as SavePending does.
  if (remove) RemoveGamePath(temporaryPath_);
}

bool ReplayTape::SaveRecording() {
  if (NamesTemporaryFile(destination_)) {
    TRACE(1, "Replay %s not saved: the name is the recording file's", destination_.c_str());
    return false;
  }
  ShowSavingMessage();
  DataFile in;
  if (!in.OpenRead(temporaryPath_.c_str(), false)) {
    TRACE(1, "Replay recording file %s cannot be read", temporaryPath_.c_str());
    return false;
  }
  const float from = startTime_, to = endTime_;
  const bool ok = WriteLastingFile(destination_.c_str(), compression_, false, [&](DataFile& out) {
    if (!WriteHeader(out, from, to, true)) return false;
    // The temporary file up to the end of its last whole frame.
    char piece[1024];
    uint64_t copied = 0;
    while (copied < wholeEnd_) {
      // The last piece is cut to what remains: for 2500 bytes the reads are 1024, 1024 and 452. A
      // short read or write fails the save.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof piece, wholeEnd_ - copied));
      const size_t got = in.Read(piece, want);
      if (got != want || out.Write(piece, got) != got) return false;
      copied += got;
    }
    return true;
  });
  if (!ok) TRACE(1, "Replay %s could not be saved", destination_.c_str());
  return ok;
}

bool ReplayTape::RewriteReplay() {
  if (fileState_ != kFilePlayback || !file_.IsOpen() || frames_.empty()) return false;
  // Cleared before the attempt, so a rewrite that fails is not tried again on the next call.
  bookmarksChanged_ = false;
  if (NamesTemporaryFile(replayName_)) {
    TRACE(1, "Replay %s not saved: the name is the recording file's", replayName_.c_str());
    return false;
  }
  ShowSavingMessage();
  // The header as read, with the bookmarks as they are now, then the frames' bytes.
  vcr::Header header;
  header.trackName = trackName_;
  header.aiDatabaseName = aiDatabaseName_;
  header.playerSlot = playerSlot_;
  header.sessionKind = sessionKind_;
  // The entries are stored slot by slot, and in time order within a slot.
  for (const auto& list : entries_) header.entries.insert(header.entries.end(), list.begin(), list.end());
  header.bookmarks = bookmarks_;
  header.frameCount = frameCount_;
  header.recordCount = recordCount_;
  header.duration = duration_;
  ByteWriter bytes;
  vcr::EncodeHeader(bytes, header);
  // The new header may differ in length from the old one, as bookmarks come and go, so the frames
  // are copied from where the first one begins in the old file, up to dataEnd_.
  const uint64_t begin = frames_.front().position;
  const bool ok = WriteLastingFile(replayName_.c_str(), DataFile::kGzipBest, false, [&](DataFile& out) {
    if (out.Write(bytes.Bytes().data(), bytes.Size()) != bytes.Size()) return false;
    if (file_.Seek(static_cast<long>(begin)) < 0) return false;
    char piece[1024];
    uint64_t copied = 0;
    while (copied < dataEnd_ - begin) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof piece, dataEnd_ - begin - copied));
      const size_t got = file_.Read(piece, want);
      if (got != want || out.Write(piece, got) != got) return false;
      copied += got;
    }
    return true;
  });
  if (!ok) TRACE(1, "Replay %s could not be saved", replayName_.c_str());
  return ok;
}

void ReplayTape::FinishStaging() {
  if (fileState_ != kFileRecording) return;
  // The last chance to thin: once flushed, samples are in the file and out of reach.
  for (int s = 0; s < vcr::kSlotCount; ++s) ThinSlot(s);
  FlushAll();
  startTime_ = frames_.empty() ? 0.0f : frames_.front().time;
  endTime_ = frames_.empty() ? 0.0f : frames_.back().time;
  // Measured between the starts of the first and last frames. A recording with a single frame has
  // length 0, and SavePending does not save it.
  duration_ = endTime_ - startTime_;
  if (temporary_.IsOpen()) temporary_.Flush();
}

// Ends whatever the tape is doing, recording or playback, and leaves it closed and idle. With keep
// false a recording is thrown away, but changed bookmarks of a replay being played are written all
// the same.
void ReplayTape::SavePending(bool keep) {
  looseParts_.Reset();
  if (fileState_ == kFileRecording) {
    FinishStaging();
    // Closed but not removed, because SaveRecording opens the same file again for reading.
    CloseTemporary(false);
    // A session restarted while its replay was recorded discards it.
    if (GetGame().GetPhase() != kPhaseRestart && endTime_ - startTime_ > 0.0f && keep &&
        !destination_.empty()) {
      SaveRecording();
    }
    // The temporary file goes whether or not the save worked.
    CloseTemporary(true);
  } else if (fileState_ == kFilePlayback && bookmarksChanged_) {
    // The rewrite copies the frames out of the open file_, so it has to come before Close, and the
    // playback copy is removed only once that file is closed.
    RewriteReplay();
    Close();
    // The playback copy goes; never the replay itself.
    if (!playbackPath_.empty() && playbackPath_ != replayName_) RemoveGamePath(playbackPath_);
  }
  Close();
  fileState_ = kFileNone;
  frames_.clear();
  searchCursor_ = -1;
}
