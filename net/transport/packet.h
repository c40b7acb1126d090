// One transport packet: a 4-byte bit-packed header (application flag, kind, reliable flag,
// channel, value) and a byte payload, with the destinations, sender and send attempts kept
// beside it (never sent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/transport/bit_field_buffer.h"
#include "net/transport/socket_address.h"

class AddressList;

class Packet {
 public:
  // The header's bits (28) rounded up to whole bytes, as every record carries it.
  static constexpr uint32_t kHeaderSize = 4;
  // The value field's content when the sender has none.
  static constexpr uint32_t kNoValue = 0xFFFF;
  // A record's payload length is a u16.
  static constexpr size_t kMaxPayloadSize = 0xFFFF;

  // Codes of `CopyPayload`.
  static constexpr int kCopyOk = 0;
  static constexpr int kCopyFailed = 1;
  static constexpr int kCopyBufferTooSmall = 4;

  // A reset packet: application flag 1, every other field 0, empty payload.
  Packet();

  // Application flag 1, every other field 0, payload empty, no destinations, no sender,
  // no send attempts.
  void Reset();
  // Reset but for the destinations: a packet taken from the pool keeps the address list the
  // pool gave it, which its give-back returns (a reader that dropped it leaked one list from
  // the pool per packet read, junk included).
  void ResetForRead();
  // Each value keeps the low bits of its field: flag 1, kind 8, reliable 1, channel 2,
  // value 16.
  void SetHeader(uint32_t applicationFlag, uint32_t kind, uint32_t reliableFlag, uint32_t channel,
                 uint32_t value);
  // False, with the payload unchanged, when it would pass kMaxPayloadSize bytes.
  bool AppendPayload(const void* bytes, size_t length);
  // Copies the payload into `buffer` and sets `*length` to its size: kCopyOk; the buffer
  // smaller than the payload (`*length` in: its size): kCopyBufferTooSmall, nothing copied;
  // a null buffer or length: kCopyFailed.
  int CopyPayload(void* buffer, size_t* length) const;
  size_t GetPayloadSize() const { return payload_.size(); }
  const uint8_t* GetPayloadData() const { return payload_.data(); }
  void ClearPayload() { payload_.clear(); }

  uint32_t GetApplicationFlag() const { return header_.GetField(applicationField_); }
  uint32_t GetKind() const { return header_.GetField(kindField_); }
  uint32_t GetReliableFlag() const { return header_.GetField(reliableField_); }
  uint32_t GetChannel() const { return header_.GetField(channelField_); }
  uint32_t GetValue() const { return header_.GetField(valueField_); }

  // The header as it goes on the wire (kHeaderSize bytes).
  uint32_t GetHeaderSize() const { return header_.GetUsedBytes(); }
  const uint8_t* GetHeaderBytes() const { return header_.Data(); }
  // Takes a received header when `size` equals this packet's header size (the four unused
  // top bits are cleared); otherwise leaves the header as it is and gives false.
  bool SetHeaderBytes(const uint8_t* bytes, size_t size);
  const BitFieldBuffer& GetHeaderBuffer() const { return header_; }

  // Destinations: a list owned by the pool that attached it, or null for none.
  AddressList* GetDestinations() const { return destinations_; }
  void SetDestinations(AddressList* destinations) { destinations_ = destinations; }
  const SocketAddress& GetSender() const { return sender_; }
  void SetSender(const SocketAddress& sender) { sender_ = sender; }
  // The node identifier of the member the packet came from (kNoSenderNode when unknown).
  static constexpr uint32_t kNoSenderNode = 0xFFFFFFFFu;
  uint32_t GetSenderNodeId() const { return senderNodeId_; }
  void SetSenderNodeId(uint32_t nodeId) { senderNodeId_ = nodeId; }
  int GetSendAttempts() const { return sendAttempts_; }
  void SetSendAttempts(int attempts) { sendAttempts_ = attempts; }

 private:
  std::vector<uint8_t> payload_;
  BitFieldBuffer header_;
  uint32_t applicationField_ = 0;
  uint32_t kindField_ = 0;
  uint32_t reliableField_ = 0;
  uint32_t channelField_ = 0;
  uint32_t valueField_ = 0;
  AddressList* destinations_ = nullptr;
  SocketAddress sender_;
  uint32_t senderNodeId_ = kNoSenderNode;
  int sendAttempts_ = 0;
};
