// A frame store on a model-6 library scanner over the scripted library, in a model folder of its
// own, with the main window's commands recorded.
#pragma once

#include <gtest/gtest.h>

#include "app/core/frames/frame_store.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/scripted_scanner_fixture.h"
#include "tests/support/temp_dir.h"

namespace pexora::core::fixtures {

// A ready scanner with that holder, reporting that many frames.
inline void SetHolder(ScriptedScannerLibrary& library, std::int32_t kind, std::int32_t frameCount) {
    ScannerState state{};
    state.deviceState = DEVICE_STATE_READY;
    state.holderKind = kind;
    state.frameCount = static_cast<std::uint16_t>(frameCount);
    library.setState(state);
}

inline CFilmFrame& FrameAt(CFrameStore& store, FilmFormatCode format, std::int32_t index) {
    return *(*store.GetFrameList(format))[static_cast<std::size_t>(index)];
}

class FrameStoreTest : public ScriptedScannerTest {
protected:
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    RecordedCommands commands;
    CFrameStore& store = context.frames();

    void SetUp() override {
        prepareContext(context, dir.path(), 6);
        ScriptedScannerTest::SetUp();
        setHolder(HOLDER_STRIP, 6);
        store.Init(*scanner, &commands);
    }
    void TearDown() override { store.Free(); }

    void setHolder(std::int32_t kind, std::int32_t frameCount) { SetHolder(library, kind, frameCount); }
    CFilmFrame& frame(FilmFormatCode format, std::int32_t index) { return FrameAt(store, format, index); }
};

} // namespace pexora::core::fixtures
