// The career's message texts: whole-word replacement in a message template, money in
// dollars with thousands separators, and the ordinals that fill "PLACE".
#pragma once

#include <cstddef>
#include <cstdint>

// Rebuilds `text` (a buffer of `size` bytes) from its words: every word that equals `token`
// exactly (case-sensitive) becomes `replacement`, and each word is followed by one blank.
// Only the first 511 characters of the text are taken; the result is cut to size - 1. So
// runs of blanks become one, a token with punctuation attached is not replaced, and a text
// without words comes back empty.
void ReplaceWord(const char* token, const char* replacement, char* text, size_t size);

// "$" and the amount in decimal with "," between groups of three digits ("$1,234,567",
// "$999", "$0"). False, the buffer untouched, for a negative amount, a null buffer, a size
// below 2, or a text that does not fit.
bool FormatMoney(int32_t amount, char* buffer, size_t size);

// The number with its English ordinal suffix ("1st", "12th", "21st", "111th"), cut to fit.
void FormatOrdinal(int number, char* buffer, size_t size);

// Copies `text` (null: "") into `out`, cut to size - 1 characters and terminated.
void CopyCareerText(char* out, size_t size, const char* text);
