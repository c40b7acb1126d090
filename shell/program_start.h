// The process's set-up before the lifecycle runs: version and role, the command line to
// every parser, Config.ini, the trace log and the graphics back end. The game's entry and
// the headless race harness both call it, so the two cannot start differently.
#pragma once

#include <string>

// The version the game reports and writes into Config.ini.
constexpr float kProgramVersion = 1.006f;

// Everything main does before RunGamePhases, in its order. `commandLine` is the joined
// argument list every parser reads.
void PrepareProgram(const std::string& commandLine);

// The graphics back end the engine starts on: OpenGL for a player's game; a dedicated
// server shows nothing and keeps the recording back end, without its call log.
void SetGraphicsBackEnd(bool dedicatedServer);
