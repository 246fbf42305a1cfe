/*
 * Runs one colour conversion over the 16-bit RGB samples of a job. convertImage does it in one
 * call: startColourConversion builds the start record and opens the conversion, convertLines sends
 * each line through a side buffer and back into the image, and endColourConversion closes it. A
 * caller that feeds blocks as they arrive makes those three calls itself, in that order. The
 * conversion's state sits behind the engine's calls and not in an object here, so a successful
 * start must be paired with one end, on error paths too.
 */
#include "scanlib/core/colour/colour_matching.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_paths.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib {

namespace {

struct StatusPair {
    ColourStatus colour;
    StatusCode status;
};

// Searched from the top by mapColourStatus. A status that is neither COLOUR_OK nor in this table
// comes out as STATUS_FAILED, so a new library status needs a row here to reach the host as
// anything more precise.
constexpr std::array<StatusPair, 8> kColourStatuses{{
    {COLOUR_NO_MEMORY, STATUS_NO_MEMORY},
    {COLOUR_SINGULAR_MATRIX, STATUS_COLOR_MATCHING_FAILED},
    {COLOUR_UNSUPPORTED, STATUS_PROFILE_ERROR},
    {17, STATUS_PROFILE_NOT_FOUND},
    {COLOUR_OPEN_FAILED, STATUS_PROFILE_OPEN_FAILED},
    {COLOUR_READ_FAILED, STATUS_PROFILE_BROKEN},
    {COLOUR_TAG_ABSENT, STATUS_PROFILE_INCOMPLETE},
    {21, STATUS_PROFILE_WRONG_DEVICE},
}};

constexpr std::uint8_t kRgb = 3;

bool previewAction(ActionCode action) { return action == ACTION_PRESCAN || action == ACTION_INDEX_SCAN; }

} // namespace

ColourEngine colourEngineOf(const DeviceLayerApi& api) {
    ColourEngine engine;
    // All five entry points or none: one missing pointer returns the engine empty, so its bool
    // test is false and startColourConversion refuses the job before anything is called.
    if (!api.colourInit || !api.colourExec || !api.colourEnd || !api.colourInputChannels || !api.colourOutputChannels)
        return engine;
    engine.init = [f = api.colourInit](const ConversionInit& init) { return f(&init); };
    engine.exec = api.colourExec;
    engine.end = api.colourEnd;
    engine.inputChannels = api.colourInputChannels;
    engine.outputChannels = api.colourOutputChannels;
    return engine;
}

StatusCode mapColourStatus(ColourStatus status) {
    if (status == COLOUR_OK) return STATUS_OK;
    for (const auto& pair : kColourStatuses)
        if (pair.colour == status) return pair.status;
    return STATUS_FAILED;
}

bool buildColourStart(std::int32_t modelType, ActionCode action, const ScanJobParams& p, ColourStart& out) {
    // Clearing the whole record also zeroes the path buffer, and that supplies the terminator the
    // memcpy below does not write.
    out = ColourStart{};
    const auto path = scannerProfilePath(modelType, p.filmType);
    if (!path) return false;
    const std::string text = path->string();
    // The comparison is >= because one char must stay zero as the terminator: with 256 chars a
    // path of 255 fits and one of 256 is refused.
    if (text.size() >= out.profilePath.size()) return false;  // never a cut path
    std::memcpy(out.profilePath.data(), text.data(), text.size());

    ConversionInit& init = out.init;
    init.inKind = CONVERSION_KIND_ICC;
    // This points into out itself, so a copied or moved ColourStart would still refer to the old
    // buffer. The record has to stay where it is until init has returned.
    init.inPath = out.profilePath.data();
    // Previews go to the monitor when there is one; other jobs when colorSpace asks for it.
    const bool toMonitor = previewAction(action) ? p.monitorProfile != nullptr : (p.colorSpace == 0 || p.colorSpace == 1);
    // With a monitor profile as target the kind is ICC and outPath names the profile. Otherwise
    // colorSpace itself is passed on as the kind and there is no path.
    init.outKind = toMonitor ? CONVERSION_KIND_ICC : p.colorSpace;
    init.outPath = toMonitor ? p.monitorProfile : nullptr;
    init.mode = PCS_MODE_XYZ_ADAPTATION;
    init.bitsPerSample = 16;
    init.noShift = 0;
    init.width = p.cropWidth;
    init.lineCount = p.cropHeight;
    init.previewFlag = previewAction(action) ? 1 : 0;
    init.reserved = 0;
    return true;
}

StatusCode startColourConversion(const ColourEngine& engine, std::int32_t modelType, ActionCode action,
                                 const ScanJobParams& params) {
    ColourStart start;
    if (!engine || !buildColourStart(modelType, action, params, start)) return STATUS_COLOR_MATCHING_FAILED;
    // A failed init is followed by end as well, so the caller has nothing to close after any
    // status other than STATUS_OK from this function.
    if (const ColourStatus s = engine.init(start.init); s != COLOUR_OK) {
        (void)engine.end();
        return mapColourStatus(s);
    }
    // Lines are converted in place through a buffer of three samples a pixel: a conversion that
    // takes or gives any other count (a CMYK output profile) would write past them.
    if (engine.inputChannels() != kRgb || engine.outputChannels() != kRgb) {
        (void)engine.end();
        return STATUS_COLOR_MATCHING_FAILED;
    }
    return STATUS_OK;
}

StatusCode convertLines(const ColourEngine& engine, std::uint16_t* samples, const ColourLineContext& ctx,
                        std::uint32_t width, std::uint32_t lineCount) {
    // Widened before the multiplication, so the sample count is computed in size_t: a width of
    // 70000 gives 210000 samples a line.
    const std::size_t lineSamples = 3 * static_cast<std::size_t>(width);
    std::uint16_t* line = ctx.lineBuffer;
    std::fill_n(line, lineSamples, std::uint16_t{0});
    // Wide counters: a block or image of more than 65535 lines or pixels is converted whole.
    for (std::size_t i = 0; i < lineCount; ++i) {
        std::uint16_t* source = samples + i * lineSamples;
        if (ctx.preTablesOn) {
            const std::uint16_t* r = ctx.preTables[0];
            const std::uint16_t* g = ctx.preTables[1];
            const std::uint16_t* b = ctx.preTables[2];
            for (std::size_t j = 0; j < lineSamples; j += 3) {
                // The raw 16-bit sample is the index, so each table needs all 65536 entries; a
                // sample of 65535 reads the last one.
                line[j] = r[source[j]];
                line[j + 1] = g[source[j + 1]];
                line[j + 2] = b[source[j + 2]];
            }
        } else {
            std::memcpy(line, source, lineSamples * sizeof(std::uint16_t));
        }
        // The copy in line is the input and the image line is the output, which is how the image
        // is converted in place. On an error the lines before this one are already converted.
        if (const ColourStatus s = engine.exec(line, source); s != COLOUR_OK) return mapColourStatus(s);
    }
    return STATUS_OK;
}

StatusCode endColourConversion(const ColourEngine& engine) {
    if (!engine) return STATUS_OK;
    return mapColourStatus(engine.end());
}

StatusCode convertImage(const ColourEngine& engine, std::int32_t modelType, ActionCode action,
                        const ScanJobParams& params, const JobBuffers& buffers, std::uint16_t* image) {
    // No end is needed on this return, because startColourConversion has closed whatever it
    // opened.
    if (const StatusCode s = startColourConversion(engine, modelType, action, params); s != STATUS_OK) return s;
    ColourLineContext ctx;
    ctx.lineBuffer = static_cast<std::uint16_t*>(buffers.slot(kSlotColourMatchingLine).ptr);
    if (isNegativeFilm(params.filmType)) {
        for (int c = 0; c < 3; ++c)
            ctx.preTables[static_cast<std::size_t>(c)] = static_cast<const std::uint16_t*>(buffers.slot(kSlotPreTable0 + c).ptr);
        ctx.preTablesOn = true;
    }
    // Stands as the result when the line buffer or a needed pre-table was not allocated. The
    // conversion has been started by then, so control still runs on to the end call.
    StatusCode converted = STATUS_NO_MEMORY;
    const bool tablesThere = !ctx.preTablesOn || (ctx.preTables[0] && ctx.preTables[1] && ctx.preTables[2]);
    if (ctx.lineBuffer && tablesThere)
        converted = convertLines(engine, image, ctx, static_cast<std::uint32_t>(params.cropWidth),
                                 static_cast<std::uint32_t>(params.cropHeight));
    const StatusCode ended = endColourConversion(engine);
    // A failed line outranks a failed end, since it is the earlier cause.
    return converted != STATUS_OK ? converted : ended;
}

} // namespace pexora::scanlib
