/*
 * Encodes float audio into one Ogg Vorbis file held entirely in memory. The encoder, a TITLE
 * comment, the analysis state and an Ogg stream with the caller's serial are set up first. The
 * three header packets are flushed onto their own pages. The frames are then pulled from the
 * caller's fill callback in blocks, analysed and paged into the output string until the
 * end-of-stream page appears. All state is cleared in reverse order of setup.
 */
#include "common/ogg_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace assets {

std::optional<std::string> encodeVorbis(const VorbisSettings& settings, long frames, const FrameFill& fill) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, settings.channels, settings.rate, settings.quality) != 0) {
        vorbis_info_clear(&vi);
        return std::nullopt;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (settings.title) vorbis_comment_add_tag(&vc, "TITLE", settings.title);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, settings.serial);
    std::string out;
    auto put = [&out](const ogg_page& og) {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    // The headers get pages of their own, as the format asks.
    while (ogg_stream_flush(&os, &og) != 0) put(og);

    const long block = 4096;
    bool eos = false;
    for (long done = 0; !eos;) {
        // With 10000 frames this gives 4096, 4096 and 1808, then 0 on the next pass. With 0 frames
        // the first pass already reaches the end-of-stream branch.
        const long n = std::min(block, frames - done);
        if (n > 0) {
            fill(vorbis_analysis_buffer(&vd, static_cast<int>(n)), done, n);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // Writing zero frames flags the end, so the leftover blocks drain and the last page
            // carries the end-of-stream mark. That mark is the only thing that stops the outer
            // loop.
            vorbis_analysis_wrote(&vd, 0);  // end of stream
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is taken here, because the packets come out through the bitrate functions
            // below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    put(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace assets
