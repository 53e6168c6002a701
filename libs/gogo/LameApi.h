// The part of libmp3lame that the encoder calls, as a table of functions, so that one
// library can hold more than one build of LAME and choose one per encode. LameCopy.cpp
// fills a table from the LAME it is linked with; on Windows it is compiled once per copy
// and each copy is linked into an object of its own whose only global name is the table
// (libs/gogo/CMakeLists.txt), so the copies never see each other's symbols.
#pragma once

#include <lame/lame.h>

#include <cstdarg>
#include <cstddef>

namespace gogo {

struct LameApi {
    lame_global_flags* (*init)();
    int (*close)(lame_global_flags*);
    int (*init_params)(lame_global_flags*);
    int (*set_errorf)(lame_global_flags*, void (*)(const char*, va_list));
    int (*set_debugf)(lame_global_flags*, void (*)(const char*, va_list));
    int (*set_msgf)(lame_global_flags*, void (*)(const char*, va_list));
    int (*set_num_samples)(lame_global_flags*, unsigned long);
    int (*set_num_channels)(lame_global_flags*, int);
    int (*set_in_samplerate)(lame_global_flags*, int);
    int (*set_out_samplerate)(lame_global_flags*, int);
    int (*set_mode)(lame_global_flags*, MPEG_mode);
    int (*set_force_ms)(lame_global_flags*, int);
    int (*set_findReplayGain)(lame_global_flags*, int);
    int (*set_bWriteVbrTag)(lame_global_flags*, int);
    int (*set_emphasis)(lame_global_flags*, int);
    void (*set_write_id3tag_automatic)(lame_global_flags*, int);
    int (*set_quality)(lame_global_flags*, int);
    int (*set_VBR)(lame_global_flags*, vbr_mode);
    int (*set_VBR_q)(lame_global_flags*, int);
    int (*set_VBR_min_bitrate_kbps)(lame_global_flags*, int);
    int (*set_VBR_max_bitrate_kbps)(lame_global_flags*, int);
    int (*set_brate)(lame_global_flags*, int);
    int (*set_lowpassfreq)(lame_global_flags*, int);
    int (*set_lowpasswidth)(lame_global_flags*, int);
    int (*set_asm_optimizations)(lame_global_flags*, int, int);
    int (*get_out_samplerate)(const lame_global_flags*);
    int (*get_brate)(const lame_global_flags*);
    int (*get_framesize)(const lame_global_flags*);
    int (*get_num_channels)(const lame_global_flags*);
    MPEG_mode (*get_mode)(const lame_global_flags*);
    int (*get_encoder_delay)(const lame_global_flags*);
    int (*encode_buffer)(lame_global_flags*, const short[], const short[], int, unsigned char*,
                         int);
    int (*encode_buffer_interleaved)(lame_global_flags*, short[], int, unsigned char*, int);
    int (*encode_buffer_float)(lame_global_flags*, const float[], const float[], int,
                               unsigned char*, int);
    int (*encode_flush)(lame_global_flags*, unsigned char*, int);
    size_t (*get_lametag_frame)(const lame_global_flags*, unsigned char*, size_t);
    const char* (*get_version)();
};

}  // namespace gogo
