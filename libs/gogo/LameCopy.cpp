// The table of one LAME build (LameApi.h), named by GOGO_LAME_COPY; compiled once per copy.
#include "libs/gogo/LameApi.h"

#ifndef GOGO_LAME_COPY
#error "GOGO_LAME_COPY must name the table"
#endif

// Designated initializers fill each slot with the libmp3lame function of the same role, from the
// build this unit is linked with. C++ requires them in the order in which LameApi declares its
// members, so a new member goes here at the same position; a member left out stays a null pointer.
// extern keeps this const table externally linked, and extern "C" leaves its name unmangled, so
// LameCopies.cpp can declare it under the name GOGO_LAME_COPY gives it.
extern "C" const gogo::LameApi GOGO_LAME_COPY = {
    .init = lame_init,
    .close = lame_close,
    .init_params = lame_init_params,
    .set_errorf = lame_set_errorf,
    .set_debugf = lame_set_debugf,
    .set_msgf = lame_set_msgf,
    .set_num_samples = lame_set_num_samples,
    .set_num_channels = lame_set_num_channels,
    .set_in_samplerate = lame_set_in_samplerate,
    .set_out_samplerate = lame_set_out_samplerate,
    .set_mode = lame_set_mode,
    .set_force_ms = lame_set_force_ms,
    .set_findReplayGain = lame_set_findReplayGain,
    .set_bWriteVbrTag = lame_set_bWriteVbrTag,
    .set_emphasis = lame_set_emphasis,
    .set_write_id3tag_automatic = lame_set_write_id3tag_automatic,
    .set_quality = lame_set_quality,
    .set_VBR = lame_set_VBR,
    .set_VBR_q = lame_set_VBR_q,
    .set_VBR_min_bitrate_kbps = lame_set_VBR_min_bitrate_kbps,
    .set_VBR_max_bitrate_kbps = lame_set_VBR_max_bitrate_kbps,
    .set_brate = lame_set_brate,
    .set_lowpassfreq = lame_set_lowpassfreq,
    .set_lowpasswidth = lame_set_lowpasswidth,
    .set_asm_optimizations = lame_set_asm_optimizations,
    .get_out_samplerate = lame_get_out_samplerate,
    .get_brate = lame_get_brate,
    .get_framesize = lame_get_framesize,
    .get_num_channels = lame_get_num_channels,
    .get_mode = lame_get_mode,
    .get_encoder_delay = lame_get_encoder_delay,
    .encode_buffer = lame_encode_buffer,
    .encode_buffer_interleaved = lame_encode_buffer_interleaved,
    .encode_buffer_float = lame_encode_buffer_float,
    .encode_flush = lame_encode_flush,
    .get_lametag_frame = lame_get_lametag_frame,
    .get_version = get_lame_version,
};
