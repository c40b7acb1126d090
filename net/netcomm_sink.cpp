// NetComm's event sink and the frame snapshot its time reply reads. The library calls the
// sink on its network thread, which must not touch VidMan or the Game: the main thread
// publishes what the reply needs once a frame, under the snapshot's own mutex.
#include <chrono>

#include "net/netcomm_impl.h"
#include "net/transport/control_payloads.h"
#include "shell/vidman.h"

double NetCommMonotonicSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void NetComm::PublishFrameSnapshot() {
  FrameSnapshot next;
  next.gameTime = GetVidMan().GetPreciseTime();
  next.monotonic = NetCommMonotonicSeconds();
  next.sessionType = GetGame().GetSession();
  std::lock_guard<std::mutex> lock(impl_->snapshotMutex);
  impl_->snapshot = next;
}

bool NetCommSink::OnTimeRequest(TimeReply& reply) {
  NetComm::Impl* owner = owner_.load();
  if (owner == nullptr) return false;
  FrameSnapshot now;
  {
    std::lock_guard<std::mutex> lock(owner->snapshotMutex);
    now = owner->snapshot;
  }
  // The host's precise game time: the published time plus what has passed since.
  reply.hostTime = now.gameTime + (NetCommMonotonicSeconds() - now.monotonic);
  reply.extra.assign(1, static_cast<uint8_t>(now.sessionType));
  return true;
}
