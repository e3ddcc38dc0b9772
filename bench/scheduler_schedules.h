#pragma once
// 1,000 stored schedules of which none falls due: half weekly on a weekday
// that does not exist, half one-time in 2099.

#include <string>
#include <vector>

inline std::vector<std::string> idle_schedules() {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string book = "書 " + std::to_string(i);
        if (i % 2 == 0)
            lines.push_back("AutoOpen>[" + book + "]~[FORMAT-A=Week:8Hour:" + std::to_string(i % 24) +
                            "Min:" + std::to_string(i % 60) + "]");
        else
            lines.push_back("AutoOpen>[" + book + "]~[FORMAT-B=2099-0" + std::to_string(1 + i % 9) + "-1" +
                            std::to_string(i % 10) + " 0" + std::to_string(i % 10) + ":3" + std::to_string(i % 10) + "]");
    }
    return lines;
}
