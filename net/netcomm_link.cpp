// The real NetLink: each call forwards to the transport library's API on one handle.
#include "net/netcomm_link.h"

#include "net/transport/address_list.h"
#include "net/transport/driftwire_api.h"

namespace {

// Holds one library handle and turns each NetLink call into a call on it. Start fills the handle
// and Stop hands it back and nulls it, so a null handle means the link is not running, and many
// calls then answer with a failure value or do nothing instead of reaching the library. Sends
// borrow an address list from the library for the length of one call. The join result is the one
// piece of state kept beside the handle: ConnectTo clears it and GetJoinResult refreshes it.
class TransportLink final : public NetLink {
 public:
  ~TransportLink() override { Stop(); }

  bool Start(const StartParams& params, TransportEventSink* sink) override {
    // A running instance is stopped first; otherwise its handle would be overwritten and nothing
    // could stop it any more.
    Stop();
    return driftwire::Start(params, sink, &handle_);
  }
  void Stop() override {
    // The null check lets Stop run twice, as when the owner calls it and the destructor follows.
    if (handle_ != nullptr) driftwire::Stop(&handle_);
    handle_ = nullptr;
  }
  int GetConnectionState() override { return driftwire::GetConnectionState(handle_); }
  uint32_t GetLocalNodeId() override { return driftwire::GetLocalNodeId(handle_); }
  void SetSessionFlag(uint8_t flag) override { driftwire::SetSessionFlag(handle_, flag); }
  uint8_t GetSessionFlag() override { return driftwire::GetSessionFlag(handle_); }
  int SetBundleSize(size_t size) override { return driftwire::SetBundleSize(handle_, size); }
  int LeaveSession() override { return driftwire::LeaveSession(handle_); }
  bool RemoveNode(uint32_t nodeId) override { return handle_ != nullptr && handle_->RemoveNode(nodeId); }
  uint32_t GetNodePing(uint32_t nodeId) override {
    if (handle_ == nullptr) return 0;
    MemberRecord record;
    // Walks the member records until the library has no more. The ping is read by the record's
    // index, not by node id: if node 7 is found in record 2, member 2 is asked.
    for (uint32_t n = 0; driftwire::GetSessionRecord(handle_, n, &record); ++n) {
      if (record.nodeId == nodeId) return handle_->GetMemberPing(n);
    }
    return 0;
  }
  std::string GetNodeAddress(uint32_t nodeId) override {
    return handle_ != nullptr ? handle_->GetNodeAddress(nodeId) : std::string();
  }
  bool IsMember(uint32_t nodeId) override {
    if (handle_ == nullptr) return false;
    MemberRecord record;
    for (uint32_t n = 0; driftwire::GetSessionRecord(handle_, n, &record); ++n) {
      if (record.nodeId == nodeId) return true;
    }
    return false;
  }
  int SendMessage(const void* bytes, size_t length, uint32_t toNode, bool reliable) override {
    if (handle_ == nullptr) return driftwire::kFailed;
    // A null list means every node, so kAllNodes takes nothing from the pool here; SendOnChannel
    // takes a list in both cases and marks it instead.
    AddressList* to = nullptr;
    if (toNode != kAllNodes) {
      to = driftwire::AllocAddressList(handle_);
      if (to == nullptr) return driftwire::kNoPacket;
      to->AddNodeId(toNode);
    }
    const int result = driftwire::SendMessage(handle_, bytes, length, to, reliable, 0, 0, false);
    // The result is held back so that the list is returned whether or not the send worked.
    if (to != nullptr) driftwire::FreeAddressList(handle_, to);
    return result;
  }
  int SendOnChannel(const void* bytes, size_t length, uint32_t toNode, int channel, bool reliable,
                    uint32_t value) override {
    if (handle_ == nullptr) return driftwire::kFailed;
    // The destination list comes from the library's pool and goes back after the send.
    AddressList* to = driftwire::AllocAddressList(handle_);
    if (to == nullptr) return driftwire::kNoPacket;
    if (toNode == kAllNodes) {
      to->SetAllNodes(true);
    } else {
      to->AddNodeId(toNode);
    }
    // The masks keep the channel within 0-3 and the value within 16 bits: channel 5 goes out as 1,
    // value 0x12345 as 0x2345, and kNoValue passes unchanged.
    const int result = driftwire::SendMessage(handle_, bytes, length, to, reliable,
                                              static_cast<uint32_t>(channel) & 3u, value & 0xFFFFu, false);
    driftwire::FreeAddressList(handle_, to);
    return result;
  }
  int FlushBundles(int minBytes) override {
    return handle_ != nullptr ? driftwire::FlushBundles(handle_, minBytes) : driftwire::kFailed;
  }
  int RequestTimeSync() override {
    return handle_ != nullptr ? driftwire::RequestTimeSync(handle_) : driftwire::kFailed;
  }
  bool TakeTimeSync(float* time) override {
    return handle_ != nullptr && driftwire::TakeTimeSync(handle_, time, nullptr, nullptr);
  }
  void SetConnectionTimeoutMs(uint64_t milliseconds) override {
    if (handle_ != nullptr) handle_->SetConnectionTimeoutMs(milliseconds);
  }
  int ConnectTo(const char* address, const char* password) override {
    if (handle_ == nullptr) return driftwire::kFailed;
    // The kept failure and a result still waiting in the library both belong to an earlier join.
    // Unless both are dropped before the request, GetJoinResult could report the old failure for
    // the new attempt.
    joinResult_ = 0;
    driftwire::TakeConnectResult(handle_, nullptr, 0);
    return driftwire::ConnectTo(handle_, address, password);
  }
  // The library hands a result out once; the link keeps the last failure for the asker.
  int GetJoinResult() override {
    if (handle_ == nullptr) return joinResult_;
    // A 0 leaves the kept code alone: once a poll has read 3, later polls that read 0 still answer
    // 3 until ConnectTo resets it.
    const int code = driftwire::TakeConnectResult(handle_, nullptr, 0);
    if (code != 0) joinResult_ = code;
    return joinResult_;
  }
  uint16_t GetLocalPort() override { return handle_ != nullptr ? driftwire::GetLocalPort(handle_) : 0; }
  int HostSession(const StartParams& params, const SessionDesc& desc, const char* password) override {
    return handle_ != nullptr ? driftwire::HostSession(handle_, params, desc, password) : driftwire::kFailed;
  }
  bool GetSessionDesc(SessionDesc* desc) override {
    return handle_ != nullptr && desc != nullptr && driftwire::GetSessionDesc(handle_, desc) == driftwire::kOk;
  }
  int SetSessionDesc(const SessionDesc& desc) override {
    return handle_ != nullptr ? driftwire::SetSessionDesc(handle_, desc) : driftwire::kFailed;
  }
  void ResumeNetworkThread() override {
    if (handle_ != nullptr) driftwire::ResumeNetworkThread(handle_);
  }
  int PutSessionRecord(const void* data, size_t length) override {
    return handle_ != nullptr ? driftwire::PutSessionRecord(handle_, data, length) : driftwire::kFailed;
  }
  int ReceiveMessage(void* buffer, size_t* length, uint32_t* senderNodeId) override {
    // A stopped link looks like an empty queue, so a loop that reads until nothing is waiting ends
    // at once.
    if (handle_ == nullptr) return driftwire::kNothingWaiting;
    return driftwire::ReceiveMessage(handle_, buffer, length, senderNodeId);
  }

 private:
  driftwire::DriftwireHandle handle_ = nullptr;
  int joinResult_ = 0;
};

}  // namespace

std::unique_ptr<NetLink> MakeTransportLink() { return std::make_unique<TransportLink>(); }
