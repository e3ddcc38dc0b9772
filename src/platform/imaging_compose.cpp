// Laying one RGBA picture over another.

#include <algorithm>
#include <cstring>

#include "platform/imaging.h"

namespace vantrel::imaging {

void draw_over(Rgba& base, const Rgba& over, int x, int y) {
    const int top = std::max(0, -y), bottom = std::min(over.height(), base.height() - y);
    // Only the overlap is walked. For over 10 wide at x = -3 on a base 8 wide, left is 3 and right
    // is min(10, 11) = 10, so columns 3 to 9 land on base columns 0 to 6.
    const int left = std::max(0, -x), right = std::min(over.width(), base.width() - x);
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* s = over.data() + (static_cast<std::size_t>(row) * over.width() + left) * 4;
        std::uint8_t* d = base.data() + (static_cast<std::size_t>(y + row) * base.width() + x + left) * 4;
        for (int col = left; col < right; ++col, s += 4, d += 4) {
            // Straight-alpha "over" in integers: total is the result alpha scaled by 255. Colours
            // are weighted by each side's share of total, rounded. With a = 255, under is 0, total
            // is 65025, each colour becomes s, and d[3] becomes 255.
            const int a = s[3], under = d[3] * (255 - a);  // alphas in 1/255 and 1/255²
            const int total = a * 255 + under;
            // Both pixels are fully transparent: the result is transparent black, with no division
            // by zero.
            if (total == 0) {
                std::memset(d, 0, 4);
                continue;
            }
            for (int i = 0; i < 3; ++i)
                d[i] = static_cast<std::uint8_t>((s[i] * a * 255 + d[i] * under + total / 2) / total);
            d[3] = static_cast<std::uint8_t>((total + 127) / 255);
        }
    }
}

}  // namespace vantrel::imaging
