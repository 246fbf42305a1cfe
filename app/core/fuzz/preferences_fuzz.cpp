// The preferences file: fewer than 1068 bytes leave the record as it was; otherwise the first 1068
// bytes are taken, the flags as 0/1 and each text ending with its zero within its field; what is
// read writes back to a file that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/core/fuzz/fuzz_check.h"
#include "app/core/prefs/preferences.h"

using namespace pexora::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    CPreferences prefs;
    const auto defaults = prefs.Write();
    const bool read = prefs.Read(file);
    FUZZ_EXPECT(read == (size >= pref::kFileSize));
    if (!read) {
        FUZZ_EXPECT(prefs.Write() == defaults);
        return 0;
    }
    for (const int flag : {1, 3, 4, 5, 6, 11, 12, 80, 81, 82}) FUZZ_EXPECT(prefs.Word(flag) == 0 || prefs.Word(flag) == 1);
    FUZZ_EXPECT(prefs.MonitorProfilePath().size() < pref::kTextBytes);
    FUZZ_EXPECT(prefs.ReservedText().size() < pref::kTextBytes);
    const auto written = prefs.Write();
    FUZZ_EXPECT(written.size() == pref::kFileSize);
    CPreferences again;
    FUZZ_EXPECT(again.Read(written));
    FUZZ_EXPECT(again.Write() == written);
    return 0;
}
