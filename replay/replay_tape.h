// ReplayTape: one recorded session and the cursor that plays it back. It holds the vehicle
// entries of the eleven slots, the bookmarks, the index of the frames in the replay file
// (time, byte position, record count) and the playback state, reads a .Vcr's header and
// frames, and writes headers and copies frames for saved replays, clips and hot laps.
// The file format is replay/vcr_format.h's; docs/replay-format.md describes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/data_file.h"
#include "replay/vcr_format.h"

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

  ReplayTape() = default;
  ~ReplayTape() = default;
  ReplayTape(const ReplayTape&) = delete;
  ReplayTape& operator=(const ReplayTape&) = delete;

  // Empties the frames, entries and bookmarks; clears the bookmarks-changed flag, the clamp
  // flag, the current and previous time, the wrap counter and the search cursor; command
  // state Stop. The open file stays as it is.
  void Reset();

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
  bool IsRefreshNeeded() const { return refresh_; }
  void SetRefreshNeeded(bool on) { refresh_ = on; }
  float GetReplayLimit() const { return replayLimit_; }

 private:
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
};
