// The transport packet: header fields, payload, copy-out.
#include "net/transport/packet.h"

#include <cstring>

namespace {
// The header buffer: 8 bytes grown by 1, 16 field entries grown by 8.
constexpr uint32_t kHeaderInitialBytes = 8;
constexpr uint32_t kHeaderByteStep = 1;
constexpr uint32_t kHeaderInitialFields = 16;
constexpr uint32_t kHeaderFieldStep = 8;
}  // namespace

Packet::Packet() : header_(kHeaderInitialBytes, kHeaderByteStep, kHeaderInitialFields, kHeaderFieldStep) {
  // Fields in wire order: flag at bit 0, kind at 1, reliable at 9, channel at 10, value at 12.
  header_.AddField(1, &applicationField_);
  header_.AddField(8, &kindField_);
  header_.AddField(1, &reliableField_);
  header_.AddField(2, &channelField_);
  header_.AddField(16, &valueField_);
  Reset();
}

void Packet::Reset() {
  SetHeader(1, 0, 0, 0, 0);
  payload_.clear();
  destinations_ = nullptr;
  sender_ = SocketAddress();
  senderNodeId_ = kNoSenderNode;
  sendAttempts_ = 0;
}

void Packet::ResetForRead() {
  AddressList* const destinations = destinations_;
  Reset();
  destinations_ = destinations;
}

void Packet::SetHeader(uint32_t applicationFlag, uint32_t kind, uint32_t reliableFlag, uint32_t channel,
                       uint32_t value) {
  header_.SetField(applicationField_, applicationFlag);
  header_.SetField(kindField_, kind);
  header_.SetField(reliableField_, reliableFlag);
  header_.SetField(channelField_, channel);
  header_.SetField(valueField_, value);
}

bool Packet::AppendPayload(const void* bytes, size_t length) {
  if (length == 0) return true;
  if (bytes == nullptr || length > kMaxPayloadSize - payload_.size()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  payload_.insert(payload_.end(), p, p + length);
  return true;
}

int Packet::CopyPayload(void* buffer, size_t* length) const {
  if (buffer == nullptr || length == nullptr) return kCopyFailed;
  if (*length < payload_.size()) return kCopyBufferTooSmall;
  if (!payload_.empty()) std::memcpy(buffer, payload_.data(), payload_.size());
  *length = payload_.size();
  return kCopyOk;
}

bool Packet::SetHeaderBytes(const uint8_t* bytes, size_t size) {
  const uint32_t own = GetHeaderSize();
  if (bytes == nullptr || size != own) return false;
  std::memcpy(header_.Data(), bytes, own);
  // Bits beyond the fields carry nothing; they stay zero as in every header written here.
  const uint32_t spare = own * 8 - header_.GetBitsUsed();
  if (spare != 0) header_.Data()[own - 1] &= static_cast<uint8_t>(0xFFu >> spare);
  return true;
}
