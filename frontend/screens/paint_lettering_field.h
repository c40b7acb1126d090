// The paint screen's lettering field: the text the player letters the car with, filled
// from the first word of each skin the paint shop loads. Least form: a text the front end
// will show.
#pragma once

const char* GetPaintLetteringField();
void SetPaintLetteringField(const char* text);
