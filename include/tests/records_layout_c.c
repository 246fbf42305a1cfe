/* The C compiler's view of the shared records. */
#include "record_layout_list.h"

#include <stdalign.h>

/* A type entry carries size and alignment; a field entry carries its offset and a zero in the
   alignment place. The C++ side fills its map by the same convention, so the two must change
   together. */
#define TYPE_ENTRY(type) {#type, sizeof(type), alignof(type)},
#define FIELD_ENTRY(type, field) {#type "." #field, offsetof(type, field), 0},

const PexoraLayoutEntry pexora_c_record_layout[] = {
    PEXORA_RECORD_TYPES(TYPE_ENTRY)
    PEXORA_RECORD_FIELDS(FIELD_ENTRY)
};
const size_t pexora_c_record_layout_count =
    sizeof pexora_c_record_layout / sizeof pexora_c_record_layout[0];

/* The C++ test compares against these very numbers, so a value changed here has to change there
   too. */
void pexora_c_fill_scan_job(ScanJobParams* job, ChannelTable table, const char* profile) {
    ScanJobParams filled = {0};
    int i;
    filled.filmFormat = FILM_FORMAT_6X7;
    filled.filmType = FILM_MODE_COLOUR_NEGATIVE_NO_GLASS;
    filled.frameNumber = -2;
    filled.cropX = 11;
    filled.cropY = 12;
    filled.cropWidth = 13;
    filled.cropHeight = 14;
    filled.resolution = 4000;
    filled.bytesPerSample = 2;
    filled.reserved = 0x7FFFFFFF;
    /* Gives 0.25, 0.5, 0.75 and 1.0, which binary floating point holds exactly, so the test may
       compare with plain equality. */
    for (i = 0; i < 4; ++i) filled.exposure[i] = 0.25 * (i + 1);
    filled.isPreview = 1;
    filled.keepCache = 1;
    filled.options = SCAN_OPTION_ICE | SCAN_OPTION_GEM;
    filled.aeMode = 1;
    filled.aeMode2 = 2;
    filled.aeMode3 = 3;
    for (i = 0; i < 4; ++i) filled.aeRect[i] = 100 + i;
    filled.focusMode = 1;
    filled.focusX = -5;
    filled.focusY = -6;
    for (i = 0; i < 4; ++i) filled.toneTables[i] = table;
    filled.sampleCount = 16;
    filled.monitorProfile = profile;
    filled.colorSpace = COLOR_SPACE_NO_MATCHING;
    filled.iceLevel = 10;
    filled.rocLevel = 50;
    filled.gemLevel = 3;
    filled.gemCheckArea = 1;
    *job = filled;
}
