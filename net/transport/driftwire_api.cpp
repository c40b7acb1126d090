// The transport library's API and its handle registry.
#include "net/transport/driftwire_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "net/transport/address_list.h"
#include "platform/net/net_layer.h"

namespace driftwire {
namespace {

// The registry: a doubly linked list touched only by the owner's thread.
struct RegistryEntry {
  DriftwireHandle handle = nullptr;
  RegistryEntry* next = nullptr;
  RegistryEntry* previous = nullptr;
  // StopAllRegistered stops and destroys the transport only where this is nonzero; the entry
  // itself is freed either way. Register sets it to 1.
  uint8_t owns = 0;
};

struct Registry {
  RegistryEntry* head = nullptr;
  RegistryEntry* tail = nullptr;
  uint32_t count = 0;
  // Set once the exit hook is registered and not cleared when the list empties, so later starts do
  // not register it a second time.
  bool hooked = false;
};

// Built on first use. Registry holds only plain pointers, a count and a flag, so nothing in it is
// destroyed at exit and the exit hook can still walk it.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

// Walks from head to tail, so handles end in the order they were started. Unlike Stop, it does not
// call NotifyStopping, and it cannot clear the owners' handle variables, which must not be used
// afterwards.
void StopAllRegistered() {
  Registry& r = TheRegistry();
  RegistryEntry* e = r.head;
  while (e != nullptr) {
    // Read before the entry is deleted below. Nothing called from this loop may start or stop a
    // handle through the API, because head, tail and count are reset only after the loop.
    RegistryEntry* next = e->next;
    if (e->owns) {
      // An orderly end: the peers are told (kind 7) before the sockets close.
      e->handle->LeaveSession();
      e->handle->Stop();
      delete e->handle;
    }
    delete e;
    e = next;
  }
  r.head = r.tail = nullptr;
  r.count = 0;
}

namespace {

void StopAllAtExit() { StopAllRegistered(); }

// Links the handle at the tail. When no entry can be allocated it gives false with the list
// unchanged, and the transport still belongs to the caller.
bool Register(DriftwireHandle handle) {
  Registry& r = TheRegistry();
  // The fields are handle, next, previous, owns: the old tail becomes the predecessor, or null
  // when the list is empty.
  auto* e = new (std::nothrow) RegistryEntry{handle, nullptr, r.tail, 1};
  if (e == nullptr) return false;
  if (!r.hooked) {
    std::atexit(StopAllAtExit);
    r.hooked = true;
  }
  if (r.tail != nullptr) {
    r.tail->next = e;
  } else {
    r.head = e;
  }
  r.tail = e;
  ++r.count;
  return true;
}

// Compares pointers without following the handle, so one that is not listed is refused untouched.
// With A, B, C listed, removing B joins A and C; removing a sole entry leaves head and tail null.
bool Unregister(DriftwireHandle handle) {
  Registry& r = TheRegistry();
  for (RegistryEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->handle != handle) continue;
    (e->previous != nullptr ? e->previous->next : r.head) = e->next;
    (e->next != nullptr ? e->next->previous : r.tail) = e->previous;
    --r.count;
    delete e;
    return true;
  }
  return false;
}

}  // namespace

// Replaces the whole struct, so fields the caller set earlier are lost: call this first, then
// change what is needed.
void InitStartParams(StartParams* params) {
  if (params != nullptr) *params = StartParams();
}

uint32_t RegisteredHandleCount() { return TheRegistry().count; }

bool Start(const StartParams& params, TransportEventSink* sink, DriftwireHandle* handle, TransportEnvironment env) {
  if (handle == nullptr) return false;
  *handle = nullptr;
  if (params.kind != 0 && params.kind != 1) return false;
  // The unique_ptr keeps ownership until the handle is listed, so each early return below destroys
  // the transport and leaves the caller's handle null.
  auto transport = std::unique_ptr<SocketTransport>(new (std::nothrow) SocketTransport(params, sink, env));
  if (!transport || transport->Start() != 0) return false;
  // Runs before the handle is listed and before `*handle` is filled, so code in OnStarted still
  // sees null in the caller's variable.
  if (sink != nullptr) sink->OnStarted();
  if (!Register(transport.get())) return false;
  *handle = transport.release();
  return true;
}

bool Stop(DriftwireHandle* handle) {
  if (handle == nullptr || *handle == nullptr) return false;
  // Unlisting comes first: a handle that is not listed is left alone, and one being stopped here
  // can no longer be reached by StopAllRegistered.
  if (!Unregister(*handle)) return false;
  (*handle)->NotifyStopping();
  (*handle)->FlushLogToTrace();
  (*handle)->Stop();
  (*handle)->FlushLogToTrace();
  delete *handle;
  *handle = nullptr;
  return true;
}

// A null handle means not started. The wrappers from here on accept it and give a neutral value
// such as null, kFailed, 0 or false instead of calling the transport.
SessionDesc* AllocSessionDesc(DriftwireHandle handle) { return handle ? handle->AllocSessionDesc() : nullptr; }
void FreeSessionDesc(DriftwireHandle handle, SessionDesc* desc) {
  if (handle && desc) handle->FreeSessionDesc(desc);
}
void SetSessionDescData(SessionDesc* desc, const void* bytes, size_t length) {
  if (desc != nullptr) desc->SetUserData(bytes, length);
}
// `*length` carries the buffer size in, so it must be set before the call.
bool GetSessionDescData(const SessionDesc* desc, void* bytes, size_t* length) {
  return desc != nullptr && desc->GetUserData(bytes, length);
}

int HostSession(DriftwireHandle handle, const StartParams& /*params*/, const SessionDesc& desc, const char* password) {
  if (handle == nullptr) return kFailed;
  // Only this call decides the result. The description, flag and password are set whatever it
  // gives.
  const int result = handle->CreateSession(desc.name, desc.maxNodes);
  handle->SetSessionDesc(desc);
  handle->SetSessionFlag(0);
  handle->SetPassword(password);
  return result;
}

uint16_t GetLocalPort(DriftwireHandle handle) { return handle != nullptr ? handle->GetLocalUdpEndpoint().port : 0; }

void SetPassword(DriftwireHandle handle, const char* password) {
  if (handle) handle->SetPassword(password);
}
int SetSessionDesc(DriftwireHandle handle, const SessionDesc& desc) { return handle ? handle->SetSessionDesc(desc) : kFailed; }
int GetSessionDesc(DriftwireHandle handle, SessionDesc* desc) { return handle ? handle->GetSessionDesc(desc) : kFailed; }

int ConnectTo(DriftwireHandle handle, const char* address, const char* password) {
  if (handle == nullptr) return kFailed;
  const int result = handle->ConnectTo(address, password);
  // The network thread is resumed whether or not the attempt succeeded; the code returned is still
  // ConnectTo's own.
  handle->ResumeNetworkThread();
  return result;
}

int TakeConnectResult(DriftwireHandle handle, char* text, size_t textSize) {
  if (handle == nullptr) return 0;
  std::string message;
  const int code = handle->TakeConnectResult(&message);
  if (text != nullptr && textSize != 0) {
    // Leaves room for the terminating zero: with `textSize` 8, at most 7 characters are copied.
    // The test above keeps `textSize` - 1 from wrapping at 0.
    const size_t n = std::min(message.size(), textSize - 1);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
  }
  return code;
}

uint8_t GetSessionFlag(DriftwireHandle handle) { return handle ? handle->GetSessionFlag() : 0; }
void SetSessionFlag(DriftwireHandle handle, uint8_t flag) {
  if (handle) handle->SetSessionFlag(flag);
}
int GetConnectionState(DriftwireHandle handle) { return handle ? handle->GetState() : 0; }
// A null handle gives kNoNodeId here, not the 0 its neighbours use.
uint32_t GetLocalNodeId(DriftwireHandle handle) { return handle ? handle->GetLocalNodeId() : SocketTransport::kNoNodeId; }
uint8_t GetLocalStatus(DriftwireHandle handle) { return handle ? handle->GetLocalStatus() : 0; }

int SendMessage(DriftwireHandle handle, const void* bytes, size_t length, const AddressList* to, bool reliable,
                uint32_t channel, uint32_t value, bool sendNow) {
  // Checked before a packet is taken, so there is nothing to give back. Null bytes pass only with
  // length 0; 1024 bytes are accepted and 1025 are not.
  if (handle == nullptr || (bytes == nullptr && length != 0) || length > kMaxMessageSize) return kFailed;
  Packet* packet = handle->AllocPacket();
  if (packet == nullptr) return kNoPacket;
  packet->SetHeader(1, 0, reliable ? 1 : 0, channel, value);
  packet->AppendPayload(bytes, length);
  if (to == nullptr) {
    packet->GetDestinations()->SetAllNodes(true);
  } else {
    packet->GetDestinations()->CopyFrom(*to);
  }
  const bool ok = sendNow ? handle->QueuePacket(packet) : handle->RoutePacket(packet);
  // On success the packet has been handed on and must not be touched here; after a refusal it is
  // still ours and goes back.
  if (!ok) handle->FreePacket(packet);
  return ok ? kOk : kFailed;
}

AddressList* AllocAddressList(DriftwireHandle handle) { return handle ? handle->AllocAddressList() : nullptr; }
void FreeAddressList(DriftwireHandle handle, AddressList* list) {
  if (handle && list) handle->FreeAddressList(list);
}

// kOk says only that the handle was not null; the flush itself reports nothing.
int FlushBundles(DriftwireHandle handle, int minBytes) {
  if (handle == nullptr) return kFailed;
  handle->FlushBundles(minBytes);
  return kOk;
}

int ReceiveMessage(DriftwireHandle handle, void* buffer, size_t* length, uint32_t* senderNodeId) {
  if (handle == nullptr) return kFailed;
  handle->FlushLogToTrace();
  handle->WakeForReceive();
  Packet* packet = handle->TakeIncoming();
  if (packet == nullptr) return kNothingWaiting;
  // Written before the payload is copied, so the sender is known even when the copy fails. With
  // nothing waiting it stays unchanged.
  if (senderNodeId != nullptr) *senderNodeId = packet->GetSenderNodeId();
  int result = packet->CopyPayload(buffer, length);
  if (result == Packet::kCopyBufferTooSmall && length != nullptr) *length = 0;
  // Freed whatever the copy gave, so a failed receive cannot be repeated with a larger buffer.
  handle->FreePacket(packet);
  return result;
}

// The sense is inverted: 0 means messages wait. A null handle gives 1, like an empty queue.
int HasPendingIncoming(DriftwireHandle handle) { return handle && handle->GetIncomingCount() != 0 ? 0 : 1; }

// The value returned is the fixed capacity, not the size just set, and it is the same for a null
// handle.
int SetBundleSize(DriftwireHandle handle, size_t size) {
  if (handle) handle->SetBundleSize(size);
  return static_cast<int>(BundleWriter::kCapacity);
}

int RequestTimeSync(DriftwireHandle handle) { return handle ? handle->RequestTimeSync() : kFailed; }

bool TakeTimeSync(DriftwireHandle handle, float* time, void* data, size_t* length) {
  if (handle == nullptr) return false;
  std::vector<uint8_t> extra;
  if (!handle->TakeTimeSync(time, &extra)) return false;
  if (length != nullptr) {
    // `*length` is the buffer size in and the copied count out: 12 extra bytes with `*length` 8
    // copy 8 and drop the rest. Null `data` gives 0; null `length` skips the extra bytes
    // altogether.
    const size_t n = data != nullptr ? std::min(extra.size(), *length) : 0;
    if (n != 0) std::memcpy(data, extra.data(), n);
    *length = n;
  }
  return true;
}

// Gives 1 for a null handle too, so the value says nothing about success. It equals kFailed and
// must not be compared with kOk.
int LeaveSession(DriftwireHandle handle) {
  if (handle == nullptr) return 1;
  handle->LeaveSession();
  handle->ClearSessionDesc();
  return 1;
}

int PutSessionRecord(DriftwireHandle handle, const void* data, size_t length) {
  return handle ? handle->PutSessionRecord(data, length) : kFailed;
}
bool GetSessionRecord(DriftwireHandle handle, uint32_t n, MemberRecord* out) {
  return handle && handle->GetSessionRecord(n, out);
}
bool SuspendNetworkThread(DriftwireHandle handle) { return handle && handle->SuspendNetworkThread(); }
void ResumeNetworkThread(DriftwireHandle handle) {
  if (handle) handle->ResumeNetworkThread();
}
// A float has 24 significant bits: from 16384 seconds up to 32768, neighbouring values are 1/512 s
// apart, about 2 ms.
float GetNetworkTime(DriftwireHandle handle) { return handle ? static_cast<float>(handle->GetNetworkTime()) : 0.0f; }
void SetNetworkTime(DriftwireHandle handle, float seconds) {
  if (handle) handle->SetNetworkTime(seconds);
}

bool SetBroadcastAddress(DriftwireHandle handle, const char* address) {
  uint32_t parsed = 0;
  // The text is parsed into a local first, so a malformed address leaves the transport's current
  // one in place.
  if (handle == nullptr || address == nullptr || !net::ParseAddress(address, &parsed)) return false;
  handle->SetBroadcastAddress(parsed);
  return true;
}
bool SearchSessions(DriftwireHandle handle) { return handle && handle->SearchSessions(); }
uint32_t GetFoundSessionCount(DriftwireHandle handle) { return handle ? handle->GetFoundSessionCount() : 0; }
bool GetFoundSession(DriftwireHandle handle, uint32_t n, SessionDesc* out) {
  return handle && handle->GetFoundSession(n, out);
}

}  // namespace driftwire
