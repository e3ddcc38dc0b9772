/*
 * Drives the folder chooser from a second thread. answer_folder_chooser answers the dialog that
 * choose_directory opens here, first with the temporary folder and then by cancelling. Both
 * returned forms must equal that answer.
 */
#include "tk/choosers.h"

#include <filesystem>
#include <future>

#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

class ChooserTest : public GuiTest {};

TEST_F(ChooserTest, FolderChooserGivesTheFolderOrNothingWhenCancelled) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const std::string& answer : {folder, std::string()}) {
        auto driver = std::async(std::launch::async, [&] { return answer_folder_chooser(answer); });
        const tk::ChosenPath chosen = tk::choose_directory();
        EXPECT_EQ(chosen.text, answer);
        EXPECT_EQ(chosen.native, answer);
        EXPECT_TRUE(driver.get());
    }
}

}  // namespace
}  // namespace vantrel::testing
