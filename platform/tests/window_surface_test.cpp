/*
 * Checks the two static helpers of WindowSurface: whether windows can be translucent, and the mask
 * that cuts a card with round corners out of a window.
 */
#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(WindowSurfaceTest, TranslucencyIsTheProbesAnswerElseTheDisplays) {
    // The probe is static and shared with other tests, so it is put back at the end.
    const auto saved = platform::WindowSurface::probe;
    for (const bool answer : {false, true}) {
        platform::WindowSurface::probe = [answer] { return answer; };
        EXPECT_EQ(platform::WindowSurface::translucent(), answer);
    }
    platform::WindowSurface::probe = {};
    EXPECT_TRUE(platform::WindowSurface::translucent()) << "the offscreen display blends windows";
    platform::WindowSurface::probe = saved;
}

TEST(WindowSurfaceTest, TheRoundedMaskKeepsTheCardWithoutItsCorners) {
    // The card covers x 10 to 49 and y 10 to 29, so (49, 29) is its last pixel and only the
    // rounding removes it.
    const QImage mask =
        platform::WindowSurface::roundedMask(QSize(60, 40), QRectF(10, 10, 40, 20), 6).toImage().convertToFormat(QImage::Format_Mono);
    const auto kept = [&](int x, int y) { return mask.pixelIndex(x, y) == 1; };
    struct Case {
        QPoint at;
        bool kept;
        const char *what;
    };
    const Case cases[] = {
        {{30, 20}, true, "the middle"},
        {{20, 10}, true, "the top edge away from the corners"},
        {{10, 20}, true, "the left edge"},
        {{49, 20}, true, "the right edge"},
        {{10, 10}, false, "a rounded corner"},
        {{49, 29}, false, "the opposite corner"},
        {{5, 20}, false, "the margin beside the card"},
        {{30, 35}, false, "the margin below"},
    };
    for (const Case &c : cases) EXPECT_EQ(kept(c.at.x(), c.at.y()), c.kept) << c.what;
}

} // namespace
