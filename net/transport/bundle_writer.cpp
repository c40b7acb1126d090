// Packing packets into a bundle.
#include "net/transport/bundle_writer.h"

#include <cstring>

#include "net/transport/control_payloads.h"
#include "net/transport/packet.h"

// Gathers packets as length-prefixed entries in one fixed buffer. CheckFit decides without
// changing anything, Append asks it again before copying, and MakePacket wraps the bytes gathered
// so far. MakePacket empties nothing, so Clear has to run before the next bundle is started.
BundleWriter::Fit BundleWriter::CheckFit(const Packet& packet, size_t bundleSize) const {
  if (bundleSize > kCapacity) bundleSize = kCapacity;
  const size_t h = packet.GetHeaderSize();
  const size_t m = packet.GetPayloadSize();
  if (m > kMaxEntryPayload || h > 255) return Fit::kSendAlone;
  // Besides the size rule, the entry with its two length bytes must fit the buffer.
  auto fitsAfter = [&](size_t used) { return used + m + h < bundleSize && used + 2 + h + m <= kCapacity; };
  // Tried against an empty bundle first, so that kFlushFirst is given only when a flush really
  // helps. With bundleSize 100, used_ 40, h 10 and m 60, 110 is too much but 70 fits: flush first.
  if (!fitsAfter(0)) return Fit::kSendAlone;
  return fitsAfter(used_) ? Fit::kFits : Fit::kFlushFirst;
}

bool BundleWriter::Append(const Packet& packet, size_t bundleSize) {
  if (CheckFit(packet, bundleSize) != Fit::kFits) return false;
  const size_t h = packet.GetHeaderSize();
  const size_t m = packet.GetPayloadSize();
  bytes_[used_++] = static_cast<uint8_t>(h);
  std::memcpy(bytes_ + used_, packet.GetHeaderBytes(), h);
  used_ += h;
  bytes_[used_++] = static_cast<uint8_t>(m);
  if (m != 0) std::memcpy(bytes_ + used_, packet.GetPayloadData(), m);
  used_ += m;
  // Must run before count_ goes up, since a count of 0 is what marks the first packet.
  if (count_ == 0) firstValue_ = packet.GetValue();
  ++count_;
  return true;
}

void BundleWriter::Clear() {
  used_ = 0;
  count_ = 0;
  firstValue_ = kEmptyValue;
}

bool BundleWriter::MakePacket(Packet* packet) const {
  if (used_ == 0) return false;
  packet->ClearPayload();
  SetControlHeader(packet, kControlBundle, firstValue_);
  packet->AppendPayload(bytes_, used_);
  return true;
}
