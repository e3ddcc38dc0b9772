#pragma once
// The application object's state in a private working folder (the launcher's
// current folder too) on an X server of its own, and probe reports from the
// books it starts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config_fixture.h"
#include "core/tessary.h"
#include "private_display.h"
#include "probe_reports.h"
#include "support/gui_harness.h"

namespace vantrel::testing {

class BooksTest : public ConfigFolder {
protected:
    void SetUp() override {
        ConfigFolder::SetUp();
        dir_.enter();
        reports_ = std::make_unique<ProbeReports>(dir_ / "reports");
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state);
    }
    void TearDown() override {
        app_.reset();
        reports_.reset();
        ConfigFolder::TearDown();
    }
    tk::Interp& tcl() { return *app_->interp; }
    Tessary& app() { return *app_; }
    vantrel::OpenBook& window() { return *app_->OpenBook; }
    const ProbeReports& reports() const { return *reports_; }

    // A copy of the probe at dir_/relative.
    std::string probe_at(const std::string& relative) {
        fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        fs::copy_file(VANTREL_LAUNCH_PROBE, p, fs::copy_options::overwrite_existing);
        return p.string();
    }
    // Processes events until pred() holds; false when it does not within seconds.
    bool pump_until(const std::function<bool()>& pred, double seconds = 60.0) {
        return testing::pump_until(tcl(), pred, seconds);
    }
    std::string focus() {
        tcl()("update");
        return tcl()("focus").str();
    }

    PrivateDisplay display_;
    std::unique_ptr<Tessary> app_;
    std::unique_ptr<ProbeReports> reports_;
};

}  // namespace vantrel::testing
