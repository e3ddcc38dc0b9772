#include <future>

#include "support/gui_harness.h"
#include "tk/message_box.h"

namespace vantrel::testing {
namespace {

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, EachKindShowsItsTitleTextAndIcon) {
    BoxAnswerer answerer("ok");
    tk::show_info("資訊", "[exec touch X] $x {");
    tk::show_warning("警告", "w");
    tk::show_error("錯誤", "e");
    auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "資訊");
    EXPECT_EQ(boxes[0].message, "[exec touch X] $x {");
    EXPECT_EQ(boxes[0].icon, "information");
    EXPECT_EQ(boxes[1].icon, "warning");
    EXPECT_EQ(boxes[2].icon, "error");
}

TEST_F(MessageBoxTest, YesNoGivesTheAnswer) {
    BoxAnswerer answerer("yes");
    EXPECT_TRUE(tk::ask_yes_no("q", "yes?"));
    answerer.set_answer("no");
    EXPECT_FALSE(tk::ask_yes_no("q", "no?"));
    EXPECT_EQ(answerer.boxes().at(0).icon, "question");
}

TEST_F(MessageBoxTest, BoxFromWorkerIsShownByUiThreadAndTheWorkerWaits) {
    BoxAnswerer answerer("yes");
    auto answer = std::async(std::launch::async, [] { return tk::ask_yes_no("問題", "from a worker"); });
    ASSERT_TRUE(pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answer.get());
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].message, "from a worker");
}

}  // namespace
}  // namespace vantrel::testing
