// File names handed to the operating system: escaping of unsafe characters and device
// names, the reverse, a flattener for building one name out of a path, forced deletion and
// the byte-weighted file checksum used as the program's build identity.
//
// Escape sequence: "+~" and the byte as two lower-case hexadecimal digits ("*" -> "+~2a").
#pragma once

#include <cstddef>
#include <cstdint>

// True when an escape sequence ("+", "~", two hexadecimal digits) starts at `text`.
bool IsEscapeAt(const char* text);

// True for a character that is copied unchanged by the escaper: ASCII letters and digits
// and the punctuation  ! # $ % & ' ( ) , - . / : ; = @ [ \ ] ^ _ ` { } ~  and the blank.
bool IsFileNameChar(unsigned char c);

// True when the path component starting at `text` is a reserved device name ("CON", "PRN",
// "AUX", "CLOCK$", "COM1".."COM9", "LPT1".."LPT9", "NUL", any case): its text up to the
// first ".", ":" or separator is one of them. "AUX.TXT", "con" and "CON:x" are; "ICON.BMP"
// and "AUXILIARY.TXT" are not. Only meaningful at the start of a component.
bool IsReservedDeviceName(const char* text);

// Escapes `source` into `target` (size bytes with its terminator). A component that is a
// reserved device name has its first character escaped; safe characters are copied;
// existing escapes and lone plus signs pass unchanged (so escaping twice changes nothing);
// every other byte is escaped. A piece that does not fit is skipped and the scan goes on.
// False for a null source or target or a size of 0.
bool SanitizeFileName(const char* source, char* target, size_t size);

// As SanitizeFileName, but only the part of the path below a known root is escaped: a
// relative path lies below the installation (the current folder) and is escaped whole; an
// absolute path ("/..." or "\...") below the per-user folders or the current folder keeps
// that prefix as written; any other absolute path is copied unchanged. False also when it
// does not fit.
bool SanitizePath(const char* source, char* target, size_t size);

// Turns escape sequences back into their bytes (a decoded 0 adds nothing). False for null
// arguments or when the target is full (it then holds what was decoded so far).
bool UnescapeFileName(const char* source, char* target, size_t size);

// Flattens a path into one name in place: ".", "/" and "\" become "_", and the plus sign of
// every escape sequence becomes "-".
void MakeSafeName(char* text);

// Adds the owner's write bit and deletes the file. True when it was deleted.
bool DeleteFileForced(const char* name);

// Sums every byte of the file times a weight that starts at `startWeight` and steps by one
// modulo `modulus` (0 counts as 1), in unsigned 32-bit arithmetic. False (sum 0) when the
// file cannot be opened.
bool FileChecksum(const char* name, uint8_t modulus, uint8_t startWeight, uint32_t* sum);
