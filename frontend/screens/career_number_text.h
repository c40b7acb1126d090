// The career's own car-number text, kept by the front end's career screens; shown for the
// player's career car. Least form: a text a test or the career code sets.
#pragma once

const char* GetCareerNumberText();
void SetCareerNumberText(const char* text);
