// Fuzzes the sound layer's streams: arbitrary bytes, named ".mp3" or ".wav" by the first
// byte, are opened through memory file callbacks and rendered for two seconds by the
// recording output (the feeder thread decoding them), then closed.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_assert.h"
#include "audio/stream_decoders.h"
#include "platform/audio/audio_layer.h"

namespace {

// The one input all callbacks read. The lock guards the other fields because the feeder thread can
// read while the fuzzing thread sets them; data is borrowed from the fuzzer, not copied.
struct Input {
  std::mutex lock;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

Input& TheInput() {
  static Input input;
  return input;
}

// Ignores the name and rewinds; with a single shared position, only one stream can be open at a
// time.
bool Open(const char*, intptr_t* handle) {
  std::lock_guard<std::mutex> hold(TheInput().lock);
  TheInput().pos = 0;
  *handle = 1;
  return true;
}
void Close(intptr_t) {}
int32_t Seek(intptr_t, int32_t offset, int32_t type) {
  Input& in = TheInput();
  std::lock_guard<std::mutex> hold(in.lock);
  // Type 0 counts from the start, 1 from the current position, anything else from the end. The sum
  // is 64-bit and then clamped: with size 100, type 2 and offset 10 give 100, offset -120 gives 0.
  const int64_t base = type == 0 ? 0 : (type == 1 ? static_cast<int64_t>(in.pos) : static_cast<int64_t>(in.size));
  const int64_t to = base + offset;
  in.pos = to < 0 ? 0 : (to > static_cast<int64_t>(in.size) ? in.size : static_cast<size_t>(to));
  return static_cast<int32_t>(in.pos);
}
uint32_t Read(intptr_t, void* buffer, uint32_t bytes) {
  Input& in = TheInput();
  std::lock_guard<std::mutex> hold(in.lock);
  // Testing the position first keeps the subtraction from wrapping. At 90 of 100, a request for 32
  // yields 10.
  const size_t n = in.pos >= in.size ? 0 : (bytes < in.size - in.pos ? bytes : in.size - in.pos);
  std::memcpy(buffer, in.data + in.pos, n);
  in.pos += n;
  return static_cast<uint32_t>(n);
}

snd::Driver* RecordingDriver() {
  static snd::Driver* driver = [] {
    SetAudioPrintHook([](int, const char*) {});
    RegisterStreamDecoders();
    snd::FileCallbacks cb;
    cb.open = &Open;
    cb.close = &Close;
    cb.seek = &Seek;
    cb.read = &Read;
    snd::SetFileCallbacks(cb);
    snd::SelectOutput(snd::OutputKind::kRecording);
    snd::Startup();
    return snd::OpenDigitalDriver(11025, 16, 2);
  }();
  return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  snd::Driver* driver = RecordingDriver();
  if (size < 1 || !driver) return 0;
  {
    // This scope releases the lock before the stream opens, since the callbacks take the same
    // non-recursive mutex.
    Input& in = TheInput();
    std::lock_guard<std::mutex> hold(in.lock);
    in.data = data + 1;
    in.size = size - 1;
  }
  snd::Stream* stream = snd::OpenStream(driver, (data[0] & 1) ? "FUZZ.MP3" : "FUZZ.WAV");
  if (!stream) return 0;
  snd::SetStreamLevels(stream, 1.0f, 0.5f);
  snd::StartStream(stream);
  // One second of interleaved stereo, overwritten by the second pass.
  std::vector<int16_t> out(2 * 11025);
  for (int second = 0; second < 2; ++second) snd::RenderFrames(driver, out.data(), 11025);
  snd::CloseStream(stream);
  return 0;
}
