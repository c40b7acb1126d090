// Arbitrary datagrams (binary, backslash and ';') through a reporting state whose callbacks
// answer every key: no read past the datagram, no reply past its buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "net/query/query_report.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void ServerKey(int key, query::ReplyBuffer* out, void*) { query::QueryReport::BufferAddInt(out, key * 7); }
void MemberKey(int key, int index, query::ReplyBuffer* out, void*) {
  query::QueryReport::BufferAdd(out, (std::to_string(key) + "_" + std::to_string(index)).c_str());
}
void KeyList(int section, query::KeyBuffer* out, void*) {
  // Every id, so that the longest replies are built.
  for (int key = section == 0 ? 1 : 21; key <= 254; ++key) query::QueryReport::KeyBufferAdd(out, key);
}
int Count(int section, void*) { return section == 1 ? 16 : 4; }
void AddError(int, const char* text, void*) { Require(std::strlen(text) < 256); }
void Message(const uint8_t* data, int length, void*) {
  Require(length >= 0 && length < 256);
  volatile uint8_t sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
}
void Nat(const uint8_t* data, int length, net::Endpoint, void*) { Message(data, length, nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::MemorySockets sockets;
  if (size > 255) return 0;  // the engine reads at most 255 bytes of a datagram
  query::QueryEnvironment env;
  env.sockets = &sockets;
  env.clockMs = [] { return uint64_t{1000}; };
  env.localAddresses = {net::kLoopbackAddress};
  query::QueryReportState* state = nullptr;
  if (query::QueryReport::Init(&state, nullptr, 0, "game", "secret", false, true, ServerKey, MemberKey, MemberKey,
                               KeyList, Count, AddError, nullptr, env) != 0) {
    return 0;
  }
  query::QueryReport::SetClientMessageCallback(state, Message);
  query::QueryReport::SetNatPacketHandler(state, Nat);
  // The packet as Think receives it: in the state's own buffer with a 0 after it.
  std::memcpy(state->receive, data, size);
  state->receive[size] = 0;
  // The instance key of the state, so that add-errors and client messages are taken too.
  if (size >= 7 && data[0] == 0xFE && (data[2] == 4 || data[2] == 6)) std::memcpy(state->receive + 3, state->instanceKey, 4);
  query::QueryReport::HandlePacket(state, state->receive, static_cast<int>(size), {net::kLoopbackAddress, 1});
  for (const auto& sent : sockets.TakeSent(state->socket)) Require(sent.bytes.size() <= 2048);
  query::QueryReport::Shutdown(state);
  return 0;
}
