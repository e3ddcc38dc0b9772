// The start-up block: lock, hand-off, assets, the application object, and the
// boxes for a construction that failed.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/handoff_client.h"
#include "platform/instance_lock.h"
#include "core/tessary.h"
#include "platform/files.h"
#include "support/base64_assets_data.h"
#include "tk/error.h"
#include "tk/interp.h"
#include "tk/message_box.h"

namespace {

using namespace vantrel;

// Ends the process now: daemon threads never keep it alive or run destructors.
[[noreturn]] void finish(int status) {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void report_failed_start(std::exception_ptr failure) {
    if (is_kind<tk::NoDisplayError>(failure)) {
        std::cerr << "vantrel: " << message_of(failure) << "\n";
        finish(1);
    }
    if (is_kind<FileNotFoundError>(failure)) {
        bool again = tk::ask_yes_no("要重新解壓縮材質嗎?",
                                    "新版本的Vantrel可能需要更多新材質，解壓縮新材質通常在第一次啟動Vantrel時才執行"
                                    "(不會在更新後再次執行)，需要重新解壓縮材嗎?");
        if (again) {
            base64_assets_data::auto_extract();
            tk::show_info("資訊", "解壓縮成功! 請重新打開Vantrel。");
        }
        return;
    }
    tk::show_error("錯誤", "無法啟動工具主函數。 " + message_of(failure));
    tk::show_error("Traceback", traceback_of(failure));
}

int start(int argc, char** argv) {
    globals::init_paths();

    std::unique_ptr<InstanceLock> me;
    try {
        me = std::make_unique<InstanceLock>(InstanceLock::path_for(program_path()));
    } catch (const AlreadyRunning&) {
        run_handoff_client(kControlPort);
        return 0;
    }

    if (!file_exists("assets", LinkCounts::as_itself)) base64_assets_data::auto_extract();

    std::exception_ptr failure;
    try {
        // Never destroyed: background threads may use it until the process ends.
        auto* app = new Tessary(std::vector<std::string>(argv, argv + argc));
        failure = app->startup_failure;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) report_failed_start(failure);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Console lines reach a pipe as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    vantrel::tk::Interp::init_library(argv[0]);
    try {
        finish(start(argc, argv));
    } catch (const vantrel::ExitRequest& request) {
        finish(request.status);
    } catch (...) {
        std::cerr << vantrel::traceback_of(std::current_exception()) << "\n";
        finish(1);
    }
}
