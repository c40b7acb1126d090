/* A stand-in head-tracker driver for the tests, with the five entry points.
 * Each call appends its name to the environment variable FAKE_VFX_CALLS ("open;mode 0;
 * track;zero;close;"), so a test sees the order of the calls. VFXGetTracking returns the
 * number in FAKE_VFX_TRACKING (1 when unset) and always fills the readings 40000, 30000
 * and 32891 into its first, second and third pointer; VFXSetVideoMode returns the number
 * in FAKE_VFX_VIDEO_MODE (0 when unset). Built with FAKE_VFX_NO_CLOSE or
 * FAKE_VFX_NO_ZERO_SET, the library lacks that entry point. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void Note(const char* call) {
  const char* old = getenv("FAKE_VFX_CALLS");
  char buffer[1024];
  snprintf(buffer, sizeof(buffer), "%s%s;", old != NULL ? old : "", call);
  setenv("FAKE_VFX_CALLS", buffer, 1);
}

static int Answer(const char* name, int fallback) {
  const char* v = getenv(name);
  return v != NULL && v[0] != '\0' ? atoi(v) : fallback;
}

EXPORT int VFXOpen(void) {
  Note("open");
  return 0;
}

#ifndef FAKE_VFX_NO_CLOSE
EXPORT int VFXClose(void) {
  Note("close");
  return 0;
}
#endif

#ifndef FAKE_VFX_NO_ZERO_SET
EXPORT int VFXZeroSet(void) {
  Note("zero");
  return 0;
}
#endif

EXPORT int VFXSetVideoMode(int mode) {
  char call[32];
  snprintf(call, sizeof(call), "mode %d", mode);
  Note(call);
  return Answer("FAKE_VFX_VIDEO_MODE", 0);
}

EXPORT int VFXGetTracking(int* a, int* b, int* c) {
  Note("track");
  *a = 40000;
  *b = 30000;
  *c = 32891;
  return Answer("FAKE_VFX_TRACKING", 1);
}
