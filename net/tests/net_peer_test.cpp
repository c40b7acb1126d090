// Hosting and joining across processes: network peers (one NetComm each over the real
// transport on 127.0.0.1, each on its own ports) host, join, chat, leave and are refused, and
// the test reads their output lines. Every wait is bounded; no test sleeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/tests/peer_process.h"

namespace {

using peer_process::Field;

// The network peer program with these arguments.
class Peer : public peer_process::Peer {
 public:
  explicit Peer(std::vector<std::string> args) : peer_process::Peer(VORTREK_NET_PEER, std::move(args)) {}
};

class NetPeerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    for (size_t i = 0; i < peers_.size(); ++i) {
      for (const std::string& l : peers_[i]->Lines()) std::fprintf(stderr, "peer %zu: %s\n", i, l.c_str());
    }
  }
  Peer& Start(std::vector<std::string> args) {
    peers_.push_back(std::make_unique<Peer>(std::move(args)));
    return *peers_.back();
  }
  // A host's "127.0.0.1:port" once it is open ("" when it did not open).
  std::string Address(Peer& host) {
    const std::string line = host.Await("hosting port=");
    return line.empty() ? "" : "127.0.0.1:" + Field(line, "port");
  }
  std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(NetPeerTest, AHostAndTwoClientsJoinChatLeaveAndRejoin) {
  Peer& a = Start({"--host", "--name", "A", "--frames", "600"});
  const std::string address = Address(a);
  ASSERT_FALSE(address.empty());
  Peer& b = Start({"--join", address, "--name", "B", "--frames", "450", "--chat", "150:hello from B", "--claim", "stock_b"});
  Peer& c = Start({"--join", address, "--name", "C", "--frames", "400", "--leave", "250"});
  const std::string cJoined = c.Await("joined node=");
  ASSERT_FALSE(cJoined.empty());

  // Readiness and slot loading on every peer: each loads the other two.
  EXPECT_FALSE(a.Await("Setting self as server node").empty());
  EXPECT_FALSE(b.Await("Setting self as slot").empty());
  // The clients take indexes 1 and 2 in the order the host heard them.
  const std::string cReady = c.Await("Setting self as slot ");
  ASSERT_FALSE(cReady.empty());
  const std::string cSlot = cReady.substr(cReady.rfind(' ') + 1);
  EXPECT_TRUE(cSlot == "1" || cSlot == "2") << cReady;
  for (Peer* p : {&b, &c}) EXPECT_FALSE(p->Await("Received server verify, setting self as ready...").empty());
  EXPECT_FALSE(a.Await("B has entered the game.").empty());
  EXPECT_FALSE(a.Await("C has entered the game.").empty());
  EXPECT_FALSE(b.Await("A has entered the game.").empty());
  EXPECT_FALSE(b.Await("C has entered the game.").empty());
  EXPECT_FALSE(c.Await("A has entered the game.").empty());
  EXPECT_FALSE(c.Await("B has entered the game.").empty());
  EXPECT_FALSE(b.Await("claim state=2").empty());

  // B's chat reaches A and C once; C leaves, A and B unload its slot.
  EXPECT_FALSE(a.Await("chat B: hello from B").empty());
  EXPECT_FALSE(c.Await("chat B: hello from B").empty());
  ASSERT_FALSE(c.Await("left").empty());
  EXPECT_FALSE(a.Await("C left the game.").empty());
  EXPECT_FALSE(b.Await("C left the game.").empty());
  EXPECT_FALSE(a.Await("*** UNLOADING Slot (index " + cSlot + ")").empty());
  EXPECT_EQ(a.Count("chat B: hello from B"), 1);
  EXPECT_EQ(c.Count("chat B: hello from B"), 1);

  // C again: a new node id, the freed index and slot.
  Peer& again = Start({"--join", address, "--name", "C", "--frames", "150"});
  const std::string againJoined = again.Await("joined node=");
  ASSERT_FALSE(againJoined.empty());
  EXPECT_NE(Field(againJoined, "node"), Field(cJoined, "node"));
  EXPECT_FALSE(again.Await("Setting self as slot " + cSlot).empty());

  for (Peer* p : {&a, &b, &c, &again}) EXPECT_EQ(p->Finish(), 0);
  // The host loaded C's slot for each of its stays.
  EXPECT_EQ(a.Count("*** LOADING Slot (index " + cSlot + ", \"C\")"), 2);
  EXPECT_EQ(a.Count("C has entered the game."), 2);
  for (Peer* p : {&a, &b, &c, &again}) EXPECT_EQ(p->Count("error"), 0);
}

TEST_F(NetPeerTest, JoinsAreRefusedWithTheirTexts) {
  // The hosts and the player filling the game stay until the test ends (the peers are
  // killed then): a loaded machine may take many seconds between one refusal and the next.
  const char* const kUntilKilled = "100000";
  Peer& host = Start({"--host", "--name", "H", "--password", "pw", "--max-players", "2", "--frames", kUntilKilled});
  const std::string address = Address(host);
  ASSERT_FALSE(address.empty());
  const struct {
    std::vector<std::string> args;
    const char* text;
  } refusals[] = {
      {{"--password", "wrong"}, "text=Bad password."},
      {{"--password", "pw", "--version", "1.007"}, "text=Incompatible game versions."},
  };
  for (const auto& k : refusals) {
    std::vector<std::string> args{"--join", address, "--frames", "10"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    Peer& p = Start(args);
    EXPECT_FALSE(p.Await(k.text).empty()) << k.text;
    EXPECT_EQ(p.Finish(), 0);
  }
  Peer& first = Start({"--join", address, "--password", "pw", "--frames", kUntilKilled});
  ASSERT_FALSE(first.Await("joined node=").empty());
  Peer& full = Start({"--join", address, "--password", "pw", "--frames", "10"});
  EXPECT_FALSE(full.Await("text=The game is full.").empty());

  Peer& racing = Start({"--host", "--name", "R", "--session", "7", "--frames", kUntilKilled});
  const std::string raceAddress = Address(racing);
  ASSERT_FALSE(raceAddress.empty());
  Peer& late = Start({"--join", raceAddress, "--frames", "10"});
  EXPECT_FALSE(late.Await("text=Qualifying or Race session in progress,|wait for next session before attempting to join.")
                   .empty());
}

}  // namespace
