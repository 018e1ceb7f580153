// A library that has only some of the entry points the sound layer fetches.
#include "audio/bass_api.h"

extern "C" uint32_t BASS_GetVersion(void) { return BASS_INTERFACE_VERSION << 16; }
extern "C" int BASS_Free(void) { return 1; }
