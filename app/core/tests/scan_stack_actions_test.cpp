// The scan actions end to end: lib/libQFSLib.so over the real device layer and transport with
// simulated model-3 and model-8 scanners. Default areas from the library's image sizes, an index
// scan of a six-frame strip into bitmaps, a prescan cropped automatically, a cropped final scan
// placed turned and mirrored into every image storage, each against ImageMagick, and a focus
// check driven by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/core_context.h"
#include "app/core/image/image_buffer.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/model/model_tables.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/core/tests/storage_cases.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"

namespace pexora::core {
namespace {

// Stands in for the selection dialog: it takes the line that ScanStackTest::open stored and
// presses OK. Initialise comes before Select, as in a real run of the dialog, and the returned
// value is whatever Ok gives.
class FirstLine final : public ScannerChooser {
public:
    int line = 0;
    int DoModal(ScannerSelectModel& model) override {
        model.Initialise();
        model.Select(line);
        return model.Ok();
    }
};

// The lines the library delivers, per frame number, as one interleaved 8-bit RGB picture.
struct Delivered {
    // The width is the pixels per line of the latest block, and lines is the highest line end seen
    // so far, so lines is final only once the scan has returned.
    std::int32_t width = 0, lines = 0;
    std::vector<std::uint8_t> rgb;
    // Each block keeps its own copy of the bytes beside its layout, so a test can replay the
    // delivery after the callback's record is gone.
    std::vector<std::pair<ScanImageLayout, std::vector<std::uint8_t>>> blocks;   // as delivered
};
// Guards g_delivered. The tests take it only after the scan call has returned and keep it to the
// end of the loop body. Starting a scan or calling ClearDelivered while holding it would block,
// because CollectLines and ClearDelivered lock the same non-recursive mutex.
std::mutex g_mutex;
std::map<int, Delivered> g_delivered;

// The line callback given to the scans. It ignores its last argument and gathers into g_delivered,
// keyed by frame number. Records without data, or not three channels of one byte, are passed over,
// and 0 is returned in each case.
std::int32_t CollectLines(std::int32_t, void* info, intptr_t) {
    const auto* record = static_cast<const ProgressInfo*>(info);
    if (!record || !record->hasData || record->channels != 3 || record->bytesPerSample != 1) return 0;
    std::lock_guard lock(g_mutex);
    Delivered& d = g_delivered[record->frameNumber];
    const std::size_t lineBytes = static_cast<std::size_t>(record->pixelsPerLine) * 3;
    d.width = record->pixelsPerLine;
    d.lines = std::max(d.lines, record->firstLine + record->lineCount);
    const std::size_t end = static_cast<std::size_t>(d.lines) * lineBytes;
    // The picture only grows, so a block that lies earlier in the frame never cuts off lines
    // already stored. Lines not yet delivered are zero until their block arrives.
    if (d.rgb.size() < end) d.rgb.resize(end);
    // The block goes to its place by line number, not by order of arrival. This relies on the line
    // length staying the same for the whole frame, since the offset is firstLine times the current
    // lineBytes.
    std::copy_n(record->data, lineBytes * static_cast<std::size_t>(record->lineCount),
                d.rgb.begin() + static_cast<std::ptrdiff_t>(record->firstLine * lineBytes));
    // The total height is not known while blocks are still coming, so whoever replays them sets
    // totalHeight from the finished line count before turning the layout.
    ScanImageLayout layout = ScanImageLayout::Interleaved(0, record->firstLine, record->pixelsPerLine,
                                                          record->lineCount, 3, 1, record->pixelsPerLine, 0);
    d.blocks.emplace_back(layout, std::vector<std::uint8_t>(record->data, record->data + lineBytes * record->lineCount));
    return 0;
}

// The map is global and outlives a single scan, so it must be emptied before a scan whose frames
// are to be counted.
void ClearDelivered() {
    std::lock_guard lock(g_mutex);
    g_delivered.clear();
}

// The delivered lines placed into a new bitmap the way the program places them: turned by 270
// degrees, so the bitmap is as high as a line is long.
bool PlaceTurned(const Delivered& d, CDibBitmap& bitmap) {
    // The size is given as width then height, so lines and width change places: 200 lines of 300
    // pixels need a bitmap 200 wide and 300 high.
    if (!bitmap.Create({d.lines, d.width}, 24)) return false;
    for (const auto& [layout, bytes] : d.blocks) {
        // The turn works on a copy, which leaves the stored block in scan orientation for further
        // use.
        ScanImageLayout turned = layout;
        // The full height has to be in place before Rotate, so that the turn starts from the size
        // of the whole picture and not of one block. For a raw picture 300 pixels wide, pixel
        // (299, 0) then ends at (0, 0), and in general (x, y) ends at (y, width - 1 - x).
        turned.totalHeight = d.lines;
        turned.Rotate(270);
        if (!CopyBlockToBitmap(bytes, turned, bitmap)) return false;
    }
    return true;
}

// Writes 8-bit samples as binary PPM for ImageMagick. The vector must hold width * height * 3
// bytes in RGB order, rows from the top, because the header alone tells the reader how to cut it
// into rows.
void WritePpm(const std::filesystem::path& file, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& rgb) {
    std::ofstream out(file, std::ios::binary);
    // One newline after 255 ends the header and the samples start right behind it. The stream is
    // opened in binary mode so that no sample byte is translated.
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// Reads the image back row by row as RGB, assuming three bytes per pixel. The row pointer is
// fetched anew for each line and used before the next fetch, so the rows need not lie together in
// memory. A row that can't be had gives an empty result.
std::vector<std::uint8_t> RgbOf(CImageBuffer& image) {
    std::vector<std::uint8_t> rgb;
    // Colour types are taken as blue first. Bytes 10, 20, 30 of such a pixel are returned as 30,
    // 20, 10, while other types keep their order.
    const bool bgr = ImageTypeIsColor(image.GetType());
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetRow(y);
        if (!row) return {};
        for (std::int32_t x = 0; x < image.GetWidth(); ++x)
            rgb.insert(rgb.end(), {row[3 * x + (bgr ? 2 : 0)], row[3 * x + 1], row[3 * x + (bgr ? 0 : 2)]});
    }
    return rgb;
}

// The bitmap's pixels, rows from the top, as RGB.
std::vector<std::uint8_t> RgbOf(const CDibBitmap& bitmap) {
    std::vector<std::uint8_t> rgb;
    const BitmapSize size = bitmap.GetSize();
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) {
            // Red sits in the low byte of the colour value, then green, then blue: 0x302010 gives
            // the bytes 0x10, 0x20, 0x30.
            const ColourRef c = bitmap.ColourAt(x, y);
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)});
        }
    return rgb;
}

// A failing command is recorded with its error output, but the test goes on, since EXPECT does not
// return.
void RunTool(const std::string& command) {
    const auto run = pexora::testing::runCommand(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
}

// ImageMagick's count of differing pixels ("0" when equal).
std::string DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The tool prints the metric on its error stream, which is why err is the result here. The
    // null: target drops the difference picture.
    const auto run = pexora::testing::runCommand("compare -metric AE " + a.string() + " " + b.string() + " null:");
    // Exit code 1 means that the pictures differ, which is a valid answer to be judged by the
    // caller. Other codes mean that no comparison took place.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err;
    return run.err;
}

class ScanStackTest : public ::testing::Test {
protected:
    fixtures::SimulatedScanners scanners;
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    FirstLine chooser;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    // Declared after the context, chooser, clock and ledger, so it is destroyed before them. Keep
    // that order, since the connection is built on the context and the chooser.
    std::unique_ptr<ScannerConnection> connection;
    pexora::testing::TempDir dir;

    void SetUp() override {
        context.setMessageService(&messages);
        context.clock.put(clock);
        // Both simulated devices are set up before open connects to them. The focus test calls
        // configure again with its own world, also ahead of open.
        scanners.configure("holder=strip&warmup=0", "holder=strip&warmup=0");
        ClearDelivered();
    }
    // Connects to the scanner on the given line and makes it ready to scan. The reference is meant
    // for use until the connection is ended or replaced, so the loops disconnect before they call
    // open for the next line.
    CLibraryScanner& open(int line) {
        // The line has to be stored before ConnectScanners, which is where the chooser is asked.
        chooser.line = line;
        connection = std::make_unique<ScannerConnection>(context, chooser);
        // The callbacks are replaced before connecting, so that the library gets the test's
        // versions from the start.
        connection->hostCallbacks = pexora::test::hostCallbacks();
        EXPECT_TRUE(connection->ConnectScanners());
        auto& scanner = dynamic_cast<CLibraryScanner&>(*connection->GetCurrentScanner());
        // The model tables depend on the model type, known only after the connection, and are
        // filled before Initialize. The area test reads them from context.modelConfig.
        EXPECT_TRUE(SetupModelTables(context, scanner.GetModelType()));
        EXPECT_TRUE(scanner.Initialize());
        return scanner;
    }
};

// Recomputes each default area from the image ability that the library itself reports and compares
// it with GetDefaultArea, for each format in the model's table.
TEST_F(ScanStackTest, DefaultAreasOfEveryFilmFormatFollowTheLibrarysImageSizes) {
    for (int line : {0, 1}) {
        CLibraryScanner& scanner = open(line);
        const ModelConfig& config = context.modelConfig;
        ASSERT_GT(config.formatCount, 0);
        for (int slot = 0; slot < config.formatCount; ++slot) {
            const FilmFormatCode format = config.filmFormats[static_cast<std::size_t>(slot)];
            SCOPED_TRACE(FourCCText(format) + " on line " + std::to_string(line));
            HostImageAbility ability{};
            const std::int32_t status =
                connection->library().QFSGetImageAbility(scanner.index(), GetFilmFormatBit(format), &ability);
            // The area starts with recognisable values, so that a format the library refuses can
            // be shown to leave it untouched.
            CScanArea area;
            area.inputRes = 1000;
            area.xLength = 3;
            const CScanArea before = area;
            scanner.GetDefaultArea(format, area);
            if (status != 0) {
                EXPECT_EQ(area, before);
                continue;
            }
            const bool medium = IsMediumFormat(format) || format == film::kUniB;
            const bool small = format == film::k35mm || format == film::kAps || format == film::kSlideFeeder ||
                               format == film::kUniA;
            // The resolution depends on the format group and the model's resolution set. Set A
            // gives 705 for small and 282 for medium formats, set B gives 1200 and 800, and the
            // remaining cases stay at 1000.
            std::uint16_t inputRes = 1000;
            if (small || medium) {
                if (config.resolutionSetA) inputRes = small ? 705 : 282;
                else if (config.resolutionSetB) inputRes = small ? 1200 : 800;
            }
            const ::ImageSize full = ability.fullSize;
            EXPECT_EQ(area.inputRes, inputRes);
            // Multiplying before dividing keeps the precision, and the fraction is then cut off.
            // At 705 with a full width of 1000 at resolution 4000, the length is 705000 / 4000 =
            // 176.
            EXPECT_EQ(area.xLength, static_cast<std::uint32_t>(inputRes * full.width / full.resolution));
            EXPECT_EQ(area.yLength, static_cast<std::uint32_t>(inputRes * full.height / full.resolution));
            // This is the percentage from the output resolution of 300 to the input resolution, in
            // whole numbers: 705 / 3 = 235 and 1000 / 3 = 333.
            EXPECT_EQ(area.times, inputRes / 3);
            EXPECT_EQ(area.outputRes, 300);
            EXPECT_EQ(area.dataSize, static_cast<std::int32_t>(area.xLength * area.yLength * 3));
            // The directions cross here: inputSizeH goes with xLength and outputSizeW with
            // yLength. Pairing them by the letters in their names would swap the sides.
            EXPECT_DOUBLE_EQ(area.inputSizeH, area.xLength);
            EXPECT_DOUBLE_EQ(area.outputSizeW, area.yLength);
            const Size gui = scanner.GetGuiImageSize(format, context.GetPreferences().Word(pref::kSmallPreviews) != 0);
            EXPECT_EQ(area.guiWidth, gui.cx);
            EXPECT_EQ(area.trimmingSizeH, gui.cy);
            EXPECT_EQ(area.guiResolution, scanner.GetPreviewResolution(format));
        }
        connection->DisconnectScanners();
    }
    EXPECT_TRUE(messages.shown().empty());
}

// Checks the program's own turning of blocks against ImageMagick's turn of the same raw lines, so
// an error in the layout arithmetic can't hide in both pictures.
TEST_F(ScanStackTest, IndexScanOfTheStripGivesEachFrameTurnedIntoItsBitmap) {
    for (int line : {0, 1}) {
        SCOPED_TRACE(line);
        CLibraryScanner& scanner = open(line);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        CFrameSetting frame(scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
        ClearDelivered();
        ASSERT_TRUE(scanner.IndexScan(frame, CollectLines));
        // Taken only now, because CollectLines needs the mutex while the scan delivers.
        std::lock_guard lock(g_mutex);
        ASSERT_EQ(g_delivered.size(), 6u);
        for (auto& [number, d] : g_delivered) {
            SCOPED_TRACE(number);
            CDibBitmap bitmap;
            ASSERT_TRUE(PlaceTurned(d, bitmap));
            // The raw picture is written in scan orientation, width by lines, and ours with the
            // two sides exchanged. Both sizes must fit their data or the comparison would be
            // meaningless.
            WritePpm(dir / "raw.ppm", d.width, d.lines, d.rgb);
            WritePpm(dir / "ours.ppm", d.lines, d.width, RgbOf(bitmap));
            RunTool("convert " + (dir / "raw.ppm").string() + " -rotate 270 " + (dir / "expected.ppm").string());
            EXPECT_EQ(DifferingPixels(dir / "ours.ppm", dir / "expected.ppm"), "0");
        }
        connection->DisconnectScanners();
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ScanStackTest, PrescanIsCroppedAutomaticallyInsideItsBitmap) {
    for (int line : {0, 1}) {
        SCOPED_TRACE(line);
        CLibraryScanner& scanner = open(line);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        CFrameSetting frame(scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
        ClearDelivered();
        ASSERT_TRUE(scanner.PreviewScan(frame, -1, -1, false, false, CollectLines));
        std::lock_guard lock(g_mutex);
        ASSERT_EQ(g_delivered.size(), 1u);
        Delivered& d = g_delivered.begin()->second;
        CDibBitmap preview;
        ASSERT_TRUE(PlaceTurned(d, preview));
        Rect crop;
        ASSERT_TRUE(scanner.AutoCrop(frame, &preview, crop, 0));
        EXPECT_GE(crop.left, 0);
        EXPECT_GE(crop.top, 0);
        // The crop is in the turned bitmap's coordinates, so its right edge is limited by the
        // number of lines and its bottom by the line width.
        EXPECT_LE(crop.right, d.lines);
        EXPECT_LE(crop.bottom, d.width);
        EXPECT_FALSE(crop.isEmpty());
        // Starts as a non-empty rectangle, so that the check below proves that the refused call
        // clears it.
        Rect none{1, 2, 3, 4};
        EXPECT_FALSE(scanner.AutoCrop(frame, nullptr, none, 0));
        EXPECT_EQ(none, Rect{});
        connection->DisconnectScanners();
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ScanStackTest, CroppedFinalScanLandsTurnedAndMirroredInEveryStorage) {
    for (int line : {0, 1}) {
        SCOPED_TRACE(line);
        CLibraryScanner& scanner = open(line);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        CFrameSetting frame(scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
        // A trimmed part of the frame at the model's lowest resolution.
        const AreaRect whole = frame.area.GetTrimRect();
        // The four margins differ, so that mixed-up sides would show. The trim loses 10 + 20 = 30
        // in width and 7 + 15 = 22 in height.
        frame.area.SetTrimRect({whole.left + 10, whole.top + 7, whole.right - 20, whole.bottom - 15});
        // Each request works on the area fields as they stand, so it has to follow the assignment
        // it is meant to take up: first the trim, then the resolution.
        frame.SetGeometryRequest(16, false);   // trimming width and height
        frame.area.inputRes = 1;
        frame.SetGeometryRequest(1, false);   // input resolution, raised to the lowest
        ASSERT_TRUE(scanner.BeginScan(0));
        ClearDelivered();
        ASSERT_TRUE(scanner.Scan(frame, -1, -1, false, false, CollectLines));
        std::lock_guard lock(g_mutex);
        ASSERT_EQ(g_delivered.size(), 1u);
        Delivered& d = g_delivered.begin()->second;
        // The requests above may have changed the lengths, so the delivered size is compared with
        // the area after them and not with the margins.
        EXPECT_EQ(d.width, static_cast<std::int32_t>(frame.area.xLength));
        EXPECT_EQ(d.lines, static_cast<std::int32_t>(frame.area.yLength));
        WritePpm(dir / "raw.ppm", d.width, d.lines, d.rgb);
        // The two turns add up to 90 degrees clockwise, and the flop then mirrors left to right.
        // Together they exchange the axes: raw pixel (x, y) ends at (y, x), so (299, 0) lands at
        // (0, 299).
        RunTool("convert " + (dir / "raw.ppm").string() + " -rotate 270 -rotate 180 -flop " + (dir / "expected.ppm").string());
        for (const auto& storage : fixtures::kStorages) {
            SCOPED_TRACE(storage.name);
            // Declared before the image, so the settings are in force when its storage is created
            // and until after it is destroyed.
            ScopedImageStorageSettings scope(fixtures::storageSettings(storage, 4096));
            CImageBuffer image;
            ASSERT_EQ(image.Create(storage.storage, {d.lines, d.width}, imagetype::kBgr8, true), 1);
            {
                // The inner block ends the queue's life before the image is read back, and so
                // before the image itself goes.
                CScanDataQueue queue(&image, true, 5);
                for (auto& [layout, bytes] : d.blocks) {
                    ScanImageLayout turned = layout;
                    turned.totalHeight = d.lines;
                    // The steps must keep the order of the convert command. A mirror applied
                    // before a quarter turn flips the other axis of the result.
                    turned.Rotate(270);   // the program's orientation
                    turned.Rotate(180);   // the frame's own turn and mirror
                    turned.Mirror(true, false);
                    // The bytes stay in d.blocks until the queue is done, so they remain valid for
                    // the worker.
                    queue.Push(turned, bytes.data(), bytes.size(), true);
                }
                // Finish comes before the wait, because it tells the queue that no more blocks
                // follow. The copy error is read only after the worker has been waited for, when
                // the result is settled.
                queue.Finish();
                ASSERT_TRUE(queue.WaitWorker(20000));
                EXPECT_FALSE(queue.CopyError());
            }
            WritePpm(dir / "ours.ppm", d.lines, d.width, RgbOf(image));
            EXPECT_EQ(DifferingPixels(dir / "ours.ppm", dir / "expected.ppm"), "0");
        }
        connection->DisconnectScanners();
    }
    EXPECT_TRUE(messages.shown().empty());
}

// The focus of every window the device at `path` was given, as its log shows.
std::vector<int> WindowFocuses(const sim::SimControl& sim, const char* path) {
    std::vector<int> out;
    std::istringstream log(sim.log(path));
    for (std::string line; std::getline(log, line);) {
        if (line.find("SET_WINDOW") == std::string::npos) continue;
        // The number starts six characters on, behind the word and its space, and stoi reads a
        // sign and stops at the first other character: "focus -64" gives -64. Windows logged
        // without a focus are left out.
        if (const auto at = line.find("focus "); at != std::string::npos) out.push_back(std::stoi(line.substr(at + 6)));
    }
    return out;
}

// The manual focus road: the program's focus check hands each strip's record to the dialog's
// callback, which moves the focus strip by strip and accepts; the strip at the frame's true focus
// shows the most detail, and a prescan that keeps the focus then scans at the accepted position.
TEST_F(ScanStackTest, FocusCheckHandsEachStripsRecordToTheCallerAndTheLibraryKeepsTheAcceptedFocus) {
    const std::string world = "holder=strip&warmup=0&motion=0&pattern=focus&noise=0&dust=0";
    scanners.configure(world, world);
    struct Model {
        int line;
        const char* path;
        int truth;
    };
    // The two true positions have opposite signs, so a lost sign on the way to the device would
    // show.
    for (const Model& m : {Model{0, fixtures::kModel3Path, 37}, Model{1, fixtures::kModel8Path, -64}}) {
        SCOPED_TRACE(m.path);
        CLibraryScanner& scanner = open(m.line);
        // Twelve positions get the same true focus, as in "best-focus=0:37", so the expected value
        // does not depend on which of them the frame uses.
        for (int position = 0; position < 12; ++position)
            ASSERT_TRUE(scanners.sim.worldEvent(m.path, "best-focus=" + std::to_string(position) + ":" + std::to_string(m.truth)));
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        CFrameSetting frame(scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
        const auto truth = static_cast<std::int16_t>(m.truth);
        pexora::test::FocusCheckRecorder dialog;
        // The first strip is taken at 0, and each answer sets the focus of the next one. The
        // strips therefore run at 0, -80, truth and truth, and the fourth call accepts.
        dialog.setSliderPositions({-80, truth, truth});
        dialog.acceptAtCall(4);
        // The log also holds windows from before the check, so the count is taken now and at least
        // four new ones are required later.
        const std::size_t windowsBefore = WindowFocuses(scanners.sim, m.path).size();
        ASSERT_TRUE(scanner.FocusCheck(frame, 60, 40, pexora::test::FocusCheckRecorder::callback, dialog.user()));
        // The text after the check is evaluated only on failure, so front is not called on an
        // empty list.
        EXPECT_TRUE(dialog.faults().empty()) << dialog.faults().front();
        const auto calls = dialog.calls();
        ASSERT_EQ(calls.size(), 4u) << "one call per strip";
        EXPECT_EQ(calls[3].doneOut, 1);
        EXPECT_EQ(dialog.largestMeasure(), calls[2].measure);
        // Call 2 was measured at the true focus and call 1 at -80, so its detail must be greater.
        EXPECT_GT(calls[2].measure, calls[1].measure);
        // The strips as the device saw them end with the positions the dialog set.
        const auto windows = WindowFocuses(scanners.sim, m.path);
        // Asserted first, because the next line steps back four entries from the end.
        ASSERT_GE(windows.size(), windowsBefore + 4);
        EXPECT_EQ(std::vector<int>(windows.end() - 4, windows.end()), (std::vector<int>{0, -80, m.truth, m.truth}));

        ASSERT_TRUE(scanner.BeginPreviewScan());
        // The last flag is true here and false in the other tests' scans: it makes the prescan
        // keep the focus already accepted.
        ASSERT_TRUE(scanner.PreviewScan(frame, 60, 40, false, true, CollectLines));
        EXPECT_EQ(WindowFocuses(scanners.sim, m.path).back(), m.truth) << "the prescan uses the accepted focus";
        EXPECT_EQ(frame.focusMeasured, 1);
        connection->DisconnectScanners();
    }
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core
