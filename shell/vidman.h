// VidMan: the video manager between the lifecycle and the engine (device, scene loading,
// loading screens, frame begin and end, present).
// Least form: no device and no scene yet; Enter makes the windows in the configured mode's
// size and Exit destroys them; Update only paces the frame loop. The shell's
// VidMan issue puts the real manager here.
#pragma once

class VidMan {
 public:
  // 0 = go on, 1 = stop.
  int Enter();
  // Makes display driver n current; returns the number of drivers when n is not below it.
  int SelectDriver(int n);
  int Setup();
  // 0 = scene loaded, 1 = failure.
  int Init();
  void Restart();
  // Once a frame, after the frame's drawing.
  void Update();
  void Post();
  void Exit();

  void BeginScene();
  void EndScene();

  // The loading screen that runs from Init to the end of Restart.
  bool IsLoadingTimerRunning() const { return false; }
  void StopLoadingTimer();
  void DrawLoadingScreen(int first, double value);
};

VidMan& GetVidMan();
