// The simulated model-8 scanner holding a six-frame strip, through lib/libQFSLib.so, the real
// device layer and transport: its frames of 35 mm colour positive film in the program's frame
// store with frame 2 current, the progress dialogs headless, and automatic focus off; the program
// folder is the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/tests/connected_scanner.h"

namespace pexora::app::testing {

class Model8StripTest : public core::fixtures::ConnectedScannerTest {
protected:
    core::HeadlessProgressRunner runner;
    std::unique_ptr<core::FrameStoreFrames> frames;
    core::CLibraryScanner* scanner = nullptr;

    void SetUp() override {
        ConnectedScannerTest::SetUp();
        // Settings and cache bitmaps in a folder of the test's own, never beside the program where
        // other tests running at the same time keep theirs.
        context.programFolder = scanners.root / "program";
        std::filesystem::create_directories(context.programFolder);
        scanners.configure("holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
        scanner = &open(1);
        ASSERT_EQ(scanner->GetModelType(), 8);
        context.currentScanner = scanner;
        core::InstallSetupDialog(*scanner, context, runner);
        context.frames().Init(*scanner, nullptr);
        context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive);
        context.GetPreferences().Word(core::PrefKey::kAutoFocus) = 0;
        frames = std::make_unique<core::FrameStoreFrames>(context);
        frames->RebuildFramesKeepJobs(core::film::k35mm);
        context.frames().SetCurrentFrame(core::film::k35mm, 1);
    }
    void TearDown() override {
        context.frames().Free();
        if (connection) connection->DisconnectScanners();
    }
    // The current frame previewed; it stays current.
    void PreviewCurrentFrame() {
        const std::int32_t index = context.frames().GetCurrentFrameIndex();
        core::CFrameScanProgress preview(services(), index, -1, -1, false, false);
        ASSERT_EQ(runner.RunModal(preview), core::kIdOk) << runner.last()->text();
        context.frames().SetCurrentFrame(core::film::k35mm, index);
    }
    core::ProgressServices services() { return {context, *scanner, runner, *frames}; }
    core::CFilmFrame& frame() { return *context.frames().GetCurrentFrame(); }
};

} // namespace pexora::app::testing
