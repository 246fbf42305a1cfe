/*
 * Works out how a job's exposure is split between the device and the lookup tables.
 * prepareJobTables points table descriptors at the job's buffers, has buildJobLuts fill them from
 * film curves and host tables, then derives the device exposure from what the tables left over. A
 * gain must land in one place only: in the device exposure, in a table, or, for a preview, in the
 * later delivery step. The buffers therefore have to be allocated, and the exposure result known,
 * before either function is called.
 */
#include "scanlib/core/jobs/job_tables.h"

#include <algorithm>

#include "scanlib/core/exposure/table_composer.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kEntries = 65536;

int channelCount(FilmModeCode type) { return isColourFilm(type) ? 3 : 1; }

bool usesChannelGains(FilmFormatBit format, FilmModeCode type) { return isGlasslessOrUniversal(format, type); }

// min(65535, trunc(j × k + 0.5)): the index a factor k moves entry j to.
std::uint32_t scaledIndex(std::uint32_t j, double k) {
    // The limits are tested on the double, since converting an out-of-range value to an integer is
    // undefined. With k = 1.5, entry 1000 gives 1500 and entry 50000 is held at 65535.
    const double v = j * k + 0.5;
    return v >= 65535.0 ? 65535u : v > 0.0 ? static_cast<std::uint32_t>(v) : 0u;
}

// The first three factors of the frame's restoration record; a missing or zero factor counts as
// 1.0, so that nothing is divided by zero.
std::array<double, 3> restorationReference(const ScanJobParams& p, const ModelData& data) {
    std::array<double, 3> r{1.0, 1.0, 1.0};
    if (const auto key = frameKeyIndex(p.filmFormat, p.frameNumber)) {
        const ExposureRecord e = readExposureRecord(data.restorationState.exposureRecords[static_cast<std::size_t>(*key)]);
        for (std::size_t c = 0; c < 3; ++c)
            if (e.factors[c] != 0.0) r[c] = e.factors[c];
    }
    return r;
}

// The exposure record the film curves read: the film's with aeMode 1, else the frame's. A frame
// outside the caches reads the job's own result.
ExposureRecord curveExposure(const JobTableRequest& r) {
    const ScanJobParams& p = r.params;
    if ((p.options & SCAN_OPTION_AE_AREA) && p.aeMode == 1) {
        const auto format = formatIndexOf(p.filmFormat);
        const auto film = filmIndexOf(p.filmType);
        // The film's record sits at format × 15 + film, so format 2 with film 3 reads record 33.
        // The frame number takes no part in that index but must still be a cacheable one.
        if (format && film && frameSlotIndex(p.filmFormat, p.filmType, p.frameNumber))
            return readExposureRecord(r.modelData.filmExposureRecords[static_cast<std::size_t>(*format * 15 + *film)]);
        return r.exposure;
    }
    if (const auto slot = frameSlotIndex(p.filmFormat, p.filmType, p.frameNumber))
        return readExposureRecord(std::span<const std::uint8_t, kExposureRecordBytes>(
            r.modelData.frameExposureRecords[static_cast<std::size_t>(*slot)].data(), kExposureRecordBytes));
    return r.exposure;
}

// table[j] = source[min(65535, trunc(j × k + 0.5))], both 65536 entries of the given widths.
void stretchInto(const ChannelTable& out, const ChannelTable& source, double k) {
    // out and source must be different tables: with k below 1 the loop reads entries lower than j,
    // which an in-place run would already have overwritten.
    for (std::uint32_t j = 0; j < kEntries; ++j) setTableEntry(out, j, tableEntry(source, scaledIndex(j, k)));
}

void fillScaledIdentity(const ChannelTable& out, double k) {
    for (std::uint32_t j = 0; j < kEntries; ++j) setTableEntry(out, j, scaledIndex(j, k));
}

} // namespace

StatusCode buildJobLuts(const JobTableRequest& r, const std::array<ChannelTable, 3>& preTables,
                        const std::array<ChannelTable, 3>& toneTables, std::array<double, 3>& deviceFactors) {
    const ScanJobParams& p = r.params;
    const JobView job{r.action, p};
    const int ch = channelCount(p.filmType);
    const bool aeArea = measuredExposure(p, r.measured);
    // Curves follow the stored record only for a measured exposure; otherwise they follow the
    // result the caller passed in.
    const ExposureRecord E = aeArea ? curveExposure(r) : r.exposure;
    const ChannelGains gE = computeExposureGains(r.facts.modelType, p.filmType, p.exposure, aeArea);
    ToneCurveBuilder curves;
    TableComposer composer;
    auto dispatch = [&](const std::array<ChannelTable, 3>& into) {
        // The no-glass bit is masked off, so a film has the same curves with and without glass.
        const CurveRequest request{p.filmType & ~FILM_MODE_NO_GLASS, static_cast<std::uint8_t>(aeArea ? 0 : 1),
                                   r.facts.modelType, E, into.data()};
        return curves.dispatch(request) == 0;
    };
    const bool cm = usesColourMatching(p.options, p.filmType, p);
    const auto base = jobBaseGains(r.facts, p.filmFormat, p.filmType, cm);
    // Set before any branch, because only the plain path at the end stores a composition factor
    // here.
    for (int c = 0; c < ch; ++c) deviceFactors[static_cast<std::size_t>(c)] = 1.0;
    auto host = [&](int c) { return p.toneTables[c]; };

    if (usesRestorationStage(job)) {
        if (rocRequested(p.options, p.filmType)) {
            // With ROC no film curve is built: the host's tables alone become the tone tables, and
            // a channel without one is left unfilled.
            for (int c = 0; c < 3; ++c)
                if (host(c).table && resampleLut(host(c), toneTables[static_cast<std::size_t>(c)]) != 0) return STATUS_FAILED;
            return STATUS_OK;
        }
        // T1 receives the plain curve and T2 its stretched copy. The roles swap with colour
        // matching so that the stretched curve ends up in the pre-tables, applied ahead of the
        // conversion, and otherwise in the tone tables.
        const auto& T1 = cm ? toneTables : preTables;
        const auto& T2 = cm ? preTables : toneTables;
        const auto ref = restorationReference(p, r.modelData);
        if (isNegativeFilm(p.filmType)) {
            if (!dispatch(T1)) return STATUS_FAILED;
            for (std::size_t c = 0; c < 3; ++c) {
                if (!T1[c].table || !T2[c].table) continue;
                // The restoration job's device exposure carries no gains, so they move into the
                // table index. With base 2.0, gain 1.5 and reference 1.2, k is 2.5 and entry 1000
                // reads the curve at 2500.
                const double k = aeArea ? gE[c] : base[c] * gE[c] / ref[c];
                stretchInto(T2[c], T1[c], k);
            }
        } else {
            if (!cm && !dispatch(T1)) return STATUS_FAILED;
            for (std::size_t c = 0; c < 3; ++c) {
                if (!T2[c].table) continue;
                // Positive film with a measured exposure also takes the record's factor, and both
                // cases divide by the reference, which restorationReference keeps from being zero.
                const double k = (aeArea ? gE[c] * E.factors[c] : base[c] * gE[c]) / ref[c];
                if (cm) fillScaledIdentity(T2[c], k);
                else if (T1[c].table) stretchInto(T2[c], T1[c], k);
            }
        }
        for (int c = 0; c < 3; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            if (!host(c).table) continue;
            if (cm) {
                // This overwrites the curve held in T1, which is no longer needed once T2 has been
                // stretched from it.
                if (resampleLut(host(c), toneTables[cc]) != 0) return STATUS_FAILED;
                continue;
            }
            double factor = 1.0;
            // T1 now serves as scratch space for the composition. Its factor cannot go to the
            // device in a restoration job, so the stretch back into the tone table absorbs it.
            if (composer.composeLut16(T2[cc], host(c), T1[cc], &factor) != 0) return STATUS_FAILED;
            stretchInto(toneTables[cc], T1[cc], factor);
        }
        return STATUS_OK;
    }

    if (cm) {
        // Only negative film needs a curve ahead of the conversion; for positive film the
        // pre-tables are left unfilled.
        if (isNegativeFilm(p.filmType) && !dispatch(preTables)) return STATUS_FAILED;
        for (int c = 0; c < 3; ++c)
            if (host(c).table && resampleLut(host(c), toneTables[static_cast<std::size_t>(c)]) != 0) return STATUS_FAILED;
        return STATUS_OK;
    }

    if (!dispatch(preTables)) return STATUS_FAILED;
    for (int c = 0; c < ch; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        if (!host(c).table) {
            // Without a host table the film curve itself becomes the tone table, converted to that
            // table's entry width.
            if (resampleLut(preTables[cc], toneTables[cc]) != 0) return STATUS_FAILED;
            continue;
        }
        if (composer.composeLut16(preTables[cc], host(c), toneTables[cc], &deviceFactors[cc]) != 0) return STATUS_FAILED;
        if (isPreviewJob(job) && deviceFactors[cc] != 1.0) {
            // A preview applies no device factor: it is folded into the table instead.
            for (std::uint32_t j = 0; j < kEntries; ++j) setTableEntry(preTables[cc], j, tableEntry(toneTables[cc], j));
            // The copy into the pre-table comes first because stretchInto cannot work in place;
            // the pre-table's curve is lost, having already been composed.
            stretchInto(toneTables[cc], preTables[cc], deviceFactors[cc]);
            // Reset so that prepareJobTables does not multiply the same factor into the device
            // exposure as well.
            deviceFactors[cc] = 1.0;
        }
    }
    return STATUS_OK;
}

StatusCode prepareJobTables(const JobTableRequest& r, JobTables& out) {
    out = JobTables{};
    const ScanJobParams& p = r.params;
    const JobView job{r.action, p};
    const bool aeArea = measuredExposure(p, r.measured);
    ChannelGains g{1.0, 1.0, 1.0};
    // A preview keeps gains of 1.0 here because deliverWholeImage applies them to the image;
    // computing them in both places would apply them twice.
    if (!isPreviewJob(job)) g = computeExposureGains(r.facts.modelType, p.filmType, p.exposure, aeArea);
    const int ch = channelCount(p.filmType);
    const bool restoration = usesRestorationStage(job);
    const auto& e = r.exposure.factors;

    if ((p.options & SCAN_OPTION_TONE_TABLES) && p.filmType != FILM_MODE_COLOUR_RAW) {
        const bool eightBit = deviceDeliversFinal8Bit(r.facts, r.action, p);
        for (int c = 0; c < 3; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            out.preTables[cc] = {r.buffers.slot(kSlotPreTable0 + c).ptr, TABLE_SIZE_65536, 4};
            out.toneTables[cc] = {r.buffers.slot(kSlotToneTable0 + c).ptr, TABLE_SIZE_65536, eightBit ? 0 : 4};
        }
        std::array<double, 3> f{1.0, 1.0, 1.0};
        if (buildJobLuts(r, out.preTables, out.toneTables, f) != STATUS_OK) return STATUS_FAILED;
        // For a restoration job the gains already sit in the tables, so the device gets the bare
        // result. Otherwise all three multiply: 1.25 × 2.0 × 0.4 gives 1.0.
        for (std::size_t c = 0; c < 3; ++c) out.deviceExposure[c] = restoration ? e[c] : f[c] * g[c] * e[c];
        // The line stages look 16-bit tables up; 8-bit tables travel to the device instead.
        if (!eightBit)
            for (int c = 0; c < ch; ++c)
                out.lineLuts[static_cast<std::size_t>(c)] = static_cast<const std::uint16_t*>(out.toneTables[static_cast<std::size_t>(c)].table);
        // Mono film uses channel 0 only; clearing the other descriptors keeps unfilled buffers
        // from being taken for tables.
        for (int c = ch; c < 3; ++c) out.toneTables[static_cast<std::size_t>(c)] = ChannelTable{};
    } else if (restoration && !isNegativeFilm(p.filmType)) {
        const auto base = jobBaseGains(r.facts, p.filmFormat, p.filmType, false);
        const auto ref = restorationReference(p, r.modelData);
        for (int c = 0; c < 3; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            // With no host tables or curves in play, the table is a straight line that carries the
            // gain. lineLuts stays unset on this path.
            const double k = (aeArea ? e[cc] : base[cc]) * g[cc] / ref[cc];
            out.toneTables[cc] = {r.buffers.slot(kSlotToneTable0 + c).ptr, TABLE_SIZE_65536, 4};
            if (out.toneTables[cc].table) fillScaledIdentity(out.toneTables[cc], k);
            out.deviceExposure[cc] = e[cc];
        }
    } else {
        // No table carries a gain here, so the device exposure takes it whole; for mono film,
        // channels 1 and 2 stay at 1.0.
        for (int c = 0; c < ch; ++c) out.deviceExposure[static_cast<std::size_t>(c)] = e[static_cast<std::size_t>(c)] * g[static_cast<std::size_t>(c)];
    }
    out.deviceExposure[3] = usesChannelGains(p.filmFormat, p.filmType) ? r.facts.ext.channelGains[3] : 1.0;
    return STATUS_OK;
}

} // namespace pexora::scanlib
