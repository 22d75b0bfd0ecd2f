/*
 * Builds the kit's shared widgets as real Qt widgets, drives them with clicks, focus changes and
 * resizes, and reads back their texts, sizes, fonts and pixels. Inner parts are reached by object
 * name through findChild, so renaming a part in a widget breaks its test here. The app bar tests
 * share a fixture with a fake clock, a navigator rooted in a plain window, and the one
 * DesktopPane, which is cleared before and after each test. The remaining tests create their
 * widgets locally and hold on to nothing between cases.
 */
#include "zelto/core/tests/themed_app.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"

#include "testing/button_ink.h"
#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zelto::test {
namespace {

// The logo, read without Qt's image reader, holds the pixels Qt reads, at
// each height the screens ask for.
TEST(BrandLogoTest, HoldsThePixelsQtReads) {
    // The reference comes from Qt's own reader. An unreadable resource gives a null image with no
    // pixels to compare against, so the test stops before the loop.
    QImageReader reader(QStringLiteral(":/assets/brand/logo.png"));
    const QImage source = reader.read();
    ASSERT_FALSE(source.isNull());
    for (const int height : {20, 30, 56}) {
        SCOPED_TRACE(height);
        // The label comes back without a parent, so the unique_ptr has to delete it at the end of
        // each round.
        std::unique_ptr<QLabel> logo(brandLogo(height));
        const qreal dpr = qApp->devicePixelRatio();
        // The pixmap is sized in device pixels: height 30 at a ratio of 1.25 is 37.5, rounded to
        // 38. The detour through QPixmap gives the reference the format a label's pixmap has,
        // which matters because QImage's == compares formats as well as pixels.
        const QImage expected =
            QPixmap::fromImage(source.scaledToHeight(int(std::lround(height * dpr)), Qt::SmoothTransformation)).toImage();
        EXPECT_EQ(logo->pixmap().toImage(), expected);
        // Widget sizes are in logical pixels, so the label keeps the asked height whatever the
        // device ratio is.
        EXPECT_EQ(logo->height(), height);
    }
}

class KitAppBarTest : public ::testing::Test {
protected:
    // The clock goes in first, so that whatever the navigator and the pages schedule runs on the
    // fake one. The pane is a single instance shared by the tests and may still hold pages from an
    // earlier one.
    void SetUp() override {
        framework::Clock::install(&clock);
        DesktopPane::I().clear();
        nav = new framework::Navigator(&window);
        nav->makeRoot();
    }
    // The order matters. Pages and navigator go while the window still exists, then the events are
    // pumped so that deferred deletions run under the fake clock. The clock is uninstalled last,
    // before the fixture member it points to is destroyed.
    void TearDown() override {
        DesktopPane::I().clear();
        delete nav;
        testing_support::pumpEvents();
        framework::Clock::install(nullptr);
    }
    // A page holding a bar whose back action counts its calls.
    QAppBar *barOn(QWidget *page) {
        auto *bar = new QAppBar(QStringLiteral("Title"), {}, page);
        bar->setOnBack([this] { ++backs; });
        return bar;
    }
    // Hidden buttons are found too, so the tests ask isHidden() instead of looking for null.
    // isHidden() also works here although the window is never shown, where isVisible() would be
    // false for every button.
    static QToolButton *button(QAppBar *bar, const char *name) {
        return bar->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    framework::FakeClock clock;
    QWidget window;
    framework::Navigator *nav = nullptr;
    // Counts the back calls of all bars in one test together, so the expected numbers run on from
    // one place to the next: 1, still 1, then 2.
    int backs = 0;
};

// Per place of the bar: the leading button, the title's inset, and what a tap
// does with `onBack` given (it replaces going back, never closing the panel).
TEST_F(KitAppBarTest, TheLeadingButtonFollowsWhereTheBarStands) {
    DesktopPane &pane = DesktopPane::I();
    // Starts in the narrow layout, because a page in the pane only offers a way back to the chats
    // there.
    pane.setLayout(false, 700);

    auto *root = new QWidget;
    QAppBar *rootBar = barOn(root);
    framework::detach(nav->push(root, QStringLiteral("root")));
    // The bar was built before its page had a place, so the leading button is worked out again
    // once the page is pushed.
    rootBar->refreshLeading();
    EXPECT_EQ(rootBar->leading(), QAppBar::Leading::None);
    EXPECT_TRUE(button(rootBar, "app-bar-back")->isHidden());
    EXPECT_TRUE(button(rootBar, "app-bar-close")->isHidden());
    // With nothing before it the title stands 16 pixels in. When a button or a view leads, the
    // inset is smaller, which the checks further down compare against this same 16.
    EXPECT_EQ(rootBar->findChild<QLabel *>(QStringLiteral("app-bar-title"))->parentWidget()->layout()->contentsMargins().left(), 16);

    auto *pushed = new QWidget;
    QAppBar *pushedBar = barOn(pushed);
    framework::detach(nav->push(pushed, QStringLiteral("pushed")));
    pushedBar->refreshLeading();
    EXPECT_EQ(pushedBar->leading(), QAppBar::Leading::Back);
    EXPECT_FALSE(button(pushedBar, "app-bar-back")->isHidden());
    EXPECT_LT(pushedBar->findChild<QLabel *>(QStringLiteral("app-bar-title"))->parentWidget()->layout()->contentsMargins().left(), 16);
    button(pushedBar, "app-bar-back")->click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(nav->currentPage(), pushed);  // onBack given: no pop of its own
    // An empty callback hands the tap back to the bar, which then pops the page itself. The pushed
    // page and its bar are not touched after that tap.
    pushedBar->setOnBack({});
    button(pushedBar, "app-bar-back")->click();
    EXPECT_EQ(nav->currentPage(), root);

    auto *side = new QWidget;
    QAppBar *sideBar = barOn(side);
    pane.openSide(QStringLiteral("user:1"), side);
    sideBar->refreshLeading();
    EXPECT_EQ(sideBar->leading(), QAppBar::Leading::Close);
    EXPECT_FALSE(button(sideBar, "app-bar-close")->isHidden());
    EXPECT_TRUE(button(sideBar, "app-bar-back")->isHidden());
    button(sideBar, "app-bar-close")->click();
    EXPECT_EQ(pane.side(), nullptr);
    EXPECT_EQ(backs, 1);  // onBack ignored in the side panel

    auto *page = new QWidget;
    QAppBar *pageBar = barOn(page);
    pane.openPage(QStringLiteral("screen:settings"), page);
    pageBar->refreshLeading();
    EXPECT_EQ(pageBar->leading(), QAppBar::Leading::BackToChats);
    // This is the same button object a pushed page uses, but here its own action would be to close
    // the pane's page. With a callback set, the count goes to 2 and the page stays open.
    button(pageBar, "app-bar-back")->click();
    EXPECT_EQ(backs, 2);
    EXPECT_NE(pane.currentPage(), nullptr);
    // There is no refreshLeading() call after this, so the layout change alone has to alter what
    // the bar reports.
    pane.setLayout(true, 1200);  // wide: the page needs no way back
    EXPECT_EQ(pageBar->leading(), QAppBar::Leading::None);
    pane.setLayout(false, 700);
    pageBar->setOnBack({});
    button(pageBar, "app-bar-back")->click();
    EXPECT_EQ(pane.currentPage(), nullptr);

    // A given leading view replaces the automatic button.
    auto *custom = new QWidget;
    QAppBar *customBar = barOn(custom);
    framework::detach(nav->push(custom, QStringLiteral("custom")));
    auto *leadingView = new QLabel(QStringLiteral("x"));
    customBar->setLeadingView(leadingView);
    EXPECT_EQ(customBar->leading(), QAppBar::Leading::Custom);
    EXPECT_TRUE(button(customBar, "app-bar-back")->isHidden());
    // Reads the margin afresh on each call, because it changes as the view is hidden and shown.
    const auto titleInset = [customBar] {
        return customBar->findChild<QLabel *>(QStringLiteral("app-bar-title"))->parentWidget()->layout()->contentsMargins().left();
    };
    EXPECT_LT(titleInset(), 16) << "the title follows the view";
    // A screen hiding its own leading view (a back control only the narrow
    // layout shows) leaves nothing before the title: it stands 16 pixels in.
    leadingView->hide();
    // The inset is read straight after hide() without pumping events, so the bar has to follow the
    // view's visibility at once, not on a later turn of the event loop.
    EXPECT_EQ(titleInset(), 16);
    leadingView->show();
    EXPECT_LT(titleInset(), 16);
}

// A subtitle fits inside the 56 pixels and adds no height, while a bottom widget adds its own: 56
// + 48 = 104. Both preferredHeight() and sizeHint() have to report the sum, since layouts only ask
// for the hint.
TEST_F(KitAppBarTest, PreferredHeightIsTheBarPlusItsBottom) {
    QAppBar bar(QStringLiteral("Title"));
    EXPECT_EQ(bar.sizeHint().height(), 56);
    bar.setSubtitle(QStringLiteral("Sub"));
    EXPECT_EQ(bar.sizeHint().height(), 56);
    EXPECT_FALSE(bar.findChild<QLabel *>(QStringLiteral("app-bar-subtitle"))->isHidden());
    auto *bottom = new QWidget;
    bottom->setFixedHeight(48);
    bar.setBottom(bottom);
    EXPECT_EQ(bar.preferredHeight(), 104);
    EXPECT_EQ(bar.sizeHint().height(), 104);
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

// Counts below 1 give an empty text and an empty size hint, so the badge takes no room in a
// layout. 99 is the last number written out, and from 100 on the text is "99+".
TEST(KitViewsTest, UnreadBadgeCountsAndCaps) {
    const struct {
        int count;
        const char *text;
    } cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto &c : cases)
        for (const bool compact : {false, true}) {
            UnreadBadge badge(c.count, compact);
            EXPECT_EQ(badge.text(), QString::fromLatin1(c.text)) << c.count;
            if (c.count < 1) {
                EXPECT_TRUE(badge.sizeHint().isEmpty()) << c.count;
            } else {
                EXPECT_EQ(badge.sizeHint().height(), compact ? 16 : 18) << c.count;
                // Keeps a single digit from making the badge narrower than it is tall.
                EXPECT_GE(badge.sizeHint().width(), badge.sizeHint().height()) << c.count;
            }
        }
    // A badge that starts out empty has to gain both its text and its size when a count arrives
    // later.
    UnreadBadge badge(0);
    badge.setCount(7);
    EXPECT_EQ(badge.text(), QStringLiteral("7"));
    EXPECT_EQ(badge.sizeHint().height(), 18);
}

TEST(KitViewsTest, ChipsReportTapsAndShowTheOwnersSelection) {
    QStringList taps;
    FilterChips chips({{QStringLiteral("all"), QStringLiteral("All")}, {QStringLiteral("mine"), QStringLiteral("Mine")}},
                      QStringLiteral("all"), [&](const QString &v) { taps << v; });
    auto *all = chips.findChild<QPushButton *>(QStringLiteral("chip-all"));
    auto *mine = chips.findChild<QPushButton *>(QStringLiteral("chip-mine"));
    ASSERT_TRUE(all && mine);
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(mine->isChecked());
    mine->click();  // the owner decides: the selection stays until it is set
    EXPECT_EQ(taps, QStringList{QStringLiteral("mine")});
    // A checkable QPushButton flips itself when clicked, so the chips have to hold the owner's
    // selection against Qt's default behaviour.
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(mine->isChecked());
    chips.setSelected(QStringLiteral("mine"));
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(mine->isChecked());
    // A value that no chip carries clears the selection; the last chosen chip does not stay lit.
    chips.setSelected(QStringLiteral("nothing"));
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(mine->isChecked());
}

// The app's sheet sets every button's size and weight, and a sheet wins over
// setFont: the chips keep their own 12 px medium, chosen or not.
TEST(KitViewsTest, ChipsKeepTheirOwnTypeUnderTheAppTheme) {
    // Has to outlive the widgets below, which are styled by the sheet while it is in force.
    const ThemedApp theme;
    FilterChips chips({{QStringLiteral("all"), QStringLiteral("All")}, {QStringLiteral("mine"), QStringLiteral("Mine")}},
                      QStringLiteral("all"), {});
    chips.show();
    for (const char *selected : {"all", "mine"}) {
        chips.setSelected(QString::fromLatin1(selected));
        for (const char *name : {"chip-all", "chip-mine"}) {
            SCOPED_TRACE(std::string(selected) + " " + name);
            auto *chip = chips.findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_TRUE(chip);
            // A style sheet's font reaches a widget when it is polished, so reading the font
            // earlier could miss what the sheet does to it.
            chip->ensurePolished();
            EXPECT_EQ(QFontInfo(chip->font()).pixelSize(), 12);
            EXPECT_EQ(chip->font().weight(), QFont::Medium);
        }
    }
    // The control case: a plain button shows that the theme is really in force. Without it the
    // chips could pass simply because no sheet was applied.
    QPushButton plain(QStringLiteral("Plain"));
    plain.ensurePolished();
    EXPECT_EQ(QFontInfo(plain.font()).pixelSize(), 14) << "the theme's own size for a button";
}

// Taking away a part that holds the focus leaves the page where it was: the
// focus stays with the part's parent instead of going down the chain to a
// field further below, which the page's scroll area would scroll to.
TEST(KitViewsTest, TakingAwayTheFocusedPartKeepsThePageWhereItWas) {
    // Both helpers are held to the same rule: one empties a whole layout, the other takes away a
    // single widget.
    for (const bool wholeLayout : {false, true}) {
        SCOPED_TRACE(wholeLayout ? "discardLayoutItems" : "retireWidget");
        QScrollArea area;
        area.resize(300, 200);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *holder = new QWidget(page);
        auto *parts = new QVBoxLayout(holder);
        auto *button = new QPushButton(QStringLiteral("Rebuild"), holder);
        parts->addWidget(button);
        column->addWidget(holder);
        // Pushes the field far below the 200 pixel high area, so that focus landing there would
        // show as a scroll value other than 0.
        column->addSpacing(1000);
        auto *below = new QLineEdit(page);
        column->addWidget(below);
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.show();
        // hasFocus() is only true inside the active window, so the area is activated before the
        // button asks for the focus.
        QApplication::setActiveWindow(&area);
        testing_support::pumpEvents();
        button->setFocus();
        testing_support::pumpEvents();
        // Without real focus on the button the checks below would say nothing about where it goes.
        ASSERT_TRUE(button->hasFocus());
        if (wholeLayout) discardLayoutItems(parts);
        else retireWidget(button);
        testing_support::pumpEvents();
        EXPECT_EQ(area.verticalScrollBar()->value(), 0);
        EXPECT_FALSE(below->hasFocus());
        // A plain QWidget has no focus policy, so neither Tab nor a click would land here. It
        // holds the focus only because it was given it directly.
        EXPECT_TRUE(holder->hasFocus());
    }
}

TEST(KitViewsTest, LabelsEmptyStatesAndButtons) {
    // The fourth argument turns the text into capitals, and text() returns what is shown, not what
    // was passed in. SectionLabel capitalises without being asked.
    EXPECT_EQ(Pill(QStringLiteral("Personal"), Qt::white, Qt::green, true).text(), QStringLiteral("PERSONAL"));
    EXPECT_EQ(Pill(QStringLiteral("Personal"), Qt::white, Qt::green).text(), QStringLiteral("Personal"));
    EXPECT_EQ(SectionLabel(QStringLiteral("Pinned")).text(), QStringLiteral("PINNED"));

    EmptyState plain(QStringLiteral("No conversations"));
    EXPECT_EQ(plain.findChild<QLabel *>(QStringLiteral("empty-state-text"))->text(), QStringLiteral("No conversations"));
    // Without an icon the label is not created at all, so the lookup gives null and not a hidden
    // label.
    EXPECT_EQ(plain.findChild<QLabel *>(QStringLiteral("empty-state-icon")), nullptr);
    EmptyState withIcon(QStringLiteral("Nothing here"), lucide::kX, new QPushButton(QStringLiteral("Retry")));
    EXPECT_NE(withIcon.findChild<QLabel *>(QStringLiteral("empty-state-icon")), nullptr);
    // The button was passed in without a parent; finding it here shows that the state has made it
    // its own child.
    EXPECT_NE(withIcon.findChild<QPushButton *>(), nullptr);

    int taps = 0;
    IconBtn plainBtn(lucide::kX, [&] { ++taps; });
    plainBtn.click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(plainBtn.iconColor(), palette::kSlateLight);
    plainBtn.setActive(true);
    EXPECT_EQ(plainBtn.iconColor(), palette::kPrimary);
    // A colour given at construction is the one reported, in place of the palette's.
    EXPECT_EQ(IconBtn(lucide::kX, {}, {}, 36, 18, true, QColor(Qt::red)).iconColor(), QColor(Qt::red));

    // A disabled button draws its glyph faint, so it does not look pressable.
    IconBtn pager(lucide::kX);
    // Gives the darkest grey of the button drawn on white, from 0 for black to 255 for white.
    // Starting at 255 means a button that draws nothing yields plain white.
    const auto darkest = [&pager] {
        const QImage drawn = testing_support::drawnOnWhite(&pager);
        int least = 255;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) least = std::min(least, qGray(drawn.pixel(x, y)));
        return least;
    };
    const int enabledInk = darkest();
    pager.setEnabled(false);
    const int disabledInk = darkest();
    // The first check proves that a glyph was drawn, as a blank button would give 255. The second
    // asks for a clear gap: an enabled value of 120 needs a disabled one above 180.
    EXPECT_LT(enabledInk, 140);
    EXPECT_GT(disabledInk, enabledInk + 60);
}

// The state tells its parent the height its text needs at a width, and lays
// the text out at that width: given exactly that height, no line is cut. Given
// more, the column stays its own height and stands in the middle.
TEST(KitViewsTest, AnEmptyStateShowsItsWholeTextAtTheHeightItAsksForAndCentresItsColumn) {
    const QString text = QStringLiteral("No conversation found for this filter. Try another name, or clear the "
                                        "search to see every conversation again.");
    for (const bool decorated : {false, true}) {
        for (const int width : {180, 320, 600, 1100}) {
            SCOPED_TRACE(testing::Message() << "decorated " << decorated << ", width " << width);
            EmptyState state(text, decorated ? std::optional<char32_t>(lucide::kX) : std::nullopt,
                             decorated ? new QPushButton(QStringLiteral("Try again")) : nullptr);
            ASSERT_TRUE(state.hasHeightForWidth());
            const int asked = state.heightForWidth(width);
            for (const int extra : {0, 240}) {
                // Tried once at exactly the height the state asked for and once with 240 pixels to
                // spare, which should end up as 120 above and 120 below the column.
                state.resize(width, asked + extra);
                state.show();
                QApplication::processEvents();
                const auto *label = state.findChild<QLabel *>(QStringLiteral("empty-state-text"));
                // The text spans the width less 48 at every size, 132 of 180 and 1052 of 1100, so
                // a wide pane does not cap it.
                EXPECT_EQ(label->width(), width - 48);
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                // Grows to cover the label, the icon and the button. Only direct children count,
                // because geometry() is relative to the parent and deeper widgets would use other
                // coordinates.
                QRect column = label->geometry();
                for (auto *child : state.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    column = column.united(child->geometry());
                EXPECT_GE(column.top(), 40);
                // QRect::bottom() is the last row inside the rectangle, hence 41 for a margin of
                // 40: in a height of 200 the column may reach row 159, leaving rows 160 to 199
                // free.
                EXPECT_LE(column.bottom(), state.height() - 41);
                // The two margins may differ by one pixel, since an odd remainder cannot be
                // halved.
                EXPECT_NEAR(column.top() - 40, state.height() - 41 - column.bottom(), 1);
                if (extra)
                    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
            }
        }
    }
}

} // namespace
} // namespace zelto::test
