// Hands the sound layer what it cannot have by itself: the game's Layer I and II decoder for
// MPEG streams, and the trace log for its lines. Called at start-up, before a driver opens.
#pragma once

void RegisterStreamDecoders();
