// The operator's thread in line mode through pipes: the start-up handshake and the page
// order, a script of the operator's lines with their answers, the closing handshake, and the
// input that ends before the server was started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/dedicated/line_mode_view.h"
#include "net/dedicated/tests/operator_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

// Waits (bounded) until HandshakeWord reads `value`.
bool WaitForHandshake(int value) {
  const auto end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    if (HandshakeWord().Get() == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Pipe {
 public:
  Pipe() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int Read() const { return read_; }
  int Write() const { return write_; }
  void CloseRead() {
    if (read_ >= 0) close(read_);
    read_ = -1;
  }
  void CloseWrite() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }
  void Send(const std::string& text) { ASSERT_EQ(write(write_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Reads lines from `fd` until `count` lines came or the time ran out.
std::vector<std::string> ReadLines(int fd, size_t count, std::string* rest) {
  std::vector<std::string> lines;
  const auto end = Clock::now() + kPatience;
  while (lines.size() < count && Clock::now() < end) {
    size_t lf;
    while ((lf = rest->find('\n')) != std::string::npos && lines.size() < count) {
      lines.push_back(rest->substr(0, lf));
      rest->erase(0, lf + 1);
    }
    if (lines.size() >= count) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    rest->append(buffer, static_cast<size_t>(n));
  }
  return lines;
}

class OperatorThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { operator_test::ResetShared(); }
  void TearDown() override {
    window.CloseOperatorView();
    window.JoinOperatorThread();
    operator_test::ResetShared();
  }

  // The main thread's side of the start-up: handshake 0, 1, the fill (which shows the events
  // page), 2.
  void Start() {
    ASSERT_EQ(HandshakeWord().Get(), kHandshakeStarting);
    window.SetEvents(operator_test::Events());
    ASSERT_TRUE(window.StartOperatorThread(std::make_unique<LineModeView>(input.Read(), output.Write())));
    ASSERT_TRUE(WaitForHandshake(kHandshakePagesMade));
    window.QueuePageFill(operator_test::Scenes());
    ASSERT_TRUE(WaitForHandshake(kHandshakePagesFilled));
  }

  Pipe input;
  Pipe output;
  DedicatedServerWindow window;
  std::string rest;
};

TEST_F(OperatorThreadTest, AScriptThroughPipes) {
  Start();
  // Lines sent before the pages were filled wait for them; the events page comes first.
  input.Send("select 1000 Delta 200\npress 1001\nbogus\npage 5\ncheck 1011 1\nfinish\nsay hello\r\nnext session\nexit\n");
  const std::vector<std::string> expected = {
      "page 4", "ok", "ok", "?", "page 5", "ok", "ok", "page 3", "ok", "chat > hello", "ok", "ok", "page 2", "ok",
  };
  EXPECT_EQ(ReadLines(output.Read(), expected.size(), &rest), expected);
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeClosing);
  EXPECT_EQ(operator_test::Commands(), (std::vector<OperatorCommand>{{kCommandFinish, -1}, {kCommandNextSession, -1}}));
  EXPECT_EQ(PendingChatLine().Get(), "hello");
  EXPECT_EQ(window.GetSelectedEventFiles(), (std::vector<std::string>{"BRAVO", "ALPHA", "DELTA"}));
  EXPECT_EQ(window.GetSettings().allow[kAllowInvulnerable], 1);

  // The main thread's chat and status reach the operator as lines.
  window.QueueUpdate([this](OperatorView& v) {
    window.AddChatLine("Ann: hi");
    v.SetText(kPageStatus, 1047, "My Server");
    v.ReportStatus();
  });
  const std::vector<std::string> lines = ReadLines(output.Read(), 2, &rest);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "chat Ann: hi");
  EXPECT_NE(lines[1].find("Game Name: My Server"), std::string::npos) << lines[1];

  // Closing the closing notice ends the thread.
  window.CloseOperatorView();
  window.JoinOperatorThread();
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeLoopEnded);
}

TEST_F(OperatorThreadTest, InputEndedBeforeAStartActsAsFinishOnce) {
  input.CloseWrite();
  Start();
  const std::vector<std::string> expected = {"page 4", "page 3"};
  EXPECT_EQ(ReadLines(output.Read(), expected.size(), &rest), expected);
  // Still serving the main thread's updates after the input ended.
  window.QueueUpdate([](OperatorView& v) { v.ShowPage(kPageEvents); });
  EXPECT_EQ(ReadLines(output.Read(), 1, &rest), std::vector<std::string>{"page 4"});
  window.CloseOperatorView();
  window.JoinOperatorThread();
  EXPECT_EQ(operator_test::Commands(), (std::vector<OperatorCommand>{{kCommandFinish, -1}}));
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeLoopEnded);
}

TEST_F(OperatorThreadTest, InputEndedAfterAFinishPostsNothingMore) {
  Start();
  input.Send("finish\n");
  input.CloseWrite();
  const std::vector<std::string> expected = {"page 4", "page 3", "ok"};
  EXPECT_EQ(ReadLines(output.Read(), expected.size(), &rest), expected);
  window.CloseOperatorView();
  window.JoinOperatorThread();
  EXPECT_EQ(operator_test::Commands(), (std::vector<OperatorCommand>{{kCommandFinish, -1}}));
}

TEST_F(OperatorThreadTest, ClosingAPageEndsTheLoop) {
  Start();
  input.Send("close\n");  // the events page's close box
  const std::vector<std::string> expected = {"page 4", "ok"};
  EXPECT_EQ(ReadLines(output.Read(), expected.size(), &rest), expected);
  window.JoinOperatorThread();
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeLoopEnded);
}

}  // namespace
