// The transport library's API: thin operations on a handle that forward to the transport.
// The owner (NetComm) never touches a socket; it starts a handle, hosts or joins, sends and
// receives messages, and stops. Every handle started is listed in a registry, and those
// still listed at process exit are stopped and destroyed there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/transport/session_desc.h"
#include "net/transport/socket_transport.h"
#include "net/transport/start_params.h"
#include "net/transport/transport_event_sink.h"

class AddressList;

namespace driftwire {

// Null: not started.
using DriftwireHandle = SocketTransport*;

// Result codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBufferTooSmall = 4;
constexpr int kLimitExceeded = 5;
constexpr int kNoPacket = 10;
constexpr int kNothingWaiting = 11;
// The largest application payload SendMessage takes: the receiver drops a connection that
// announces more.
constexpr size_t kMaxMessageSize = 1024;

// Kind 1, owner 0, port 3397, second word 472, module word 0, name zeroed.
void InitStartParams(StartParams* params);
// Creates the transport (kinds 0 and 1; any other fails with the handle left null), runs its
// start step, calls the sink's slot 0 and lists the handle. The sink (may be null) is the
// owner context and must outlive the handle. `env` lets tests choose sockets and clock.
bool Start(const StartParams& params, TransportEventSink* sink, DriftwireHandle* handle,
           TransportEnvironment env = {});
// Calls slot 1, unlists the handle (false, nothing destroyed, when it is not listed), stops
// and destroys the transport and clears the caller's handle.
bool Stop(DriftwireHandle* handle);
// The exit hook's work: every listed handle that the registry owns leaves its session, is
// stopped and destroyed; the list is then empty. Registered with atexit by the first Start.
void StopAllRegistered();
// Handles listed now (for tests).
uint32_t RegisteredHandleCount();

SessionDesc* AllocSessionDesc(DriftwireHandle handle);
void FreeSessionDesc(DriftwireHandle handle, SessionDesc* desc);
void SetSessionDescData(SessionDesc* desc, const void* bytes, size_t length);
// False, nothing copied, when the buffer (`*length` in) is too small.
bool GetSessionDescData(const SessionDesc* desc, void* bytes, size_t* length);

// Creates the session with the description's name and node limit, stores the start words,
// the description and the password (at most 16 characters; null clears it), and clears the
// joining flag.
int HostSession(DriftwireHandle handle, const StartParams& params, const SessionDesc& desc, const char* password);
// The UDP port the session or the join took (the start parameters' one, or the next free one
// of its range); 0 before either.
uint16_t GetLocalPort(DriftwireHandle handle);
void SetPassword(DriftwireHandle handle, const char* password);
int SetSessionDesc(DriftwireHandle handle, const SessionDesc& desc);
int GetSessionDesc(DriftwireHandle handle, SessionDesc* desc);
// "a.b.c.d:port" (no port: 1).
int ConnectTo(DriftwireHandle handle, const char* address, const char* password);
// The code and text of the last connection result, both cleared (text may be null; it holds
// at most `textSize` - 1 characters and its zero).
int TakeConnectResult(DriftwireHandle handle, char* text, size_t textSize);
uint8_t GetSessionFlag(DriftwireHandle handle);
void SetSessionFlag(DriftwireHandle handle, uint8_t flag);
int GetConnectionState(DriftwireHandle handle);
uint32_t GetLocalNodeId(DriftwireHandle handle);
uint8_t GetLocalStatus(DriftwireHandle handle);
// 0; 10 when no packet can be had; 1 for a payload above kMaxMessageSize. A null list sends
// to every connected node.
int SendMessage(DriftwireHandle handle, const void* bytes, size_t length, const AddressList* to, bool reliable,
                uint32_t channel, uint32_t value, bool sendNow);
AddressList* AllocAddressList(DriftwireHandle handle);
void FreeAddressList(DriftwireHandle handle, AddressList* list);
int FlushBundles(DriftwireHandle handle, int minBytes);
// 0 and the payload with its length (and the sender's node identifier); 11 nothing
// waiting; 4 the buffer too small (length set to 0, the message gone); 1 copy failed.
int ReceiveMessage(DriftwireHandle handle, void* buffer, size_t* length, uint32_t* senderNodeId = nullptr);
// 0 when messages wait, else 1.
int HasPendingIncoming(DriftwireHandle handle);
// The bundle size becomes min(n, 1024); gives 1024.
int SetBundleSize(DriftwireHandle handle, size_t size);
int RequestTimeSync(DriftwireHandle handle);
bool TakeTimeSync(DriftwireHandle handle, float* time, void* data, size_t* length);
// Leaves and clears the description; gives 1.
int LeaveSession(DriftwireHandle handle);
int PutSessionRecord(DriftwireHandle handle, const void* data, size_t length);
bool GetSessionRecord(DriftwireHandle handle, uint32_t n, MemberRecord* out);
bool SuspendNetworkThread(DriftwireHandle handle);
void ResumeNetworkThread(DriftwireHandle handle);
float GetNetworkTime(DriftwireHandle handle);
void SetNetworkTime(DriftwireHandle handle, float seconds);
// The session search: to the broadcast address ("a.b.c.d") the owner's settings name.
bool SetBroadcastAddress(DriftwireHandle handle, const char* address);
bool SearchSessions(DriftwireHandle handle);
uint32_t GetFoundSessionCount(DriftwireHandle handle);
bool GetFoundSession(DriftwireHandle handle, uint32_t n, SessionDesc* out);

}  // namespace driftwire
