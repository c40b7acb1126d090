// Sound: music playlist, pit and ambient sounds.
// Least form: no sound is opened yet (Enter always goes on); the audio subsystem puts the real
// manager here.
#pragma once

class Sound {
 public:
  int Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();
  // Pause and resume every voice and stream (window deactivation); least form: nothing.
  void PauseAllSounds() {}
  void ResumeAllSounds() {}
  // The music stream's volume (0..1); least form: nothing.
  void SetMusicVolume(float /*volume*/) {}
};

Sound& GetSound();
