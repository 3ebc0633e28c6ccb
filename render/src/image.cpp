/*
 * Measures how far two RGB pictures lie apart, by channel and by pixel, and puts the result into
 * words.
 */
#include "render/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace render {

ImageDifference Compare(const engine::Texture2D& a, const engine::Texture2D& b, int threshold) {
    ImageDifference d;
    d.sameSize = a.Width() == b.Width() && a.Height() == b.Height();
    // Pictures of different sizes get the largest possible differences and skip the loop, which
    // indexes both by the first one's length.
    if (!d.sameSize) {
        d.meanAbsolute = 255.0;
        d.maxAbsolute = 255;
        d.fractionDifferent = 1.0;
        return d;
    }
    const auto& pa = a.Pixels();
    const auto& pb = b.Pixels();
    double sum = 0.0;
    std::size_t different = 0;
    for (std::size_t i = 0; i < pa.size(); i += 3) {
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(static_cast<int>(pa[i + c]) - static_cast<int>(pb[i + c]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        d.maxAbsolute = std::max(d.maxAbsolute, worst);
        // A pixel counts once, by its worst channel: differences of 0, 3 and 9 count at threshold
        // 8 but not at 9.
        if (worst > threshold) ++different;
    }
    // Avoids dividing by zero for empty pictures. The mean is over channels, the fraction over
    // pixels, hence the division by 3.
    if (!pa.empty()) {
        d.meanAbsolute = sum / static_cast<double>(pa.size());
        d.fractionDifferent = static_cast<double>(different) / static_cast<double>(pa.size() / 3);
    }
    return d;
}

std::string Describe(const ImageDifference& d) {
    if (!d.sameSize) return "the pictures differ in size";
    return fmt::format("mean channel difference {:.3f}, largest {}, {:.3f}% of pixels differ", d.meanAbsolute,
                       d.maxAbsolute, 100.0 * d.fractionDifferent);
}

}  // namespace render
