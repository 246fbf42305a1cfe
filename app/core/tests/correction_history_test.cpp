// The correction history of the current frame: the edit, commit, undo and redo scenario with
// the check-out commands the main window receives, and the snapshots with their counter.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/core/tests/frame_store_fixture.h"

namespace pexora::core {
namespace {

using History = fixtures::FrameStoreTest;

// Only the brightness differs from the defaults, so that one number identifies an entry throughout
// these tests.
CCorrectParam Edited(std::int32_t brightness) {
    CCorrectParam p;
    p.brightness = brightness;
    return p;
}

std::vector<std::int32_t> Brightness(const std::vector<CCorrectParam>& entries) {
    std::vector<std::int32_t> out;
    for (const auto& e : entries) out.push_back(e.brightness);
    return out;
}

TEST_F(History, EditCommitUndoAndANewEditThatDropsTheRedoEntry) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    store.SetCurrentFrame(film::k35mm, 2);
    CFilmFrame& f = frame(film::k35mm, 2);
    // The history is set directly to one known entry with equal working settings. The index is not
    // touched; the first step expects it to be 0.
    f.history = {Edited(0)};   // A
    f.working = Edited(0);

    // The values are the state expected after act has run. Steps build on each other, so they
    // cannot be reordered, and the command list grows from step to step because nothing clears it
    // in between.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::int32_t> entries;
        std::int32_t index;
        std::int32_t working;
        bool canUndo, canRedo, changed;
        std::vector<std::int32_t> commands;   // all received so far
    };
    const std::int32_t out = command::kCorrectionCheckOut;
    const std::vector<Step> steps = {
        {"check out, edit to B, mark",
         [&] {
             // The check-out sends the command, and the mark without commit leaves the history at
             // its single entry: the edit to 10 lives only in the working settings.
             store.CheckOutCorrection()->brightness = 10;
             store.MarkCorrectionChanged(changer::kBalancePalette, false);
         },
         {0}, 0, 10, false, false, true, {out}},
        {"a second check-out sends nothing", [&] { EXPECT_EQ(store.CheckOutCorrection(), &f.working); },
         {0}, 0, 10, false, false, true, {out}},
        {"mark with commit", [&] { store.MarkCorrectionChanged(changer::kToneCurvePalette, true); },
         {0, 10}, 1, 10, true, false, true, {out}},
        {"undo", [&] { EXPECT_TRUE(store.UndoCorrection()); }, {0, 10}, 0, 0, false, true, true, {out, out}},
        {"check out, edit to C, mark with commit",
         [&] {
             // The undo before this left index 0 in {0, 10}. The commit drops the 10 behind the
             // index and appends 20, which gives {0, 20} with index 1 and nothing to redo.
             store.CheckOutCorrection()->brightness = 20;
             store.MarkCorrectionChanged(changer::kHslPalette, true);
         },
         {0, 20}, 1, 20, true, false, true, {out, out, out}},
        {"commit without a check-out changes nothing", [&] { store.CommitCorrection(); },
         {0, 20}, 1, 20, true, false, true, {out, out, out}},
        {"redo at the end", [&] { EXPECT_FALSE(store.RedoCorrection()); }, {0, 20}, 1, 20, true, false, true,
         {out, out, out}},
        {"undo commits a pending edit first, which redo reaches again",
         [&] {
             // The edit to 30 is pending at index 1 of {0, 20}. Undo first commits it, giving {0,
             // 20, 30} with index 2, then steps back to index 1 and brightness 20. The check-out
             // and the undo account for the two new commands.
             store.CheckOutCorrection()->brightness = 30;
             EXPECT_TRUE(store.UndoCorrection());
         },
         {0, 20, 30}, 1, 20, true, true, false, {out, out, out, out, out}},
        {"redo", [&] { EXPECT_TRUE(store.RedoCorrection()); }, {0, 20, 30}, 2, 30, true, false, false,
         {out, out, out, out, out, out}},
    };
    // The checks are not fatal, so after a failure the later steps start from a wrong state; the
    // first step reported is the one to look at.
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Brightness(f.history), s.entries) << s.what;
        EXPECT_EQ(f.historyIndex, s.index) << s.what;
        EXPECT_EQ(f.working.brightness, s.working) << s.what;
        EXPECT_EQ(store.CanUndo(), s.canUndo) << s.what;
        EXPECT_EQ(store.CanRedo(), s.canRedo) << s.what;
        EXPECT_EQ(store.IsCorrectionChanged(), s.changed) << s.what;
        EXPECT_EQ(commands.ids(), s.commands) << s.what;
    }
    // The last mark came from the second commit after an undo. The undo and redo that followed
    // have not replaced it, even though the changed flag is now false.
    EXPECT_EQ(store.GetCorrectionChangedBy(), changer::kHslPalette);
    store.MarkCorrectionChanged(changer::kCorrectionPage, false);
    EXPECT_TRUE(store.IsCorrectionChanged());
    store.ClearCorrectionChanged();
    EXPECT_FALSE(store.IsCorrectionChanged());

    // Each frame keeps its own pending state; a fresh frame cannot undo and sends nothing.
    store.SetCurrentFrame(film::k35mm, 3);
    // Drops the commands of frame 2, so the check below sees only what frame 3 causes.
    commands.clear();
    EXPECT_FALSE(store.UndoCorrection());
    EXPECT_TRUE(commands.ids().empty());
    // A fresh frame has one entry, and the refused undo must not add another.
    EXPECT_EQ(frame(film::k35mm, 3).history.size(), 1u);
}

// A frame given the settings of a copy (whose history is empty and whose index counts another
// frame's history) keeps an index inside its own history: checking out, committing and undoing
// reach only entries that exist.
TEST_F(History, AFrameGivenACopysSettingsKeepsItsHistoryWhole) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    CFilmFrame& source = frame(film::k35mm, 0);
    source.history = {Edited(1), Edited(2), Edited(3), Edited(4)};
    // Index 3 is the last of four entries, a position that a shorter history does not have.
    source.historyIndex = 3;
    source.working = Edited(4);
    const CFilmFrame copy(source);
    ASSERT_TRUE(copy.history.empty());

    CFilmFrame& target = frame(film::k35mm, 2);
    // The target keeps its own history while taking over the copy's settings, so the index must
    // fit the target's entries and not the source's.
    target.CopyFrom(copy);
    store.SetCurrentFrame(film::k35mm, 2);
    CCorrectParam* working = store.CheckOutCorrection();
    ASSERT_NE(working, nullptr);
    working->brightness = 9;
    store.MarkCorrectionChanged(changer::kCorrectionPage, true);
    EXPECT_EQ(Brightness(target.history).back(), 9);
    EXPECT_TRUE(store.UndoCorrection());
    // The commit leaves the index on the new last entry, size - 1, and the undo moves it back by
    // one: with two entries it ends at 0.
    EXPECT_EQ(target.historyIndex, static_cast<std::int32_t>(target.history.size()) - 2);
}

TEST_F(History, SnapshotsAndTheirCounter) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    store.SetCurrentFrame(film::k35mm, 0);
    // Asking for a number advances the counter by itself, before any snapshot exists.
    EXPECT_EQ(store.NextSnapshotNumber(), 1);
    EXPECT_EQ(store.NextSnapshotNumber(), 2);
    store.AddSnapshot(std::make_unique<CCorrectParam>(Edited(5)), "1");
    // A null snapshot is ignored, so three calls leave a count of 2.
    store.AddSnapshot(nullptr, "none");
    store.AddSnapshot(std::make_unique<CCorrectParam>(Edited(6)), "2");
    ASSERT_EQ(store.GetSnapshotCount(), 2);

    std::string name = "untouched";
    // With two snapshots the valid indices are 0 and 1. One past the end and a negative index both
    // give null and leave the caller's name as it was.
    EXPECT_EQ(store.GetSnapshot(2, &name), nullptr);
    EXPECT_EQ(store.GetSnapshot(-1, &name), nullptr);
    EXPECT_EQ(name, "untouched");
    // Renaming or deleting outside the range does nothing, so the count stays at 2.
    store.RenameSnapshot(5, "x");
    store.DeleteSnapshot(-1);
    store.DeleteSnapshot(2);
    EXPECT_EQ(store.GetSnapshotCount(), 2);

    // The rename comes before the deletion, which moves entry 1 to index 0. Finding brightness 6
    // under the new name there shows that settings and names stay paired.
    store.RenameSnapshot(1, "後");
    store.DeleteSnapshot(0);
    ASSERT_EQ(store.GetSnapshotCount(), 1);
    const CCorrectParam* kept = store.GetSnapshot(0, &name);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->brightness, 6);
    EXPECT_EQ(name, "後");

    // A reset empties the snapshots but the counter goes on; another frame counts for itself.
    store.ResetCorrections(film::k35mm);
    EXPECT_EQ(store.GetSnapshotCount(), 0);
    // Numbers 1 and 2 were given out before the reset, so 3 follows although no snapshot is left.
    EXPECT_EQ(store.NextSnapshotNumber(), 3);
    store.SetCurrentFrame(film::k35mm, 1);
    EXPECT_EQ(store.NextSnapshotNumber(), 1);

    // A copy holds settings only: no snapshots, its counter at 0, and an empty history.
    frame(film::k35mm, 1).snapshots.push_back(Edited(1));
    frame(film::k35mm, 1).snapshotNames.push_back("a");
    const CFilmFrame copy(frame(film::k35mm, 1));
    EXPECT_TRUE(copy.snapshots.empty());
    EXPECT_EQ(copy.nextSnapshotNumber, 0);
    EXPECT_TRUE(copy.history.empty());
}

} // namespace
} // namespace pexora::core
