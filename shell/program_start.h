// The process's set-up before the lifecycle runs: version and role, the command line to
// every parser, the installation and Config.ini, the single-instance lock, the trace log
// and the graphics and sound back ends. The game's entry and the headless race harness
// both call it, so the two cannot start differently.
#pragma once

#include <string>
#include <vector>

// The version the game reports and writes into Config.ini.
constexpr float kProgramVersion = 1.006f;

// Everything main does before RunGamePhases, in its order. `commandLine` is the joined
// argument list every parser reads. Returns 0 when the lifecycle may run, otherwise the
// exit status to end with; the reason is on stderr. A start fails when the current folder
// is not an installation, when Config.ini's "config=" file is refused, or when another
// instance holds the single-instance lock; that lock is taken before the trace log opens,
// so a second instance never touches the running game's trace.txt.
int PrepareProgram(const std::string& commandLine);

// The graphics back end the engine starts on: OpenGL for a player's game; a dedicated
// server shows nothing and keeps the recording back end, without its call log.
void SetGraphicsBackEnd(bool dedicatedServer);

// The sound output the audio device opens: the sound card through SDL for a player's game;
// a dedicated server runs the whole path on SDL's dummy driver and touches no hardware.
void SetAudioBackEnd(bool dedicatedServer);

// The arguments of the joined command line that no part of the game reads (an unknown
// switch, a misspelt flag, a switch without its value), in order. Known: "trace=",
// "config=", "sound=" and "msgfont=" with their values; the flags "skipoptions",
// "+gentelem", "+host" and "+dedicated"; "+password", "+connect", "+gamename", "+name" and
// "+maxplayers" with the argument after them; and any argument holding "playerno".
std::vector<std::string> UnknownArguments(const std::string& commandLine);

// What the current folder lacks to be an installation ("" when it is one): it must hold
// the installation's Config.ini or its Tracks folder.
std::string MissingInstallationPart();
