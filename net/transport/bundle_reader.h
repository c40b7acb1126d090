// Walks a kind-13 payload and rebuilds each entry as a packet from the bundle's sender. The
// walk stops at the first entry whose lengths run past the bundle, keeping those before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/transport/socket_address.h"
#include "net/transport/wire_status.h"

class Packet;

class BundleReader {
 public:
  BundleReader(std::span<const uint8_t> bundle, const SocketAddress& sender)
      : bundle_(bundle), sender_(sender) {}

  // Rebuilds the next entry into `packet` (reset first; its header taken only when h equals
  // the packet's header size, a fresh one kept otherwise). False at the end of the bundle or
  // at an entry that does not lie inside it.
  bool Next(Packet* packet);
  // kOk while every entry so far lay inside the bundle; kTruncated once one did not.
  WireStatus GetStatus() const { return status_; }
  uint32_t GetCount() const { return count_; }

 private:
  std::span<const uint8_t> bundle_;
  SocketAddress sender_;
  size_t pos_ = 0;
  uint32_t count_ = 0;
  WireStatus status_ = WireStatus::kOk;
};
