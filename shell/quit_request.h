// The player's request to quit, from the window's close button or from SIGINT, SIGTERM
// or SIGHUP. The lifecycle tests it once a frame and the front end in its loop, so the
// game leaves through its normal path (Post, Exit) and saves what it would save anyway.
#pragma once

// Installs the handlers of SIGINT, SIGTERM and SIGHUP. The first of these signals only
// sets the request and restores the default actions, so a further signal ends the process
// at once even when the game no longer responds. A signal that was ignored when the
// program started (nohup, a background job) stays ignored.
void InstallQuitSignalHandlers();

// Sets the request (the window layer's close button). Safe from any thread.
void RequestQuit();

// True once a quit was requested. Lock-free; safe from any thread.
bool IsQuitRequested();

// Forgets the request (tests that run the lifecycle several times in one process).
void ClearQuitRequest();
