// Helpers of NetComm's tests: the trace lines a test makes, the records a race event queue
// holds, and a NetComm started on an in-memory network in a given mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "shell/trace_log.h"
#include "tests/harness/game_globals.h"

// The trace log's error stream goes to a file of its own while the object lives (NetComm's
// level-1 lines arrive there), and back to the default afterwards.
class TraceLines {
 public:
  TraceLines() { Renew(); }
  ~TraceLines() {
    GetTraceLog().SetErrorStream(nullptr);
    if (file_ != nullptr) std::fclose(file_);
  }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  // The lines written since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> lines = Read();
    Renew();
    return lines;
  }
  // How many lines written since the last Take hold `text`.
  int CountSoFar(const std::string& text) { return Count(Read(), text); }

  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) { return Count(lines, text) > 0; }

 private:
  void Renew() {
    GetTraceLog().SetErrorStream(nullptr);
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::tmpfile();
    EXPECT_NE(file_, nullptr);
    GetTraceLog().SetErrorStream(file_);
  }
  std::vector<std::string> Read() {
    std::vector<std::string> lines;
    if (file_ == nullptr) return lines;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    std::fseek(file_, 0, SEEK_END);
    return lines;
  }

  FILE* file_ = nullptr;
};

// The records a queue holds, in order.
inline std::vector<EventRecord> QueueRecords(EventQueue& q) {
  std::vector<EventRecord> out;
  q.Rewind();
  EventRecord r;
  while (q.GetNext(r)) out.push_back(r);
  return out;
}

// A NetComm started on the network's next link, in `mode`, its library connected (hosting for
// a host's modes).
inline std::unique_ptr<NetComm> StartedPeer(MemoryNetwork& net, int mode) {
  auto peer = std::make_unique<NetComm>();
  peer->UseLink(net.MakeLink());
  peer->Enter();
  net.SetConnectionState(peer->GetLocalNodeId(),
                         mode == NetComm::kModeClient ? NetLink::kStateConnected : NetLink::kStateHosting);
  peer->SetSessionMode(mode);
  return peer;
}

// A fixture of up to three peers on one in-memory network: the race event queues emptied
// before and after, the trace lines captured, the game's globals made new at the end.
class NetPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetFirstRaceEventQueue().Clear();
    GetSecondRaceEventQueue().Clear();
    trace_ = std::make_unique<TraceLines>();
  }
  void TearDown() override {
    host.reset();
    b.reset();
    c.reset();
    trace_.reset();
    GetFirstRaceEventQueue().Clear();
    GetSecondRaceEventQueue().Clear();
    harness::RenewGameGlobals();
  }

  // The level-1 lines written since the last call.
  std::vector<std::string> TakeLines() { return trace_->Take(); }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return TraceLines::Has(lines, text);
  }
  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    return TraceLines::Count(lines, text);
  }
  std::unique_ptr<NetComm> Peer(int mode) { return StartedPeer(*net, mode); }

  std::unique_ptr<MemoryNetwork> net = std::make_unique<MemoryNetwork>();
  std::unique_ptr<NetComm> host, b, c;
  std::unique_ptr<TraceLines> trace_;
};
