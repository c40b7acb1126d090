// Fuzzes what peers hand a NetComm about themselves: player data as the library's member
// slot delivers it (any index, node, bytes and length) and the session description's user
// data as GetSessionInfo reads it. Nothing may read past the bytes, crash, or leave a text
// unterminated.
//
// Input: [kind byte][index byte][node byte][length byte][length bytes], repeated. Kind bit 0
// picks the description (else member data); bit 1 asks for the node's record afterwards.
#include <cstdint>
#include <cstring>
#include <memory>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/player_info.h"
#include "net/transport/session_desc.h"
#include "net/transport/transport_event_sink.h"

namespace {

// A started link whose session description is the fuzzer's.
class DescLink final : public NetLink {
 public:
  SessionDesc desc;
  bool Start(const StartParams&, TransportEventSink*) override { return true; }
  void Stop() override {}
  int GetConnectionState() override { return kStateHosting; }
  uint32_t GetLocalNodeId() override { return 0; }
  void SetSessionFlag(uint8_t) override {}
  uint8_t GetSessionFlag() override { return 1; }
  int SetBundleSize(size_t) override { return 1024; }
  int LeaveSession() override { return 1; }
  bool RemoveNode(uint32_t) override { return true; }
  uint32_t GetNodePing(uint32_t) override { return 0; }
  int SendMessage(const void*, size_t, uint32_t, bool) override { return 0; }
  int ReceiveMessage(void*, size_t*, uint32_t*) override { return 11; }
  bool GetSessionDesc(SessionDesc* out) override {
    *out = desc;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NetComm* net = [] {
    auto* n = new NetComm();
    n->UseLink(std::make_unique<DescLink>());
    n->Enter();
    return n;
  }();
  static DescLink* link = nullptr;
  size_t at = 0;
  while (at + 4 <= size) {
    const uint8_t kind = data[at];
    const uint32_t index = data[at + 1];
    const uint32_t node = data[at + 2];
    const size_t length = data[at + 3];
    at += 4;
    const size_t n = length <= size - at ? length : size - at;
    const uint8_t* bytes = data + at;
    at += n;
    if ((kind & 1) != 0) {
      // The description's user data: a fresh link each time keeps the state small.
      auto fresh = std::make_unique<DescLink>();
      link = fresh.get();
      link->desc.SetUserData(bytes, n);
      net->UseLink(std::move(fresh));
      net->Enter();
      SessionInfo info;
      if (net->GetSessionInfo(&info) &&
          (strnlen(info.hostName, sizeof info.hostName) == sizeof info.hostName ||
           strnlen(info.track, sizeof info.track) == sizeof info.track || info.maxPlayers > NetComm::kMaxPlayers)) {
        __builtin_trap();
      }
    } else {
      net->GetEventSink().OnMemberData(index, node, n > 0 ? bytes : nullptr, n);
    }
    if ((kind & 2) != 0) {
      PlayerInfo p;
      if (net->FindPlayer(static_cast<int32_t>(node), &p) &&
          (strnlen(p.name, sizeof p.name) == sizeof p.name || p.slot < -1 || p.slot > 9)) {
        __builtin_trap();
      }
      (void)net->GetSlotPlayerState(static_cast<int>(index % 12));
    }
  }
  return 0;
}
