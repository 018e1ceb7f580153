/* The C interface of the show's audio library, libbass.so: one output
   device at 44100 Hz, 16-bit stereo, and looping music streams decoded from
   Ogg Vorbis. The sound layer loads it at run time and fetches these names. */
#ifndef TARVELON_AUDIO_BASS_API_H
#define TARVELON_AUDIO_BASS_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define BASS_API __attribute__((visibility("default")))
#else
#define BASS_API
#endif

/* Version word: the interface generation in the upper 16 bits. */
#define BASS_INTERFACE_VERSION 0x0203u

/* Options of BASS_GetConfig / BASS_SetConfig, in milliseconds. */
#define BASS_CONFIG_BUFFER 0u       /* length of the output buffer */
#define BASS_CONFIG_UPDATEPERIOD 1u /* time between two refills of the output */

/* Stream flag: start again from the beginning at the end. */
#define BASS_SAMPLE_LOOP 4u

/* What every byte position counts: 16-bit stereo frames at this rate. */
#define BASS_OUTPUT_RATE 44100u
#define BASS_BYTES_PER_FRAME 4u

/* Error codes returned by BASS_ErrorGetCode for the calling thread's last call. */
enum {
    BASS_OK = 0,
    BASS_ERROR_INIT = 1,       /* no device initialised */
    BASS_ERROR_ALREADY = 2,    /* a device is initialised already */
    BASS_ERROR_DEVICE = 3,     /* no such device */
    BASS_ERROR_DRIVER = 4,     /* the device cannot be opened */
    BASS_ERROR_FILEOPEN = 5,   /* the file cannot be read */
    BASS_ERROR_FILEFORM = 6,   /* not Ogg Vorbis, or no sound in it */
    BASS_ERROR_HANDLE = 7,     /* no such stream */
    BASS_ERROR_POSITION = 8,   /* a position past the end */
    BASS_ERROR_MEM = 9,        /* out of memory */
    BASS_ERROR_ILLPARAM = 10,  /* an argument out of range */
    BASS_ERROR_NOTAVAIL = 11,  /* an option the library does not have */
    BASS_ERROR_LENGTH = 12,    /* the music lasts longer than a position can count */
    BASS_ERROR_LINKS = 13,     /* more chained streams than the library takes */
    BASS_ERROR_HEADERS = 14,   /* headers (codebooks, comments) larger than it takes */
    BASS_ERROR_RATE = 15,      /* a sample rate or channel count out of its range */
    BASS_ERROR_PIECES = 16,    /* pages scattered in more pieces than it takes */
    BASS_ERROR_BUDGET = 17,    /* decoding a stream would take more memory than it gives one */
    BASS_ERROR_UNKNOWN = -1    /* any other failure */
};

/* Devices are numbered from 1. Device 1 (and -1) is the system's default
   output; the other outputs follow as 2, 3, ... */
BASS_API int BASS_SetDevice(uint32_t device);
BASS_API int BASS_Free(void);
BASS_API int BASS_Start(void);
BASS_API int BASS_Stop(void);
BASS_API int BASS_Pause(void);
BASS_API int BASS_SetConfig(uint32_t option, uint32_t value);
BASS_API uint32_t BASS_GetConfig(uint32_t option);           /* (uint32_t)-1 on error */
BASS_API uint32_t BASS_GetVersion(void);
BASS_API const char* BASS_GetDeviceDescription(uint32_t device); /* NULL: no such device */
BASS_API int BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);

/* mem 0: file is a zero-terminated path; mem 1: file points at the encoded
   data, length bytes long (0: up to the Ogg end-of-stream page). Only regular
   files are read. The music is decoded as it plays. At most 64 streams are
   open at a time. Returns the stream handle, 0 on failure. */
BASS_API uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length,
                                        uint32_t flags);
BASS_API int BASS_StreamFree(uint32_t stream);
BASS_API double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t bytes); /* negative on error */
/* Length and position are 0 for a handle that is not a stream, so a clock
   read from a stream that never opened stands still at the start. The
   position is the music being heard: what was handed to the device less what
   still waits in its buffers. It never goes back while the stream plays, and
   reading it takes no lock. */
BASS_API uint64_t BASS_ChannelGetLength(uint32_t stream);
BASS_API int BASS_ChannelSetPosition(uint32_t stream, uint64_t bytes);
BASS_API uint64_t BASS_ChannelGetPosition(uint32_t stream);
BASS_API int BASS_ChannelPlay(uint32_t stream, int restart);
BASS_API int BASS_ChannelPause(uint32_t stream);
BASS_API int BASS_ErrorGetCode(void);

#ifdef __cplusplus
}
#endif

#endif
