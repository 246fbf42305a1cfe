// The restoration work files, their keys in the model data and the raw preview file.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "scanlib/core/restoration/work_files.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib {
namespace {

using fixtures::TestHome;

// Checks where the restoration work files and the raw preview file land on disk, how reads and
// writes at given offsets behave, and when stored statistics count as stale. Each test first
// builds a TestHome and then looks for files beneath it, mostly in the folder this helper spells
// out. The restoration tests pair those files with a RestorationState held in memory, because
// dropping an image means deleting the file and clearing the matching records together. Expected
// sizes and offsets are worked out by hand, so a change to file layout or naming shows up here.
std::filesystem::path dragFolder(const TestHome& home) { return home.home() / "PQ_BrindlePRO" / "Prefs" / "DRAG"; }

TEST(WorkFiles, NamesFollowTheKindFormatAndFrame) {
    TestHome home;
    // The number before the underscore follows the film format (0 for 35 mm, 8 for
    // FILM_FORMAT_UNIVERSAL_A) and the one after it is the frame, so frames of different formats
    // never share a statistics file. The other two kinds have fixed names without format or frame.
    EXPECT_EQ(workFilePath(8, FILM_FORMAT_35MM, 12, kWorkStatistics), dragFolder(home) / "StatisticsImage0_12");
    EXPECT_EQ(workFilePath(8, FILM_FORMAT_UNIVERSAL_A, 3, kWorkStatistics), dragFolder(home) / "StatisticsImage8_3");
    EXPECT_EQ(workFilePath(8, FILM_FORMAT_35MM, 12, kWorkFullImage), dragFolder(home) / "FullMaxImage");
    EXPECT_EQ(workFilePath(8, FILM_FORMAT_35MM, 12, kWorkRestoration), dragFolder(home) / "RestoreWorkImage");
    // Kind 2 has no file, and model 4 gets no path even for a kind that exists on model 8; both
    // yield an empty result, not a path.
    EXPECT_FALSE(workFilePath(8, FILM_FORMAT_35MM, 12, 2));
    EXPECT_FALSE(workFilePath(4, FILM_FORMAT_35MM, 12, kWorkFullImage));
}

TEST(WorkFiles, TransfersPositionAndSizeUnderTheSlotLock) {
    TestHome home;
    WorkFiles files;
    // One open creates the files of all three kinds; frame 2 only shows in the statistics name.
    ASSERT_EQ(files.open(8, FILM_FORMAT_35MM, 2), 0);
    EXPECT_TRUE(std::filesystem::exists(dragFolder(home) / "StatisticsImage0_2"));
    EXPECT_FALSE(files.isOpen(2));

    const std::vector<std::uint16_t> rows{1, 2, 3, 4, 5, 6};  // 1 pixel × 2 lines × 3 channels
    // A row is 1 pixel × 3 channels × 2 bytes = 6 bytes, so the block at row 5 starts at byte 30
    // and its two rows end at byte 42. The gap before it still counts in the file size.
    EXPECT_EQ(files.writeFullImageBlock(rows.data(), 1, 2, 5, 3), STATUS_OK);
    EXPECT_EQ(std::filesystem::file_size(dragFolder(home) / "FullMaxImage"), 6u * 7);  // rows 5 and 6
    std::vector<std::uint16_t> back(6);
    EXPECT_EQ(files.read(kWorkFullImage, back.data(), 12, 30, SeekFrom::Begin), 0);
    EXPECT_EQ(back, rows);
    // Byte 80 lies beyond the 42 bytes written, so the read fails and does not return a short
    // count.
    EXPECT_EQ(files.read(kWorkFullImage, back.data(), 12, 80, SeekFrom::Begin), -1) << "past the end";
    // Truncating also lengthens a file: the statistics file is extended to 4096 bytes, and the
    // read at -4 from the end then takes exactly its last four.
    EXPECT_EQ(files.truncate(kWorkStatistics, 4096), 0);
    EXPECT_EQ(std::filesystem::file_size(dragFolder(home) / "StatisticsImage0_2"), 4096u);
    EXPECT_EQ(files.read(kWorkStatistics, back.data(), 4, -4, SeekFrom::End), 0);
    EXPECT_EQ(files.write(2, rows.data(), 2, 0, SeekFrom::Begin), -1) << "slot 2 holds no file";

    // Two threads writing interleaved rows never mix inside one transfer.
    ASSERT_EQ(files.truncate(kWorkRestoration, 0), 0);
    // Fill 1 takes the even rows and fill 2 the odd ones, up to rows 98 and 99. Seek and transfer
    // must be one step under the lock, or one thread's seek could send the other's row to the
    // wrong place.
    auto writer = [&files](std::uint8_t fill) {
        std::vector<std::uint8_t> row(4096, fill);
        for (int i = 0; i < 50; ++i)
            files.write(kWorkRestoration, row.data(), row.size(), std::int64_t(i * 2 + (fill == 1 ? 0 : 1)) * 4096,
                        SeekFrom::Begin);
    };
    std::thread a(writer, 1), b(writer, 2);
    // The lambda holds files by reference, so both threads must finish before it is closed.
    a.join();
    b.join();
    files.close();
    const auto bytes = fixtures::readFile(dragFolder(home) / "RestoreWorkImage");
    ASSERT_EQ(bytes.size(), 100u * 4096);
    // Four bytes of each row are sampled, at 0, 1024, 2048 and 3072, which also catches a row made
    // up of both fills.
    for (std::size_t row = 0; row < 100; ++row)
        for (std::size_t i = 0; i < 4096; i += 1024) ASSERT_EQ(bytes[row * 4096 + i], row % 2 == 0 ? 1 : 2) << row;
}

TEST(WorkFiles, WithoutAReachablePrefsFolderTheCurrentFolderHoldsThem) {
    TestHome home;
    std::filesystem::create_directories(home.home() / "PQ_BrindlePRO");
    // A plain file named Prefs keeps the folder from being created, which forces the fallback for
    // all three files.
    fixtures::writeFile(home.home() / "PQ_BrindlePRO" / "Prefs", {1});  // a file where the folder belongs
    WorkFiles files;
    ASSERT_EQ(files.open(8, FILM_FORMAT_35MM, 4), 0);
    EXPECT_TRUE(std::filesystem::exists(home.currentFolder() / "FullMaxImage"));
    EXPECT_TRUE(std::filesystem::exists(home.currentFolder() / "StatisticsImage0_4"));
    EXPECT_TRUE(std::filesystem::exists(home.currentFolder() / "RestoreWorkImage"));
}

TEST(RestorationFiles, AnotherFocusPositionDropsTheStoredImages) {
    TestHome home;
    auto state = std::make_unique<RestorationState>();
    const RestorationJobKey job{FILM_FORMAT_35MM, FILM_MODE_COLOUR_NEGATIVE, 3, 120, 0, 1};
    {
        // The inner scope ends the life of WorkFiles, leaving only the files on disk for the
        // preparation that may delete them.
        WorkFiles files;
        ASSERT_EQ(files.open(8, job.filmFormat, job.frameNumber), 0);
    }
    // What a finished statistics pass leaves behind.
    state->fullImage = {job.filmFormat, job.filmType, job.frameNumber, job.focusPosition, job.sampleCount, 0, {1, 2, 3, 4}, 0, {}};
    // The per-frame arrays share one index made from format and frame, so all four entries below
    // describe frame 3.
    const int key = *frameKeyIndex(job.filmFormat, job.frameNumber);
    state->statisticsFilmType[key] = job.filmType;
    state->focusPosition[key] = job.focusPosition;
    state->sampleCount[key] = job.sampleCount;
    // Any non-zero fill will do; it makes the clearing visible further down.
    state->exposureRecords[key].fill(7);

    // With an unchanged job the full image and the statistics survive, while the restoration work
    // image is removed regardless.
    ASSERT_EQ(prepareRestorationFiles(8, *state, job), STATUS_OK);
    EXPECT_TRUE(std::filesystem::exists(dragFolder(home) / "FullMaxImage"));
    EXPECT_TRUE(restorationStatisticsValid(*state, job.filmFormat, job.filmType, job.frameNumber));
    EXPECT_FALSE(std::filesystem::exists(dragFolder(home) / "RestoreWorkImage"));

    RestorationJobKey moved = job;
    // One focus step, 120 to 121, is enough to drop both files and reset the records; all other
    // parts of the key stay equal.
    moved.focusPosition = 121;
    ASSERT_EQ(prepareRestorationFiles(8, *state, moved), STATUS_OK);
    EXPECT_FALSE(std::filesystem::exists(dragFolder(home) / "FullMaxImage"));
    EXPECT_FALSE(std::filesystem::exists(dragFolder(home) / "StatisticsImage0_3"));
    EXPECT_EQ(state->fullImage.filmType, 0);
    EXPECT_EQ(state->fullImage.window[3], 0);
    EXPECT_FALSE(restorationStatisticsValid(*state, job.filmFormat, job.filmType, job.frameNumber));
    EXPECT_EQ(state->exposureRecords[key][0], 0);

    // Film type 0 is also what a cleared record holds, so frame 77 has to be refused for its
    // number and not for a type that differs.
    EXPECT_FALSE(restorationStatisticsValid(*state, job.filmFormat, 0, 77)) << "outside the caches";
}

TEST(RestorationFiles, InvalidatingAHolderClearsEveryFrameRecord) {
    TestHome home;
    auto state = std::make_unique<RestorationState>();
    // Every frame gets non-zero records first, so a frame the call skips would still show its 9 or
    // its film type.
    for (int frame = 1; frame <= 36; ++frame) {
        const int key = *frameKeyIndex(FILM_FORMAT_35MM, frame);
        state->exposureRecords[key].fill(9);
        state->statisticsFilmType[key] = FILM_MODE_COLOUR_POSITIVE;
    }
    {
        WorkFiles files;
        ASSERT_EQ(files.open(8, FILM_FORMAT_35MM, 5), 0);  // only frame 5 has a statistics file
    }
    state->fullImage.filmType = FILM_MODE_COLOUR_POSITIVE;
    // Success is expected although 35 of the 36 frames have no statistics file: a missing file is
    // no error here.
    ASSERT_EQ(invalidateRestorationFiles(8, *state, FILM_FORMAT_35MM, 5, 36), STATUS_OK);
    EXPECT_EQ(state->fullImage.filmType, 0);
    EXPECT_FALSE(std::filesystem::exists(dragFolder(home) / "StatisticsImage0_5"));
    for (int frame = 1; frame <= 36; ++frame) {
        const int key = *frameKeyIndex(FILM_FORMAT_35MM, frame);
        EXPECT_EQ(state->exposureRecords[key][0], 0) << frame;
        EXPECT_EQ(state->statisticsFilmType[key], 0) << frame;
    }
}

TEST(SimulationFile, ReadsNeedAnExistingFileThatHoldsTheRangeWritesGrowIt) {
    TestHome home;
    const auto file = home.home() / "PQ_BrindlePRO" / "Prefs" / "Simulation.raw";
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(readSimulationFile(8, buffer.data(), buffer.size(), 0), -1);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a read never creates the file";

    std::vector<std::uint8_t> pattern(64);
    // The pattern runs from 1 to 64 and holds no zero, so it cannot be mistaken for the zeroed
    // buffer or a gap.
    std::iota(pattern.begin(), pattern.end(), 1);
    // Writing creates the file and extends it to offset plus length: 100 + 64 = 164.
    ASSERT_EQ(writeSimulationFile(8, pattern.data(), pattern.size(), 100), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 164u);
    ASSERT_EQ(readSimulationFile(8, buffer.data(), buffer.size(), 100), 0);
    EXPECT_EQ(buffer, pattern);
    // Reading 64 bytes from 101 would need 165 bytes, one more than there are; the whole read is
    // refused.
    EXPECT_EQ(readSimulationFile(8, buffer.data(), buffer.size(), 101), -1) << "past the end";
    EXPECT_EQ(std::filesystem::file_size(file), 164u) << "a read never grows the file";

    // Mapping more than the file holds grows it from 164 to 4096 bytes and keeps its contents:
    // byte 100 is still the pattern's first value.
    auto view = mapSimulationFile(8, 4096);
    ASSERT_TRUE(static_cast<bool>(view));
    EXPECT_EQ(view.data()[100], 1);
    EXPECT_EQ(std::filesystem::file_size(file), 4096u);
}

} // namespace
} // namespace pexora::scanlib
