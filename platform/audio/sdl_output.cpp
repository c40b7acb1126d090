// The SDL2 output: S16 stereo at the driver's rate, SDL converting where the hardware
// differs. The audio callback never waits: it takes the game's commands only when the
// library's lock is free at once, and otherwise mixes on with what it has.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/audio/audio_internal.h"

namespace snd {
namespace {

// About 23 ms a callback whatever the rate: short enough for engine sounds to follow the
// car, long enough not to underrun on a busy machine.
int CallbackFrames(int rate) {
  int frames = 256;
  while (frames * 44 < rate) frames *= 2;
  return frames;
}

void MixCallback(void* user, Uint8* stream, int length) {
  Driver& driver = *static_cast<Driver*>(user);
  Library& lib = Lib();
  const size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
  if (driver.deviceBuffer.size() < 2 * frames) {  // never expected: SDL keeps its size
    std::memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  if (lib.lock.try_lock()) {
    SyncMixer(driver);
    lib.lock.unlock();
  }
  driver.mixer.Mix(driver.deviceBuffer.data(), frames);
  std::memcpy(stream, driver.deviceBuffer.data(), frames * 2 * sizeof(int16_t));
  if (lib.lock.try_lock()) {
    SyncMixer(driver);
    lib.lock.unlock();
  }
}

}  // namespace

bool OpenDeviceOutput(Driver& driver, const std::string& sdlDriverName) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    // The name chosen by the game wins over the environment; with none, SDL_AUDIODRIVER
    // or SDL's own order decides.
    if (sdlDriverName.empty()) {
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    } else {
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, sdlDriverName.c_str(), SDL_HINT_OVERRIDE);
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const char* current = SDL_GetCurrentAudioDriver();
  if (!sdlDriverName.empty() && (!current || SDL_strcasecmp(current, sdlDriverName.c_str()) != 0)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // already running on another driver
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = driver.rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(CallbackFrames(driver.rate));
  want.callback = MixCallback;
  want.userdata = &driver;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware takes.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  driver.deviceBuffer.assign(static_cast<size_t>(have.samples) * 2, 0);
  driver.deviceId = id;
  driver.device = true;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void CloseDeviceOutput(Driver& driver) {
  if (!driver.device) return;
  SDL_CloseAudioDevice(driver.deviceId);  // returns once the callback has finished
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  driver.deviceId = 0;
  driver.device = false;
}

void LockDeviceOutput(Driver& driver, bool lock) {
  if (!driver.device) return;
  if (lock) {
    SDL_LockAudioDevice(driver.deviceId);
  } else {
    SDL_UnlockAudioDevice(driver.deviceId);
  }
}

}  // namespace snd
