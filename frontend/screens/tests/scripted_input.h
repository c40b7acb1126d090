// ScriptedInput: a player at the headless front end, as a script of input polls. Handed to
// the options world's input feed, it runs just before each poll: the fixture's clock moves on
// by one frame time and the script's next step happens (the pointer moved, the left button
// pressed or released, a key going down or up, or nothing). A spent script asks the game to
// quit, so that a front-end round waiting for a click that never comes still ends, and counts
// the polls it was asked for past its end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/input/input_layer.h"
#include "shell/quit_request.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/demo_front_end.h"

namespace screens_test {

class ScriptedInput {
 public:
  explicit ScriptedInput(HeadlessFrontEnd& fe) : fe_(fe) {}

  // Polls at which nothing happens.
  ScriptedInput& Wait(int polls = 1) {
    for (int i = 0; i < polls; ++i) steps_.push_back({Kind::kNothing, 0, 0});
    return *this;
  }
  // The pointer moved to (x, y), the left button pressed there, then released: a poll each,
  // as a click arrives over three frames.
  ScriptedInput& Click(int x, int y) {
    steps_.push_back({Kind::kMove, x, y});
    steps_.push_back({Kind::kPress, x, y});
    steps_.push_back({Kind::kRelease, x, y});
    return *this;
  }
  // A click in the middle of a demo menu button whose top-left corner is (x, y).
  ScriptedInput& ClickButton(int x, int y) {
    return Click(x + demo_front_end::kButtonWidth / 2, y + demo_front_end::kButtonHeight / 2);
  }
  // A key (scan code) down at one poll and up at the next.
  ScriptedInput& Key(int scanCode) {
    steps_.push_back({Kind::kKeyDown, scanCode, 0});
    steps_.push_back({Kind::kKeyUp, scanCode, 0});
    return *this;
  }

  // The feed: one step per poll.
  void Feed() {
    fe_.Clock().Advance(fe_.FrameTime());
    if (next_ >= steps_.size()) {
      ++overrun_;
      RequestQuit();
      return;
    }
    const Step s = steps_[next_++];
    switch (s.kind) {
      case Kind::kNothing:
        break;
      case Kind::kMove:
        fe_.MouseMove(s.a, s.b);
        break;
      case Kind::kPress:
        fe_.MousePress(s.a, s.b);
        break;
      case Kind::kRelease:
        fe_.MouseRelease(s.a, s.b);
        break;
      case Kind::kKeyDown:
      case Kind::kKeyUp:
        EXPECT_TRUE(input::PushKeyEvent(s.a, s.kind == Kind::kKeyDown)) << "key " << s.a;
        break;
    }
  }

  bool Spent() const { return next_ >= steps_.size(); }
  // Polls asked for after the last step.
  int Overrun() const { return overrun_; }

 private:
  enum class Kind { kNothing, kMove, kPress, kRelease, kKeyDown, kKeyUp };
  struct Step {
    Kind kind;
    int a;  // x, or the scan code
    int b;  // y
  };

  HeadlessFrontEnd& fe_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int overrun_ = 0;
};

}  // namespace screens_test
