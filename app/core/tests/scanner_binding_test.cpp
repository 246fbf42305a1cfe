// The scanner library bound by name from the program's lib folder: a missing library, a missing
// entry point and a failing initialisation each end the start-up with their message; nothing is
// taken from the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_connection.h"
#include "platform/module.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

class NoChooser final : public ScannerChooser {
public:
    int DoModal(ScannerSelectModel&) override { return kIdCancel; }
};

TEST(ScannerBinding, TheFirstMissingNameInResolutionOrderIsReported) {
    for (const char* hidden : kScannerLibraryEntryPoints) {
        SCOPED_TRACE(hidden);
        static int anything;
        ScannerLibraryApi api;
        const char* missing = BindScannerLibraryApi(
            [&](const char* name) -> void* { return std::string(name) == hidden ? nullptr : &anything; }, api);
        ASSERT_NE(missing, nullptr);
        EXPECT_STREQ(missing, hidden);
    }
    static int anything;
    ScannerLibraryApi api;
    EXPECT_EQ(BindScannerLibraryApi([](const char*) -> void* { return &anything; }, api), nullptr);
    EXPECT_NE(api.QFSGetState, nullptr);
    EXPECT_NE(api.QFSGetAvailableFilmFormat, nullptr);
}

TEST(ScannerBinding, LoadFailuresShowTheirMessageAndEndTheStartUp) {
    testing::TempDir cwd;
    // A library that exists only in the current folder must not be found.
    fs::copy_file(platform::libraryFolder() / "libPxCoreQfsInitFails.so", cwd / "libPxCoreQfsInCurrentFolder.so");
    testing::CurrentFolder inCwd(cwd.path());

    struct Case {
        const char* module;
        int messageId;
        std::string text;
    };
    const Case cases[] = {
        {"PxCoreQfsAbsent.dll", 9007, "必要なライブラリが見つかりません"},
        {"PxCoreQfsInCurrentFolder.dll", 9007, "必要なライブラリが見つかりません"},
        {"PxCoreQfsNoFilmFormat.dll", 9006, "必要なライブラリを初期化できませんでした"},
        {"PxCoreQfsInitFails.dll", 9091, "Error = 1\n予期せぬエラーが発生しました　処理を中断します"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        CoreContext context;
        ScriptedMessages messages;
        context.setMessageService(&messages);
        NoChooser chooser;
        ScannerConnection connection(context, chooser, c.module);
        EXPECT_FALSE(connection.ConnectScanners());
        const auto shown = messages.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].stringId, c.messageId);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].boxType, kBoxOk);
        EXPECT_EQ(connection.GetCurrentScanner(), nullptr);
        EXPECT_TRUE(connection.DisconnectScanners());
    }
}

} // namespace
} // namespace pexora::core
