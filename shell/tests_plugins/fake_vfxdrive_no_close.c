/* The test head-tracker driver without its VFXClose entry point. */
#define FAKE_VFX_NO_CLOSE
#include "fake_vfxdrive.c"
