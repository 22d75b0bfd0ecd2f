#include "framework/dialogs.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A page that paints a red square in its top-left corner on a ground of its
// colour, so a stale or stretched picture of it shows.
class GroundPage : public QWidget {
public:
    QColor ground = Qt::blue;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), ground);
        p.fillRect(QRect(0, 0, 10, 10), Qt::red);
    }
};

// The page's colour under the dialog's barrier (black at 110 of 255).
QRgb dimmed(QColor c) {
    const auto dim = [](int v) { return qRound(v * (255 - 110) / 255.0); };
    return qRgb(dim(c.red()), dim(c.green()), dim(c.blue()));
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// The screen under a dialog shows as it is now, not as it was when the dialog
// opened: a change under it shows through the barrier, and a larger window
// shows the page laid out at its new size, not a stretched picture.
TEST(AppDialogTest, ThePageUnderADialogStaysLiveAndFollowsTheWindowSize) {
    QWidget window;
    window.resize(400, 300);
    auto *nav = new framework::Navigator(&window);
    nav->resize(window.size());
    auto *below = new GroundPage;
    framework::detach(nav->push(below, "below"));
    window.show();
    testing_support::pumpEvents();

    framework::DialogOptions options;
    options.navigator = nav;
    framework::detach(framework::showAppDialog(new QLabel(QStringLiteral("Sure?")), options));
    testing_support::pumpEvents();
    ASSERT_EQ(nav->currentRouteName(), "dialog");
    EXPECT_TRUE(near(nav->grab().toImage().pixel(200, 5), dimmed(Qt::blue)));

    below->ground = Qt::green;
    below->update();
    testing_support::pumpEvents();
    EXPECT_TRUE(near(nav->grab().toImage().pixel(200, 5), dimmed(Qt::green))) << "a change under the dialog shows";

    window.resize(800, 600);
    nav->resize(window.size());
    testing_support::pumpEvents();
    const QImage grown = nav->grab().toImage();
    EXPECT_TRUE(near(grown.pixel(5, 5), dimmed(Qt::red)));
    EXPECT_TRUE(near(grown.pixel(15, 15), dimmed(Qt::green))) << "the square keeps its size: the page, not a stretched picture";
    EXPECT_TRUE(near(grown.pixel(790, 590), dimmed(Qt::green)));
    delete nav;
    testing_support::pumpEvents();
}

// A window holding a navigator with a plain page pushed, resized together.
struct NavWindow {
    QWidget window;
    framework::Navigator *nav = new framework::Navigator(&window);
    int height;
    explicit NavWindow(int width, int h) : height(h) {
        resize(width);
        framework::detach(nav->push(new QWidget, "below"));
        window.show();
    }
    void resize(int w) {
        window.resize(w, height);
        nav->resize(window.size());
        testing_support::pumpEvents();
    }
};

// A dialog whose content asks for a fixed width keeps it where the page has
// room, and on a narrower page takes the room there is rather than running
// past the page's edge; a wider page gives the width back.
TEST(AppDialogTest, AFixedWidthDialogFitsANarrowPage) {
    NavWindow page(1280, 600);
    framework::Navigator *nav = page.nav;
    const auto resize = [&](int w) { page.resize(w); };
    auto *body = new QWidget;
    body->setFixedWidth(420);
    auto *label = new QLabel(QStringLiteral("A long explanation that wraps onto several lines when the dialog is narrow."), body);
    label->setWordWrap(true);
    (new QVBoxLayout(body))->addWidget(label);
    framework::DialogOptions options;
    options.navigator = nav;
    framework::detach(framework::showAppDialog(body, options));
    testing_support::pumpEvents();
    ASSERT_EQ(nav->currentRouteName(), "dialog");
    EXPECT_EQ(body->width(), 420);
    for (const int w : {420, 360, 1280}) {
        SCOPED_TRACE(w);
        resize(w);
        const int right = body->mapTo(nav, QPoint(body->width(), 0)).x();
        EXPECT_LE(right, w - 24) << "inside the page's margin";
        EXPECT_GE(body->mapTo(nav, QPoint(0, 0)).x(), 24);
        EXPECT_EQ(body->width(), std::min(420, w - 88));
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the wrapped text has its lines";
    }
}

// A sheet whose content is at most some width ("at most 560 px wide") is a
// card of that width centred over the page, not a page-wide card with the
// content against its left edge; a sheet without a widest spans the page.
TEST(AppDialogTest, ASheetIsAtMostItsContentsWidestAndCentred) {
    NavWindow page(1280, 700);
    framework::Navigator *nav = page.nav;
    const auto resize = [&](int w) { page.resize(w); };
    struct Case {
        const char *name;
        int widest;  // 0: none
        bool ownCard;
    };
    for (const Case &c : {Case{"at most 560, own card", 560, true}, Case{"at most 560, padded card", 560, false},
                          Case{"no widest", 0, true}}) {
        SCOPED_TRACE(c.name);
        auto *body = new QLabel(QStringLiteral("Seen by 3"));
        body->setObjectName(QStringLiteral("sheet-body"));
        if (c.widest > 0) body->setMaximumWidth(c.widest);
        framework::DialogOptions options;
        options.navigator = nav;
        options.ownCard = c.ownCard;
        framework::detach(framework::showAppSheet(body, options));
        for (const int w : {1280, 420}) {
            SCOPED_TRACE(w);
            resize(w);
            ASSERT_EQ(nav->currentRouteName(), "sheet");
            QWidget *card = nav->findChild<QWidget *>(QStringLiteral("sheet-card"));
            ASSERT_TRUE(card);
            const QRect shown(card->mapTo(nav, QPoint(0, 0)), card->size());
            const int padding = shown.width() - body->width();  // the card's padding and frame
            EXPECT_LE(padding, c.ownCard ? 0 : 42);
            EXPECT_EQ(shown.width(), c.widest > 0 ? std::min(w, c.widest + padding) : w);
            EXPECT_EQ(body->width(), c.widest > 0 ? std::min(w - padding, c.widest) : w - padding);
            EXPECT_NEAR(shown.center().x(), w / 2, 1) << "centred";
            EXPECT_EQ(shown.bottom(), nav->height() - 1) << "at the bottom";
        }
        EXPECT_TRUE(framework::closeDialog(body));
        testing_support::pumpEvents();
    }
    delete nav;
    testing_support::pumpEvents();
}

} // namespace
