// Reading and line assembly of the USB film scanner: raw image data read in chunks and turned
// into the lines the caller asked for (12-bit scaling, infrared joined, grey from green, colour
// line-gap compensation, horizontal and vertical resampling, mirroring).
#include <algorithm>
#include <cstring>

#include "devicelayer/usb/usb_driver_core.h"
#include "devicelayer/usb/usb_line_ops.h"

namespace pexora::devicelayer::usb {

namespace {

// Upper limits in bytes for one raw chunk. AllocScanBuffers takes the smaller one when scanFlag40_
// is set and rounds down to whole lines: with raw lines of 10000 bytes the buffer holds 60000
// bytes (6 lines), or 40000 bytes (4 lines) with the flag.
constexpr std::uint32_t kChunkLimit = 65536, kChunkLimit40 = 40960;
constexpr std::size_t kAccumulatorSamples = 65536;

// Built from single bytes, so it works at odd addresses and gives the same value whatever the byte
// order of the host.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

// Sizes the buffers from geo_, so the scan geometry must be set first. The line lengths are saved
// because the reading code works from the saved copies. When memory runs out, the buffers already
// made are emptied again and the state becomes CalibrationMemory.
int UsbDriverCore::AllocScanBuffers() {
    savedOutBytesPerLine_ = geo_.outBytesPerLine;
    savedRawBytesPerLine_ = geo_.rawBytesPerLine;
    const std::uint32_t rawLine = geo_.rawBytesPerLine;
    if (rawLine == 0) return 0;
    const std::uint64_t limit = scanFlag40_ ? kChunkLimit40 : kChunkLimit;
    std::uint64_t size = std::min(geo_.rawBytesLeft, limit) / rawLine * rawLine;
    if (size == 0 && geo_.rawBytesLeft >= rawLine) size = rawLine;  // a line longer than the limit
    try {
        raw_.assign(size, 0);
        // size counts one part of a line. With infrared a line arrives as an infrared part
        // followed by one visible part, or by two with doubleInfrared, hence the factor 2 or 3.
        infrared_.assign(infraredFlag_ ? (geo_.doubleInfrared ? 3 : 2) * size : 0, 0);
        // Room for four channels at the wider of the raw and output widths, since VerticalStep
        // indexes the accumulator by sample and not by pixel.
        const std::size_t lineSamples = std::size_t{std::max(geo_.rawPixels, geo_.outPixels)} * 4;
        accumulator_.assign(std::max(kAccumulatorSamples, lineSamples), 0);
        ring_.assign(geo_.ringEntries, RingEntry{});
        for (auto& e : ring_) e.line.assign(rawLine, 0);
    } catch (const std::bad_alloc&) {
        FreeScanBuffers();
        driverState_ = state::CalibrationMemory;
        return 0;
    }
    carry_.clear();
    carryPos_ = 0;
    rawLinesInBuffer_ = static_cast<std::uint32_t>(size / rawLine);
    for (auto& c : cursor_) c = 0;
    // ResampleAlignedLines clears the entry at this cursor and steps on before it fills a line.
    // Starting at the last entry makes entry 0 the first aligned line, where the channel cursors
    // start too.
    outCursor_ = ring_.empty() ? 0 : static_cast<std::uint32_t>(ring_.size() - 1);
    // Starting at a full unit makes the first raw line complete an output line at once: position_
    // drops to 0, the line gets the whole weight and comes out unchanged.
    position_ = geo_.unit;
    weightSum_ = 0;
    return 1;
}

// Also resets the carry cursor, so no assembled line of an ended scan can still be handed out.
void UsbDriverCore::FreeScanBuffers() {
    raw_ = {};
    infrared_ = {};
    accumulator_ = {};
    ring_ = {};
    carry_ = {};
    carryPos_ = 0;
}

// ---------------------------------------------------------------------------------------------

int UsbDriverCore::ReadScanLines(std::int32_t index, std::int32_t, std::span<std::uint8_t> buffer) {
    if (!geo_.scanRunning) {
        driverState_ = state::NotScanning;
        return 0;
    }
    if (geo_.readFailed) {
        // A failed scan stays failed, with the reason of its failure.
        driverState_ = failedState_;
        return 0;
    }
    // Once the whole image is delivered, a further read succeeds without touching the buffer; the
    // OutOfRange state is what tells the caller that nothing was stored.
    if (geo_.outputBytesLeft == 0) {
        driverState_ = state::OutOfRange;
        return 1;
    }
    if (carryPos_ >= carry_.size()) {
        geo_.outBytesPerLine = savedOutBytesPerLine_;
        geo_.rawBytesPerLine = savedRawBytesPerLine_;
    }
    const std::uint32_t lineBytes = callerLineBytes();
    std::uint64_t size = buffer.size();
    // With infrared, a buffer that ends in a partial line is cut to whole lines; otherwise it is
    // refused below. For lines of 400 bytes, a buffer of 1000 bytes is used up to 800 with
    // infrared and fails with OutOfRange without it.
    if (infraredFlag_) size = size / lineBytes * lineBytes;
    if (lineBytes == 0 || size % lineBytes != 0) {
        driverState_ = state::OutOfRange;
        return 0;
    }
    // Near the end of the scan the request shrinks to what is still due, so the last read may fill
    // just the start of the buffer and still succeed.
    const std::uint64_t n = std::min(size, geo_.outputBytesLeft);
    const auto requested = static_cast<std::uint32_t>(n / lineBytes * lineBytes);
    const std::uint64_t rawBefore = geo_.rawBytesLeft;
    std::uint32_t produced = 0;
    int r = FetchImageBlock(index, buffer.data(), requested, produced);
    if (r && produced < requested) {
        // The device's lines ran out before the lines asked for: the rest of the caller's buffer
        // holds nothing of this scan, so the read fails rather than hand it over.
        driverState_ = state::Unknown;
        r = 0;
    }
    if (deviceOptions_ & 0x1000) {
        geo_.rawBytesLeft = rawBefore;  // the multi-sample form reads the same lines again
    } else {
        // A failed read counts the full amount asked for as used up. The inner minimum keeps the
        // unsigned counter from wrapping below zero.
        geo_.outputBytesLeft -= std::min<std::uint64_t>(r ? produced : n, geo_.outputBytesLeft);
    }
    if (r) return 1;
    // The failure is latched together with its state, because later commands may change
    // driverState_ while further reads must still report the first reason.
    geo_.readFailed = true;
    geo_.skipHomeOnStop = true;
    failedState_ = driverState_;
    if (driverState_ == state::DeviceCondition1) FreeScanBuffers();
    return 0;
}

std::uint32_t UsbDriverCore::widenedPixelsFirst() const {
    // The horizontal resampler maps the full raw width onto the output, so nothing is skipped
    // then. A mirrored copy of 1010 raw pixels to 1000 output pixels skips the first 10.
    const bool copied = geo_.resampleKind != 1;
    return geo_.mirrorLines && copied && geo_.rawPixels > geo_.outPixels ? geo_.rawPixels - geo_.outPixels : 0;
}

// The saved length stands for three channels. From 3000 bytes, grey gives 1000 and infrared gives
// 4000; grey is tested first and wins when both are set.
std::uint32_t UsbDriverCore::callerLineBytes() const {
    const std::uint32_t out = savedOutBytesPerLine_;
    if (geo_.greyAsColour) return out / 3;
    return infraredFlag_ ? out / 3 * 4 : out;
}

int UsbDriverCore::FetchImageBlock(std::int32_t index, std::uint8_t* out, std::uint32_t requested,
                                   std::uint32_t& produced) {
    produced = 0;
    // Line-gap compensation needs both option bit 0x10 and image type 4. Both paths fill out with
    // unmirrored lines, so mirroring comes last and runs once over the lines produced; lines still
    // waiting in the carry stay unmirrored until they are copied out.
    const bool lineGap = (deviceOptions_ & 0x10) && geo_.imageType == 4;
    const int r = lineGap ? ResampleAlignedLines(index, out, requested, produced)
                          : AssembleImageBlock(index, out, requested, produced);
    if (!r) return 0;
    if (geo_.mirrorLines) {
        const std::uint32_t lineBytes = callerLineBytes();
        for (std::uint32_t at = 0; lineBytes && at + lineBytes <= produced; at += lineBytes) MirrorLine(out + at);
    }
    return 1;
}

// Reverses the pixels of one output line: bits for line art and halftone, whole pixels of the
// line's own width otherwise.
void UsbDriverCore::MirrorLine(std::uint8_t* line) const {
    const std::uint32_t pixels = geo_.outPixels, lineBytes = callerLineBytes();
    if (pixels == 0) return;
    if (geo_.imageType <= 1) {
        // The bits are gathered from a copy because source and target are the same line. With 10
        // pixels, output bit 0 comes from pixel 9, which is mask 0x40 of byte 1; the unused bits
        // at the end of the line stay zero.
        std::vector<std::uint8_t> copy(line, line + lineBytes);
        std::fill(line, line + lineBytes, std::uint8_t{0});
        for (std::uint32_t i = 0; i < pixels && i / 8 < lineBytes; ++i) {
            const std::uint32_t from = pixels - 1 - i;
            if (copy[from / 8] & (0x80 >> (from % 8))) line[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        }
        return;
    }
    MirrorPixels(line, pixels, lineBytes / pixels);
}

// Weighted averaging of input lines, with at most one output line for each input line. The state
// lives in position_, weightSum_ and accumulator_, so lines must arrive in order and a resampled
// line may span two chunks. verticalStep must not exceed unit, or position_ could pass twice the
// unit and the weight u - position_ would wrap.
bool UsbDriverCore::VerticalStep(const std::uint8_t* line, std::uint8_t* out, std::uint32_t samples, bool wide) {
    const std::uint64_t u = geo_.unit;
    auto at = [&](std::uint32_t i) -> std::uint64_t { return wide ? le16(line + 2 * i) : line[i]; };
    bool emitted = false;
    if (position_ < u) {
        for (std::uint32_t i = 0; i < samples; ++i) accumulator_[i] += u * at(i);
        weightSum_ += u;
    } else {
        // This line straddles the end of an output line and is split. With unit 100, step 60 and
        // position 120, position_ becomes 20 and the weight 80; after one full line before it, the
        // result is (100 * previous + 80 * this) / 180. The remaining weight of 20 opens the next
        // output line.
        position_ -= u;
        const std::uint64_t w = u - position_;
        weightSum_ += w;
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::uint64_t s = at(i);
            const std::uint64_t v = weightSum_ ? (accumulator_[i] + w * s) / weightSum_ : s;
            if (wide) putLe16(out + 2 * i, static_cast<std::uint16_t>(v));
            else out[i] = static_cast<std::uint8_t>(v);
            accumulator_[i] = position_ * s;
        }
        weightSum_ = position_;
        emitted = true;
    }
    position_ += geo_.verticalStep;
    return emitted;
}

// Alternates between emptying the carry and refilling it from the device until the request is met.
// A chunk may give more lines than asked for, and the surplus waits in the carry for the next
// call; a chunk that gives none just leads to another read.
int UsbDriverCore::AssembleImageBlock(std::int32_t index, std::uint8_t* out, std::uint32_t requested,
                                      std::uint32_t& produced) {
    const std::uint32_t rawLine = savedRawBytesPerLine_;
    while (produced < requested) {
        if (carryPos_ < carry_.size()) {
            const std::size_t n = std::min<std::size_t>(carry_.size() - carryPos_, requested - produced);
            std::memcpy(out + produced, carry_.data() + carryPos_, n);
            produced += static_cast<std::uint32_t>(n);
            carryPos_ += n;
            if (produced == requested) return 1;
        }
        std::uint64_t chunk;
        if (geo_.oneLinePerRead) {
            chunk = rawLine;
        } else if (deviceOptions_ & 0x200) {
            // Reads no more raw lines than output lines are still wanted, limited by the buffer.
            // When that comes to zero, the rest of the scan is taken instead.
            const std::uint32_t lineBytes = callerLineBytes();
            chunk = std::min<std::uint64_t>(std::uint64_t{(requested - produced) / std::max(lineBytes, 1u)} * rawLine, raw_.size());
            if (chunk == 0) chunk = geo_.rawBytesLeft;
        } else {
            chunk = raw_.size();
        }
        chunk = std::min(chunk, geo_.rawBytesLeft);
        // Raw data has run out. This is no failure here: produced stays below requested, and
        // ReadScanLines turns that into one.
        if (chunk == 0) return 1;
        // rawBytesLeft counts a single part per line, so with doubleInfrared a chunk of 20000
        // bytes lowers it by 20000 while 60000 bytes are read.
        geo_.rawBytesLeft -= chunk;
        const std::uint32_t parts = infraredFlag_ ? (geo_.doubleInfrared ? 3 : 2) : 1;
        std::vector<std::uint8_t>& source = infraredFlag_ ? infrared_ : raw_;
        if (source.size() < parts * chunk) source.resize(parts * chunk);
        const std::span<std::uint8_t> read(source.data(), parts * chunk);
        if (!ReadData(index, datatype::Image, read)) return 0;
        // This replaces the carry, which is safe to lose here because the copy above returns
        // unless it has used the carry up.
        AssembleRawChunk(read);
    }
    return 1;
}

// Each raw line goes through channel assembly, then the horizontal and then the vertical step,
// where they apply. Incomplete data at the end of source is ignored. The vertical step's state
// carries over from the previous chunk, so chunks must be passed in reading order.
std::size_t UsbDriverCore::AssembleRawChunk(std::span<std::uint8_t> source) {
    const bool infrared = infraredFlag_;
    const std::uint32_t channels = geo_.greyAsColour ? 1 : infrared ? 4 : 3;
    const bool wide = geo_.wideSamples;
    const bool scale = wide && channelModel_ != 2;  // 12-bit words become 16-bit
    const std::uint32_t sampleBytes = wide ? 2 : 1;
    const std::uint32_t rawLine = savedRawBytesPerLine_;
    const std::uint32_t parts = infrared ? (geo_.doubleInfrared ? 3 : 2) : 1;
    const std::uint32_t outLine = geo_.outPixels * channels * sampleBytes;
    // In the reverse form the device reads each line right to left, so the pixels that widen a
    // line beyond the window's right edge come first; a copy keeps the window's own pixels.
    const std::uint32_t skip = widenedPixelsFirst();
    const std::uint32_t pixels = geo_.rawPixels - skip;
    const std::uint32_t assembledLine = pixels * channels * sampleBytes;
    if (rawLine == 0) return 0;
    assembled_.resize(assembledLine);
    horizontal_.resize(outLine);
    const auto lines = static_cast<std::uint32_t>(source.size() / (std::size_t{parts} * rawLine));
    // Sized for one output line per raw line, the most that can result; the vertical step may give
    // fewer, and the size is cut to the bytes filled at the end.
    carry_.resize(std::size_t{lines} * outLine);
    carryPos_ = 0;
    std::size_t filled = 0;
    for (std::uint32_t l = 0; l < lines; ++l) {
        std::uint8_t* line = source.data() + std::size_t{l} * parts * rawLine;
        const std::size_t skipped = std::size_t{skip} * 3 * sampleBytes;
        // The infrared part comes first in the line and the visible part follows it. Both skip the
        // same widening pixels, so infrared and colour stay on the same film spot.
        const std::uint8_t* visible = (infrared ? line + rawLine : line) + skipped;
        const std::uint8_t* infraredPart = line + skipped;
        if (infrared && geo_.doubleInfrared) {
            // The two visible parts averaged; 16-bit samples only.
            std::uint8_t* second = line + rawLine;
            const std::uint8_t* third = line + 2 * rawLine;
            for (std::uint32_t i = 0; i + 1 < rawLine; i += 2)
                putLe16(second + i, static_cast<std::uint16_t>((le16(second + i) + le16(third + i)) / 2));
        }
        // Assemble the raw line in the output's channel form; whole lines go straight to the
        // carry when no horizontal step changes them.
        const bool direct = geo_.resampleKind != 1 && geo_.resampleMode != 1 && assembledLine >= outLine;
        std::uint8_t* target = direct ? carry_.data() + filled : assembled_.data();
        const std::uint32_t count = direct ? geo_.outPixels : pixels;
        // Four bits move the 12-bit maximum 0x0FFF to 0xFFF0. With channelModel_ 2 the words are
        // passed on unchanged.
        const unsigned shift = scale ? 4 : 0;
        if (wide) {
            auto* dst = reinterpret_cast<std::uint16_t*>(target);
            const auto* vis = reinterpret_cast<const std::uint16_t*>(visible);
            const auto* ir = reinterpret_cast<const std::uint16_t*>(infraredPart);
            if (geo_.greyAsColour) {
                // Grey is the green sample, the second of the three in a pixel.
                for (std::uint32_t p = 0; p < count; ++p) dst[p] = static_cast<std::uint16_t>(vis[p * 3 + 1] << shift);
            } else if (infrared) {
                for (std::uint32_t p = 0; p < count; ++p) {
                    dst[p * 4] = static_cast<std::uint16_t>(vis[p * 3] << shift);
                    dst[p * 4 + 1] = static_cast<std::uint16_t>(vis[p * 3 + 1] << shift);
                    dst[p * 4 + 2] = static_cast<std::uint16_t>(vis[p * 3 + 2] << shift);
                    // The infrared part also has three samples per pixel, of which the first is
                    // used.
                    dst[p * 4 + 3] = static_cast<std::uint16_t>(ir[p * 3] << shift);
                }
            } else {
                for (std::uint32_t i = 0; i < count * 3; ++i) dst[i] = static_cast<std::uint16_t>(vis[i] << shift);
            }
        } else if (geo_.greyAsColour) {
            for (std::uint32_t p = 0; p < count; ++p) target[p] = visible[p * 3 + 1];
        } else if (!infrared) {
            std::memcpy(target, visible, std::size_t{count} * 3);
        } else {
            for (std::uint32_t p = 0; p < count; ++p) {
                target[p * 4] = visible[p * 3];
                target[p * 4 + 1] = visible[p * 3 + 1];
                target[p * 4 + 2] = visible[p * 3 + 2];
                target[p * 4 + 3] = infraredPart[p * 3];
            }
        }
        if (direct) {
            filled += outLine;
            continue;
        }
        // Horizontal step.
        if (geo_.resampleKind == 1) {
            if (wide)
                ResampleLine16(reinterpret_cast<std::uint16_t*>(horizontal_.data()),
                               reinterpret_cast<const std::uint16_t*>(assembled_.data()), channels, geo_.outPixels, pixels);
            else
                ResampleLine8(horizontal_.data(), assembled_.data(), channels, geo_.outPixels, pixels);
        } else {
            std::memcpy(horizontal_.data(), assembled_.data(), std::min(outLine, assembledLine));
        }
        // Vertical step.
        if (geo_.resampleMode == 1) {
            // filled moves on just when a line was completed; until then the next raw line aims at
            // the same place in the carry.
            if (VerticalStep(horizontal_.data(), carry_.data() + filled, outLine / sampleBytes, wide)) filled += outLine;
        } else {
            std::memcpy(carry_.data() + filled, horizontal_.data(), outLine);
            filled += outLine;
        }
    }
    carry_.resize(filled);
    return filled;
}

// ---------------------------------------------------------------------------------------------
// Colour line-gap compensation

const std::uint8_t* UsbDriverCore::ReadNextRawLine(std::int32_t index) {
    // Hands out one raw line at a time and refills raw_ when it is used up. The pointer stays
    // valid until the next refill. A null result means either the end of the scan or a failed
    // read, told apart by readFailedInGap_.
    const std::uint32_t rawLine = savedRawBytesPerLine_;
    if (rawLinePos_ >= rawLinesInBuffer_ || rawLinePos_ == 0xFFFF) {
        const std::uint32_t lead = channelLines_[leadingChannel()];
        // The trailing channel lags by lineGap lines, so that many extra raw lines are needed:
        // 1000 lines with a gap of 8 take 1008 reads. The leading channel's count equals the raw
        // lines used so far.
        const std::uint32_t total = geo_.lineGap + geo_.rawLines;
        if (lead >= total || rawLine == 0) return nullptr;
        std::uint64_t chunk = raw_.size();
        chunk = std::min<std::uint64_t>(chunk, std::uint64_t{total - lead} * rawLine);
        chunk = chunk / rawLine * rawLine;
        if (chunk == 0) return nullptr;
        // Bytes that a transfer leaves unwritten then hold 0xFF and not data of the previous
        // chunk.
        std::fill(raw_.begin(), raw_.end(), std::uint8_t{0xFF});
        if (!ReadData(index, datatype::Image, std::span<std::uint8_t>(raw_.data(), chunk))) {
            readFailedInGap_ = true;
            return nullptr;
        }
        rawLinesInBuffer_ = static_cast<std::uint32_t>(chunk / rawLine);
        rawLinePos_ = 0;
    }
    return raw_.data() + std::size_t{rawLinePos_++} * rawLine;
}

std::uint32_t UsbDriverCore::leadingChannel() const {
    // Red leads unless the device variant and the scan direction say otherwise; variants other
    // than 3 and 5 keep red.
    bool blue = false;
    if (deviceVariant_ == 3) blue = geo_.mirrorLines;
    else if (deviceVariant_ == 5) blue = geo_.direction == 1 || (deviceOptions_ & 0x800);
    return blue ? 2 : 0;
}

// The three colour rows see a film line at different times, so each channel is written to its own
// ring entry and a line is used once all three have arrived. Ring, cursors and counters persist
// between calls. The leading cursor runs gap lines ahead of the last one, so the ring needs at
// least gap + 1 entries.
int UsbDriverCore::ResampleAlignedLines(std::int32_t index, std::uint8_t* out, std::uint32_t requested,
                                        std::uint32_t& produced) {
    const std::uint32_t gap = geo_.lineGap, half = gap / 2;
    const bool blueLeads = leadingChannel() == 2;
    const std::uint32_t channelBytes = geo_.rawBytesPerChannelLine;
    const bool wide = channelBytes == geo_.rawPixels * 2;
    const std::uint32_t sampleBytes = wide ? 2 : 1;
    const bool scale = wide && channelModel_ != 2;
    const std::uint32_t outLine = geo_.outPixels * 3 * sampleBytes;
    const std::uint32_t callerLine = callerLineBytes();
    // On this path rawBytesLeft goes down by the bytes delivered to the caller, not by the raw
    // bytes read; the subtraction at the end matches this limit.
    requested = static_cast<std::uint32_t>(std::min<std::uint64_t>(requested, geo_.rawBytesLeft));
    const std::uint32_t wantLines = callerLine ? requested / callerLine : 0;
    std::vector<std::uint8_t> horizontal(outLine), vertical(outLine), scaled(savedRawBytesPerLine_);
    std::uint32_t lines = 0;
    readFailedInGap_ = false;
    while (lines < wantLines && emittedLines_ < geo_.outLines && ring_.size() >= 2) {
        if (geo_.resampleMode == 1 && alignedLines_ >= geo_.rawLines) break;
        // The next aligned line.
        ring_[outCursor_] = RingEntry{{false, false, false}, std::move(ring_[outCursor_].line)};
        outCursor_ = (outCursor_ + 1) % static_cast<std::uint32_t>(ring_.size());
        RingEntry& entry = ring_[outCursor_];
        while (!(entry.filled[0] && entry.filled[1] && entry.filled[2])) {
            const std::uint8_t* raw = ReadNextRawLine(index);
            if (!raw) {
                if (readFailedInGap_) return 0;
                break;
            }
            auto write = [&](std::uint32_t c) {
                RingEntry& e = ring_[cursor_[c]];
                for (std::uint32_t p = 0; p < geo_.rawPixels; ++p)
                    std::memcpy(e.line.data() + (p * 3 + c) * sampleBytes, raw + (p * 3 + c) * sampleBytes, sampleBytes);
                e.filled[c] = true;
                cursor_[c] = (cursor_[c] + 1) % static_cast<std::uint32_t>(ring_.size());
                ++channelLines_[c];
            };
            if (!blueLeads || channelLines_[2] >= gap) write(0);
            if (channelLines_[2] >= half || channelLines_[0] > half) write(1);
            if (blueLeads || channelLines_[0] > gap) write(2);
        }
        if (!(entry.filled[0] && entry.filled[1] && entry.filled[2])) break;  // no more raw lines
        ++alignedLines_;
        const std::uint8_t* line = entry.line.data();
        if (scale) {
            for (std::uint32_t i = 0; i + 1 < savedRawBytesPerLine_; i += 2)
                putLe16(scaled.data() + i, static_cast<std::uint16_t>(le16(line + i) << 4));
            line = scaled.data();
        }
        if (geo_.resampleKind == 1) {
            if (wide)
                ResampleLine16(reinterpret_cast<std::uint16_t*>(horizontal.data()),
                               reinterpret_cast<const std::uint16_t*>(line), 3, geo_.outPixels, geo_.rawPixels);
            else
                ResampleLine8(horizontal.data(), line, 3, geo_.outPixels, geo_.rawPixels);
        } else {
            const std::size_t skipped = std::size_t{widenedPixelsFirst()} * 3 * sampleBytes;
            std::memcpy(horizontal.data(), line + skipped, std::min<std::size_t>(outLine, savedRawBytesPerLine_ - skipped));
        }
        const std::uint8_t* done = horizontal.data();
        if (geo_.resampleMode == 1) {
            // An unfinished output line does not count; the loop fetches another aligned line for
            // it.
            if (!VerticalStep(horizontal.data(), vertical.data(), outLine / sampleBytes, wide)) continue;
            done = vertical.data();
        }
        std::uint8_t* target = out + std::size_t{lines} * callerLine;
        if (geo_.greyAsColour) {
            for (std::uint32_t p = 0; p < geo_.outPixels; ++p)
                std::memcpy(target + p * sampleBytes, done + (p * 3 + 1) * sampleBytes, sampleBytes);
        } else {
            std::memcpy(target, done, callerLine);
        }
        ++lines;
        ++emittedLines_;
    }
    produced = lines * callerLine;
    geo_.rawBytesLeft -= std::min<std::uint64_t>(produced, geo_.rawBytesLeft);
    return 1;
}

// ---------------------------------------------------------------------------------------------

int UsbDriverCore::ReadAveragedLines(std::int32_t index, std::span<std::uint8_t> buffer, std::int32_t passes,
                                     std::span<std::uint32_t> sums, std::int32_t bytesPerSample) {
    const std::size_t sampleBytes = bytesPerSample == 2 ? 2 : 1;
    // Limited by the shorter of the two spans, so neither is overrun; any sample size other than 2
    // is handled as one byte.
    const std::size_t count = std::min(buffer.size() / sampleBytes, sums.size());
    std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
    // A failed read ends the averaging with its own driver state; the scan is stopped.
    auto failed = [&] {
        // The state is kept across StopScan, whose own commands may overwrite it, so the caller
        // sees why the read failed.
        const std::int32_t reason = driverState_;
        (void)StopScan(index);
        driverState_ = reason;
        return 0;
    };
    if (passes <= 1) return ReadScanLines(index, 0, buffer) ? 1 : failed();
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        // Option bit 0x1000 makes ReadScanLines put its counters back, so that passes cover the
        // same lines; without it each pass uses up more of the scan. The 32-bit sums can hold
        // 65537 passes of the largest 16-bit sample.
        if (!ReadScanLines(index, 0, buffer)) return failed();
        AddSamples(sums.data(), buffer.data(), count, sampleBytes);
    }
    StoreMeans(buffer.data(), sums.data(), count, sampleBytes, static_cast<std::uint32_t>(passes));
    return 1;
}

} // namespace pexora::devicelayer::usb
