// Plays a WAV file once on the sound card, for a person to hear that the output works:
//   vortrek_play_wav FILE [rate-factor]
// A rate factor other than 1 plays it faster or slower (and higher or lower).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_layer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.wav [rate-factor]\n", argv[0]);
    return 2;
  }
  const double factor = argc > 2 ? std::atof(argv[2]) : 1.0;
  snd::Startup();
  snd::Driver* driver = snd::OpenDigitalDriver(44100, 16, 2);
  if (!driver) {
    std::fprintf(stderr, "no sound output could be opened\n");
    return 1;
  }
  snd::Block* block = snd::ReadFile(argv[1]);
  snd::WavInfo info;
  snd::Voice* voice = snd::AllocateVoice(driver);
  if (!block || !snd::GetWavInfo(block, &info) || !snd::SetVoiceImage(voice, block)) {
    std::fprintf(stderr, "%s: not a PCM WAV file that plays\n", argv[1]);
    snd::CloseDriver(driver);
    return 1;
  }
  std::printf("%s: %u Hz, %u channel(s), %u bits, %u bytes\n", argv[1], info.rate, info.channels,
              info.bits, info.dataLength);
  snd::SetVoicePlaybackRate(voice, static_cast<int32_t>(info.rate * factor));
  snd::StartVoice(voice);
  while (snd::VoiceStatus(voice) == snd::kVoicePlaying) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the device's last buffer
  snd::CloseDriver(driver);
  snd::FreeBlock(block);
  snd::Shutdown();
  return 0;
}
