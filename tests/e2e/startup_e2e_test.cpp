#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app_runner.h"
#include "private_network.h"
#include "x11_probe.h"

namespace vantrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StartupTest : public ::testing::Test {
protected:
    PrivateNetwork net;  // first: before the X server starts
    XServer x;
    Sandbox box;

    void SetUp() override { VANTREL_REQUIRE_PRIVATE_NETWORK(); }

    std::unique_ptr<App> start(std::vector<std::string> args = {}) {
        return std::make_unique<App>(box.program(), box.dir(), x.display(), std::move(args));
    }
    std::optional<WindowInfo> window(const std::string& title) { return find_window(x.display(), title); }
    bool shown(const std::string& title) {
        return eventually([&] {
            auto w = window(title);
            return w && w->viewable;
        });
    }
    // Answers the box titled `title` with Return (its default button).
    // A key sent before the box has its focus is lost, so it is sent again until the box goes.
    bool answer(const std::string& title) {
        if (!shown(title)) return false;
        return eventually([&] {
            auto w = window(title);
            if (!w || !w->viewable) return true;
            press_key(x.display(), w->id, "Return");
            std::this_thread::sleep_for(200ms);
            return false;
        });
    }
};

TEST_F(StartupTest, FreshFolderGetsItsAssetsAndAMappedMainWindow) {
    auto app = start();
    ASSERT_TRUE(shown("Vantrel")) << app->err();
    auto w = window("Vantrel");
    EXPECT_EQ(w->width, 1280);
    EXPECT_EQ(w->height, 800);
    EXPECT_TRUE(fs::exists(box.dir() / "assets" / "Tessary.ico"));
    EXPECT_TRUE(fs::exists(box.dir() / "assets" / "IMG_0228.JPG"));
    EXPECT_NE(app->out().find("[資源解碼器]所有檔案已解碼並儲存至工具根目錄的assets檔案夾!"), std::string::npos);
}

// Window managers read the dark title-bar hint from the client window that
// carries the title, not from Tk's window inside it.
TEST_F(StartupTest, DarkTitleBarHintStandsOnTheWindowThatCarriesTheTitle) {
    auto app = start({"--no-background"});
    ASSERT_TRUE(shown("Vantrel")) << app->err();
    EXPECT_TRUE(eventually([&] {
        return window_property(x.display(), window("Vantrel")->id, "_GTK_THEME_VARIANT") == "dark";
    })) << app->err();
    EXPECT_EQ(app->out().find("[err]設定黑色標題欄失敗"), std::string::npos) << app->out();
}

TEST_F(StartupTest, HelpPrintsAndExitsZero) {
    auto app = start({"--help"});
    EXPECT_EQ(app->wait(), 0);
    EXPECT_EQ(app->out().find("usage: vantrel [-h]"), app->out().find("usage:"));
    EXPECT_NE(app->out().find("啟動時不繪製圖型界面僅打開背景程式"), std::string::npos);
}

TEST_F(StartupTest, UsageErrorsExitTwoWithoutAWindow) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--nope"}, std::vector<std::string>{"stray"}}) {
        auto app = start(args);
        EXPECT_EQ(app->wait(), 2) << args[0];
        EXPECT_EQ(app->err().rfind("usage: vantrel", 0), 0u) << app->err();
        EXPECT_FALSE(window("Vantrel"));
    }
}

TEST_F(StartupTest, PrefixOfBackgroundStartsHidden) {
    auto app = start({"--back"});
    // The toolkit gives the window its frame and title in the very step that
    // maps it unless it is withdrawn: once the title shows, that step is past.
    ASSERT_TRUE(eventually([&] { return window("Vantrel").has_value(); })) << app->err();
    EXPECT_FALSE(window("Vantrel")->viewable);
    EXPECT_FALSE(app->wait(0ms));
}

TEST_F(StartupTest, SecondStartWithoutAServerShowsTheHandoffErrorAndExitsZero) {
    auto first = start({"--no-background"});
    ASSERT_TRUE(shown("Vantrel"));
    auto second = start();
    ASSERT_TRUE(answer("錯誤")) << second->err();
    EXPECT_EQ(second->wait(), 0);
    EXPECT_FALSE(first->wait(0ms)) << "the first copy must go on";
    // The second start wrote nothing and made no window of its own.
    EXPECT_EQ(second->out(), "");
}

TEST_F(StartupTest, StaleLockFileDoesNotBlockAStart) {
    auto first = start({"--no-background"});
    ASSERT_TRUE(shown("Vantrel"));
    ::kill(first->pid(), SIGKILL);
    first->wait();
    auto next = start({"--no-background"});
    EXPECT_TRUE(shown("Vantrel")) << next->err();
}

TEST_F(StartupTest, MissingAssetOffersExtractionAndEndsZero) {
    {
        auto seed = start({"--help"});  // writes the assets
        ASSERT_EQ(seed->wait(), 0);
    }
    fs::remove(box.dir() / "assets" / "clock.png");
    std::ofstream(box.dir() / "assets" / "mine.txt") << "kept";
    auto app = start();
    ASSERT_TRUE(answer("要重新解壓縮材質嗎?")) << app->err();
    ASSERT_TRUE(answer("資訊"));
    EXPECT_EQ(app->wait(), 0);
    EXPECT_TRUE(fs::exists(box.dir() / "assets" / "clock.png"));
    EXPECT_TRUE(fs::exists(box.dir() / "assets" / "mine.txt"));
    EXPECT_FALSE(window("Vantrel") && window("Vantrel")->viewable);
}

// A damaged window icon costs only the icon; a damaged button picture, the start.
TEST_F(StartupTest, DamagedPicturesGiveTheirBoxes) {
    {
        auto seed = start({"--help"});  // writes the assets
        ASSERT_EQ(seed->wait(), 0);
    }
    struct Case {
        const char* file;
        std::vector<std::string> boxes;
        bool window_shown;
    } const cases[] = {
        {"Tessary.ico", {"錯誤"}, true},
        {"add_book.png", {"錯誤", "Traceback"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = box.dir() / "assets" / c.file;
        const fs::path kept = box.dir() / "kept";
        fs::rename(file, kept);
        std::ofstream(file) << "not a picture";
        auto app = start({"--no-background"});
        for (const std::string& title : c.boxes) ASSERT_TRUE(answer(title)) << title << app->err();
        if (c.window_shown) {
            EXPECT_TRUE(shown("Vantrel")) << app->err();
        } else {
            EXPECT_EQ(app->wait(), 0);
        }
        app.reset();
        fs::rename(kept, file);
    }
}

TEST_F(StartupTest, WithoutADisplayItSaysSoAndFails) {
    App app(box.program(), box.dir(), "");
    auto status = app.wait();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_LT(*status, 128) << "crashed";
    EXPECT_NE(app.err().find("display"), std::string::npos) << app.err();
}

}  // namespace
}  // namespace vantrel::e2e
