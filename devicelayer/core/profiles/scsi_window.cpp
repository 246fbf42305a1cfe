/*
 * Serialises a window header and one model's vendor area into a big-endian byte string. Both
 * overloads write the same 54-byte front through packHeader, then append their own fields, ending
 * at 86 or 100 bytes. A field's position comes only from the order of the writes, so adding,
 * dropping or widening one shifts everything after it.
 */
#include "devicelayer/core/profiles/scsi_window.h"

#include "platform/bytes.h"

namespace pexora::devicelayer {

namespace {

void packHeader(bytes::Writer& w, const WindowHeader& h) {
    w.zeros(6);
    // The caller supplies this length; it is not derived from the bytes written below.
    w.u16(h.descriptorLength);
    w.u8(0);   // window identifier
    w.u8(0);
    w.u16(0);  // X and Y resolution: the ratio code is used instead
    w.u16(0);
    // The cast keeps the low 32 bits, so -1 goes out as FF FF FF FF.
    w.u32(static_cast<std::uint32_t>(h.upperLeftX));
    w.u32(static_cast<std::uint32_t>(h.upperLeftY));
    w.u32(static_cast<std::uint32_t>(h.width));
    w.u32(static_cast<std::uint32_t>(h.length));
    w.u8(h.brightness);
    w.u8(h.threshold);
    w.u8(h.contrast);
    w.u8(h.composition);
    w.u8(h.bitsPerPixel);
    w.zeros(3);
    w.u16(h.bitOrdering);
    w.zeros(8);
    w.i16(h.focusPosition);
    w.u8(h.ratioWhole);
    w.u8(h.ratioFraction);
    w.u8(h.averagingStep);
    // This lands at offset 53 of the whole list, so the vendor area starts at 54.
    w.u8(h.byte53);
}

template <std::size_t N>
void bytesOf(bytes::Writer& w, const std::array<std::uint8_t, N>& a) {
    for (auto b : a) w.u8(b);
}
template <std::size_t N>
void wordsOf(bytes::Writer& w, const std::array<std::uint16_t, N>& a) {
    for (auto v : a) w.u16(v);
}

} // namespace

WindowData PackWindow(const WindowHeader& header, const BrindleVendorArea& v) {
    bytes::Writer w(bytes::Endian::Big);
    packHeader(w, header);
    bytesOf(w, v.level);
    w.u8(v.fixed57);
    w.u8(v.modeFlags);
    w.u8(v.speedCode);
    wordsOf(w, v.speedWords);
    w.u16(v.linePeriod);
    wordsOf(w, v.exposure);
    w.u16(v.word74);
    // Only the packed byte changes: a code of 4 goes out as 5 while v keeps 4.
    w.u8(static_cast<std::uint8_t>(v.samplingCode | 1));
    bytesOf(w, v.offsetA);
    bytesOf(w, v.gainB);
    bytesOf(w, v.offsetC);
    return w.take();
}

WindowData PackWindow(const WindowHeader& header, const BrindleProVendorArea& v) {
    bytes::Writer w(bytes::Endian::Big);
    packHeader(w, header);
    bytesOf(w, v.fixed54);
    w.u8(v.sampleCount);
    wordsOf(w, v.words58);
    w.u8(v.modeFlags);
    w.u8(v.settle);
    w.u16(v.acceleration);
    w.u16(v.speed);
    w.u16(v.speedMode);
    w.u16(v.largestExposure);
    w.u16(v.infraredPlus);
    wordsOf(w, v.exposure);
    w.u16(v.infraredExposure);
    w.u16(v.word84);
    // These are bytes 86 and 87; a code of 0 is sent as 1.
    for (auto b : v.samplingCode) w.u8(static_cast<std::uint8_t>(b | 1));
    bytesOf(w, v.bytes88);
    bytesOf(w, v.bytes92);
    bytesOf(w, v.bytes96);
    return w.take();
}

} // namespace pexora::devicelayer
