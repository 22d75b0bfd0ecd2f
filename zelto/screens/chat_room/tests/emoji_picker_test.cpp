/*
 * Tests the emoji picker from the bottom up: first the arithmetic of columns, rows and section
 * offsets, which needs no widgets, then a live picker on a small fixture catalogue. Clicks go to
 * the grid, which reports picks through a callback, while recents and favourites are kept by the
 * shared catalogue. That catalogue, the preferences file and the language are process-wide, so the
 * fixture sets them up before a picker exists and restores them after its window is gone. Long
 * presses, tooltips and the tab underline run on a fake clock and change only when a test advances
 * it.
 */
#include "testing/build_paths.h"
#include "zelto/screens/chat_room/emoji_picker.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/emoji_catalog.h"

#include "framework/toast_host.h"
#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using testing_support::await;
using testing_support::pumpEvents;

// ---- geometry

TEST(EmojiPickerLayoutTest, ColumnsByWidth) {
    // The values fit (width - 12) / 44 rounded down, but at least 4. So 452 gives 440 / 44 = 10,
    // one pixel less gives 9, and 187 gives 3, which is raised to 4.
    const std::pair<int, int> grid[] = {{400, 8}, {100, 4}, {0, 4}, {187, 4}, {232, 5}, {452, 10}, {451, 9}};
    for (const auto &[width, columns] : grid) EXPECT_EQ(emojiGridColumns(width), columns) << width;
    // Results: cells at most 44 wide.
    const std::pair<int, int> results[] = {{400, 9}, {100, 2}, {12, 1}, {56, 1}, {57, 2}};
    // Here the division rounds up, which keeps a cell from growing past 44: 56 leaves 44 for one
    // column, while 57 leaves 45 and needs two. The least is 1 column, even when nothing is left
    // at width 12.
    for (const auto &[width, columns] : results) EXPECT_EQ(emojiResultColumns(width), columns) << width;
}

TEST(EmojiPickerLayoutTest, SectionOffsetsAndEmptySections) {
    const auto emoji = [](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << QString::number(i);
        return out;
    };
    struct Case {
        const char *what;
        QList<EmojiSection> sections;
        int width;
        QList<SectionOffset> offsets;
        int contentHeight;
    };
    // A header takes 30, a row 40, the hint line of an empty section 40, and 8 follow the last
    // section. For 17 emoji in 8 columns that is 30 + 3 * 40 = 150, where the next section starts;
    // its 30 + 40 and the final 8 make 228.
    const Case cases[] = {
        {"17 emoji in 8 columns take 3 rows", {{"smileys", emoji(17)}, {"food", emoji(1)}}, 400,
         {{"smileys", 0}, {"food", 30 + 120}}, 150 + 30 + 40 + 8},
        {"an empty section is a header and a hint line", {{"recent", {}}, {"favorites", {}}, {"food", emoji(8)}}, 400,
         {{"recent", 0}, {"favorites", 70}, {"food", 140}}, 140 + 30 + 40 + 8},
        {"exactly full rows", {{"a", emoji(8)}, {"b", emoji(9)}}, 400, {{"a", 0}, {"b", 70}}, 70 + 30 + 80 + 8},
        {"a narrow grid keeps 4 columns", {{"a", emoji(9)}, {"b", emoji(1)}}, 100, {{"a", 0}, {"b", 30 + 120}}, 150 + 70 + 8},
        {"no sections", {}, 400, {}, 8},
    };
    for (const Case &c : cases) {
        const EmojiGridLayout l = EmojiGridLayout::sectioned(c.sections, c.width);
        EXPECT_EQ(l.sectionOffsets, c.offsets) << c.what;
        EXPECT_EQ(l.contentHeight, c.contentHeight) << c.what;
    }
    // The rows a window shows: the one cut at the top and the one cut at the bottom count.
    const EmojiGridLayout l = EmojiGridLayout::sectioned({{"a", emoji(17)}, {"b", emoji(3)}}, 400);
    // Headers count as rows and the end of the range is not included. Row 0 is the first header (0
    // to 30), rows 1 to 3 end at 70, 110 and 150, row 4 is the second header and row 5 ends at
    // 220. A window from 100 to 200 cuts rows 2 and 5, hence (2, 6); past the end the range is
    // empty.
    EXPECT_EQ(l.visibleRows(0, 30), qMakePair(0, 1));
    EXPECT_EQ(l.visibleRows(29, 2), qMakePair(0, 2));
    EXPECT_EQ(l.visibleRows(100, 100), qMakePair(2, 6));
    EXPECT_EQ(l.visibleRows(1000, 100), qMakePair(6, 6));
}

TEST(EmojiPickerLayoutTest, TheFollowedTabAndJumps) {
    const QList<SectionOffset> offsets = {{"recent", 0}, {"favorites", 70}, {"food", 300}, {"flags", 500}};
    struct Case {
        int scroll;
        const char *section;
    };
    // A section is followed once its header is within 4 px of the top: favorites at 70 is reached
    // at scroll 66 but not at 65. Past the last header the last section stays followed.
    const Case cases[] = {{0, "recent"}, {65, "recent"}, {66, "favorites"}, {296, "food"},  // header 4 px below: reached
                          {295, "favorites"}, {2000, "flags"}};
    for (const Case &c : cases) EXPECT_EQ(followedSection(offsets, c.scroll), QLatin1String(c.section)) << c.scroll;
    EXPECT_EQ(followedSection({}, 10), QString());
    // The offset is limited by the greatest scroll value, given as the last argument: flags at 500
    // with a limit of 420 gives 420. A section that is not in the list gives no offset at all,
    // which differs from offset 0.
    EXPECT_EQ(jumpOffset(offsets, "food", 1000), 300);
    EXPECT_EQ(jumpOffset(offsets, "flags", 420), 420) << "never past the end";
    EXPECT_EQ(jumpOffset(offsets, "travel", 1000), std::nullopt);
    EXPECT_EQ(emojiSectionLabel("nature"), emojiSectionLabel(QStringLiteral("nature")));
    // An id without a label of its own is shown as it is.
    EXPECT_EQ(emojiSectionLabel("custom"), "custom");
}

// ---- the picker on the small catalogue

class EmojiPickerTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ASSERT_TRUE(dir.isValid());
        // A new file in a temporary directory, so that saved values do not carry over between
        // tests or touch the user's own settings.
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        EmojiCatalog::I().resetForTesting();
        // Has to come after the reset and before the first load, which reads from this path.
        EmojiCatalog::I().setAssetPathForTesting(testing_support::fixturePath(QStringLiteral("emoji.json")));
    }
    void TearDown() override {
        // The picker goes before the catalogue it reads is reset, and the events left behind by it
        // run in between.
        window.reset();
        pumpEvents();
        EmojiCatalog::I().resetForTesting();
        platform::Preferences::useFile(QString());
        AppLang::code().set(savedLang);
        FakeClockTest::TearDown();
    }
    // A shown picker of 400 x 200 with a messenger for its toasts.
    EmojiPickerView *open() {
        // Loading first means the picker can show its sections after one round of events, with no
        // spinner to wait for.
        await(EmojiCatalog::I().load());
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        toasts = new framework::ToastHost(window.get());
        picker = new EmojiPickerView([this](const QString &e) { picks << e; }, window.get());
        picker->setGeometry(0, 0, 400, 200);
        window->show();
        pumpEvents();
        return picker;
    }
    // An emoji can be in several sections at once, such as recent and smileys, so the section says
    // which cell is meant. A missing cell is recorded as a failure and gives a null point.
    QPoint centreOf(EmojiGridView *grid, const QString &emoji, const QString &section = {}) {
        const std::optional<QRect> r = grid->cellRect(emoji, section);
        EXPECT_TRUE(r.has_value()) << emoji.toStdString();
        return r ? r->center() : QPoint();
    }
    void click(EmojiGridView *grid, const QString &emoji, Qt::MouseButton button = Qt::LeftButton,
               const QString &section = {}) {
        QTest::mouseClick(grid->viewport(), button, {}, centreOf(grid, emoji, section));
        pumpEvents();
    }
    QStringList sectionEmoji(const QString &id) const {
        for (const EmojiSection &s : picker->grid()->sections())
            if (s.id == id) return s.emoji;
        // Keeps a section that does not exist apart from one that exists and is empty.
        return {QStringLiteral("missing")};
    }
    // Returns every checked tab and not just the first, so comparing with a single id also proves
    // that no other tab is marked.
    QStringList markedTabs() const {
        QStringList out;
        for (const QString &id : emojiSectionIds())
            if (auto *tab = window->findChild<QAbstractButton *>(QStringLiteral("emoji-tab-") + id); tab && tab->isChecked())
                out << id;
        return out;
    }

    QTemporaryDir dir;
    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::ToastHost *toasts = nullptr;
    EmojiPickerView *picker = nullptr;
    QStringList picks;
};

TEST_F(EmojiPickerTest, APickKeepsTheRecentSectionStillAndShowsFirstNextTime) {
    // Used before the picker opens, so it is in the list the picker takes when it is created.
    await(EmojiCatalog::I().markUsed(QStringLiteral("😃")));
    open();
    EXPECT_EQ(sectionEmoji("recent"), QStringList{"😃"});
    click(picker->grid(), QStringLiteral("😄"), Qt::LeftButton, QStringLiteral("smileys"));
    click(picker->grid(), QStringLiteral("😃"), Qt::LeftButton, QStringLiteral("recent"));
    EXPECT_EQ(picks, (QStringList{"😄", "😃"}));
    // The latest pick comes first, and an emoji picked again moves up instead of appearing twice:
    // 😃 was there already, 😄 went ahead of it, then 😃 returned to the front.
    EXPECT_EQ(EmojiCatalog::I().recent(), (QStringList{"😃", "😄"}));
    EXPECT_EQ(sectionEmoji("recent"), QStringList{"😃"}) << "the section under the pointer does not move";

    // A new picker takes the list as it is now.
    auto *second = new EmojiPickerView({}, window.get());
    pumpEvents();
    EXPECT_EQ(second->recentSnapshot(), (QStringList{"😃", "😄"}));
}

TEST_F(EmojiPickerTest, RightClickAndLongPressToggleFavouritesWithAToast) {
    open();
    EXPECT_EQ(sectionEmoji("favorites"), QStringList{});
    click(picker->grid(), QStringLiteral("🍇"), Qt::RightButton);
    EXPECT_EQ(sectionEmoji("favorites"), QStringList{"🍇"}) << "a new favourite shows at once";
    EXPECT_EQ(toasts->currentText(), QStringLiteral("🍇 added to favorites"));

    // A long press on a smiley: no pick.
    QTest::mousePress(picker->grid()->viewport(), Qt::LeftButton, {}, centreOf(picker->grid(), "😀", "smileys"));
    // The button is still held when the time is up, so the press itself toggles the favourite; the
    // release after it must not count as a pick.
    advance(EmojiGridView::kLongPress);
    // The favourites now hold two emoji but still one row, so the smiley has not moved between
    // press and release.
    QTest::mouseRelease(picker->grid()->viewport(), Qt::LeftButton, {}, centreOf(picker->grid(), "😀", "smileys"));
    pumpEvents();
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(sectionEmoji("favorites"), (QStringList{"🍇", "😀"}));

    // Right-clicking it in the favourites removes it there at once.
    click(picker->grid(), QStringLiteral("🍇"), Qt::RightButton, QStringLiteral("favorites"));
    EXPECT_EQ(sectionEmoji("favorites"), QStringList{"😀"});
    EXPECT_EQ(toasts->currentText(), QStringLiteral("🍇 removed from favorites"));
    EXPECT_EQ(EmojiCatalog::I().favorites(), QStringList{"😀"});
}

TEST_F(EmojiPickerTest, TabsJumpAndFollowTheScroll) {
    open();
    QScrollBar *bar = picker->grid()->verticalScrollBar();
    EXPECT_EQ(markedTabs(), QStringList{"recent"});
    // recent (hint) 0, favorites (hint) 70, smileys 140 (17 in 8 columns), people 140+150, food 290+70, symbols 360+70.
    const QList<SectionOffset> expected = {{"recent", 0},   {"favorites", 70}, {"smileys", 140},
                                           {"people", 290}, {"food", 360},     {"symbols", 430}};
    // The offsets follow from the fixture's emoji counts: 17 smileys need three rows, which puts
    // people at 140 + 150 = 290. Changing the fixture file moves these numbers and the scroll
    // values used below.
    ASSERT_EQ(picker->sectionOffsets(), expected);

    picker->jump(QStringLiteral("people"));
    EXPECT_EQ(bar->value(), 290);
    EXPECT_EQ(markedTabs(), QStringList{"people"});

    // The food header 3 px below the top marks food; 5 px below marks the section above.
    bar->setValue(360 - 3);
    EXPECT_EQ(markedTabs(), QStringList{"food"});
    bar->setValue(360 - 5);
    EXPECT_EQ(markedTabs(), QStringList{"people"});

    // A tab the catalogue lacks only marks itself.
    picker->jump(QStringLiteral("travel"));
    // The bar still has the value from the step before, 360 - 5. By that position people would be
    // marked, so the tapped tab takes precedence until the next scroll.
    EXPECT_EQ(bar->value(), 355);
    EXPECT_EQ(markedTabs(), QStringList{"travel"});

    // A tab tapped during a search clears it and scrolls to its section.
    QTest::keyClicks(picker->searchEdit(), QStringLiteral("grape"));
    EXPECT_TRUE(markedTabs().isEmpty()) << "no tab is marked during a search";
    EXPECT_TRUE(picker->results()->isVisible());
    // One click has to do three things: empty the search text, bring the grid back in place of the
    // results, and scroll to the section.
    window->findChild<QAbstractButton *>(QStringLiteral("emoji-tab-smileys"))->click();
    pumpEvents();
    EXPECT_TRUE(picker->searchEdit()->text().isEmpty());
    EXPECT_TRUE(picker->grid()->isVisible());
    EXPECT_EQ(bar->value(), 140);
    EXPECT_EQ(markedTabs(), QStringList{"smileys"});
}

TEST_F(EmojiPickerTest, TheTabUnderlineGrowsAndShrinksOverItsTime) {
    open();
    // The blue pixels of a tab's underline row.
    const auto underline = [&](const char *id) {
        auto *tab = window->findChild<QWidget *>(QStringLiteral("emoji-tab-") + QLatin1String(id));
        const QImage img = tab->grab().toImage();
        int blue = 0;
        // Reads one row of pixels, two up from the bottom edge in logical pixels, and counts those
        // that are clearly blue; the count is the width of the underline at that moment.
        for (int x = 0; x < img.width(); ++x)
            if (const QColor c = img.pixelColor(x, img.height() / img.devicePixelRatio() - 2); c.blue() > 150 && c.red() < 80) ++blue;
        return blue;
    };
    // Lets the underline of the tab marked at the start reach its full width of 18 before anything
    // is measured.
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(underline("recent"), 18);
    picker->jump(QStringLiteral("people"));
    EXPECT_EQ(underline("people"), 0) << "it starts from nothing";
    advance(std::chrono::milliseconds(75));
    // At 75 ms both underlines are half way, 9 of 18, one growing and the other shrinking; a pixel
    // either way allows for rounding at the edges. After another 100 ms, 175 in all, both have
    // finished.
    EXPECT_NEAR(underline("people"), 9, 1);
    EXPECT_NEAR(underline("recent"), 9, 1);
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(underline("people"), 18);
    EXPECT_EQ(underline("recent"), 0);
}

TEST_F(EmojiPickerTest, SearchResultsNamesAndEmptyStates) {
    open();
    struct Case {
        const char *text;
        const char *shown;  // object name of the body shown
    };
    // Spaces alone do not count as a search and leave the grid in place. The last two texts, one
    // English and one Japanese, both find results although the language is set to English.
    const Case cases[] = {{"   ", "emoji-grid"}, {"zzzz", "emoji-no-results"}, {"fruit", "emoji-results"}, {"ぶどう", "emoji-results"}};
    for (const Case &c : cases) {
        picker->searchEdit()->setText(QString::fromUtf8(c.text));
        pumpEvents();
        auto *shown = window->findChild<QWidget *>(QLatin1String(c.shown));
        ASSERT_NE(shown, nullptr) << c.text;
        // All the bodies can exist at the same time with only one showing, so finding the widget
        // is not enough.
        EXPECT_TRUE(shown->isVisible()) << c.text;
    }
    // Refers to the last search of the loop, whose results are still shown and are used for the
    // tooltip below.
    EXPECT_EQ(picker->results()->sections().first().emoji.first(), QStringLiteral("🍇"));

    // The name shows only after the pointer rested 600 ms on the emoji.
    EmojiGridView *results = picker->results();
    const QPoint at = centreOf(results, "🍇");
    // A move without a button held, sent straight to the viewport, so the test does not depend on
    // where the real cursor is.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), results->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(results->viewport(), &move);
    pumpEvents();
    // Stops one millisecond short of the rest time, so the two checks together fix the moment the
    // name appears.
    advance(EmojiGridView::kTooltipRest - std::chrono::milliseconds(1));
    EXPECT_FALSE(QToolTip::isVisible());
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("grapes"));
    // The tooltip belongs to the whole application and would otherwise stay for later tests.
    QToolTip::hideText();
    EXPECT_EQ(EmojiGridView::tooltipFor(QStringLiteral("🦄")), QStringLiteral("🦄")) << "unknown: the emoji itself";
}

TEST_F(EmojiPickerTest, ASpinnerUntilTheCatalogueHasLoaded) {
    // Built by hand because open() waits for the catalogue first, and the spinner would never be
    // seen.
    window = std::make_unique<QWidget>();
    window->resize(400, 360);
    picker = new EmojiPickerView({}, window.get());
    picker->resize(400, 360);
    window->show();
    // The parse on its worker may already be done when the picker awaits it;
    // either way the spinner shows exactly while the catalogue is not loaded.
    QWidget *spinner = window->findChild<QWidget *>(QStringLiteral("emoji-loading"));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->isVisible(), !EmojiCatalog::I().loaded());
    ASSERT_TRUE(testing_support::pumpUntil([] { return EmojiCatalog::I().loaded(); }));
    // The catalogue being loaded does not mean the picker has reacted yet; this round of events
    // lets it replace the spinner with the grid.
    pumpEvents();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(picker->grid()->isVisible());
    EXPECT_EQ(sectionEmoji("smileys").size(), 17);
}

} // namespace
} // namespace zelto::test
