// The steps of a dedicated server's frame while its game is paused (no client's car in use):
// Game::Update runs these in place of its three frame tables.
#pragma once

#include <span>

#include "shell/game.h"

enum class DedicatedPausedTable {
  kSimulation,  // the simulation's steps that serve the session
  kEnd,         // then the frame's end
};

std::span<const GameStep> GetDedicatedPausedSteps(DedicatedPausedTable table);
