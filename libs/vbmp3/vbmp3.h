/* libvbmp3: Tovanek's MP3 decoder library over libmpg123.
 *
 * Six operations with C linkage, plus DecoderLastResult and DecoderSetWavOutputMode, and
 * an extended interface over decoder instances (at the end of this header). The classic
 * operations carry no handle: they drive the library's one default instance, so through
 * them there is one open input per process. Each instance made by DecoderCreateInstance
 * is a decoder of its own (input, options, output mode, WAV output, last result) and
 * shares nothing that changes with any other instance or with the default one.
 *
 * Threads: any thread may call any operation. Each instance (the default one too) has a
 * lock of its own that serialises the calls on it, so one instance is best driven from
 * one thread at a time (the order of the calls matters); calls on different instances
 * run in parallel on different threads, and decodes on different instances give byte for
 * byte what they give one after the other. DecoderCreateInstance and
 * DecoderDestroyInstance may be called on any thread; destroying an instance waits for a
 * call running on it elsewhere.
 *
 * Paths: byte strings passed to the file system as they are (on Linux, normally UTF-8).
 * On Windows the extended interface takes them in UTF-8, so that every name reaches the
 * file system whole; the classic operations take them in the ANSI code page, as their
 * callers have always given them.
 *
 * Call order used by the program, per file: DecoderCloseInput, DecoderOpenInput,
 * DecoderSetOptions, DecoderCloseInput, DecoderOpenInput, DecoderBeginWavOutput, then
 * DecoderPoll until it returns 0, then DecoderLastResult to learn whether the WAV file
 * was completed. DecoderStartup is called once before the first file; the other
 * operations also work without it.
 *
 * Results: DecoderOpenInput, DecoderSetOptions and DecoderBeginWavOutput return nonzero
 * on success and 0 on failure. DecoderStartup and DecoderCloseInput always return 1.
 * DecoderPoll returns nonzero while decoding goes on and 0 once it has ended, whether it
 * ended well or not: DecoderLastResult tells which.
 *
 * Units: TotalLength and the position from DecoderPoll count bytes of the input file's
 * audio part (from the end of its leading ID3v2 tags to the start of its trailing tags),
 * divided by Mp3StreamInfo.lengthUnitBytes (1 when that part holds at most 21474836 bytes,
 * else the smallest power of two that brings it there). TotalLength therefore never exceeds
 * 21474836, so position * 100 computed in signed 32-bit arithmetic cannot overflow, and position *
 * 100 / TotalLength is the percentage done. The call of DecoderPoll that returns 0 after a complete
 * decode reports position == TotalLength.
 */
#ifndef TOVANEK_VBMP3_H
#define TOVANEK_VBMP3_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the operations are exported by ordinal through VBMP3.def and use the
 * standard calling convention (the callee removes its arguments). */
#if defined(_WIN32)
#define VBMP3_API
#define VBMP3_CALL __stdcall
#else
#define VBMP3_API __attribute__((visibility("default")))
#define VBMP3_CALL
#endif

/* Filled by DecoderOpenInput (all zero when it fails). 272 bytes. */
typedef struct Mp3StreamInfo {
    int32_t sampleRate;       /* 0: the source's sample rate in Hz (first audio frame) */
    int32_t channels;         /* 4: the source's channels, 1 or 2 */
    int32_t mpegVersion;      /* 8: 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5 */
    int32_t layer;            /* 12: MPEG audio layer, 1 to 3 */
    int32_t bitrateKbps;      /* 16: bit rate of the first audio frame in kbit/s */
    int32_t outputSampleRate; /* 20: sample rate in Hz of the WAV file that will be written */
    int32_t outputChannels;   /* 24: channels of the WAV file that will be written */
    int32_t lengthUnitBytes;  /* 28: input bytes per unit of TotalLength and position */
    int64_t fileBytes;        /* 32: size of the input file in bytes */
    int64_t audioEndBytes;    /* 40: end of the audio data: file size less trailing tags */
    int64_t estimatedSamples; /* 48: samples per channel at the source rate, from the LAME/
                                 Xing header when there is one whose frame count the file
                                 can hold, else estimated from the size; -1 when unknown */
    int64_t audioStartBytes;  /* 56: start of the audio data: size of the leading ID3v2 tags */
    uint8_t reserved[204];    /* 64: zero */
    int32_t TotalLength;      /* 268: (audioEndBytes - audioStartBytes) / lengthUnitBytes */
} Mp3StreamInfo;

/* Bits of DecoderOptionBlock.flags. */
#define VBMP3_OPTION_RESAMPLE 1 /* write the WAV at sampleRate instead of the source's rate */

/* Passed to DecoderSetOptions: 12 bytes. The options apply from the next DecoderOpenInput
 * on (the program closes and opens the input again after setting them) and stay in force
 * until they are set again or DecoderStartup resets them. The default, and the block
 * {0, 0, 44100} that the program passes, both mean: keep the source's channels and sample
 * rate. */
typedef struct DecoderOptionBlock {
    int32_t channels;   /* 0 = as the source, 1 = mono (channels mixed), 2 = stereo
                           (mono duplicated); anything else is refused */
    int32_t flags;      /* 0 = defaults; VBMP3_OPTION_RESAMPLE; other bits are refused */
    int32_t sampleRate; /* Hz, 8000 to 48000; used only with VBMP3_OPTION_RESAMPLE */
} DecoderOptionBlock;

/* Values of DecoderLastResult. */
#define VBMP3_RESULT_NONE 0         /* no output finished since the last open, or in progress */
#define VBMP3_RESULT_COMPLETE 1     /* the WAV file was written completely and is in place */
#define VBMP3_RESULT_DECODE_ERROR 2 /* the input could not be read or decoded to its end */
#define VBMP3_RESULT_WRITE_ERROR                                                    \
    3                          /* the WAV file could not be written (disk full, I/O \
                                  error, more than 4 GiB of samples) */
#define VBMP3_RESULT_ABORTED 4 /* the input was closed while the output was in progress */
#define VBMP3_RESULT_TOO_LARGE                                                      \
    5 /* the WAV file would pass the 4 GiB that a RIFF header can describe; refused \
         before writing when the info frame tells the length, else once it is reached */
#define VBMP3_RESULT_NO_AUDIO 6 /* the input's frames decode to no samples at all */

/* Resets the library: closes any input (discarding an unfinished output), restores the
 * default options, clears the last result. Returns 1. */
VBMP3_API int32_t VBMP3_CALL DecoderStartup(void);

/* Opens an MP3 file (MPEG-1, 2 or 2.5 audio, layer 1 to 3, with or without ID3v2, ID3v1,
 * APE or Lyrics3 tags) after closing any open input. Accepts the file only when it holds
 * real MPEG audio frames that decode; anything but a regular file (a FIFO, a device) is
 * refused at once. A LAME/Xing info frame whose frame count the file cannot hold is
 * ignored. Fills *info (may be NULL). Returns 1 when the file is open, 0 when it is
 * refused or cannot be read. */
VBMP3_API int32_t VBMP3_CALL DecoderOpenInput(const char* path, Mp3StreamInfo* info);

/* Stores the options for later opens. Returns 1 when they are valid, 0 when they are
 * refused (NULL or a value outside the ranges above; the previous options stay). */
VBMP3_API int32_t VBMP3_CALL DecoderSetOptions(const DecoderOptionBlock* options);

/* Closes the input. Safe with nothing open. An output in progress is discarded: its
 * temporary file is removed, nothing appears at the destination, and the last result
 * becomes VBMP3_RESULT_ABORTED. Returns 1. */
VBMP3_API int32_t VBMP3_CALL DecoderCloseInput(void);

/* Starts decoding the open input into a 16-bit PCM WAV file at path. The data is written
 * to a temporary file ".<name>.XXXXXX.part" in the destination's folder (XXXXXX random;
 * the name cut at a character where the whole would pass the file system's limit), which
 * replaces path only once it is complete and flushed to disk.
 * Returns 1 when decoding has begun,
 * 0 when no input is open, an output is already in progress, or the temporary file cannot
 * be created. Calling it again after a finished output decodes the input again. When the
 * info frame shows that the WAV file would pass 4 GiB, nothing is created and the first
 * DecoderPoll ends the output with VBMP3_RESULT_TOO_LARGE.
 *
 * Damaged streams decode as the mpg123 command decodes them: junk after the audio ends
 * the decode there, as complete; frames that follow junk in the middle are decoded on
 * (the mpg123 command would stop at the junk). */
VBMP3_API int32_t VBMP3_CALL DecoderBeginWavOutput(const char* path);

/* Values of DecoderSetWavOutputMode. */
#define VBMP3_OUTPUT_REPLACE 0   /* the finished WAV replaces whatever stands at the path */
#define VBMP3_OUTPUT_NOREPLACE 1 /* the finished WAV goes there only if nothing does */

/* How the WAV files of later DecoderBeginWavOutput calls take their place once complete.
 * VBMP3_OUTPUT_REPLACE (the default, restored by DecoderStartup): in one step, over
 * whatever stands at the path (a read-only file too; a symbolic link is replaced itself,
 * the file it points to is never touched). VBMP3_OUTPUT_NOREPLACE: only if nothing stands
 * at the path at that moment; otherwise the output ends with VBMP3_RESULT_WRITE_ERROR,
 * the path keeps what stands there and the temporary file is removed. Returns 1, or 0 for
 * any other mode (the mode in force stays). Not one of the six operations: a caller that
 * never calls it gets the default. */
VBMP3_API int32_t VBMP3_CALL DecoderSetWavOutputMode(int32_t mode);

/* Decodes the next part of the input (about 64 frames) and stores the position reached in
 * *position (may be NULL), in the unit of TotalLength. Returns nonzero while decoding goes
 * on and 0 once it has ended; the call that returns 0 finishes the output (complete or
 * discarded, see DecoderLastResult). With no output in progress it returns 0 at once and
 * reports the last position. */
VBMP3_API int32_t VBMP3_CALL DecoderPoll(int32_t* position);

/* The outcome of the last output (VBMP3_RESULT_*). Opening an input resets it to
 * VBMP3_RESULT_NONE. A caller must treat every value except VBMP3_RESULT_COMPLETE as
 * "no usable WAV file was written". */
VBMP3_API int32_t VBMP3_CALL DecoderLastResult(void);

/* ------------------------------------------------------------------------------------
 * The extended interface: decoder instances. On Windows these are exported by ordinal too
 * (VBMP3.def), under ordinals of their own: the classic ordinals stay as they are.
 *
 *   102 DecoderCreateInstance       107 DecoderCloseInputEx
 *   103 DecoderDestroyInstance      108 DecoderBeginWavOutputEx
 *   104 DecoderStartupEx            109 DecoderPollEx
 *   105 DecoderOpenInputEx          110 DecoderLastResultEx
 *   106 DecoderSetOptionsEx         111 DecoderSetWavOutputModeEx
 *
 * Each "...Ex" operation does exactly what the classic one of the same name does, on its
 * instance. Handles are never reused: a handle of a destroyed instance, or one the
 * library never gave, makes each of them return 0 (DecoderLastResultEx:
 * VBMP3_RESULT_NONE) and do nothing.
 */
typedef struct VBMP3_INSTANCE_TAG* VBMP3_INSTANCE;

/* A new instance in the state DecoderStartup leaves (default options, output mode
 * VBMP3_OUTPUT_REPLACE, nothing open); NULL when it cannot be made (out of memory). */
VBMP3_API VBMP3_INSTANCE VBMP3_CALL DecoderCreateInstance(void);
/* Closes the instance's input (an output in progress is discarded as by
 * DecoderCloseInput) and frees it. Returns 1, or 0 for a handle of no live instance. */
VBMP3_API int32_t VBMP3_CALL DecoderDestroyInstance(VBMP3_INSTANCE instance);
/* The classic operations, on `instance`. DecoderStartupEx and DecoderCloseInputEx return
 * 1, or 0 for a handle of no live instance. */
VBMP3_API int32_t VBMP3_CALL DecoderStartupEx(VBMP3_INSTANCE instance);
VBMP3_API int32_t VBMP3_CALL DecoderOpenInputEx(VBMP3_INSTANCE instance, const char* path,
                                                Mp3StreamInfo* info);
VBMP3_API int32_t VBMP3_CALL DecoderSetOptionsEx(VBMP3_INSTANCE instance,
                                                 const DecoderOptionBlock* options);
VBMP3_API int32_t VBMP3_CALL DecoderCloseInputEx(VBMP3_INSTANCE instance);
VBMP3_API int32_t VBMP3_CALL DecoderBeginWavOutputEx(VBMP3_INSTANCE instance, const char* path);
VBMP3_API int32_t VBMP3_CALL DecoderPollEx(VBMP3_INSTANCE instance, int32_t* position);
VBMP3_API int32_t VBMP3_CALL DecoderLastResultEx(VBMP3_INSTANCE instance);
VBMP3_API int32_t VBMP3_CALL DecoderSetWavOutputModeEx(VBMP3_INSTANCE instance, int32_t mode);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus)
static_assert(sizeof(Mp3StreamInfo) == 272, "Mp3StreamInfo is 272 bytes");
static_assert(offsetof(Mp3StreamInfo, TotalLength) == 268, "TotalLength at byte 268");
static_assert(sizeof(DecoderOptionBlock) == 12, "DecoderOptionBlock is 12 bytes");
static_assert(offsetof(DecoderOptionBlock, sampleRate) == 8, "sampleRate at byte 8");
#else
_Static_assert(sizeof(Mp3StreamInfo) == 272, "Mp3StreamInfo is 272 bytes");
_Static_assert(offsetof(Mp3StreamInfo, TotalLength) == 268, "TotalLength at byte 268");
_Static_assert(sizeof(DecoderOptionBlock) == 12, "DecoderOptionBlock is 12 bytes");
#endif

#endif
