// The shared records must look the same to C and C++ modules: the sizes, alignments and field
// offsets of both compilers agree, and a record filled in C reads back field by field in C++.
#include "record_layout_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Builds the C++ compiler's answer from the same two lists, keyed by the stringised name. A name
// listed twice would collapse into one map entry and show up as a count mismatch in the test.
std::map<std::string, std::pair<size_t, size_t>> cxxLayout() {
    std::map<std::string, std::pair<size_t, size_t>> layout;
#define TYPE_ENTRY(type) layout[#type] = {sizeof(type), alignof(type)};
#define FIELD_ENTRY(type, field) layout[#type "." #field] = {offsetof(type, field), 0};
    PEXORA_RECORD_TYPES(TYPE_ENTRY)
    PEXORA_RECORD_FIELDS(FIELD_ENTRY)
#undef TYPE_ENTRY
#undef FIELD_ENTRY
    return layout;
}

TEST(RecordLayout, CAndCxxSeeTheSameLayout) {
    const auto cxx = cxxLayout();
    // The counts are compared first because the loop walks only the C entries; a name known to C++
    // alone would otherwise go unnoticed.
    ASSERT_EQ(pexora_c_record_layout_count, cxx.size());
    for (size_t i = 0; i < pexora_c_record_layout_count; ++i) {
        const PexoraLayoutEntry& c = pexora_c_record_layout[i];
        auto found = cxx.find(c.name);
        // This has to stop the test, since the lines below dereference the iterator.
        ASSERT_NE(found, cxx.end()) << c.name;
        EXPECT_EQ(c.offsetOrSize, found->second.first) << c.name;
        EXPECT_EQ(c.alignment, found->second.second) << c.name;
    }
}

TEST(RecordLayout, ScanJobFilledInCReadsBackInCxx) {
    uint8_t table[256] = {};
    const char* profile = "/profiles/monitor.icc";
    ScanJobParams job;
    pexora_c_fill_scan_job(&job, ChannelTable{table, TABLE_SIZE_256, 0}, profile);

    EXPECT_EQ(job.filmFormat, FILM_FORMAT_6X7);
    // A literal instead of the constant's name pins the numeric value as well as the offset; the
    // options and colour space checks below do the same.
    EXPECT_EQ(job.filmType, 0x10006);
    EXPECT_EQ(job.frameNumber, -2);
    EXPECT_EQ(job.cropX + job.cropY + job.cropWidth + job.cropHeight, 11 + 12 + 13 + 14);
    EXPECT_EQ(job.resolution, 4000);
    EXPECT_EQ(job.bytesPerSample, 2);
    EXPECT_EQ(job.reserved, 0x7FFFFFFF);
    EXPECT_EQ(job.exposure[3], 1.0);
    EXPECT_EQ(job.options, 0xA0u);
    EXPECT_EQ(job.aeMode + job.aeMode2 + job.aeMode3, 6);
    EXPECT_EQ(job.aeRect[3], 103);
    EXPECT_EQ(job.focusX, -5);
    EXPECT_EQ(job.focusY, -6);
    // Compares addresses, not contents: the record only has to carry the pointer through
    // unchanged.
    EXPECT_EQ(job.toneTables[2].table, table);
    EXPECT_EQ(job.toneTables[2].sizeCode, TABLE_SIZE_256);
    EXPECT_EQ(job.sampleCount, 16);
    EXPECT_EQ(job.monitorProfile, profile);
    EXPECT_EQ(job.colorSpace, 16);
    EXPECT_EQ(job.iceLevel + job.rocLevel + job.gemLevel, 63);
    EXPECT_EQ(job.gemCheckArea, 1);
}

}  // namespace
