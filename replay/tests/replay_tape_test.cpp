// The replay tape: reading .Vcr files (good and malformed, plain and gzip), the frame
// index and its search, the playback cursor and the bookmarks.
#include "replay/replay_tape.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "presentation/tests/error_capture.h"
#include "replay/tests/malformed_replays.h"

namespace {

// A scratch folder of the test process, removed with its files at the end.
class ScratchFolder {
 public:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array; if it fails, the
  // files go straight into /tmp.
  ScratchFolder() {
    char pattern[] = "/tmp/vortrek_replay_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  // The files go before the folder because rmdir only removes an empty one. Results are ignored: a
  // name handed out twice, or never written, just makes std::remove fail.
  ~ScratchFolder() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  // Only notes the path for the cleanup and creates nothing, so a test can also ask for the path
  // of a file that does not exist.
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// True only when the whole chain succeeds: a short write or a failed Close counts as a failure
// too, so no test goes on with a half-written file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, int kind) {
  DataFile f;
  return f.OpenWrite(path.c_str(), kind, false, true) && f.Write(bytes.data(), bytes.size()) == bytes.size() &&
         f.Close();
}

class ReplayTapeFiles : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

TEST_F(ReplayTapeFiles, MalformedFilesAreRefusedWholeAndTheRestRead) {
  using malformed_replays::Case;
  const std::vector<Case> cases = malformed_replays::Cases();
  for (int kind : {DataFile::kPlain, DataFile::kGzipBest}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == DataFile::kPlain ? " (plain)" : " (gzip)"));
      // The same path in every round: each case overwrites the file of the one before.
      const std::string path = folder_.File("case.Vcr");
      ASSERT_TRUE(WriteFile(path, c.bytes(), kind));
      ReplayTape tape;
      ErrorCapture errors;
      const bool open = tape.OpenForPlayback(path.c_str(), path.c_str());
      // A null trace marks a well-formed file; otherwise the trace is the text the error output
      // must contain, next to the file's name.
      EXPECT_EQ(open, c.trace == nullptr);
      EXPECT_EQ(tape.GetFile().IsOpen(), open);
      if (c.trace != nullptr) {
        EXPECT_EQ(tape.GetFileState(), ReplayTape::kFileNone);
        EXPECT_NE(errors.Text().find(c.trace), std::string::npos) << errors.Text();
        EXPECT_NE(errors.Text().find("case.Vcr"), std::string::npos) << errors.Text();
        // A refused file leaves nothing behind: no frames and no entries from the part before the
        // bad spot.
        EXPECT_EQ(tape.GetFrames().size(), 0u);
        EXPECT_EQ(tape.GetEntryCount(0), 0);
        continue;
      }
      EXPECT_EQ(errors.Text(), "");
      EXPECT_EQ(tape.GetFileState(), ReplayTape::kFilePlayback);
      EXPECT_EQ(tape.GetFrames().size(), 5u);
      EXPECT_EQ(tape.GetRecordCount(), 11u);
      EXPECT_EQ(tape.GetStartTime(), 1.0f);
      EXPECT_EQ(tape.GetEndTime(), 5.0f);
      // Opening puts the cursor on the first frame, with no time elapsed yet.
      EXPECT_EQ(tape.GetTime(), 1.0f);
      EXPECT_EQ(tape.GetElapsed(), 0.0f);
      EXPECT_EQ(tape.GetTrackName(), "Oval.scn");
      ASSERT_EQ(tape.GetEntryCount(0), 1);
      ASSERT_EQ(tape.GetEntryCount(10), 1);
      EXPECT_EQ(tape.GetEntry(10, 0)->driverName, "Pace Car");
      const std::string prefix = tape.GetEntry(0, 0)->vehiclePrefix;
      // The good files carry one of two prefixes; the longer has 31 characters and must come back
      // uncut.
      EXPECT_TRUE(prefix == "Car03.veh" || prefix == "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE") << prefix;
      // Every frame's records read back at its position.
      std::vector<EventRecord> records;
      // Index 2 is the third frame, the one at 3 s.
      ASSERT_TRUE(tape.ReadFrame(2, &records));
      ASSERT_EQ(records.size(), 3u);
      EXPECT_EQ(records[0].GetArgumentFloat(), 3.0f);
      // This record lies inside the frame: its time is the frame's plus 30 steps of 0.000167 s,
      // about 3.00501 s. The records around it carry the frame's time exactly.
      EXPECT_FLOAT_EQ(records[1].GetArgumentFloat(), 3.0f + 30 * 0.000167f);
      EXPECT_EQ(records[1].GetSubIndex(), 10);
      EXPECT_EQ(records[2].GetClass(), 4);
      EXPECT_EQ(records[2].GetArgumentFloat(), 3.0f);
    }
  }
}

TEST_F(ReplayTapeFiles, AMissingFileIsNotOpened) {
  ReplayTape tape;
  ErrorCapture errors;
  EXPECT_FALSE(tape.OpenForPlayback(folder_.File("none.Vcr").c_str(), nullptr));
  EXPECT_EQ(tape.GetFileState(), ReplayTape::kFileNone);
  EXPECT_NE(errors.Text().find("cannot be opened"), std::string::npos);
}

// Frames at 1, 2, 3, 4, 5 s: the search finds the first frame not below the window's start,
// from the search cursor or, without one, from the last frame for a window after the end and
// the first otherwise.
TEST_F(ReplayTapeFiles, TheFrameSearchFindsTheFirstFrameNotBelowTheWindow) {
  const std::string path = folder_.File("search.Vcr");
  ASSERT_TRUE(WriteFile(path, malformed_replays::Fixture().Bytes(), DataFile::kPlain));
  ReplayTape tape;
  ASSERT_TRUE(tape.OpenForPlayback(path.c_str(), nullptr));
  struct Case {
    int cursor;  // -1: none
    float window;
    int found;
  };
  // A frame exactly at the window's start counts as found: from the cursor on index 2 (3 s), a
  // window at 2.0 steps back to index 1. A window at 3.2 steps on to index 3 (4 s), and one past 5
  // s gives -1.
  const Case cases[] = {
      {-1, 0.5f, 0},  {-1, 1.0f, 0}, {-1, 2.5f, 2}, {-1, 3.0f, 2}, {-1, 5.0f, 4}, {-1, 5.5f, -1},
      {4, 1.5f, 1},   {4, 0.0f, 0},  {0, 4.5f, 4},  {0, 9.0f, -1}, {2, 2.0f, 1},  {2, 3.2f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + std::to_string(c.window));
    // The tape is shared by all cases, so the cursor left by the previous search must go first.
    tape.ClearSearchCursor();
    if (c.cursor >= 0) {
      // The search cursor is placed by a search of its own: a frame's exact time finds that frame
      // and leaves the cursor on it.
      ASSERT_EQ(tape.FindFrame(tape.GetFrames()[static_cast<size_t>(c.cursor)].time), c.cursor);
    }
    EXPECT_EQ(tape.FindFrame(c.window), c.found);
    if (c.found >= 0) {
      EXPECT_EQ(tape.GetSearchCursor(), c.found);
    }
  }
}

class ReplayTapeCursor : public ::testing::Test {
 protected:
  // The elapsed time is the move made by the latest SetTime. The second call moves from start to
  // start and so brings it to 0, whatever the first one left.
  void Range(float start, float end) {
    tape_.SetTimeRange(start, end);
    tape_.SetTime(start);
    tape_.SetTime(start);
  }
  ReplayTape tape_;
};

// A recording from 10 s to 30 s (length 20).
TEST_F(ReplayTapeCursor, MovingTheCursorWrapsAroundTheRecording) {
  struct Case {
    const char* what;
    float start, end;
    float from, to;
    float current;
    int wraps;
    float elapsed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // From 30 to 80: 80 is 70 s past the start, 3.5 lengths, so 3 wraps and half a length remain and
  // the cursor lands on 20. The elapsed time is the move asked for, 50, not the distance between
  // the two cursors. The end itself belongs to the recording and does not wrap, and wraps
  // backwards are not counted.
  const Case cases[] = {
      {"forward", 10, 30, 15, 16, 16, 0, 1},
      {"backward", 10, 30, 16, 14, 14, 0, -2},
      {"onto the end", 10, 30, 15, 30, 30, 0, 15},
      {"2.5 lengths past the end", 10, 30, 30, 80, 20, 3, 50},
      {"half a length before the start", 10, 30, 10, 0, 20, 0, -10},
      {"forward across the end", 10, 30, 29.5f, 30.5f, 10.5f, 1, 1},
      {"backward across the start", 10, 30, 10.5f, 9.5f, 29.5f, 0, -1},
      {"one frame: length 0", 5, 5, 5, 7, 5, 0, 0},
      {"one frame, before it", 5, 5, 5, -3, 5, 0, 0},
      {"NaN changes nothing", 10, 30, 15, nan, 15, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tape for each case, so the wrap count starts from 0.
    ReplayTape tape;
    tape.SetTimeRange(c.start, c.end);
    tape.SetTime(c.from);
    // Set twice to bring the elapsed time to 0; the NaN case relies on this, as it expects the 0
    // to stay.
    tape.SetTime(c.from);
    tape.SetTime(c.to);
    EXPECT_FLOAT_EQ(tape.GetTime(), c.current);
    EXPECT_EQ(tape.GetWrapCount(), c.wraps);
    EXPECT_FLOAT_EQ(tape.GetElapsed(), c.elapsed);
  }
}

TEST_F(ReplayTapeCursor, AHugeTimeLandsInsideTheRecordingAndTheWrapCountStopsAtItsLargest) {
  Range(10, 30);
  tape_.SetTime(1e30f);
  // Only the range is checked: near 1e30 neighbouring floats lie much further apart than the 20 s
  // length, so no exact position can be expected.
  EXPECT_GE(tape_.GetTime(), 10.0f);
  EXPECT_LE(tape_.GetTime(), 30.0f);
  EXPECT_EQ(tape_.GetWrapCount(), INT_MAX);
  tape_.SetTime(1e30f);
  // A further forward move must hold the count at INT_MAX rather than overflow it.
  EXPECT_EQ(tape_.GetWrapCount(), INT_MAX);
  tape_.SetTime(-1e30f);
  EXPECT_GE(tape_.GetTime(), 10.0f);
  EXPECT_LE(tape_.GetTime(), 30.0f);
}

TEST_F(ReplayTapeCursor, TheFractionPlayedRunsFromZeroToOne) {
  struct Case {
    float start, end, time, fraction;
  };
  // The last case has length 0, where the fraction must be 0 and not the NaN of 0 / 0.
  const Case cases[] = {{10, 30, 10, 0.0f}, {10, 30, 20, 0.5f}, {10, 30, 30, 1.0f}, {5, 5, 5, 0.0f}};
  for (const Case& c : cases) {
    Range(c.start, c.end);
    tape_.SetTime(c.time);
    EXPECT_FLOAT_EQ(tape_.GetFractionPlayed(), c.fraction) << c.time;
    EXPECT_FLOAT_EQ(tape_.GetPlayedTime(), c.time - c.start);
    EXPECT_FLOAT_EQ(tape_.GetLength(), c.end - c.start);
  }
}

// The bookmark rules, step by step on a recording from 0 to 100 s.
TEST_F(ReplayTapeCursor, BookmarksFollowTheirRules) {
  enum Op { kDrop, kDropNamed, kRemoveNear, kRemoveAll, kNext, kPrevious };
  struct Step {
    const char* what;
    float at;  // the cursor before the step
    Op op;
    std::vector<float> times;       // the list after it
    std::vector<std::string> names;  // (empty: not checked)
    float cursor;                    // after it
  };
  // Each step works on the list the one before left, so their order matters. A default name is the
  // count left after near bookmarks are removed, plus 1: the drop at 42 first removes 40, leaving
  // two, and is named "3". Names are not renumbered later, so removing 25 leaves "1" and "3".
  const Step steps[] = {
      {"drop at 11.5", 11.5f, kDrop, {11.5f}, {"1"}, 11.5f},
      {"a drop at 10 replaces the one at 11.5 and is named count + 1", 10, kDrop, {10}, {"1"}, 10},
      {"drop at 40", 40, kDrop, {10, 40}, {"1", "2"}, 40},
      {"drop at 25, between them", 25, kDropNamed, {10, 25, 40}, {"1", "pit stop", "2"}, 25},
      {"a drop exactly 2 s away removes that one too", 42, kDrop, {10, 25, 42}, {"1", "pit stop", "3"}, 42},
      {"next from 11: the first later", 11, kNext, {10, 25, 42}, {}, 25},
      {"next from 42: none later, the first", 42, kNext, {10, 25, 42}, {}, 10},
      {"previous from 26.9: 25 is not more than 2 s before", 26.9f, kPrevious, {10, 25, 42}, {}, 10},
      {"previous from 27.5: 25 is", 27.5f, kPrevious, {10, 25, 42}, {}, 25},
      {"previous from 11: none before, the last", 11, kPrevious, {10, 25, 42}, {}, 42},
      {"remove near 27 (exactly 2 s from 25)", 27, kRemoveNear, {10, 42}, {"1", "3"}, 27},
      {"remove near 60: nothing near", 60, kRemoveNear, {10, 42}, {}, 60},
      {"remove all", 60, kRemoveAll, {}, {}, 60},
      {"next with none", 60, kNext, {}, {}, 60},
  };
  Range(0, 100);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    tape_.SetTime(s.at);
    tape_.ClearBookmarksChanged();
    // Drops and removals raise the changed flag, even the removal near 60 that finds nothing;
    // moving between bookmarks does not.
    bool changes = true;
    switch (s.op) {
      case kDrop: EXPECT_TRUE(tape_.DropBookmark()); break;
      case kDropNamed: EXPECT_TRUE(tape_.DropBookmark("pit stop")); break;
      case kRemoveNear: tape_.RemoveBookmarksNear(); break;
      case kRemoveAll: tape_.RemoveAllBookmarks(); break;
      // A move leaves the list as it was, so the expected list also tells whether there was a
      // bookmark to go to.
      case kNext: EXPECT_EQ(tape_.GoToNextBookmark(), !s.times.empty()); changes = false; break;
      case kPrevious: EXPECT_TRUE(tape_.GoToPreviousBookmark()); changes = false; break;
    }
    EXPECT_EQ(tape_.AreBookmarksChanged(), changes);
    ASSERT_EQ(tape_.GetBookmarkCount(), static_cast<int>(s.times.size()));
    for (size_t i = 0; i < s.times.size(); ++i) {
      EXPECT_EQ(tape_.GetBookmarkTime(static_cast<int>(i)), s.times[i]);
      if (!s.names.empty()) {
        EXPECT_EQ(tape_.GetBookmarks()[i].name, s.names[i]);
      }
    }
    // An index just outside the list at either end gives -1.
    EXPECT_EQ(tape_.GetBookmarkTime(-1), -1.0f);
    EXPECT_EQ(tape_.GetBookmarkTime(static_cast<int>(s.times.size())), -1.0f);
    EXPECT_FLOAT_EQ(tape_.GetTime(), s.cursor);
  }
}

TEST_F(ReplayTapeCursor, TheHeaderHoldsAt255BookmarksAndAtMost255BytesOfAName) {
  Range(0, 10000);
  for (int i = 0; i < 255; ++i) {
    // 10 s apart, well beyond the 2 s within which a drop replaces its neighbour, so all 255 stay.
    tape_.SetTime(10.0f * i);
    ASSERT_TRUE(tape_.DropBookmark(i == 0 ? std::string(300, 'n').c_str() : nullptr)) << i;
  }
  EXPECT_EQ(tape_.GetBookmarks()[0].name.size(), 255u);
  // The last bookmark is at 2540 s, so this drop replaces nothing and would be the 256th: it is
  // refused and the changed flag stays down.
  tape_.SetTime(5000.0f);
  tape_.ClearBookmarksChanged();
  EXPECT_FALSE(tape_.DropBookmark());
  EXPECT_EQ(tape_.GetBookmarkCount(), 255);
  EXPECT_FALSE(tape_.AreBookmarksChanged());
  // A drop that replaces a near one still fits.
  tape_.SetTime(101.0f);
  // 101 is 1 s from the bookmark at 100, which goes first: 254, then 255 again.
  EXPECT_TRUE(tape_.DropBookmark());
  EXPECT_EQ(tape_.GetBookmarkCount(), 255);
}

}  // namespace
