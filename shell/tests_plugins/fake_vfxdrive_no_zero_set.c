/* The test head-tracker driver without its VFXZeroSet entry point. */
#define FAKE_VFX_NO_ZERO_SET
#include "fake_vfxdrive.c"
