// Sound, least form: every call the lifecycle makes, with no work yet.
#include "audio/sound.h"

#include "shell/call_log.h"

Sound& GetSound() {
  static Sound manager;
  return manager;
}

int Sound::Enter() { return 0; }
void Sound::Setup() {}
void Sound::Init() {}
void Sound::Restart() {}
void Sound::Update() {}
void Sound::Post() {}
void Sound::Exit() {}

void Sound::PlayEventSound(int number, float volume) {
  LogCall("Sound::PlayEventSound");
  lastEventSound_ = number;
  lastEventVolume_ = volume;
}
