// AIDatabase: the track's waypoint file (racing lines, pit lanes, grid and pit spots).
// Least form: the lifecycle calls with no work yet; the AI subsystem puts the real database here.
#pragma once

class AIDatabase {
 public:
  void Init();
  void Restart();
  void Update();
  void Post();
};

AIDatabase& GetAIDatabase();
