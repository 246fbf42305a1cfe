/*
 * Runs libjpeg between memory blocks and turns its fatal errors into failure results. Encoding
 * goes through start, writeRow for each row and finish, while the compressed bytes grow in the
 * state's vector. Decoding reads the header, allocates the pixels and then fills them. Both
 * directions share one silent error manager, whose exit handler jumps to the point set last, so
 * each guarded function sets its own. After a failure the encoder refuses further calls.
 */
#include "exporters/common/jpeg_glue/jpeg_glue.h"

#include <csetjmp>
#include <cstdio>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace pexora::jpeg {
namespace {

// The error manager: silent, and a fatal error jumps back to the guarded call that is running.
struct JumpingErrorManager {
    // Must stay the first member: jumpingErrorExit casts info->err back to the whole struct to
    // reach the jump buffer.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return. The function that last set the jump buffer must
// still be running when this is called.
extern "C" void jumpingErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->jump, 1);
}
extern "C" void silentOutputMessage(j_common_ptr) {}
extern "C" void silentEmitMessage(j_common_ptr, int) {}
extern "C" void silentFormatMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

void installErrorManager(JumpingErrorManager& err) {
    // Fills in the whole table, so the replacements have to follow it.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpingErrorExit;
    err.pub.output_message = silentOutputMessage;
    err.pub.emit_message = silentEmitMessage;
    err.pub.format_message = silentFormatMessage;
}

// Destination: compresses straight into a vector that doubles when full.
constexpr std::size_t kInitialOutput = 1u << 20;

struct MemoryDestination {
    // First member for the same reason as in the error manager: cinfo->dest is cast back to reach
    // the vector.
    jpeg_destination_mgr pub;
    std::vector<std::uint8_t>* out;
};

// Grows the block; on failure raises libjpeg's write error outside any C++ handler.
void growOutput(j_compress_ptr cinfo, std::size_t used) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    bool grown = true;
    try {
        dest->out->resize(dest->out->empty() ? kInitialOutput : dest->out->size() * 2);
    } catch (const std::bad_alloc&) {
        // Only noted here, because ERREXIT leaves by longjmp and must not jump out of a catch
        // block.
        grown = false;
    }
    if (!grown) ERREXIT(cinfo, JERR_FILE_WRITE);
    // The resize may have moved the block, so pointer and count are both set anew. Growing from 1
    // MiB to 2 MiB with 1 MiB used leaves 1 MiB free.
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
}

extern "C" void memDestInit(j_compress_ptr cinfo) {
    reinterpret_cast<MemoryDestination*>(cinfo->dest)->out->clear();
    growOutput(cinfo, 0);
}
extern "C" boolean memDestEmpty(j_compress_ptr cinfo) {
    // libjpeg calls this only with the whole buffer full.
    growOutput(cinfo, reinterpret_cast<MemoryDestination*>(cinfo->dest)->out->size());
    return TRUE;
}
extern "C" void memDestTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // Cuts off the unused tail: 2097152 bytes with 500000 free become 1597152.
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// Source: the whole compressed file in memory; a truncated file ends in a supplied end marker.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

extern "C" void memSrcInit(j_decompress_ptr) {}
extern "C" boolean memSrcFill(j_decompress_ptr cinfo) {
    // A warning is not fatal, so decoding goes on with the marker as its next input.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
extern "C" void memSrcSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = cinfo->src;
    if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
        memSrcFill(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
extern "C" void memSrcTerm(j_decompress_ptr) {}

} // namespace

// Lives on the heap behind state_, so the addresses stored in cinfo and dest stay valid for the
// encoder's lifetime.
struct JpegEncoder::State {
    jpeg_compress_struct cinfo{};
    JumpingErrorManager err{};
    MemoryDestination dest{};
    std::vector<std::uint8_t> output;
    bool created = false;
    bool failed = false;
};

JpegEncoder::JpegEncoder() : state_(std::make_unique<State>()) {}

JpegEncoder::~JpegEncoder() {
    if (state_->created) jpeg_destroy_compress(&state_->cinfo);
}

// Each guarded call sets its jump point and then calls libjpeg directly: nothing with a
// destructor lives between the jump point and libjpeg, so a fatal error leaves cleanly.
bool JpegEncoder::start(const CompressSettings& s) {
    State& st = *state_;
    // One encoder makes one file; a second start is refused.
    if (st.failed || st.created) return false;
    installErrorManager(st.err);
    st.cinfo.err = &st.err.pub;
    if (setjmp(st.err.jump)) {
        st.failed = true;
        return false;
    }
    jpeg_create_compress(&st.cinfo);
    // Set only after creation succeeds, since the destructor uses it to decide whether there is
    // anything to destroy.
    st.created = true;
    st.cinfo.image_width = static_cast<JDIMENSION>(s.width);
    st.cinfo.image_height = static_cast<JDIMENSION>(s.height);
    st.cinfo.input_components = s.input == InputKind::Rgb ? 3 : 1;
    st.cinfo.in_color_space = s.input == InputKind::Rgb ? JCS_RGB : JCS_GRAYSCALE;
    st.cinfo.data_precision = 8;
    // Reads in_color_space, so the input fields come first; it also resets density and quality, so
    // those come after.
    jpeg_set_defaults(&st.cinfo);
    // After the defaults, which would always ask for the JFIF marker.
    st.cinfo.write_JFIF_header = s.writeJfif ? TRUE : FALSE;
    st.cinfo.density_unit = 1;
    st.cinfo.X_density = s.densityX;
    st.cinfo.Y_density = s.densityY;
    jpeg_set_quality(&st.cinfo, s.quality, TRUE);

    st.dest.pub.init_destination = memDestInit;
    st.dest.pub.empty_output_buffer = memDestEmpty;
    st.dest.pub.term_destination = memDestTerm;
    st.dest.out = &st.output;
    st.cinfo.dest = &st.dest.pub;

    // Writes the start of the file into the buffer that memDestInit prepares. Extra markers are
    // accepted only between this call and the first row.
    jpeg_start_compress(&st.cinfo, TRUE);
    if (!s.app1.empty())
        jpeg_write_marker(&st.cinfo, JPEG_APP0 + 1, s.app1.data(), static_cast<unsigned>(s.app1.size()));
    if (!s.app2.empty())
        jpeg_write_marker(&st.cinfo, JPEG_APP0 + 2, s.app2.data(), static_cast<unsigned>(s.app2.size()));
    return true;
}

bool JpegEncoder::writeRow(const std::uint8_t* row) {
    State& st = *state_;
    if (st.failed || !st.created) return false;
    if (setjmp(st.err.jump)) {
        st.failed = true;
        return false;
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    // memDestEmpty never suspends, so a row goes in whole; a row beyond the image height is not
    // taken and gives false.
    return jpeg_write_scanlines(&st.cinfo, rows, 1) == 1;
}

bool JpegEncoder::finish() {
    State& st = *state_;
    if (st.failed || !st.created) return false;
    if (setjmp(st.err.jump)) {
        st.failed = true;
        return false;
    }
    // Writes out the last data and calls memDestTerm, which trims the output. Finishing before all
    // the rows are in is a fatal error to libjpeg and ends in the jump above.
    jpeg_finish_compress(&st.cinfo);
    return true;
}

bool JpegEncoder::failed() const { return state_->failed; }
const std::vector<std::uint8_t>& JpegEncoder::output() const { return state_->output; }

namespace {

// Owned by decodeJpeg, outside the functions that set jump points, so its destructor runs on
// failed returns too.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    JumpingErrorManager err{};
    jpeg_source_mgr src{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// The guarded steps of decoding: the header first, so the pixels can be sized outside them.
bool readHeader(Decoder& d, std::span<const std::uint8_t> data) {
    installErrorManager(d.err);
    d.cinfo.err = &d.err.pub;
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.src.init_source = memSrcInit;
    d.src.fill_input_buffer = memSrcFill;
    d.src.skip_input_data = memSrcSkip;
    d.src.resync_to_restart = jpeg_resync_to_restart;
    d.src.term_source = memSrcTerm;
    d.src.next_input_byte = data.data();
    d.src.bytes_in_buffer = data.size();
    d.cinfo.src = &d.src;
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return false;
    // Has to be chosen after the header is read, which sets a default, and before decompression
    // starts, which fixes the conversion.
    d.cinfo.out_color_space = d.cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    return true;
}

bool readPixels(Decoder& d, std::uint8_t* pixels, std::size_t stride) {
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = pixels + stride * d.cinfo.output_scanline;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

} // namespace

std::optional<DecodedJpeg> decodeJpeg(std::span<const std::uint8_t> data) {
    if (data.empty()) return std::nullopt;
    Decoder d;
    if (!readHeader(d, data)) return std::nullopt;
    DecodedJpeg out;
    out.width = static_cast<int>(d.cinfo.image_width);
    out.height = static_cast<int>(d.cinfo.image_height);
    out.components = d.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    const std::size_t stride = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.components);
    try {
        // A 100 x 50 colour picture has a stride of 300 and takes 15000 bytes. The allocation sits
        // between the two guarded steps, so no jump can pass over it.
        out.pixels.resize(stride * static_cast<std::size_t>(out.height));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!readPixels(d, out.pixels.data(), stride)) return std::nullopt;
    return out;
}

} // namespace pexora::jpeg
