// Writes a seed of each reader's fuzzer into <folder>/<fuzzer>/: what the program itself writes
// (the default preferences and correction, a scan job, a scan-info cache of six frames, an index
// file of two frames, cache bitmaps of every depth).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "app/core/area/scan_area.h"
#include "app/core/core_context.h"
#include "app/core/correction/correct_param.h"
#include "app/core/frames/frame_store.h"
#include "app/core/fuzz/scan_info_store.h"
#include "app/core/fuzz/snapshot_caches.h"
#include "app/core/frames/index_image_file.h"
#include "app/core/imaging/byte_stream.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/prefs/preferences.h"

using namespace pexora::core;
namespace fs = std::filesystem;

namespace {

// Creates the folder with its parents first, since opening a stream does not make missing folders.
// Binary mode keeps the bytes as given, and a seed of the same name from an earlier run is
// replaced.
void put(const fs::path& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Views the text's own characters as bytes without copying them, so the terminating zero is not
// part of the seed.
void put(const fs::path& folder, const std::string& name, const std::string& text) {
    put(folder, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted, and the check comes before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: core_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    CoreContext context;

    put(root / "preferences", "default", CPreferences().Write());
    CCorrectParam correction;
    correction.saturation = 20;
    correction.selectiveColor[kRangeRed] = {30, -20, 10, 5};
    correction.usmAmount = 150;
    put(root / "correction_job", "edited", correction.ToBytes());

    CScanArea area;
    area.inputRes = 300, area.outputRes = 350, area.times = 100, area.unit = 2;
    area.inputSizeW = 36, area.inputSizeH = 24, area.outputSizeW = 91.44, area.outputSizeH = 60.96;
    area.trimmingSizeW = 1200, area.trimmingSizeH = 800, area.xLength = 2000, area.yLength = 3000;
    std::ostringstream job;
    area.WriteJob(job, "ジョブ 1", false, context);
    put(root / "scan_job", "job", job.str());

    // A cache as the program saves it: six frames, two of them edited and turned.
    {
        // The store deletes its temporary folder when this block ends, so the saved cache has to
        // be read back before then.
        fuzz::Store store;
        CFrameStore& frames = store.context.frames();
        frames.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
        for (int i = 0; i < 2; ++i) {
            CFilmFrame& frame = *(*frames.GetFrameList(film::k35mm))[static_cast<std::size_t>(i)];
            frame.working.brightness = 10 * (i + 1);
            // Frame 0 gets 90, 0, 1 and frame 1 gets 180, 1, 0, so the two differ in rotation and
            // each has a different one of its two flips set.
            frame.SetOrientation(90 * (i + 1), i, 1 - i);
            frame.SetJobName("ジョブ " + std::to_string(i));
        }
        frames.SaveScanInfo(film::k35mm);
        std::ifstream in(frames.ScanInfoPath(film::k35mm), std::ios::binary);
        put(root / "scan_info", "six-frames", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    IndexSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CDibBitmap thumbnail;
        thumbnail.Create({21, 14}, 24, nullptr, {}, rgb(static_cast<std::uint8_t>(60 * i), 90, 160));
        // The fields are image, rotation, flipH and flipV: the first frame stays upright, the
        // second is turned by 90 with flipH set.
        snapshot.frames.push_back({std::move(thumbnail), 90 * i, i, 0});
    }
    // These caches answer every load with false, so the images written come from the snapshot's
    // thumbnails.
    fuzz::SnapshotCaches caches;
    put(root / "index_file", "two-frames", WriteIndexFile(snapshot, caches, {}));

    for (const int bits : {1, 4, 8, 24, 32}) {
        CDibBitmap bitmap;
        // BMP rows are padded to four bytes, and a width of 5 makes that padding matter: at 24
        // bits a row is 15 bytes stored as 16, at 8 bits 5 stored as 8. Only the 32-bit row, 20
        // bytes, needs none.
        bitmap.Create({5, 3}, bits);
        MemoryStream stream;
        bitmap.WriteBmp(stream, 96.0f);
        put(root / "cache_bitmap", std::to_string(bits) + ".bmp", stream.Data());
    }
    return 0;
}
