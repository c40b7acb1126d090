// ReplayTape: reading a .Vcr's header and frames, writing headers and copying frames, the
// bookmarks and the playback cursor.
#include "replay/replay_tape.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/os/os_path.h"
#include "shell/trace_log.h"

// Loads a replay into an in-memory index of frame times and byte positions, then serves frame
// reads, range copies and time lookups from that index. Reading decodes the data into locals and
// fills the members only after the last check, so the later methods can rely on frames in time
// order. Positions are absolute in the file the index was built from, with dataEnd_ closing the
// last frame, so a caller that passes a file must pass that one. All movement after opening goes
// through SetTime, and the bookmark methods measure from the time it sets.
void ReplayTape::Reset() {
  for (int s = 0; s < vcr::kSlotCount; ++s) {
    entries_[s].clear();
    entryCursor_[s] = 0;
  }
  bookmarks_.clear();
  bookmarkCursor_ = -1;
  bookmarksChanged_ = false;
  frames_.clear();
  searchCursor_ = -1;
  looseParts_.Reset();
  currentTime_ = 0.0f;
  previousTime_ = 0.0f;
  wrapCount_ = 0;
  clamped_ = false;
  command_ = kCommandStop;
  BuildStagingRing();
}

// ----- Files -----

bool ReplayTape::Refuse(const DataFile& file, const std::string& fault) {
  // The fault is traced before the tape is emptied. The result is false in every case, so callers
  // can return this call directly.
  TRACE(1, "Replay file %s refused: %s", file.Path(), fault.c_str());
  for (auto& list : entries_) list.clear();
  bookmarks_.clear();
  bookmarkCursor_ = -1;
  frames_.clear();
  searchCursor_ = -1;
  dataEnd_ = 0;
  trackName_.clear();
  aiDatabaseName_.clear();
  playerSlot_ = sessionKind_ = 0;
  frameCount_ = recordCount_ = 0;
  duration_ = 0.0f;
  startTime_ = endTime_ = 0.0f;
  return false;
}

bool ReplayTape::ReadHeader(DataFile& file) {
  if (!file.IsOpen()) return Refuse(file, "the file is not open");
  // Frame positions are stored as this offset plus the place in the buffer, so a header need not
  // begin at byte 0 for later seeks to land correctly.
  const long base = file.Tell();
  if (base < 0) return Refuse(file, "its position cannot be read");
  // The whole rest of the file in memory while it is checked and indexed: every count can be
  // held against the bytes there are, and the frame walk reads no more than once. The size on
  // disk (the whole of a plain file) is the first guess at the room needed.
  size_t capacity = 65536;
  os::FileInfo info;
  // The extra byte leaves room for the read that finds the end. A plain file of 100,000 bytes gets
  // 100,001, so the last read returns 0 without the buffer growing first. A compressed file can
  // outgrow the guess and relies on the doubling below.
  if (os::GetFileInfo(file.Path(), &info) && info.size < kMaxFileBytes) {
    capacity = std::max<size_t>(capacity, static_cast<size_t>(info.size) + 1);
  }
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      // Doubling stops one byte above the limit. That byte is what lets the size test below tell a
      // file of exactly the limit, which passes, from a larger one.
      const size_t larger = std::min<size_t>(capacity * 2, kMaxFileBytes + 1);
      std::unique_ptr<uint8_t[]> grown(new uint8_t[larger]);
      std::memcpy(grown.get(), buffer.get(), size);
      buffer = std::move(grown);
      capacity = larger;
    }
    const size_t n = file.Read(buffer.get() + size, capacity - size);
    if (n == 0) break;
    size += n;
    if (size > kMaxFileBytes) return Refuse(file, "it is larger than 1 GiB");
  }
  ByteReader in(buffer.get(), size);
  vcr::Header header;
  std::string fault;
  if (!vcr::DecodeHeader(in, &header, &fault)) return Refuse(file, fault);

  // The frame walk: each frame's position remembered and its records stepped over.
  std::vector<FrameNode> frames;
  frames.reserve(header.frameCount);
  uint64_t records = 0;
  EventRecord scratch;
  // The walk runs until the bytes are used up, not until the header's count is reached, so
  // leftover bytes after the last frame are decoded as a further frame and cause a refusal.
  while (in.Remaining() > 0) {
    FrameNode node;
    node.position = static_cast<uint64_t>(base) + in.Position();
    vcr::FrameHeader frame;
    if (!vcr::DecodeFrameHeader(in, &frame, &fault)) return Refuse(file, fault);
    // Equal times are accepted, only a step backwards is refused. FindFrame and CopyFrames scan
    // linearly and stop at the first frame that fails their test, which is right only in this
    // order.
    if (!frames.empty() && frame.time < frames.back().time) {
      return Refuse(file, "frame " + std::to_string(frames.size()) + " lies before the frame ahead of it");
    }
    if (frames.size() >= header.frameCount) {
      return Refuse(file, "it holds more frames than its header's " + std::to_string(header.frameCount));
    }
    for (int r = 0; r < frame.recordCount; ++r) {
      // The record is decoded for its checks and to move the reader on; the same scratch object is
      // overwritten each time.
      if (!vcr::DecodeRecord(in, frame.time, &scratch, &fault)) return Refuse(file, fault);
    }
    node.time = frame.time;
    node.recordCount = frame.recordCount;
    // Summed in 64 bits so that the total cannot wrap round and happen to match the header's
    // 32-bit count.
    records += frame.recordCount;
    frames.push_back(node);
  }
  if (frames.size() != header.frameCount) {
    return Refuse(file, "it holds " + std::to_string(frames.size()) + " frames, its header says " +
                            std::to_string(header.frameCount));
  }
  if (records != header.recordCount) {
    return Refuse(file, "it holds " + std::to_string(records) + " records, its header says " +
                            std::to_string(header.recordCount));
  }

  // Two finite floats can still add up to infinity, and the end time feeds the wrapping arithmetic
  // in SetTime.
  if (!frames.empty() && !std::isfinite(frames.front().time + header.duration)) {
    return Refuse(file, "its end time is not finite");
  }

  // Nothing below can refuse the file any more, so the old contents are replaced here and not
  // earlier.
  for (auto& list : entries_) list.clear();
  for (int s = 0; s < vcr::kSlotCount; ++s) entryCursor_[s] = 0;
  // Entries keep their file order within a slot, which decides the winner in FindEntry when two
  // spans cover the same time.
  for (vcr::VehicleEntry& e : header.entries) entries_[e.slot].push_back(std::move(e));
  bookmarks_ = std::move(header.bookmarks);
  bookmarkCursor_ = -1;
  frames_ = std::move(frames);
  searchCursor_ = -1;
  dataEnd_ = static_cast<uint64_t>(base) + size;
  trackName_ = std::move(header.trackName);
  aiDatabaseName_ = std::move(header.aiDatabaseName);
  playerSlot_ = header.playerSlot;
  sessionKind_ = header.sessionKind;
  frameCount_ = header.frameCount;
  recordCount_ = header.recordCount;
  duration_ = header.duration;
  startTime_ = frames_.empty() ? 0.0f : frames_.front().time;
  endTime_ = frames_.empty() ? 0.0f : startTime_ + duration_;
  return true;
}

// Only the file and its state go; the frame index, entries and bookmarks remain in memory.
void ReplayTape::Close() {
  if (file_.IsOpen()) file_.Close();
  fileState_ = kFileNone;
}

bool ReplayTape::OpenForPlayback(const char* path, const char* rewriteName) {
  // What the tape had is finished first.
  SavePending(true);
  if (path == nullptr || !file_.OpenRead(path, false)) {
    TRACE(1, "Replay file %s cannot be opened", path != nullptr ? path : "(none)");
    Close();
    return false;
  }
  if (!ReadHeader(file_)) {
    Close();
    return false;
  }
  // The two names are kept apart because the file being read may be a copy, while a rewrite has to
  // go to the replay itself.
  replayName_ = rewriteName != nullptr ? rewriteName : path;
  playbackPath_ = path;
  fileState_ = kFilePlayback;
  // Set directly instead of through SetTime, so the first step is 0 and no wrap is counted.
  currentTime_ = previousTime_ = startTime_;
  return true;
}

bool ReplayTape::WriteHeader(DataFile& file, float from, float to, bool withBookmarks) const {
  vcr::Header header;
  header.trackName = trackName_;
  header.aiDatabaseName = aiDatabaseName_;
  header.playerSlot = playerSlot_;
  header.sessionKind = sessionKind_;
  for (const auto& list : entries_) header.entries.insert(header.entries.end(), list.begin(), list.end());
  if (withBookmarks) header.bookmarks = bookmarks_;
  uint64_t records = 0;
  for (const FrameNode& f : frames_) {
    // Both ends are included, as in CopyFrames, so the same range gives a header whose count
    // matches the copied frames. With frames at 1, 2, 3 and 4 s, a range of 2 to 3 counts two and
    // stores a duration of 1.
    if (f.time < from || f.time > to) continue;
    ++header.frameCount;
    records += f.recordCount;
  }
  header.recordCount = static_cast<uint32_t>(records);
  header.duration = to - from;
  ByteWriter out;
  vcr::EncodeHeader(out, header);
  const bool written = file.Write(out.Bytes().data(), out.Size()) == out.Size();
  // The header is written even when no frame lies in the range; the result is then false, so a
  // caller must not take false to mean that the file is untouched.
  return header.frameCount > 0 && written;
}

uint64_t ReplayTape::CopyFrames(DataFile& source, DataFile& destination, float from, float to) const {
  size_t first = 0;
  while (first < frames_.size() && frames_[first].time < from) ++first;
  size_t last = first;
  while (last < frames_.size() && frames_[last].time <= to) ++last;
  if (last == first) return 0;
  const uint64_t begin = frames_[first].position;
  // Frames lie back to back, so the selection is one run of bytes and needs no decoding. With
  // times 1, 2, 3 at positions 100, 180, 260 and data ending at 340, the range 2 to 3 copies bytes
  // 180 up to 340, 160 in all.
  const uint64_t end = last < frames_.size() ? frames_[last].position : dataEnd_;
  if (source.Seek(static_cast<long>(begin)) < 0) return 0;
  uint64_t copied = 0;
  char piece[1024];
  while (copied < end - begin) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof piece, end - begin - copied));
    const size_t got = source.Read(piece, want);
    // A short read or write ends the copy without a trace. The caller learns of it only by
    // comparing the returned count with what it expected.
    if (got == 0) break;
    const size_t put = destination.Write(piece, got);
    copied += put;
    if (put != got) break;
  }
  return copied;
}

bool ReplayTape::ReadFrame(int index, std::vector<EventRecord>* records) {
  return ReadFrame(file_, index, records);
}

bool ReplayTape::ReadFrame(DataFile& file, int index, std::vector<EventRecord>* records) const {
  // Cleared before any check, so a failed read never leaves the records of an earlier frame
  // behind.
  records->clear();
  if (index < 0 || static_cast<size_t>(index) >= frames_.size()) return false;
  const FrameNode& node = frames_[static_cast<size_t>(index)];
  const uint64_t end = static_cast<size_t>(index) + 1 < frames_.size() ? frames_[static_cast<size_t>(index) + 1].position : dataEnd_;
  // The frame's size is not looked up but taken from where the next frame begins, and the whole
  // frame is fetched in one read.
  std::vector<uint8_t> bytes(static_cast<size_t>(end - node.position));
  if (file.Seek(static_cast<long>(node.position)) < 0 || file.Read(bytes.data(), bytes.size()) != bytes.size()) {
    TRACE(1, "Replay file %s: frame %d cannot be read", file.Path(), index);
    return false;
  }
  ByteReader in(bytes.data(), bytes.size());
  vcr::FrameHeader frame;
  std::string fault;
  if (!vcr::DecodeFrameHeader(in, &frame, &fault)) {
    TRACE(1, "Replay file %s: frame %d: %s", file.Path(), index, fault.c_str());
    return false;
  }
  records->resize(frame.recordCount);
  for (EventRecord& r : *records) {
    if (!vcr::DecodeRecord(in, frame.time, &r, &fault)) {
      TRACE(1, "Replay file %s: frame %d: %s", file.Path(), index, fault.c_str());
      records->clear();
      return false;
    }
  }
  return true;
}

int ReplayTape::FindFrame(float windowStart) {
  if (frames_.empty()) return -1;
  const int count = static_cast<int>(frames_.size());
  int i = searchCursor_;
  // Playback asks for nearby times in succession, so a valid cursor keeps the scan short; this
  // choice matters only for the first search or after the cursor was cleared.
  if (i < 0 || i >= count) i = windowStart > endTime_ ? count - 1 : 0;
  if (frames_[static_cast<size_t>(i)].time < windowStart) {
    while (i < count && frames_[static_cast<size_t>(i)].time < windowStart) ++i;
    if (i == count) {
      // The cursor rests on the last frame, so a later search for an earlier time walks back from
      // there.
      searchCursor_ = count - 1;
      return -1;
    }
  } else {
    while (i > 0 && frames_[static_cast<size_t>(i) - 1].time >= windowStart) --i;
  }
  // Walking back continues while the frame before also qualifies, so the first of several equal
  // times wins: with times 0, 1, 1, 2 and the cursor on the last, a window starting at 1 yields
  // index 1.
  searchCursor_ = i;
  return i;
}

// ----- Vehicle entries -----

void ReplayTape::AddEntry(const vcr::VehicleEntry& entry) {
  if (entry.slot < 0 || entry.slot >= vcr::kSlotCount) return;
  entries_[entry.slot].push_back(entry);
}

int ReplayTape::GetEntryCount(int slot) const {
  // A slot out of range counts as empty, and GetEntry and FindEntry depend on this for their own
  // slot check.
  return slot >= 0 && slot < vcr::kSlotCount ? static_cast<int>(entries_[slot].size()) : 0;
}

vcr::VehicleEntry* ReplayTape::GetEntry(int slot, int index) {
  if (index < 0 || index >= GetEntryCount(slot)) return nullptr;
  // Points into the slot's vector, so adding an entry to that slot or reading another header can
  // invalidate it.
  return &entries_[slot][static_cast<size_t>(index)];
}

vcr::VehicleEntry* ReplayTape::FindEntry(int slot, float time) {
  const int n = GetEntryCount(slot);
  for (int i = 0; i < n; ++i) {
    vcr::VehicleEntry& e = entries_[slot][static_cast<size_t>(i)];
    if (e.Covers(time)) {
      // Records the last hit only; a miss leaves it alone, and the search starts from the first
      // entry every time.
      entryCursor_[slot] = i;
      return &e;
    }
  }
  return nullptr;
}

// ----- Bookmarks -----

void ReplayTape::SortBookmarks() {
  // A stable merge sort: bookmarks at one time keep their order.
  std::stable_sort(bookmarks_.begin(), bookmarks_.end(),
                   [](const vcr::Bookmark& a, const vcr::Bookmark& b) { return a.time < b.time; });
}

bool ReplayTape::DropBookmark(const char* name) {
  const float now = currentTime_;
  auto near = [now](const vcr::Bookmark& b) { return std::fabs(b.time - now) <= kBookmarkNear; };
  // Counts what would survive before anything is removed, so a refusal leaves the list intact. A
  // full list with one bookmark near the current time still accepts a new one, since it takes that
  // one's place.
  const auto kept = bookmarks_.size() - static_cast<size_t>(std::count_if(bookmarks_.begin(), bookmarks_.end(), near));
  if (kept >= static_cast<size_t>(vcr::kMaxBookmarks)) return false;
  RemoveBookmarksNear();
  vcr::Bookmark b;
  b.time = now;
  if (name != nullptr) {
    b.name = name;
    if (b.name.size() > static_cast<size_t>(vcr::kMaxBookmarkName)) b.name.resize(vcr::kMaxBookmarkName);
  } else {
    // The count is taken after the removal: with three bookmarks left the new one is named "4".
    b.name = std::to_string(bookmarks_.size() + 1);
  }
  bookmarks_.push_back(std::move(b));
  SortBookmarks();
  bookmarksChanged_ = true;
  return true;
}

void ReplayTape::RemoveBookmarksNear() {
  const float now = currentTime_;
  bookmarks_.erase(std::remove_if(bookmarks_.begin(), bookmarks_.end(),
                                  [now](const vcr::Bookmark& b) { return std::fabs(b.time - now) <= kBookmarkNear; }),
                   bookmarks_.end());
  // The cursor is an index, and the removal may have shifted or deleted the bookmark it stood for.
  bookmarkCursor_ = -1;
  bookmarksChanged_ = true;
}

void ReplayTape::RemoveAllBookmarks() {
  bookmarks_.clear();
  bookmarkCursor_ = -1;
  bookmarksChanged_ = true;
}

bool ReplayTape::GoToNextBookmark() {
  if (bookmarks_.empty()) return false;
  // Index 0 stands unless a later bookmark turns up, which makes the search go round: with
  // bookmarks at 5, 10 and 20 s, a current time of 10 leads to 20, and 20 leads to 5.
  int found = 0;
  for (int i = 0; i < GetBookmarkCount(); ++i) {
    if (bookmarks_[static_cast<size_t>(i)].time > currentTime_) {
      found = i;
      break;
    }
  }
  bookmarkCursor_ = found;
  SetTime(bookmarks_[static_cast<size_t>(found)].time);
  return true;
}

bool ReplayTape::GoToPreviousBookmark() {
  if (bookmarks_.empty()) return false;
  int found = GetBookmarkCount() - 1;
  for (int i = GetBookmarkCount() - 1; i >= 0; --i) {
    // The margin lets repeated calls step back while playback runs on. With bookmarks at 5, 10 and
    // 20 s, a current time of 13 leads to 10, but 11 leads to 5; at 6 none qualifies and the last,
    // 20, is taken.
    if (bookmarks_[static_cast<size_t>(i)].time < currentTime_ - kBookmarkNear) {
      found = i;
      break;
    }
  }
  bookmarkCursor_ = found;
  SetTime(bookmarks_[static_cast<size_t>(found)].time);
  return true;
}

float ReplayTape::GetBookmarkTime(int index) const {
  if (index < 0 || index >= GetBookmarkCount()) return -1.0f;
  return bookmarks_[static_cast<size_t>(index)].time;
}

// ----- Times -----

float ReplayTape::GetFractionPlayed() const {
  const float length = GetLength();
  // Written as a negation so that a length that is not a number also gives 0.
  if (!(length > 0.0f)) return 0.0f;
  return (currentTime_ - startTime_) / length;
}

void ReplayTape::SetTime(float time) {
  if (!std::isfinite(time)) return;
  previousTime_ = currentTime_;
  const double start = startTime_;
  const double end = endTime_;
  const double length = end - start;
  double t = time;
  double shift = 0.0;  // what the wrapping moved the time by; the previous time moves as much
  // A clamped tape stops at either end and counts no wraps.
  if (clamped_) {
    t = std::max(start, std::min(t, end));
  } else if (!(length > 0.0)) {
    if (t < start || t > end) t = start;
  } else if (t > end) {
    // As many whole lengths subtracted as the loop "while past the end" would, each a wrap.
    const double excess = t - end;
    // For a recording from 10 to 30 s and a time of 75, the excess is 45, so there are 3 rounds
    // with a rest of 5: the time becomes 15, the shift -60 and the wrap count grows by 3.
    const double rounds = std::ceil(excess / length);
    const double rest = std::fmod(excess, length);
    // An exact multiple lands on the end, not the start: 50 in that recording becomes 30, because
    // a time equal to the end is not past it.
    t = rest == 0.0 ? end : start + rest;
    shift = -rounds * length;
    const double wraps = static_cast<double>(wrapCount_) + rounds;
    // Held at the largest int, since converting a larger double to int is undefined.
    wrapCount_ = wraps >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(wraps);
  } else if (t < start) {
    const double deficit = start - t;
    const double rounds = std::ceil(deficit / length);
    const double rest = std::fmod(deficit, length);
    // The mirror case: -35 in a recording from 10 to 30 s has a deficit of 45 and becomes 25, with
    // a shift of +60. Wraps are counted forwards only.
    t = rest == 0.0 ? start : end - rest;
    shift = rounds * length;
  }
  // Catches rounding that strays past an end. The test is needed because std::clamp is undefined
  // when its bounds are reversed.
  if (start <= end) t = std::clamp(t, start, end);
  currentTime_ = static_cast<float>(t);
  // Keeps GetElapsed true across a wrap: going from 29 to 31 in a recording from 10 to 30 s gives
  // a current time of 11 and a previous time of 9, still a step of 2. The previous time may
  // therefore lie outside the recording.
  if (shift != 0.0) previousTime_ = static_cast<float>(static_cast<double>(previousTime_) + shift);
}
