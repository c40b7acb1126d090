// The MPEG decoder holder.
#include "audio/mpeg_holder.h"

#include <new>

// Owns at most one file player: Create stores it only once Open has succeeded, so a failed opening
// leaves the holder empty, and Read and Release do nothing but report that when none is held.
bool MpegDecoderHolder::Create(MpegReader* reader, int32_t startOffset, int32_t length) {
  if (decoder_ != nullptr) return false;
  std::unique_ptr<CMpegFilePlayer> player(new (std::nothrow) CMpegFilePlayer(reader, startOffset));
  if (player == nullptr) return false;
  if (player->Open(0, length) == -1) return false;
  decoder_ = std::move(player);
  return true;
}

int MpegDecoderHolder::Read(void* dst, int count) {
  return decoder_ != nullptr ? decoder_->Read(dst, count) : 0;
}

bool MpegDecoderHolder::Release() {
  if (decoder_ == nullptr) return false;
  decoder_.reset();
  return true;
}
