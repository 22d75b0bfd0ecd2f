/*
 * Checks the state in which createMainWindow returns its window: top-level and still hidden, with
 * title, position and size already set.
 */
#include "runner/main_window.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindowTest, CreatedHiddenWithTitleOriginAndSize) {
    auto window = runner::createMainWindow();
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZELTO"));
    EXPECT_EQ(window->pos(), QPoint(10, 10));
    EXPECT_EQ(window->size(), QSize(1200, 800));
}

} // namespace
