#pragma once
// The run of self-closing boxes that follows a yes in the about window: in
// each of 29 cycles two fixed boxes, each waited for, then 99 random boxes
// started one after the other without waiting. At most a bounded number of
// them stand open at once; a box whose turn comes when all places are taken
// waits for one, and nothing is made for it meanwhile.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>

namespace vantrel::about {

struct BoxText {
    std::string message, title, type;
    int timeout;  // milliseconds
};

inline constexpr int kCycles = 29;
inline constexpr int kRandomPerCycle = 99;
inline constexpr int kOpenBoxBound = 20;

BoxText first_fixed_box();
BoxText second_fixed_box();
// Ten ideographs of U+4E00..U+9FFF, ten more, one of the three kinds, a time
// of 500 to 1800 ms: drawn in this order, each character by its own draw.
BoxText random_box(std::mt19937& rng);

// Places for open boxes; shared with the boxes that give them back.
class BoxPlaces {
public:
    explicit BoxPlaces(int bound) : free_(bound) {}
    void take();  // waits for a free place
    void give_back();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
};

// Puts a box up and returns once it stands; `closed` runs (on any thread)
// when it has closed.
using StartBox = std::function<void(const BoxText&, std::function<void()> closed)>;

// The whole run on the calling thread; returns once the last box has been
// started. Boxes still open close at their own time-outs.
void run_box_sequence(const StartBox& start, std::mt19937& rng, int bound = kOpenBoxBound);

// The program's boxes: self-closing message boxes on the UI thread.
StartBox qiv_boxes();

}  // namespace vantrel::about
