// Drawing of the on-screen message log: its live lines from the oldest, each in its level's
// colour, centred on half the screen width, in the log's font (ARIAL.TTF at 14 points,
// weight 800, unless "msgfont=" or MessageLog::SetFont chose another face).
#pragma once

class MessageLog;
class View;

// The block's top as a fraction of the screen height; lines follow each other at the log's
// line height (0.035 of the screen height).
constexpr float kMessageLogTop = 0.08f;

// Draws the log's live lines into `target` (null: the current target) from `top` (a fraction
// of the screen height) down: the in-race display moves them below its read-outs. 0, or -1
// when the font cannot be loaded or a line cannot be drawn.
int DrawMessageLog(MessageLog& log, View* target, float top = kMessageLogTop);
// Lets go of the font the drawing loaded (VidMan::Exit, or before the face changes).
void ReleaseMessageLogFont();
