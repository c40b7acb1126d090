// ReplayTape: one recorded session and the cursor that plays it back. It holds the vehicle
// entries of the eleven slots, the bookmarks, the index of the frames in the replay file
// (time, byte position, record count) and the playback state, reads a .Vcr's header and
// frames, and writes headers and copies frames for saved replays, clips and hot laps.
// The file format is replay/vcr_format.h's; docs/replay-format.md describes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/timer/timer.h"
#include "engine/util/data_file.h"
#include "replay/loose_part_buffer.h"
#include "replay/recorded_car.h"
#include "replay/vcr_format.h"

class EventQueue;

class ReplayTape {
 public:
  // File states.
  static constexpr int kFileNone = 0;
  static constexpr int kFileRecording = 1;
  static constexpr int kFilePlayback = 2;
  // Command states (the replay manager's transport; 5 stops it).
  static constexpr int kCommandStop = 5;
  // Bookmarks this close to the current time, in seconds (inclusive), are "near" it.
  static constexpr float kBookmarkNear = 2.0f;
  // The largest uncompressed replay the reader takes in.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

  struct FrameNode {
    float time = 0.0f;
    uint64_t position = 0;  // of the frame header in the file that holds it
    uint16_t recordCount = 0;
  };

  // --- Recording --------------------------------------------------------------------------
  // The recording's temporary file in the replay folder.
  static constexpr const char* kTemporaryName = "__vcr.tmp";
  // A sampling step follows the last one after more than this on the stopwatch...
  static constexpr double kSamplingGate = 0.025;
  // ...at a time more than this away from the last sampling time.
  static constexpr float kSamplingTimeGap = 0.001f;
  static constexpr float kNoSamplingTime = -1e38f;
  // A record goes into a staging frame that started at most this long before it.
  static constexpr float kStagingReach = 1.5f;
  // Records within this of a file frame's time are written in that frame.
  static constexpr float kFrameGrouping = 0.02f;
  // Thinning looks at this many of a car's newest pending samples, and thins from this many.
  static constexpr int kThinWindow = 12;
  static constexpr int kThinFrom = 9;
  static constexpr int kRoundRobinSteps = 12;  // lists 0-10, then a step that thins nothing
  static constexpr int kStagingLists = 4;
  static constexpr int kDefaultCompression = 4;
  static constexpr int kDefaultFidelity = 4;

  // Staging frames by compression level 0-4.
  static int StagingFrameCount(int compressionLevel);
  // The per-car sample interval of a fidelity 0-4 (seconds); -1 for any other value.
  static double SampleInterval(int fidelity);
  // Which staging list holds a record of this class (-1: not staged).
  static int StagingListOf(int eventClass);

  // The thinning tolerances of a fidelity.
  struct Tolerance {
    float positionBase;
    float positionFactor;
    float angleBase;
    float angleFactor;
  };
  static Tolerance GetTolerance(int fidelity);
  // Whether an error passes: a position error below the base or, at a speed of 2 m/s or more,
  // below the factor times the speed held at 7.5 m/s; an angle error below the base or below
  // the factor times the turning rate, that bound held at twice the base.
  static bool PositionPasses(const Tolerance& t, float error, float speed);
  static bool AnglePasses(const Tolerance& t, float error, float rate);
  // Whether `sample` is reproduced within the fidelity's tolerances by the interpolation of
  // the two samples around it.
  static bool Reproduces(const EventRecord& before, const EventRecord& after, const EventRecord& sample,
                         int fidelity);

  struct StagingFrame {
    float start = 0.0f;
    std::vector<EventRecord*> lists[kStagingLists];  // each in time order
    // Per list, over the slots: which have a vehicle sample in it, and a second mark handed
    // back with a lookup.
    uint16_t sampleSlots[kStagingLists] = {};
    uint16_t marks[kStagingLists] = {};
    bool IsEmpty() const;
  };

  ReplayTape();
  ~ReplayTape();
  ReplayTape(const ReplayTape&) = delete;
  ReplayTape& operator=(const ReplayTape&) = delete;

  // Empties the frames, entries, bookmarks and the loose-part buffer; clears the
  // bookmarks-changed flag, the clamp flag, the current and previous time, the wrap counter
  // and the search cursor; command state Stop; the staging ring rebuilt empty for the
  // compression level. The open file stays as it is.
  void Reset();

  // --- Recording --------------------------------------------------------------------------
  // Finishes what the tape had (SavePending, kept), empties the entries and bookmarks, takes
  // the destination and the names of the profile's scene and AI database, and creates the
  // temporary file in the replay folder (a stale one deleted first): file state 1. On failure
  // the temporary path is cleared and the state is 0. The counters, the disk flags, the
  // round-robin counter and the paused flag start at 0; the player's slot and the session
  // kind are taken. True when the temporary file is open.
  bool OpenForRecording(const char* destination);
  // One recording step at game time `time`: with `cars`, the slots' entries follow the cars
  // in them; the sampling cars are sampled when the sampling gate opens; the queue's events of
  // the recorded classes are staged; a new staging frame starts once the current one is a
  // sample interval old. Nothing while paused or not recording. `queue` may be null.
  void Record(EventQueue* queue, RecordedCars* cars, double time);
  // Finishes the tape: the loose-part buffer emptied; a recording is thinned, flushed and, when kept, not empty and not
  // discarded by a session restart, saved to the destination; a playback whose bookmarks
  // changed rewrites its replay. Every file is written whole or not at all. File state 0.
  void SavePending(bool keep);
  // A recording's pending samples thinned and its staging ring written to the temporary
  // file (which stays open), the start and end times those of its first and last frame:
  // the recording file then holds everything recorded. Nothing outside a recording.
  void FinishStaging();
  // Writes the replay the tape plays back (its rewrite name) anew from the open file: the
  // header with the bookmarks, then the frames' bytes, at compression level 4; clears the
  // bookmarks-changed flag. True when the new file is in place.
  bool RewriteReplay();

  // 0-4; other values keep the interval.
  void SetFidelity(int fidelity);
  int GetFidelity() const { return fidelity_; }
  double GetSampleInterval() const { return sampleInterval_; }
  // 0-4 (held there); takes effect at the next Reset.
  void SetCompressionLevel(int level);
  int GetCompressionLevel() const { return compression_; }

  // An entry describes a car when its vehicle prefix is the file name of the car's vehicle
  // file and its driver name is the car's, both as an entry stores them.
  static bool EntryMatchesCar(const vcr::VehicleEntry& entry, const RecordedCar& car);
  // The entry's names, appearance and slot from the car (its times left as they are).
  static void FillEntryFromCar(vcr::VehicleEntry* entry, const RecordedCar& car);

  void SetRecordingPaused(bool paused) { paused_ = paused; }
  bool IsRecordingPaused() const { return paused_; }
  bool IsDiskLow() const { return diskLow_; }
  void SetDiskLow(bool low) { diskLow_ = low; }
  double GetDiskCheckAccumulator() const { return diskAccumulator_; }
  void SetDiskCheckAccumulator(double seconds) { diskAccumulator_ = seconds; }
  const std::string& GetTemporaryPath() const { return temporaryPath_; }
  const std::string& GetDestination() const { return destination_; }
  int GetRoundRobin() const { return roundRobin_; }
  float GetLastSamplingTime() const { return lastSamplingTime_; }

  // The staging ring.
  int GetStagingSize() const { return static_cast<int>(ring_.size()); }
  int GetWriteIndex() const { return writeIndex_; }
  int GetReadIndex() const { return readIndex_; }
  int GetStagingUsed() const { return used_; }
  const StagingFrame& GetStagingFrame(int index) const { return ring_[static_cast<size_t>(index)]; }
  // Stages a copy of `record` (taken from the shared pool) in the newest staging frame that
  // started at or before its time and less than 1.5 s before it (one started at its time when
  // the ring is empty). False when it was dropped.
  bool AddRecord(const EventRecord& record);
  // Starts a staging frame at `time`, the oldest flushed first when the ring is full.
  void StartStagingFrame(float time);
  // Writes every staged record to the temporary file, oldest first.
  void FlushAll();
  // Thins the pending samples of one slot.
  void ThinSlot(int slot);

  // The sampling stopwatch's tick source (the system's by default).
  void SetSamplingClock(const TickClock& clock);
  // The cars sampled at each sampling step (null: the session's cars).
  void SetSampleSource(RecordedCars* cars) { sampleSource_ = cars; }
  // Test seams: thinning during the recording steps off; the temporary file takes only this
  // many more bytes (a full disk; -1: no limit).
  void SetThinningEnabled(bool on) { thinning_ = on; }
  void SetTemporaryByteLimit(long long bytes) { byteLimit_ = bytes; }
  // Shown while a replay is saved ("Saving Replay", translated); null shows nothing.
  void SetMessageHook(std::function<void(const char*)> hook) { messageHook_ = std::move(hook); }

  // --- Files ----------------------------------------------------------------------------
  // Reads a .Vcr's header from the file's current position and indexes every frame after
  // it. On success the entries, bookmarks, names, counts and frame index are the file's, the
  // start time is the first frame's time and the end time start + duration (both 0 without
  // frames). A malformed file is refused whole with a level-1 trace naming the file and the
  // fault; the tape is then left empty.
  bool ReadHeader(DataFile& file);
  // Closes what the tape had open, opens `path` (plain or gzip), reads its header and puts
  // the cursor at the start time (current and previous); file state 2. `rewriteName` is the
  // replay a bookmark edit rewrites (the file the player chose; `path` may be a copy of it).
  // On failure the file is closed and the state is 0. True when the file is open.
  bool OpenForPlayback(const char* path, const char* rewriteName);
  // Closes the open file; file state 0.
  void Close();
  // Writes the header for the frames whose time lies in [from, to]: their frame and record
  // counts, the duration to - from, every entry, and the bookmarks when asked. True when
  // frames lie in the range and everything was written.
  bool WriteHeader(DataFile& file, float from, float to, bool withBookmarks) const;
  // Copies from `source` (the file the index describes) to `destination` the bytes of every
  // frame from the first with time >= from up to the last before the first with time > to, in
  // pieces of at most 1,024 bytes. Returns the bytes copied.
  uint64_t CopyFrames(DataFile& source, DataFile& destination, float from, float to) const;
  // The records of frame `index` of the open file, read at its position: a vehicle sample's
  // time is the frame's time plus its offset, every other record's the frame's time. False
  // (with a level-1 trace) when the frame cannot be read.
  bool ReadFrame(int index, std::vector<EventRecord>* records);
  bool ReadFrame(DataFile& file, int index, std::vector<EventRecord>* records) const;
  // The first frame whose time is not below `windowStart`, searched from the search cursor,
  // or without one from the last frame when the window starts after the end time and from the
  // first otherwise; the search cursor stays on the frame found. -1 when none.
  int FindFrame(float windowStart);
  int GetSearchCursor() const { return searchCursor_; }
  void ClearSearchCursor() { searchCursor_ = -1; }

  int GetFileState() const { return fileState_; }
  bool IsOpenForPlayback() const { return fileState_ == kFilePlayback; }
  DataFile& GetFile() { return file_; }
  const std::string& GetReplayName() const { return replayName_; }

  // --- Header values ----------------------------------------------------------------------
  const std::string& GetTrackName() const { return trackName_; }
  const std::string& GetAiDatabaseName() const { return aiDatabaseName_; }
  void SetNames(const std::string& track, const std::string& aiDatabase) {
    trackName_ = track;
    aiDatabaseName_ = aiDatabase;
  }
  uint8_t GetPlayerSlot() const { return playerSlot_; }
  uint8_t GetSessionKind() const { return sessionKind_; }
  // A recording made outside a session (the demo content) names its session kind itself.
  void SetSessionKind(uint8_t kind) { sessionKind_ = kind; }
  uint32_t GetFrameCount() const { return frameCount_; }
  uint32_t GetRecordCount() const { return recordCount_; }
  float GetDuration() const { return duration_; }
  const std::vector<FrameNode>& GetFrames() const { return frames_; }

  // --- Vehicle entries --------------------------------------------------------------------
  // Appends to the list of the entry's slot (ignored for a slot outside 0-10).
  void AddEntry(const vcr::VehicleEntry& entry);
  int GetEntryCount(int slot) const;
  vcr::VehicleEntry* GetEntry(int slot, int index);
  // The first entry of the slot's list whose span covers `time`; null when none.
  vcr::VehicleEntry* FindEntry(int slot, float time);

  // --- Bookmarks --------------------------------------------------------------------------
  // After removing the bookmarks near the current time, adds one there named `name` (cut to
  // 255 bytes) or, with null, "%d" of the count + 1; keeps the list in time order. False (and
  // nothing changed) when 255 bookmarks would remain, the most a file holds.
  bool DropBookmark(const char* name = nullptr);
  // Removes every bookmark within 2 s of the current time, both ends included.
  void RemoveBookmarksNear();
  void RemoveAllBookmarks();
  // Moves the cursor to the first bookmark later than the current time, else to the first.
  // False when there are no bookmarks.
  bool GoToNextBookmark();
  // Moves the cursor to the last bookmark more than 2 s before the current time, else to the
  // last. False when there are no bookmarks.
  bool GoToPreviousBookmark();
  // -1.0 when the index is out of range.
  float GetBookmarkTime(int index) const;
  int GetBookmarkCount() const { return static_cast<int>(bookmarks_.size()); }
  const std::vector<vcr::Bookmark>& GetBookmarks() const { return bookmarks_; }
  int GetBookmarkCursor() const { return bookmarkCursor_; }
  bool AreBookmarksChanged() const { return bookmarksChanged_; }
  void ClearBookmarksChanged() { bookmarksChanged_ = false; }

  // --- Times ------------------------------------------------------------------------------
  float GetStartTime() const { return startTime_; }
  float GetEndTime() const { return endTime_; }
  float GetLength() const { return endTime_ - startTime_; }
  float GetTime() const { return currentTime_; }
  float GetPreviousTime() const { return previousTime_; }
  // The playback step: current - previous.
  float GetElapsed() const { return currentTime_ - previousTime_; }
  float GetPlayedTime() const { return currentTime_ - startTime_; }
  // (current - start) / length; 0 when the length is not above 0.
  float GetFractionPlayed() const;
  int GetWrapCount() const { return wrapCount_; }
  // Moves the cursor: the previous time takes the current time, then `time` is wrapped into
  // the recording (a whole length subtracted while past the end, each counted as a wrap, or
  // added while before the start), the previous time moving with it so that the step stays.
  // With no length, a time outside the recording becomes the start time; a time that is not
  // finite changes nothing.
  void SetTime(float time);
  // Start and end directly (a recording refreshes them as it grows).
  void SetTimeRange(float start, float end) {
    startTime_ = start;
    endTime_ = end;
  }

  int GetCommand() const { return command_; }
  void SetCommand(int command) { command_ = command; }
  bool IsClamped() const { return clamped_; }
  // The loose parts' recorded states during playback.
  LoosePartBuffer& GetLooseParts() { return looseParts_; }
  bool IsRefreshNeeded() const { return refresh_; }
  void SetRefreshNeeded(bool on) { refresh_ = on; }
  float GetReplayLimit() const { return replayLimit_; }

 private:
  void BuildStagingRing();
  void EmptyStagingFrame(StagingFrame& frame, float startTime);
  // One file frame from the oldest staging frame; false when a write failed.
  bool FlushOneFrame();
  // Puts a record into a staging frame's list g in time order (its sample mark set).
  void PlaceInStagingFrame(StagingFrame& f, int g, EventRecord* record);
  // Moves the records of `from` timed after the start of `to` into `to`.
  void CarryForward(StagingFrame& from, StagingFrame& to);
  // Flushes the oldest staging frame whole and recycles it.
  bool FlushOldest();
  bool WriteTemporary(const uint8_t* bytes, size_t size);
  void UpdateEntries(RecordedCars& cars, float now);
  void ShowSavingMessage();
  bool SaveRecording();
  void CloseTemporary(bool remove);

  // Refuses the file: a level-1 trace naming it and the fault, the tape emptied.
  bool Refuse(const DataFile& file, const std::string& fault);
  void SortBookmarks();

  std::vector<vcr::VehicleEntry> entries_[vcr::kSlotCount];
  int entryCursor_[vcr::kSlotCount] = {};

  std::vector<vcr::Bookmark> bookmarks_;
  int bookmarkCursor_ = -1;
  bool bookmarksChanged_ = false;

  std::vector<FrameNode> frames_;
  int searchCursor_ = -1;
  LoosePartBuffer looseParts_;
  uint64_t dataEnd_ = 0;  // the file's length: where the last frame's bytes end

  DataFile file_;
  int fileState_ = kFileNone;
  std::string replayName_;
  std::string trackName_;
  std::string aiDatabaseName_;
  uint8_t playerSlot_ = 0;
  uint8_t sessionKind_ = 0;
  uint32_t frameCount_ = 0;
  uint32_t recordCount_ = 0;
  float duration_ = 0.0f;

  float startTime_ = 0.0f;
  float endTime_ = 0.0f;
  float currentTime_ = 0.0f;
  float previousTime_ = 0.0f;
  int command_ = kCommandStop;
  bool refresh_ = false;
  bool clamped_ = false;
  int wrapCount_ = 0;
  float replayLimit_ = 900.0f;  // kept with the tape; nothing reads it
  std::string playbackPath_;   // the file OpenForPlayback opened (a copy or the replay)

  // Recording.
  int compression_ = kDefaultCompression;
  int fidelity_ = kDefaultFidelity;
  double sampleInterval_ = 1.0 / 8.0;
  std::string temporaryPath_;
  std::string destination_;
  DataFile temporary_;
  uint64_t wholeEnd_ = 0;      // where the last whole frame of the temporary file ends
  bool writeFailed_ = false;   // a frame was cut short: the next one starts at wholeEnd_
  long long byteLimit_ = -1;
  bool diskLow_ = false;
  double diskAccumulator_ = 0.0;
  Timer stopwatch_;
  float lastSamplingTime_ = kNoSamplingTime;
  double accumulators_[vcr::kSlotCount] = {};
  int roundRobin_ = 0;
  bool paused_ = false;
  bool thinning_ = true;
  RecordedCars* sampleSource_ = nullptr;
  std::function<void(const char*)> messageHook_;

  std::vector<StagingFrame> ring_;
  int writeIndex_ = -1;  // the newest staging frame
  int readIndex_ = -1;   // the oldest
  int used_ = 0;
  // Removed samples, per slot, whose neighbours may still change: a sample is removed only
  // when every removed sample between its neighbours stays within tolerance.
  std::vector<EventRecord> removed_[vcr::kSlotCount];
};
