// MemoryNetwork's links: one shared state under one mutex, a queue of messages per node.
#include "net/netcomm_memory_link.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "net/transport/transport_event_sink.h"

// The shared state's parts: named, since MemoryNetwork::State (a type with linkage) holds them.
namespace memory_link {

// Simulates a network between links of one process. The links share one State and find their own
// node in it by number. A send copies its bytes into the receivers' inboxes with an arrival time,
// and ReceiveMessage hands them out once the clock set by SetTime has reached it. Hosting,
// joining, leaving and removal edit one member list; the member-data calls that follow are
// gathered under the mutex and made after it is released, so a sink can call a link again without
// locking the mutex twice.
constexpr int kMemoryOk = 0;
constexpr int kMemoryFailed = 1;
// 4 and 11 are the numbers NetLink's contract gives for ReceiveMessage.
constexpr int kMemoryTooSmall = 4;
constexpr int kMemoryNothingWaiting = 11;

// Each receiver gets its own copy of the bytes. The arrival time is fixed at the send, so a later
// SetDelay does not move it.
struct QueuedMessage {
  double arrival = 0.0;
  uint32_t sender = 0;
  std::vector<uint8_t> bytes;
};

// What the network knows of one node. Start replaces the whole record, so a ping set before Start
// is lost; Stop clears just a part and leaves the counters readable.
struct MemoryNode {
  bool started = false;
  int connectionState = NetLink::kStateNone;
  uint8_t sessionFlag = 1;
  size_t bundleSize = 0;
  uint32_t ping = 0;
  TransportEventSink* sink = nullptr;
  std::deque<QueuedMessage> inbox;
  int flushes = 0;
  int timeSyncRequests = 0;
  bool timeSyncPending = false;
  float timeSyncEstimate = 0.0f;
  std::string application;
  std::vector<uint8_t> memberData;
  int joinResult = 0;
};

}  // namespace memory_link

using memory_link::MemoryNode;
using memory_link::QueuedMessage;
using memory_link::kMemoryOk;
using memory_link::kMemoryFailed;
using memory_link::kMemoryTooSmall;
using memory_link::kMemoryNothingWaiting;

// Held by shared_ptr in the network and in each link, so a link that outlives the network still
// has its state. The Queue methods expect the mutex held, Deliver expects it released.
struct MemoryNetwork::State {
  mutable std::mutex mutex;
  // Indexing creates a missing node, so lookups that must not add one use find. References into a
  // map survive insertions, which ConnectTo needs when it holds its own node and then looks up the
  // host.
  std::map<uint32_t, MemoryNode> nodes;
  uint32_t nextNode = 0;
  double time = 0.0;
  double delay = 0.0;
  int lossEvery = 0;
  uint64_t sent = 0;
  bool startFails = false;
  std::vector<uint32_t> removed;
  std::vector<MemoryNetwork::SentMessage> sentLog;
  // The one session: its host, its description and password, its members in joining order.
  bool hosting = false;
  uint32_t hostNode = 0;
  SessionDesc desc;
  std::string password;
  std::vector<uint32_t> members;

  // One member-data call owed to a sink: made once the network's lock is let go.
  struct MemberCall {
    // The data is copied, since the node's own vector may change as soon as the lock is released.
    TransportEventSink* sink;
    uint32_t index, node;
    std::vector<uint8_t> data;
  };
  // Every member's data to every member's sink, as the library reports its member list.
  void QueueReport(std::vector<MemberCall>& calls) {
    // The whole list goes out, not just the change: with two members that both have a sink and
    // data, a join queues four calls. Members without data are skipped, because a call with empty
    // data is how QueueRemoval reports a departure.
    for (uint32_t to : members) {
      TransportEventSink* sink = nodes[to].sink;
      if (sink == nullptr) continue;
      for (uint32_t i = 0; i < members.size(); ++i) {
        const std::vector<uint8_t>& data = nodes[members[i]].memberData;
        if (!data.empty()) calls.push_back(MemberCall{sink, i, members[i], data});
      }
    }
  }
  // A member gone: out of the list, its connection dropped, every other member told.
  void QueueRemoval(uint32_t node, std::vector<MemberCall>& calls) {
    auto it = std::find(members.begin(), members.end(), node);
    // A node outside the list queues nothing, so a Stop after LeaveSession does not report the
    // departure again.
    if (it == members.end()) return;
    members.erase(it);
    nodes[node].connectionState = NetLink::kStateNone;
    // The session ends with its host. The list is emptied here, so the loop below finds nobody to
    // call; the remaining members learn of it from their connection state.
    if (hosting && node == hostNode) {
      hosting = false;
      for (uint32_t m : members) nodes[m].connectionState = NetLink::kStateNone;
      members.clear();
    }
    for (uint32_t to : members) {
      // Empty data marks the departure. The index is 0 because the node no longer has a place in
      // the list.
      if (nodes[to].sink != nullptr) calls.push_back(MemberCall{nodes[to].sink, 0, node, {}});
    }
  }
  static void Deliver(const std::vector<MemberCall>& calls) {
    // An empty vector's data() need not be null, so a departure gets an explicit nullptr.
    for (const MemberCall& c : calls) c.sink->OnMemberData(c.index, c.node, c.data.empty() ? nullptr : c.data.data(), c.data.size());
  }
};

namespace {

// One node's access to the shared state. The link itself stores just the state pointer and its
// number, so what a test reads through the network is still there after the link is destroyed.
class MemoryLink final : public NetLink {
 public:
  MemoryLink(std::shared_ptr<MemoryNetwork::State> state, uint32_t node) : state_(std::move(state)), node_(node) {}
  ~MemoryLink() override { Stop(); }

  // Runs `f` on this link's node under the network's lock.
  template <typename F>
  auto Locked(F f) {
    // `f` must not lock again or call a sink while it runs here. The plain auto return type hands
    // back a copy, so no reference into the node leaves the lock.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return f(state_->nodes[node_]);
  }

  bool Start(const StartParams& params, TransportEventSink* sink) override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->startFails) {
        // The failure is used up by the first Start of whichever link comes next; the Start after
        // it succeeds unless SetStartFails is called again.
        state_->startFails = false;
        return false;
      }
      MemoryNode& n = state_->nodes[node_];
      n = MemoryNode();
      n.started = true;
      n.sink = sink;
      n.application = params.GetApplicationName();
    }
    // Called with the lock released and the node already marked as started, so the sink can use
    // the link from here.
    if (sink != nullptr) sink->OnStarted();
    return true;
  }
  void Stop() override {
    TransportEventSink* sink = nullptr;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      MemoryNode& n = state_->nodes[node_];
      // Keeps the destructor from telling the sink twice when Stop was called before.
      if (!n.started) return;
      sink = n.sink;
    }
    // As the library does: the owner hears of the stop before the link goes away, and the
    // network thread no longer calls the sink afterwards.
    if (sink != nullptr) sink->OnStopping();
    std::vector<MemoryNetwork::State::MemberCall> calls;
    // The lock was released for OnStopping, so the node is looked up afresh. If the sink left the
    // session during that call, QueueRemoval finds nothing to do.
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->QueueRemoval(node_, calls);
    MemoryNode& n = state_->nodes[node_];
    n.started = false;
    n.sink = nullptr;
    n.connectionState = kStateNone;
    n.inbox.clear();
    n.memberData.clear();
    lock.unlock();
    MemoryNetwork::State::Deliver(calls);
  }
  int GetConnectionState() override { return Locked([](MemoryNode& n) { return n.connectionState; }); }
  uint32_t GetLocalNodeId() override { return node_; }
  void SetSessionFlag(uint8_t flag) override {
    Locked([flag](MemoryNode& n) { return n.sessionFlag = flag; });
  }
  uint8_t GetSessionFlag() override { return Locked([](MemoryNode& n) { return n.sessionFlag; }); }
  int SetBundleSize(size_t size) override {
    Locked([size](MemoryNode& n) { return n.bundleSize = size; });
    return 1024;
  }
  int LeaveSession() override {
    std::vector<MemoryNetwork::State::MemberCall> calls;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->QueueRemoval(node_, calls);
      // Needed besides QueueRemoval, which returns early for a node outside the list, such as one
      // whose state came from SetConnectionState.
      state_->nodes[node_].connectionState = kStateNone;
    }
    MemoryNetwork::State::Deliver(calls);
    return 1;
  }
  bool RemoveNode(uint32_t nodeId) override {
    std::vector<MemoryNetwork::State::MemberCall> calls;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      // Logged before the host check, so GetRemovedNodes also lists requests that removed nobody.
      state_->removed.push_back(nodeId);
      // Only the host removes another node from its session.
      if (state_->hosting && state_->hostNode == node_ && nodeId != node_) state_->QueueRemoval(nodeId, calls);
    }
    MemoryNetwork::State::Deliver(calls);
    return true;
  }
  // The join is decided at once, in the library's order: the program, joins open, room, then
  // the password. A refused join leaves its code for GetJoinResult.
  int ConnectTo(const char* /*address*/, const char* password) override {
    std::vector<MemoryNetwork::State::MemberCall> calls;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      MemoryNetwork::State& st = *state_;
      MemoryNode& me = st.nodes[node_];
      if (!me.started) return kMemoryFailed;
      me.joinResult = 0;
      MemoryNode& host = st.nodes[st.hostNode];
      // With no session, hostNode is still 0 or the last host, so the hosting flag has to be
      // tested too. The state can differ from the flag after Cut or SetConnectionState; both cases
      // count as closed joins.
      if (!st.hosting || host.connectionState != kStateHosting) {
        me.joinResult = kJoinClosed;
      } else if (host.application != me.application) {
        me.joinResult = kJoinWrongApplication;
      } else if (host.sessionFlag == 0) {
        me.joinResult = kJoinClosed;
      } else if (st.members.size() >= st.desc.maxNodes) {
        // The host takes up a place: with maxNodes 4, three nodes can join and the next one is
        // refused.
        me.joinResult = kJoinFull;
      } else if (st.password != (password != nullptr ? password : "")) {
        me.joinResult = kJoinBadPassword;
      }
      if (me.joinResult == 0) {
        me.connectionState = kStateConnected;
        // Adding at the end leaves the indices of the earlier members as they were.
        st.members.push_back(node_);
        st.QueueReport(calls);
      }
    }
    MemoryNetwork::State::Deliver(calls);
    // A refused join returns this too: the value says that the request left, and the refusal is
    // read from GetJoinResult.
    return kMemoryOk;
  }
  int GetJoinResult() override { return Locked([](MemoryNode& n) { return n.joinResult; }); }
  int HostSession(const StartParams& /*params*/, const SessionDesc& desc, const char* password) override {
    std::vector<MemoryNetwork::State::MemberCall> calls;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      MemoryNetwork::State& st = *state_;
      // The network carries one session at a time; another node can host once the current host has
      // left or stopped.
      if (!st.nodes[node_].started || st.hosting) return kMemoryFailed;
      st.hosting = true;
      st.hostNode = node_;
      st.desc = desc;
      // A std::string cannot be built from a null pointer, so null is replaced here and in
      // ConnectTo's comparison.
      st.password = password != nullptr ? password : "";
      // The host opens the list and joiners are added behind it, so it is reported with index 0.
      st.members.assign(1, node_);
      MemoryNode& n = st.nodes[node_];
      n.connectionState = kStateHosting;
      // As the library: a new session takes nobody until its owner opens it.
      n.sessionFlag = 0;
      st.QueueReport(calls);
    }
    MemoryNetwork::State::Deliver(calls);
    return kMemoryOk;
  }
  bool GetSessionDesc(SessionDesc* desc) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto& m = state_->members;
    if (desc == nullptr || !state_->hosting || std::find(m.begin(), m.end(), node_) == m.end()) return false;
    *desc = state_->desc;
    return true;
  }
  int SetSessionDesc(const SessionDesc& desc) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Only the host may change the description. No sink is called; the other members see the
    // change at their next GetSessionDesc.
    if (!state_->hosting || state_->hostNode != node_) return kMemoryFailed;
    state_->desc = desc;
    return kMemoryOk;
  }
  int PutSessionRecord(const void* data, size_t length) override {
    std::vector<MemoryNetwork::State::MemberCall> calls;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      const auto* b = static_cast<const uint8_t*>(data);
      // A null pointer gives an empty range whatever the length says, which clears the stored
      // data.
      state_->nodes[node_].memberData.assign(b, b + (b != nullptr ? length : 0));
      const auto& m = state_->members;
      // Data put before joining is just stored; the report queued by ConnectTo or HostSession
      // carries it later.
      if (std::find(m.begin(), m.end(), node_) != m.end()) state_->QueueReport(calls);
    }
    MemoryNetwork::State::Deliver(calls);
    return kMemoryOk;
  }
  // The member list is kept for a session hosted through the network; links whose states a
  // test set by hand, with no session hosted, take every node for a member.
  bool IsMember(uint32_t nodeId) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto& m = state_->members;
    return !state_->hosting || std::find(m.begin(), m.end(), nodeId) != m.end();
  }
  uint32_t GetNodePing(uint32_t nodeId) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->nodes.find(nodeId);
    return it != state_->nodes.end() ? it->second.ping : 0;
  }
  int SendMessage(const void* bytes, size_t length, uint32_t toNode, bool reliable) override {
    return SendOnChannel(bytes, length, toNode, 0, reliable, NetLink::kNoValue);
  }
  int SendOnChannel(const void* bytes, size_t length, uint32_t toNode, int channel, bool reliable,
                    uint32_t value) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->nodes[node_].started) return kMemoryFailed;
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Logged before the loss is decided, so GetSent shows dropped messages as well. Channel,
    // reliability and value are recorded here but do not affect delivery.
    state_->sentLog.push_back(MemoryNetwork::SentMessage{node_, toNode, channel, reliable, value,
                                                         std::vector<uint8_t>(first, first + length)});
    ++state_->sent;
    // The count covers the sends of all nodes since the network was made and does not restart with
    // SetLossEvery: with 4 sent before SetLossEvery(3), the second send after it is number 6 and
    // is dropped. A dropped broadcast reaches nobody, reliable messages are dropped too, and the
    // sender still gets success.
    if (state_->lossEvery > 0 && state_->sent % static_cast<uint64_t>(state_->lossEvery) == 0) return kMemoryOk;
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (auto& [id, n] : state_->nodes) {
      // Receivers need to be started, not to be members of the session. A node gets no copy of its
      // own message, even when it names itself.
      if (id == node_ || !n.started || (toNode != kAllNodes && toNode != id)) continue;
      // Sent at time 10 with a delay of 0.5, a message can be read once SetTime has reached 10.5.
      n.inbox.push_back(QueuedMessage{state_->time + state_->delay, node_, std::vector<uint8_t>(b, b + length)});
    }
    return kMemoryOk;
  }
  int FlushBundles(int /*minBytes*/) override {
    // Counts the call and nothing more: the messages were put into the inboxes when they were
    // sent.
    return Locked([](MemoryNode& n) { return ++n.flushes, kMemoryOk; });
  }
  // The host's sink answers at once, on the caller's thread; its time is the estimate.
  int RequestTimeSync() override {
    TransportEventSink* host = nullptr;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++state_->nodes[node_].timeSyncRequests;
      auto it = state_->nodes.find(NetLink::kHostNode);
      // The node asked is kHostNode, number 0 and so the first link made, whichever node hosts the
      // session. It cannot ask itself.
      if (node_ == NetLink::kHostNode || it == state_->nodes.end() || !it->second.started) return kMemoryFailed;
      host = it->second.sink;
    }
    TimeReply reply;
    // Made without the lock, so the host's sink can use its own link. A refusal leaves an earlier
    // pending estimate as it was.
    if (host == nullptr || !host->OnTimeRequest(reply)) return kMemoryFailed;
    std::lock_guard<std::mutex> lock(state_->mutex);
    MemoryNode& n = state_->nodes[node_];
    n.timeSyncPending = true;
    n.timeSyncEstimate = static_cast<float>(reply.hostTime);
    return kMemoryOk;
  }
  bool TakeTimeSync(float* time) override {
    return Locked([time](MemoryNode& n) {
      // An estimate is handed out once; the next call answers false until another RequestTimeSync
      // succeeds.
      if (!n.timeSyncPending) return false;
      n.timeSyncPending = false;
      if (time != nullptr) *time = n.timeSyncEstimate;
      return true;
    });
  }
  int ReceiveMessage(void* buffer, size_t* length, uint32_t* senderNodeId) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    MemoryNode& n = state_->nodes[node_];
    // Only the front message is examined, which keeps the sending order: after the delay is
    // lowered, a message due at 5 still waits behind one due at 8.
    if (n.inbox.empty() || n.inbox.front().arrival > state_->time || length == nullptr) return kMemoryNothingWaiting;
    QueuedMessage m = std::move(n.inbox.front());
    // Taken out before the size check, so a message that does not fit is lost and a retry reads
    // the next one. *length comes in as the buffer's capacity and goes out as the message's size.
    n.inbox.pop_front();
    if (m.bytes.size() > *length || buffer == nullptr) {
      *length = 0;
      return kMemoryTooSmall;
    }
    // An empty message has no bytes to copy (and no storage to copy from).
    if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
    *length = m.bytes.size();
    if (senderNodeId != nullptr) *senderNodeId = m.sender;
    return kMemoryOk;
  }

 private:
  std::shared_ptr<MemoryNetwork::State> state_;
  uint32_t node_;
};

}  // namespace

MemoryNetwork::MemoryNetwork() : state_(std::make_shared<State>()) {}

MemoryNetwork::~MemoryNetwork() {
  // The thread uses this object, and destroying a std::thread that is still joinable terminates
  // the program.
  if (requests_.joinable()) requests_.join();
}

std::unique_ptr<NetLink> MemoryNetwork::MakeLink() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Numbers rise from 0 and are not reused, so the first link made is the one NetLink calls
  // kHostNode.
  const uint32_t node = state_->nextNode++;
  state_->nodes[node] = MemoryNode();
  return std::make_unique<MemoryLink>(state_, node);
}

void MemoryNetwork::SetDelay(double seconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->delay = seconds;
}

void MemoryNetwork::SetLossEvery(int n) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lossEvery = n;
}

void MemoryNetwork::SetStartFails(bool fails) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->startFails = fails;
}

// The clock moves only through this call. No sink is called; messages that have become due wait
// for the next ReceiveMessage.
void MemoryNetwork::SetTime(double seconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->time = seconds;
}

// Changes the state alone: hosting and the member list stay as they are, so IsMember keeps its
// answer.
void MemoryNetwork::SetConnectionState(uint32_t node, int state) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->nodes[node].connectionState = state;
}

// Hosting, members and queued messages survive the cut. While the old session still counts as
// hosted, a new join is refused as closed, since its host is no longer in the hosting state.
void MemoryNetwork::Cut() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (auto& entry : state_->nodes) entry.second.connectionState = NetLink::kStateNone;
}

void MemoryNetwork::SetPing(uint32_t node, uint32_t ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->nodes[node].ping = ms;
}

// 0 is also the answer for an unknown node, so it looks the same as one with joins closed.
uint8_t MemoryNetwork::GetSessionFlag(uint32_t node) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->nodes.find(node);
  return it != state_->nodes.end() ? it->second.sessionFlag : 0;
}

size_t MemoryNetwork::GetBundleSize(uint32_t node) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->nodes.find(node);
  return it != state_->nodes.end() ? it->second.bundleSize : 0;
}

std::vector<uint32_t> MemoryNetwork::GetRemovedNodes() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->removed;
}

bool MemoryNetwork::IsStarted(uint32_t node) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->nodes.find(node);
  return it != state_->nodes.end() && it->second.started;
}

// Plays the part of the library's network thread, calling the node's sink from a second thread
// while the caller goes on. An earlier run is joined first: it may still be writing replies_, and
// assigning to a joinable std::thread terminates the program.
void MemoryNetwork::StartTimeRequests(uint32_t node, int count) {
  if (requests_.joinable()) requests_.join();
  replies_.clear();
  requests_ = std::thread([this, node, count] {
    for (int i = 0; i < count; ++i) {
      TransportEventSink* sink = nullptr;
      {
        // The sink is looked up again in each round, so once the node has stopped, the next round
        // ends the run.
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto it = state_->nodes.find(node);
        if (it != state_->nodes.end() && it->second.started) sink = it->second.sink;
      }
      if (sink == nullptr) break;
      TimeReply reply;
      reply.requestNumber = static_cast<uint32_t>(i);
      // replies_ has no lock of its own. This thread alone writes it until it is joined, so it
      // must not be read before then.
      if (sink->OnTimeRequest(reply)) replies_.push_back(reply);
      std::this_thread::yield();
    }
  });
}

std::vector<TimeReply> MemoryNetwork::FinishTimeRequests() {
  // Joining ends the writes before the list is copied. It may hold fewer replies than were asked
  // for, when the sink refused some or the node stopped.
  if (requests_.joinable()) requests_.join();
  return replies_;
}

std::vector<MemoryNetwork::SentMessage> MemoryNetwork::GetSent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->sentLog;
}

// The send count goes on, so clearing the log does not shift which messages SetLossEvery drops.
void MemoryNetwork::ClearSent() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->sentLog.clear();
}

// Counted since the node's last Start, which resets it; Stop leaves it readable.
int MemoryNetwork::GetFlushCount(uint32_t node) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->nodes.find(node);
  return it != state_->nodes.end() ? it->second.flushes : 0;
}

int MemoryNetwork::GetTimeSyncRequestCount(uint32_t node) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->nodes.find(node);
  return it != state_->nodes.end() ? it->second.timeSyncRequests : 0;
}
