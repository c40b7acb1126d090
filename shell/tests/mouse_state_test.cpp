// MouseState: range and clamping with signed coordinates, captured movement, the wheel,
// cursor slots loaded from the options folder, and the pointer's show/hide switch.
#include "shell/mouse_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/cursor_file.h"
#include "shell/config.h"

namespace {

// Feeds MouseState moves, buttons and wheel steps by hand and compares its position, accumulated
// movement and scale with worked numbers. The plain tests use a local MouseState and need no
// window. The cursor tests share a fixture that copies the cursor files to a temporary folder and
// points the global config at it before Init loads them, so a test may spoil a file without
// touching the demo data. Capture mode, pointer visibility and the current cursor are read back
// from the window layer, not from the MouseState.
TEST(MouseStateTest, PositionStaysInTheRangeWhileMovementGrows) {
  MouseState m;
  m.SetRange(0, 0, 799, 599);
  // SetRange starts the position in the middle, rounded down: 799 / 2 = 399 and 599 / 2 = 299.
  EXPECT_EQ(m.GetX(), 399);
  EXPECT_EQ(m.GetY(), 299);
  // The scale is 2 / (799 - 0), so the normal value runs from 0 at the left edge to 2 at the right
  // one.
  EXPECT_FLOAT_EQ(m.GetScaleX(), 1.0f / 399.5f);

  struct Step {
    int x, y;           // move to
    int posX, posY;     // position after
    int moveX, moveY;   // accumulated movement after
  };
  // The rows build on each other. Movement adds the raw target minus the last clamped position:
  // from 400 to -20 is -420, so 1 becomes -419; the next row counts from 0, not from -20, and adds
  // -30 to give -449.
  const Step steps[] = {
      {400, 300, 400, 300, 1, 1},
      {-20, 50, 0, 50, -419, -249},        // left of the window: the left edge, not the right
      {-30, 50, 0, 50, -449, -249},        // still outside: held at the edge, movement grows
      {900, 700, 799, 599, 451, 401},      // past the far corner
      {799, 599, 799, 599, 451, 401},      // no change, nothing counted
      {10, -5, 10, 0, -338, -203},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "move to " << s.x << ", " << s.y);
    m.OnMessage(s.x, s.y, MouseState::kMove, 0);
    EXPECT_EQ(m.GetX(), s.posX);
    EXPECT_EQ(m.GetY(), s.posY);
    EXPECT_EQ(m.GetMoveX(), s.moveX);
    EXPECT_EQ(m.GetMoveY(), s.moveY);
    EXPECT_FLOAT_EQ(m.GetNormalX(), s.posX / 399.5f);
  }
  m.ResetMovement();
  EXPECT_EQ(m.GetMoveX(), 0);
}

TEST(MouseStateTest, EmptyRangeHasNoScale) {
  MouseState m;
  // Left equals right, so 2 / width would divide by zero. The scale has to be 0 instead, which
  // also keeps the normal value finite.
  m.SetRange(5, 7, 5, 7);
  m.OnMessage(100, 100, MouseState::kMove, 0);
  EXPECT_EQ(m.GetX(), 5);
  EXPECT_EQ(m.GetY(), 7);
  EXPECT_EQ(m.GetScaleX(), 0.0f);
  EXPECT_EQ(m.GetScaleY(), 0.0f);
  EXPECT_TRUE(std::isfinite(m.GetNormalX()));
  EXPECT_EQ(m.GetNormalX(), 0.0f);
}

TEST(MouseStateTest, CapturedMovementIsExactAndHoldsTheCentre) {
  MouseState m;
  m.SetRange(0, 0, 799, 599);
  m.SetCaptured(true);
  EXPECT_TRUE(wnd::IsRelativeMouseMode());
  // The last two moves are larger than the range on purpose: relative movement is summed
  // unclamped, so X goes 10, 13, -487, -487 and Y goes -4, -1, -1, 999.
  const int moves[][2] = {{10, -4}, {3, 3}, {-500, 0}, {0, 1000}};
  int sumX = 0, sumY = 0;
  for (const auto& d : moves) {
    m.OnRelativeMove(d[0], d[1]);
    sumX += d[0];
    sumY += d[1];
    EXPECT_EQ(m.GetMoveX(), sumX);
    EXPECT_EQ(m.GetMoveY(), sumY);
    EXPECT_EQ(m.GetX(), 400);  // (799 + 1 + 0) / 2
    EXPECT_EQ(m.GetY(), 300);
  }
  m.SetCaptured(false);
  EXPECT_FALSE(wnd::IsRelativeMouseMode());
}

TEST(MouseStateTest, ButtonsAndWheel) {
  MouseState m;
  m.OnMessage(0, 0, MouseState::kLeftButton, 1);
  m.OnMessage(0, 0, MouseState::kRightButton, 1);
  m.OnMessage(0, 0, MouseState::kRightButton, 0);
  EXPECT_TRUE(m.IsLeftDown());
  EXPECT_FALSE(m.IsMiddleDown());
  EXPECT_FALSE(m.IsRightDown());
  // Wheel steps add up between reads, and TakeWheel hands over the sum and clears it.
  m.OnMessage(0, 0, MouseState::kWheel, -1);
  m.OnMessage(0, 0, MouseState::kWheel, -1);
  EXPECT_EQ(m.TakeWheel(), -2);
  EXPECT_EQ(m.TakeWheel(), 0);
}

// Hide, Hide, Show leaves the pointer visible: a switch, not a counter.
TEST(MouseStateTest, ShowAndHideAreASwitch) {
  HideMouseCursor();
  HideMouseCursor();
  ShowMouseCursor();
  EXPECT_TRUE(wnd::IsCursorShown());
  ShowMouseCursor();
  HideMouseCursor();
  EXPECT_FALSE(wnd::IsCursorShown());
  ShowMouseCursor();
}

// Gives each test its own writable copy of the cursor files as the options folder, and puts the
// old folder setting back afterwards.
class MouseCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_cursors_XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so tmpl must be a writable array and is read
    // only after the call.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // The slash is needed because file names are appended to dir_ directly.
    dir_ = std::string(tmpl) + "/";
    for (int i = 0; i < MouseState::kCursorFiles; ++i) {
      const std::string name = FileName(i);
      std::ifstream in(std::string(VORTREK_DEMO_DIR) + "/Options/" + name, std::ios::binary);
      ASSERT_TRUE(in) << name;
      std::ofstream out(dir_ + name, std::ios::binary);
      out << in.rdbuf();
    }
    savedOptionsDir_ = GetConfig().GetOptionsDir();
    GetConfig().SetOptionsDir(dir_.c_str());
  }
  void TearDown() override {
    // Runs also when the test has destroyed the cursors itself or never called Init on mouse_, so
    // DestroyCursors must accept having nothing to destroy.
    mouse_.DestroyCursors();
    GetConfig().SetOptionsDir(savedOptionsDir_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }
  static std::string FileName(int i) { return "Cursor0" + std::to_string(i) + ".cur"; }
  // Decodes a file afresh, apart from the slots, to give the expected picture for a comparison by
  // pixels.
  wnd::CursorImage Decode(int i) const {
    std::ifstream in(dir_ + FileName(i), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wnd::CursorImage img;
    EXPECT_TRUE(wnd::ReadCursorFile(bytes.data(), bytes.size(), &img, nullptr));
    return img;
  }
  // The picture of the cursor that is current now.
  const wnd::CursorImage* Current() const { return wnd::GetCursorImage(wnd::GetCursor()); }

  MouseState mouse_;
  std::string dir_;
  std::string savedOptionsDir_;
};

TEST_F(MouseCursorTest, FiveCursorsLoadFromTheOptionsFolder) {
  mouse_.Init();
  ASSERT_EQ(mouse_.GetCursorCount(), 5);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->rgba, Decode(0).rgba);  // Init selects cursor 0
  EXPECT_TRUE(mouse_.SelectCursor(4));
  EXPECT_EQ(Current()->rgba, Decode(4).rgba);
  // A slot outside 0 to 4 is refused and leaves the selection at 4.
  EXPECT_FALSE(mouse_.SelectCursor(5));
  EXPECT_FALSE(mouse_.SelectCursor(-1));
  EXPECT_EQ(mouse_.GetSelectedCursor(), 4);
  mouse_.DestroyCursors();
  EXPECT_EQ(mouse_.GetCursorCount(), 0);
  EXPECT_EQ(wnd::GetCursor(), nullptr);
  EXPECT_FALSE(mouse_.SelectCursor(0));
}

// A missing or damaged file is skipped and the later files move down a slot.
TEST_F(MouseCursorTest, SkippedFilesShiftLaterCursorsDown) {
  struct Case {
    const char* name;
    bool remove;  // else: overwrite with bytes that are no cursor
  };
  for (const Case& c : {Case{"missing", true}, Case{"damaged", false}}) {
    SCOPED_TRACE(c.name);
    const std::string victim = dir_ + FileName(2);
    // With file 2 out, slot 2 must hold file 3 and slot 3 file 4.
    const wnd::CursorImage third = Decode(3);
    const wnd::CursorImage fifth = Decode(4);
    if (c.remove) {
      ::remove(victim.c_str());
    } else {
      // The temporary stream closes at the end of the statement, so the bytes are in the file
      // before Init reads it.
      std::ofstream(victim, std::ios::binary) << "not a cursor file at all";
    }
    MouseState m;
    m.Init();
    EXPECT_EQ(m.GetCursorCount(), 4);
    ASSERT_TRUE(m.SelectCursor(2));
    EXPECT_EQ(Current()->rgba, third.rgba);  // the former Cursor03
    ASSERT_TRUE(m.SelectCursor(3));
    EXPECT_EQ(Current()->rgba, fifth.rgba);
    EXPECT_FALSE(m.SelectCursor(4));
    m.DestroyCursors();
  }
}

}  // namespace
