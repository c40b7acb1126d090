// Reference decoding through libmpg123, forced onto its generic (portable C) decoder.
#include <mpg123.h>

#include <mutex>

#include "tools/lib/mpeg_writer.h"

namespace mpeg_tools {

// Decodes a complete stream in memory to 16-bit samples. The library is initialised once per
// process, even with several threads, while each call has its own handle. The whole input is fed
// at once, then read in chunks until the decoder stops, with the format picked up when it is
// announced.
ReferencePcm DecodeReference(const std::vector<uint8_t>& stream) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  ReferencePcm result;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new("generic", &error);
  if (handle == nullptr) return result;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Clearing all formats and allowing only signed 16-bit keeps the decoder from choosing an
  // encoding that the cast below would misread.
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_open_feed(handle) != MPG123_OK) {
    mpg123_delete(handle);
    return result;
  }
  mpg123_feed(handle, stream.data(), stream.size());
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    size_t done = 0;
    const int rc = mpg123_read(handle, chunk.data(), chunk.size(), &done);
    const int16_t* samples = reinterpret_cast<const int16_t*>(chunk.data());
    // The byte count is halved because each sample takes two bytes.
    result.samples.insert(result.samples.end(), samples, samples + done / 2);
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle, &rate, &channels, &encoding);
      result.sampleRate = static_cast<int>(rate);
      result.channels = channels;
      continue;
    }
    if (rc == MPG123_OK) continue;
    // Needing more input is the normal end here, as no further data is ever fed.
    result.ok = rc == MPG123_NEED_MORE || rc == MPG123_DONE;
    break;
  }
  mpg123_delete(handle);
  return result;
}

}  // namespace mpeg_tools
