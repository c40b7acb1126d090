// The manager's input block from the hardware mouse (pointer in the virtual screen), the
// frame's mouse event code, the drag payload and the information boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tests/harness/headless_front_end.h"

TEST(ToolkitInputBlock, ThePointerIsReadInTheVirtualScreen) {
  HeadlessFrontEnd fe(1024, 768);
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  // A range smaller than the client area (as a session leaves it) is made whole again.
  GetHWInput().GetMouse().SetRange(0, 0, 799, 599);
  manager.ReadInputBlock();
  EXPECT_EQ(GetHWInput().GetMouse().GetRight(), 1023);
  EXPECT_EQ(GetHWInput().GetMouse().GetBottom(), 767);

  GetHWInput().GetMouse().OnMessage(512, 384, MouseState::kMove, 0);
  GetHWInput().GetMouse().OnMessage(512, 384, MouseState::kLeftButton, 1);
  GetHWInput().GetMouse().OnMessage(512, 384, MouseState::kWheel, 2);
  manager.ReadInputBlock();
  int32_t words[8] = {};
  manager.GetInputState(words);
  EXPECT_EQ((std::vector<int32_t>(words, words + 7)), (std::vector<int32_t>{1, 400, 300, 1, 0, 0, 2}));
  GetHWInput().GetMouse().OnMessage(1023, 767, MouseState::kMove, 0);
  GetHWInput().GetMouse().OnMessage(1023, 767, MouseState::kLeftButton, 0);
  manager.ReadInputBlock();
  int x = 0, y = 0;
  manager.GetMousePosition(&x, &y);
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
  EXPECT_EQ(manager.GetPreviousInputBlock().x, 400);
  EXPECT_EQ(manager.GetInputBlock().wheel, 0);  // taken once

  manager.SetMousePosition(10, 20);
  manager.GetMousePosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(GetHWInput().GetMouse().GetX(), 1023);  // the system's pointer stays
  manager.SetMouseButtons(3);                          // no cursor 3: nothing else changes
  EXPECT_EQ(manager.GetInputBlock().buttons, 3);
}

TEST(ToolkitMouseEvent, EachButtonTheWheelAndDoublePresses) {
  HeadlessFrontEnd fe;
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  using Block = ScreenManager::InputBlock;
  auto block = [](int left, int right, int third, int wheel) {
    Block b;
    b.left = left;
    b.right = right;
    b.third = third;
    b.wheel = wheel;
    return b;
  };
  struct Case {
    Block before, now;
    int event;
  };
  const Case cases[] = {
      {block(1, 0, 0, 0), block(0, 0, 0, 0), 3},  {block(0, 0, 0, 0), block(0, 0, 0, 0), 4},
      {block(1, 0, 0, 0), block(1, 0, 0, 0), 5},  {block(0, 0, 0, 0), block(0, 1, 0, 0), 9},
      {block(0, 1, 0, 0), block(0, 1, 0, 0), 11}, {block(0, 1, 0, 0), block(0, 0, 0, 0), 10},
      {block(0, 0, 0, 0), block(0, 0, 1, 0), 6},  {block(0, 0, 1, 0), block(0, 0, 1, 0), 8},
      {block(0, 0, 1, 0), block(0, 0, 0, 0), 7},  {block(1, 0, 0, 0), block(1, 1, 0, 0), 9},
      {block(0, 1, 1, 0), block(1, 1, 1, 1), 12}, {block(0, 0, 0, 0), block(0, 0, 0, -1), 13},
  };
  for (const Case& c : cases) {
    manager.SetPreviousInputBlock(c.before);
    manager.SetInputBlock(c.now);
    EXPECT_EQ(manager.ComputeMouseEvent(), c.event) << "case " << (&c - cases);
  }

  // Presses apart by the gathered time: 0.5 s gives a double press, 0.6 s two single ones,
  // and each press starts the time again.
  struct Presses {
    float apart;
    std::vector<int> events;
  };
  for (const Presses& p : {Presses{0.5f, {1, 2}}, Presses{0.6f, {1, 1}}, Presses{0.4f, {1, 2, 2}}}) {
    TestScreenManager& fresh = fe.MakeManager<TestScreenManager>();
    std::vector<int> events;
    for (size_t i = 0; i < p.events.size(); ++i) {
      fresh.AdvanceClock(p.apart);
      fresh.SetPreviousInputBlock(block(0, 0, 0, 0));
      fresh.SetInputBlock(block(1, 0, 0, 0));
      events.push_back(fresh.ComputeMouseEvent());
    }
    EXPECT_EQ(events, p.events) << p.apart;
  }
}

TEST(ToolkitInfoBoxes, SlotsRunDownAndCloseUp) {
  HeadlessFrontEnd fe;
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  manager.AddInfoBox("ONE");
  manager.AddInfoBox("one");  // already shown
  EXPECT_STREQ(manager.GetInfoBoxText(1), "");
  for (const char* text : {"TWO", "THREE", "FOUR", "FIVE"}) manager.AddInfoBox(text);
  const std::vector<std::string> expected = {"TWO", "THREE", "FOUR", "FIVE"};
  for (int n = 0; n < ScreenManager::kInfoBoxCount; ++n) EXPECT_EQ(manager.GetInfoBoxText(n), expected[n]);
  EXPECT_FLOAT_EQ(manager.GetInfoBoxTime(3), 2.5f);
  manager.RunDownInfoBoxes(1.0f);
  manager.AddInfoBox("SIX");  // no free slot: the first goes
  manager.RunDownInfoBoxes(1.5f);
  EXPECT_STREQ(manager.GetInfoBoxText(0), "SIX");  // the others ran out and closed up
  EXPECT_STREQ(manager.GetInfoBoxText(1), "");
  manager.RunDownInfoBoxes(1.0f);
  EXPECT_STREQ(manager.GetInfoBoxText(0), "");

  manager.SetDrag("CAR", 3, 4, nullptr);
  EXPECT_EQ(manager.GetDragName(), "CAR");
  EXPECT_EQ(manager.GetDragWordB(), 4);
  manager.ClearDrag();
  EXPECT_EQ(manager.GetDragName(), "");
  EXPECT_EQ(manager.GetDragTime(), 0.0f);
}
