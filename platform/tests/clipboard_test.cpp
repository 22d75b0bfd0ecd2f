/*
 * Checks that text set through the wrapper reaches the application's QClipboard unchanged, and
 * that text set there directly is what the wrapper reads next.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace {

TEST(ClipboardTest, TextRoundTripsThroughTheSystemClipboard) {
    const QString text = QStringLiteral("ZELTO 1.2.3+45 · Windows\nlinha 2 — 今");
    ASSERT_TRUE(platform::Clipboard::setText(text));
    EXPECT_EQ(platform::Clipboard::text(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);  // the real clipboard, not a copy

    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("from elsewhere"));
    // A null QString is accepted like other text: the call reports success and the earlier text is
    // gone.
    ASSERT_TRUE(platform::Clipboard::setText(QString()));
    EXPECT_EQ(platform::Clipboard::text(), QString());
}

} // namespace
