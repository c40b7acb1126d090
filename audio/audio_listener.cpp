// AudioListener, least form: the last listener the camera set.
#include "audio/audio_listener.h"

AudioListener& GetAudioListener() {
  static AudioListener listener;
  return listener;
}
