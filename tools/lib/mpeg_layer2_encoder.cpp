// Layer II encoding through libtwolame.
#include <twolame.h>

#include <cstddef>

#include "tools/lib/mpeg_writer.h"

namespace mpeg_tools {

// Encodes a whole PCM buffer into one Layer II stream with a libtwolame encoder that lives only
// for this call. The settings must all be in place before twolame_init_params, which checks them;
// then the samples are encoded, the remainder is flushed and the encoder is closed. The output is
// emptied at the start, so every failure leaves it empty.
bool EncodeLayer2(const std::vector<int16_t>& pcm, const Layer2Options& options,
                  std::vector<uint8_t>* stream) {
  stream->clear();
  const int channels = options.mode == ChannelMode::kMono ? 1 : 2;
  twolame_options* encoder = twolame_init();
  if (encoder == nullptr) return false;
  twolame_set_verbosity(encoder, 0);
  twolame_set_num_channels(encoder, channels);
  twolame_set_in_samplerate(encoder, options.sampleRate);
  twolame_set_out_samplerate(encoder, options.sampleRate);
  twolame_set_version(encoder, options.sampleRate < 32000 ? TWOLAME_MPEG2 : TWOLAME_MPEG1);
  // The cast relies on ChannelMode having the same numbers as libtwolame's own modes.
  twolame_set_mode(encoder, static_cast<TWOLAME_MPEG_mode>(static_cast<int>(options.mode)));
  twolame_set_bitrate(encoder, options.bitRate);
  twolame_set_error_protection(encoder, options.crc ? 1 : 0);
  if (twolame_init_params(encoder) != 0) {
    twolame_close(&encoder);
    return false;
  }
  // The division drops an incomplete last sample pair: 7 stereo values make 3 frames.
  const int frames = static_cast<int>(pcm.size()) / channels;
  std::vector<unsigned char> out(static_cast<size_t>(frames) * 2 + 16384);
  std::vector<int16_t> copy(pcm.begin(), pcm.begin() + static_cast<ptrdiff_t>(frames) * channels);
  int written = 0;
  if (frames > 0) {
    // libtwolame's interleaved input must hold two channels; mono goes through its
    // one-buffer form.
    written = channels == 2
                  ? twolame_encode_buffer_interleaved(encoder, copy.data(), frames, out.data(),
                                                      static_cast<int>(out.size()))
                  : twolame_encode_buffer(encoder, copy.data(), copy.data(), frames, out.data(),
                                          static_cast<int>(out.size()));
  }
  if (written < 0) {
    twolame_close(&encoder);
    return false;
  }
  // The encoder holds back samples that do not fill a frame; the flush writes them behind the
  // bytes already produced.
  const int flushed = twolame_encode_flush(encoder, out.data() + written,
                                           static_cast<int>(out.size()) - written);
  twolame_close(&encoder);
  if (flushed < 0) return false;
  stream->assign(out.begin(), out.begin() + written + flushed);
  return true;
}

}  // namespace mpeg_tools
