#pragma once
// One scheduler thread's run: its tasks, made once from the schedule lines,
// and the passes about once a second that fire the tasks falling due.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/event.h"
#include "scheduler/clock.h"
#include "scheduler/schedule_values.h"

namespace vantrel::scheduler {

// A fired weekly task: (book name, "A", year, ISO weekday, hour, minute) of
// the clock reading of the pass that fired it.
using TaskKey = std::tuple<std::string, std::string, int, int, int, int>;

// The weekly keys of one run, shared with its 60-second timers.
class ActiveTasks {
public:
    void add(const TaskKey& key);
    void remove(const TaskKey& key);  // no effect when absent
    bool contains(const TaskKey& key) const;

private:
    mutable std::mutex mutex_;
    std::set<TaskKey> keys_;
};

// Opens one book; throws when it cannot.
using ProcessBook = std::function<void(const std::string& book_name)>;

// Parses the lines, then passes until a pass begins with `stop` set.
void run(Clock& clock, const Event& stop, const std::vector<std::string>& lines, const ProcessBook& process_book);

}  // namespace vantrel::scheduler
