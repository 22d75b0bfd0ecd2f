// The panel grid offscreen with stub rooms: drop planning as a table, the
// mount order and its limit, hidden panels off stage and inactive, the
// narrow-window notice, the dividers and grips, focus by a press, and the
// attention frame with its pulse; rendered pixels of the hint and the frame.

#include "zelto/desktop/desktop_panel_grid.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/models/message.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/composer.h"
#include "zelto/widgets/mention_edit.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/ring_clock.h"

#include "framework/toast_host.h"
#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPointingDevice>
#include <QtTest/QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using Ids = QList<qint64>;

// The pane is one process-wide object, so what a test opens would carry over to the next one; the
// fixtures therefore clear it both before and after each test.
DesktopPane &pane() { return DesktopPane::I(); }

// Opens the first id with open() and the others beside it, which leaves the last id focused.
// openBeside() answers with an empty optional on success. The list must not be empty, and a failed
// ASSERT returns only from this helper, so the calling test goes on.
void openAll(const Ids &ids) {
    pane().open(ids.first());
    for (qsizetype i = 1; i < ids.size(); ++i) ASSERT_EQ(pane().openBeside(ids[i]), std::nullopt) << ids[i];
}

// Builds the message through the same JSON parser that real messages can use. The deleted key is
// written only when it is true, so an ordinary message simply lacks it.
Message message(qint64 id, qint64 conversation, qint64 sender, bool mine = false, bool deleted = false) {
    Json m{{"id", id}, {"body", "hello"}, {"sender_id", sender}, {"is_mine", mine}};
    if (deleted) m["deleted"] = true;
    return Message::fromJson(m, conversation);
}

// ---- drop planning

class PanelDropPlanTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        pane().clear();
        pane().setLayout(true, 1900);
    }
    void TearDown() override {
        pane().clear();
        // Pumped before the base fixture goes, so that anything clear() has queued runs while this
        // fixture is still set up.
        pumpEvents();
        FakeClockTest::TearDown();
    }
    // The grid as it lays itself out at `size`.
    static std::optional<PanelDropPlan> plan(qint64 id, QPointF at, QSizeF size = {1500, 800}) {
        const int capacity = PanelArrangement::capacityFor(size);
        pane().setCapacity(capacity);
        pane().setGridSize(size);
        const Ids visible = pane().visibleFor(capacity);
        // With no visible panel there is no arrangement to ask for, so the planner gets an empty
        // list of rectangles.
        const QList<QRectF> rects = visible.isEmpty() ? QList<QRectF>{} : pane().arrangementFor(int(visible.size())).rects(size);
        return planPanelDrop(pane(), id, size, rects, visible, at);
    }
};

TEST_F(PanelDropPlanTest, EdgesQuartersSwapsAndOpenBeside) {
    // Set by hand because openAll() runs before the first plan() call, which would otherwise
    // supply both values.
    pane().setCapacity(6);
    pane().setGridSize({1500, 800});
    openAll({1, 2});
    // An empty kind means that no plan is expected at all. An empty rect beside a kind would mean
    // a plan that outlines no particular place.
    struct Case {
        const char *name;
        qint64 id;
        QPointF at;
        std::optional<PanelDropPlan::Kind> kind;
        std::optional<QRectF> rect = std::nullopt;
    };
    // Three equal columns share 1500 less two gaps of 1, so each is about 499.33 wide.
    const double third = (1500 - 2) / 3.0;
    // Two panels are (1500 - 1) / 2 = 749.5 wide each. At x = 23 the dock becomes a full column of
    // 499.33; at x = 24 the newcomer takes half of panel 1's half, so (1500 - 2) / 4 = 374.5.
    // Dragging 1 over the top of 2 leaves only these two, stacked at full width and (800 - 1) / 2
    // = 399.5 high. The point x = 1500 already lies outside, since the right edge does not belong
    // to the grid.
    const Case cases[] = {
        {"23 from the left edge: a dock at the grid's edge", 3, {23, 400}, PanelDropPlan::Dock, QRectF(0, 0, third, 800)},
        {"24 from it: beside the panel under the pointer", 3, {24, 400}, PanelDropPlan::Dock, QRectF(0, 0, 374.5, 800)},
        {"the middle of a panel: a new one opens beside", 3, {375, 400}, PanelDropPlan::Beside,
         QRectF(2 * third + 2, 0, 1500 - 2 * third - 2, 800)},
        {"the middle of another panel: an open one swaps", 2, {375, 400}, PanelDropPlan::Swap, QRectF(0, 0, 749.5, 800)},
        {"its own panel: nothing", 1, {375, 400}, std::nullopt},
        {"the top quarter of its own panel: nothing", 1, {375, 30}, std::nullopt},
        {"the top quarter of the other panel: stacked over it", 1, {1125, 30}, PanelDropPlan::Dock,
         QRectF(0, 0, 1500, 399.5)},
        {"left and top equally near: the left wins", 3, {12, 12}, PanelDropPlan::Dock, QRectF(0, 0, third, 800)},
        {"past the right edge", 3, {1500, 400}, std::nullopt},
        {"above the grid", 3, {5, -1}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto p = plan(c.id, c.at);
        // Stops the test on a mismatch, because the lines below dereference both optionals; a case
        // that rightly has no plan ends at the next line.
        ASSERT_EQ(p.has_value(), c.kind.has_value()) << c.name;
        if (!p) continue;
        EXPECT_EQ(p->kind, *c.kind) << c.name;
        ASSERT_EQ(p->rect.has_value(), c.rect.has_value()) << c.name;
        if (c.rect) {
            // The thirds are not exact in binary, hence the tolerance.
            EXPECT_NEAR(p->rect->left(), c.rect->left(), 0.01) << c.name;
            EXPECT_NEAR(p->rect->width(), c.rect->width(), 0.01) << c.name;
            EXPECT_NEAR(p->rect->height(), c.rect->height(), 0.01) << c.name;
        }
    }
    // One point for each kind of plan; the panels are still 1 and 2 here, since the table only
    // planned.
    EXPECT_EQ(plan(2, {375, 400})->text, QStringLiteral("Drop to swap places"));
    EXPECT_EQ(plan(3, {23, 400})->text, QStringLiteral("Drop to dock here"));
    EXPECT_EQ(plan(3, {375, 400})->text, QStringLiteral("Drop to open beside"));
}

TEST_F(PanelDropPlanTest, FullMaximisedAndEmptyGridsHintTheWholeGrid) {
    // No panel: the single panel's rectangle, if the grid can hold one.
    auto empty = plan(3, {400, 300});
    ASSERT_TRUE(empty && empty->rect);
    EXPECT_EQ(*empty->rect, QRectF(0, 0, 1500, 800));
    // A grid of 350 by 300 still accepts the drop, but it is too small for a panel, so the plan
    // carries no rectangle.
    empty = plan(3, {100, 100}, {350, 300});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->rect);

    // Six open: no docks, the whole grid, and the drop says why not.
    pane().setCapacity(6);
    pane().setGridSize({2200, 1300});
    openAll({1, 2, 3, 4, 5, 6});
    // The first point is 5 from the left edge, which would be a dock if there were room. With six
    // panels open, all three points give the same plan.
    for (QPointF at : {QPointF(5, 600), QPointF(300, 300), QPointF(1100, 700)}) {
        const auto full = plan(7, at, {2200, 1300});
        ASSERT_TRUE(full);
        EXPECT_EQ(full->kind, PanelDropPlan::Beside);
        EXPECT_FALSE(full->rect);
    }
    QWidget window;
    // The host is a child of the window but is declared after it, so it is destroyed first and the
    // window does not delete it again. It has to exist before the drop, whose refusal is read from
    // it.
    framework::ToastHost host(&window);
    applyPanelDrop(*plan(7, {300, 300}, {2200, 1300}), 7);
    EXPECT_EQ(host.currentText(), QStringLiteral("There are already 6 chats open side by side. Close one to open another."));

    // One maximised: the whole grid; the drop opens beside and ends it.
    pane().closePanel(6);
    pane().toggleMaximize(2);
    // At 5 from the left edge a normal grid would offer a dock; a maximised panel turns this into
    // a plain open beside.
    const auto maxed = plan(7, {5, 600}, {2200, 1300});
    ASSERT_TRUE(maxed);
    EXPECT_EQ(maxed->kind, PanelDropPlan::Beside);
    EXPECT_FALSE(maxed->rect);
    applyPanelDrop(*maxed, 7);
    EXPECT_FALSE(pane().maximized());
    EXPECT_EQ(pane().panels().last(), 7);
}

// ---- the grid

class DesktopPanelGridTest : public testing_support::FakeClockTest {
protected:
    // The shared chat and pane state is reset before the grid is built, so the grid starts with no
    // panels. Motion is switched on explicitly because the pulse test depends on it and another
    // test turns it off.
    void SetUp() override {
        FakeClockTest::SetUp();
        ChatController::I().resetForTesting();
        pane().clear();
        pane().setLayout(true, 2600);
        RingClock::reduceMotion().set(false);
        window.resize(2200, 1300);
        // The builder replaces real chat rooms with plain widgets. The object name is how room()
        // finds them again, and the opaque white fill gives the pixel checks a known colour under
        // the hint.
        grid = new DesktopPanelGrid(
            [this](qint64 id, QWidget *parent) {
                auto *room = new QWidget(parent);
                room->setObjectName(QStringLiteral("stub-room-%1").arg(id));
                room->setAutoFillBackground(true);
                QPalette p = room->palette();
                p.setColor(QPalette::Window, Qt::white);
                room->setPalette(p);
                ++built;
                return room;
            },
            &window);
        grid->setGeometry(0, 0, 2200, 1300);
        window.show();
        pumpEvents();
    }
    void TearDown() override {
        // The grid goes before the pane is cleared, so it does not react to the clearing, and
        // before the window member is destroyed, which would otherwise delete it as a child.
        delete grid;
        pane().clear();
        RingClock::reduceMotion().set(false);
        ChatController::I().resetForTesting();
        pumpEvents();
        FakeClockTest::TearDown();
    }
    void resizeGrid(int w, int h) {
        grid->resize(w, h);
        pumpEvents();
    }
    // Returns null once a room is no longer in the grid's widget tree, which is how the tests tell
    // an unmounted room from a hidden one.
    QWidget *room(qint64 id) const { return grid->findChild<QWidget *>(QStringLiteral("stub-room-%1").arg(id)); }
    template <typename T = QWidget>
    T *child(const QString &name) const {
        return grid->findChild<T *>(name);
    }
    // Sends a press, one move and a release straight to the widget, without the real cursor.
    // Events are pumped only at the end, so the whole drag is delivered before queued layout work
    // is run.
    void drag(QWidget *w, QPoint from, QPoint to) {
        // Both global points are taken before the press. A divider moves during its own drag, and
        // mapping the end point afterwards would add that movement to the distance.
        const QPoint g0 = w->mapToGlobal(from), g1 = w->mapToGlobal(to);
        QMouseEvent press(QEvent::MouseButtonPress, from, g0, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent move(QEvent::MouseMove, to, g1, Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, g1, Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &release);
        pumpEvents();
    }
    // Imitates a drag that carries the panel id in its mime data. The drag events only borrow the
    // data, so it is owned here and outlives the delivery. A leave uses neither the id nor the
    // point, and a type other than drop, enter or leave is sent as a move.
    void sendDrag(QEvent::Type type, qint64 id, QPoint at) {
        std::unique_ptr<QMimeData> mime(PanelDragData{id}.toMime());
        if (type == QEvent::Drop) {
            QDropEvent e(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(grid, &e);
        } else if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(grid, &e);
        } else if (type == QEvent::DragLeave) {
            QDragLeaveEvent e;
            QCoreApplication::sendEvent(grid, &e);
        } else {
            QDragMoveEvent e(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(grid, &e);
        }
        pumpEvents();
    }

    QWidget window;
    DesktopPanelGrid *grid = nullptr;
    int built = 0;
};

TEST_F(DesktopPanelGridTest, KeepsUpToEightRoomsMountedTheHiddenOnesInactive) {
    openAll({1, 2, 3, 4, 5, 6});
    pumpEvents();
    // The grid at 2200 by 1300 has room for all six, so mounted rooms and visible rectangles agree
    // in number.
    EXPECT_EQ(grid->mountOrder(), (Ids{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(grid->rects().size(), 6);
    QWidget *first = room(1);
    ASSERT_TRUE(first);
    // Each round closes one panel and opens another: 1 makes way for 7, 2 for 8 and 3 for 9. Six
    // stay open, while nine rooms have been built in all, one more than may stay mounted.
    for (qint64 next : {7, 8, 9}) {
        pane().closePanel(next - 6);
        ASSERT_EQ(pane().openBeside(next), std::nullopt);
        pumpEvents();
    }
    EXPECT_LE(grid->mountOrder().size(), DesktopPanelGrid::kMaxMounted);
    EXPECT_FALSE(grid->mountOrder().contains(1)) << "the oldest closed room goes first";
    // The widget itself is gone too, not just its entry in the mount order.
    EXPECT_FALSE(room(1));
    ASSERT_TRUE(room(3));
    EXPECT_FALSE(grid->slotOf(3)->isVisible()) << "closed, kept off stage";
    EXPECT_FALSE(RetainedPageScope::isActive(room(3)));
    EXPECT_TRUE(RetainedPageScope::isActive(room(9)));
    EXPECT_EQ(grid->mountOrder().last(), 9) << "the focused one last";

    // Reopened, a kept room is the same widget with its state.
    QWidget *kept = room(3);
    // Panels 4 to 9 fill the six places, so one has to close before 3 can come back.
    pane().closePanel(4);
    ASSERT_EQ(pane().openBeside(3), std::nullopt);
    pumpEvents();
    // Comparing pointers shows that the room was kept and not built anew, which is what preserves
    // its state.
    EXPECT_EQ(room(3), kept);
    EXPECT_TRUE(grid->slotOf(3)->isVisible());
    EXPECT_TRUE(RetainedPageScope::isActive(kept));
}

// Panels do not get narrower than 360, as the divider test shows. Two need 721 with their gap and
// fit in 800, three need 1082 and do not, and 400 holds one.
TEST_F(DesktopPanelGridTest, ANarrowWindowSaysOnceHowManyItShows) {
    framework::ToastHost host(&window);
    openAll({1, 2, 3});
    pumpEvents();
    EXPECT_FALSE(host.isShowing());
    resizeGrid(800, 600);
    EXPECT_EQ(grid->visible().size(), 2);
    EXPECT_EQ(host.currentText(), QStringLiteral("Narrow window: showing 2 of 3 chats. Make the window wider to see them all."));
    // The notice is taken down by hand, so that a showing toast after the next resize could only
    // be a new one.
    host.hideCurrent();
    // At 790 there is still room for two of three, the same shortage as at 800.
    resizeGrid(790, 600);
    EXPECT_FALSE(host.isShowing()) << "the same shortage does not warn twice";
    resizeGrid(400, 600);
    EXPECT_EQ(host.currentText(), QStringLiteral("Narrow window: showing 1 of 3 chats. Make the window wider to see them all."));
    host.hideCurrent();
    EXPECT_FALSE(RetainedPageScope::isActive(room(1)));
    EXPECT_TRUE(RetainedPageScope::isActive(room(3))) << "the focused one shows";
    // Showing all three ends the shortage, so the return to 800 counts as a new one.
    resizeGrid(2200, 1300);
    resizeGrid(800, 600);
    EXPECT_TRUE(host.isShowing()) << "all shown in between: the next shortage warns again";
}

TEST_F(DesktopPanelGridTest, DividersResizeAndEvenOutTheStoredArrangement) {
    resizeGrid(1200, 800);
    openAll({1, 2});
    pumpEvents();
    auto *divider = child(QStringLiteral("panel-divider-0-0"));
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->accessibleName(), QStringLiteral("Drag to resize; double-click to even out"));
    // Each panel is 599.5 wide, so the gap between them lies at about 600; the tolerance allows
    // for the strip being wider than the gap.
    EXPECT_NEAR(divider->geometry().center().x(), 600, 4);
    const QPoint mid = divider->rect().center();
    drag(divider, mid, mid + QPoint(80, 0));
    ASSERT_TRUE(pane().arrangement());
    EXPECT_NEAR(pane().arrangement()->rects(pane().gridSize())[0].width(), 599.5 + 80, 0.01);
    // The same strip goes on with the drag after the relayout.
    auto *again = child(QStringLiteral("panel-divider-0-0"));
    // The left panel is 679.5 wide by now, so moving by -1000 would take it below zero; it is held
    // at 360 instead.
    drag(again, mid, mid + QPoint(-1000, 0));
    EXPECT_NEAR(pane().arrangement()->rects(pane().gridSize())[0].width(), 360, 0.01) << "stops at the minimum";
    // A double-click drops the dragged sizes, and the stored arrangement equals a fresh even one
    // for a single group of two.
    QTest::mouseDClick(child(QStringLiteral("panel-divider-0-0")), Qt::LeftButton);
    pumpEvents();
    EXPECT_EQ(*pane().arrangement(), PanelArrangement::even({2}));
    // The stacked shape has an outer divider.
    const auto plan = pane().planDock(3, 1, DockSide::bottom);
    ASSERT_TRUE(plan);
    pane().applyDock(*plan, 3);
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("panel-divider-o0")));
    EXPECT_TRUE(child(QStringLiteral("panel-divider-1-0")));
    EXPECT_FALSE(child(QStringLiteral("panel-divider-0-0")));
    // Maximised: no grips, no dividers, no frames.
    pane().toggleMaximize(1);
    pumpEvents();
    EXPECT_FALSE(child(QStringLiteral("panel-divider-o0")));
    EXPECT_FALSE(child(QStringLiteral("panel-grip-1")));
    // Grips and dividers leave the widget tree, but the focus frame is only hidden, so looking it
    // up must still succeed.
    EXPECT_FALSE(child(QStringLiteral("panel-focus-1"))->isVisible());
}

TEST_F(DesktopPanelGridTest, ADividerMoveRepaintsOnlyTheTwoPanelsItResizes) {
    // Counts the paint events of the stub rooms.
    class Paints : public QObject {
    public:
        QHash<QObject *, int> count;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint) ++count[watched];
            return false;
        }
    } paints;
    openAll({1, 2, 3});
    pumpEvents();
    ASSERT_EQ(pane().focused(), 3);
    ASSERT_TRUE(child(QStringLiteral("panel-focus-3"))->isVisible());
    for (qint64 id : {1, 2, 3}) room(id)->installEventFilter(&paints);
    QEvent frame(QEvent::UpdateRequest);
    // An update request makes the window paint its pending areas at once. Doing so before the
    // counts are cleared keeps the paints from opening the panels out of the result.
    QCoreApplication::sendEvent(&window, &frame);
    paints.count.clear();
    // Moves the first inner divider by 20: panel 1 gains what panel 2 loses, and panel 3 keeps its
    // rectangle.
    pane().resizeInner(0, 0, 20);
    pumpEvents();
    QCoreApplication::sendEvent(&window, &frame);
    // Exactly one paint is expected, so several updates of a room within one relayout must end up
    // in the same frame.
    EXPECT_EQ(paints.count.value(room(1)), 1);
    EXPECT_EQ(paints.count.value(room(2)), 1);
    EXPECT_EQ(paints.count.value(room(3)), 0) << "the focused panel keeps its size and its frame stays on top";
}

// With the opaque attribute Qt leaves it to the grid to paint every pixel of its area. The picture
// is drawn with and without the attribute, over a cyan image and a magenta window, so that a pixel
// the grid left out would show up as a difference.
TEST_F(DesktopPanelGridTest, TheGridCoversItsWholeAreaAsTheWindowUnderItWould) {
    QPalette loud = window.palette();
    loud.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(loud);
    ASSERT_TRUE(grid->testAttribute(Qt::WA_OpaquePaintEvent));
    const auto rendered = [&] {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::cyan);
        window.render(&image);
        return image;
    };
    // The empty grid tests the area around the placeholder, the three panels test the gaps between
    // the rooms.
    for (const Ids &open : {Ids{}, Ids{1, 2, 3}}) {
        if (!open.isEmpty()) openAll(open);
        pumpEvents();
        // Set again in each round, because the round before ends with the attribute off.
        grid->setAttribute(Qt::WA_OpaquePaintEvent, true);
        const QImage opaque = rendered();
        grid->setAttribute(Qt::WA_OpaquePaintEvent, false);
        EXPECT_TRUE(opaque == rendered()) << open.size() << " panels";
    }
    grid->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

TEST_F(DesktopPanelGridTest, GripsSitOnTopOfEachPanelAndHintsFollowTheDrag) {
    resizeGrid(1500, 800);
    openAll({1, 2});
    pumpEvents();
    auto *grip = child(QStringLiteral("panel-grip-2"));
    ASSERT_TRUE(grip);
    // Panel 2 runs from 750.5 to 1500, so its middle is at 1125; a grip 48 wide starts 24 to the
    // left of that.
    EXPECT_EQ(grip->geometry(), QRect(1125 - 24, 0, 48, 12));
    EXPECT_EQ(grip->toolTip(), QStringLiteral("Drag to move this panel"));

    // Over its own panel: no hint; over the other: the swap hint; then dropped.
    sendDrag(QEvent::DragEnter, 2, {1100, 400});
    EXPECT_FALSE(grid->plan());
    EXPECT_FALSE(child(QStringLiteral("panel-drop-hint"))->isVisible());
    sendDrag(QEvent::DragMove, 2, {375, 400});
    ASSERT_TRUE(grid->plan());
    auto *hint = child(QStringLiteral("panel-drop-hint"));
    EXPECT_TRUE(hint->isVisible());
    // The width of 749.5 rounds to 750, and 6 off each side leaves 738; the height is 800 - 12 =
    // 788.
    EXPECT_EQ(hint->geometry(), QRect(6, 6, 749 - 12 + 1, 800 - 12)) << "the panel shrunk by 6";
    const QImage shot = grid->grab().toImage();
    const QColor inside = shot.pixelColor(375, 400);
    // In plain white, blue and red are equal, so a clear surplus of blue can only come from the
    // card.
    EXPECT_GT(inside.blue() - inside.red(), 20) << "a blue card over the white room";
    const QColor outside = shot.pixelColor(1100, 400);
    EXPECT_EQ(outside, QColor(Qt::white));
    sendDrag(QEvent::DragLeave, 2, {});
    EXPECT_FALSE(grid->plan());
    // The leave has thrown the plan away, so the drag has to enter again before it can drop.
    sendDrag(QEvent::DragEnter, 2, {375, 400});
    sendDrag(QEvent::Drop, 2, {375, 400});
    EXPECT_EQ(pane().panels(), (Ids{2, 1}));
    EXPECT_FALSE(grid->plan());
    // A drop of its own panel on itself changes nothing.
    sendDrag(QEvent::DragEnter, 2, {375, 400});
    sendDrag(QEvent::Drop, 2, {375, 400});
    EXPECT_EQ(pane().panels(), (Ids{2, 1}));
}

// Marks the pointer of a press as the room header does for its close button:
// when the press reaches the button, after the grid has seen it.
class MarkOnPress : public QObject {
public:
    explicit MarkOnPress(int pointer) : pointer_(pointer) {}
    bool eventFilter(QObject *, QEvent *event) override {
        // The mark is stored under the pointer's number, so the grid can match it to the press it
        // has just seen.
        if (event->type() == QEvent::MouseButtonPress) pane().storeSkipFocus(pointer_);
        return false;
    }

private:
    int pointer_;
};

TEST_F(DesktopPanelGridTest, APressFocusesItsPanelAtOnceButAClosePressLeavesTheFocus) {
    resizeGrid(1500, 800);
    openAll({1, 2});
    pumpEvents();
    // Stands for the room header's close button, which marks its pointer on the press.
    auto *close = new QWidget(room(1));
    close->setObjectName(QStringLiteral("panel-close-1"));
    close->setGeometry(0, 0, 20, 20);
    close->show();
    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();
    // The press events below carry this same device, so the number marked here is the one the grid
    // works out from the event.
    const int pointer = int(mouse->uniqueId().numericId());
    auto press = [mouse](QWidget *target) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, {}, mouse);
        QCoreApplication::sendEvent(target, &e);
    };
    press(room(1));
    // Checked before events are pumped, so the focus may not wait for the event loop; the frames
    // below may.
    EXPECT_EQ(pane().focused(), 1) << "settled when the press is delivered";
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("panel-focus-1"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("panel-focus-2"))->isVisible());
    // Panel 2 gets the focus back first, so that a close press that wrongly focused panel 1 would
    // be noticed.
    press(room(2));
    EXPECT_EQ(pane().focused(), 2);

    MarkOnPress mark(pointer);
    close->installEventFilter(&mark);
    press(close);
    pumpEvents();
    EXPECT_EQ(pane().focused(), 2) << "the close press does not focus its panel";
    // A mark that stayed behind would swallow the next ordinary press from the same mouse.
    EXPECT_FALSE(pane().takeSkipFocus(pointer)) << "the mark was taken";
    press(room(1));
    EXPECT_EQ(pane().focused(), 1) << "the next press focuses again";
}

TEST_F(DesktopPanelGridTest, MessagesFromOthersInAnUnfocusedPanelFrameAndPulseIt) {
    resizeGrid(1500, 800);
    ChatController &engine = ChatController::I();
    // Message 10 is there before the panel opens, so it belongs to the starting point and is not
    // counted as new.
    engine.messagesFor(1)->force({message(10, 1, 31)});
    openAll({1, 2});
    pumpEvents();
    auto *frame = child(QStringLiteral("panel-attention-1"));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isVisible());

    // Two new from someone else, one of mine and a deleted one.
    engine.messagesFor(1)->force({message(10, 1, 31), message(11, 1, 31), message(12, 1, 31), message(13, 1, 0, true),
                                  message(14, 1, 31, false, true)});
    // Replacing the list is not enough: this signal for conversation 1 is what makes the grid look
    // for new messages.
    engine.messageCreated.add(1);
    pumpEvents();
    EXPECT_EQ(pane().attention().value().value(1), 2);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(grid->slotOf(1)->pulsing());
    // A pass takes 450 ms, so 675 is one whole pass and half of the next, where the pulse is well
    // above zero.
    advance(675ms);  // halfway through the second pass
    EXPECT_GT(grid->slotOf(1)->pulseValue(), 0);
    const QImage shot = grid->grab().toImage();
    const QColor edge = shot.pixelColor(0, 400);
    EXPECT_GT(edge.blue(), edge.red() + 20) << "the light-blue frame on the panel's edge";
    advance(2100ms);
    EXPECT_FALSE(grid->slotOf(1)->pulsing());
    EXPECT_EQ(grid->slotOf(1)->pulseValue(), 0);

    // The same list again counts nothing new; the focused panel at its end none.
    engine.messageCreated.add(1);
    engine.messagesFor(2)->force({message(20, 2, 31)});
    engine.messageCreated.add(2);
    pumpEvents();
    EXPECT_EQ(pane().attention().value(), (QMap<qint64, int>{{1, 2}}));

    // Under reduced motion the frame shows without a pulse; focusing clears it.
    RingClock::reduceMotion().set(true);
    // Only 15 is new, which brings the count to 2 + 1 = 3. Message 12 has left the list, but that
    // does not lower the count.
    engine.messagesFor(1)->force({message(10, 1, 31), message(11, 1, 31), message(15, 1, 32)});
    engine.messageCreated.add(1);
    pumpEvents();
    EXPECT_EQ(pane().attention().value().value(1), 3);
    EXPECT_FALSE(grid->slotOf(1)->pulsing());
    pane().focus(1);
    pumpEvents();
    EXPECT_FALSE(frame->isVisible());
}

// The grid with its own rooms: the composer follows the panel focus.
class DesktopPanelGridRoomsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        // Replaces the sync with a coroutine that ends at once, so opening a room does not start
        // one.
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        signIn();
        pane().clear();
        pane().setLayout(true, 2600);
        window.resize(1500, 800);
        // An empty builder makes the grid create its real chat rooms, composer included.
        grid = new DesktopPanelGrid({}, &window);
        grid->setGeometry(0, 0, 1500, 800);
        window.show();
        window.activateWindow();
        // A widget reports keyboard focus only in the active window, so the focus checks would
        // fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        pumpEvents();
    }
    void TearDown() override {
        delete grid;
        pane().clear();
        pumpEvents();
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // Gives null when the panel has no slot or its room has no composer, so the test asserts both
    // fields before using them.
    QWidget *field(qint64 id) const {
        PanelSlot *slot = grid->slotOf(id);
        auto *composer = slot ? slot->findChild<Composer *>() : nullptr;
        return composer ? composer->field() : nullptr;
    }

    QWidget window;
    DesktopPanelGrid *grid = nullptr;
};

TEST_F(DesktopPanelGridRoomsTest, TheComposerOfThePanelThatBecomesFocusedTakesTheKeyboardFocus) {
    openAll({1, 2});
    pumpEvents();
    ASSERT_TRUE(field(1) && field(2));
    ASSERT_EQ(pane().focused(), 2);
    EXPECT_TRUE(field(2)->hasFocus()) << "the panel opened beside, focused";
    EXPECT_FALSE(field(1)->hasFocus());

    pane().focus(1);
    pumpEvents();
    EXPECT_TRUE(field(1)->hasFocus());
    // Here the first composer loses the keyboard focus while the second gains it. Neither change
    // may be taken for a request to focus panel 1 again.
    pane().focus(2);
    pumpEvents();
    EXPECT_TRUE(field(2)->hasFocus()) << "focusing the second panel";
    EXPECT_EQ(pane().focused(), 2) << "no composer of another panel took the focus back";
}

TEST_F(DesktopPanelGridTest, AnEmptyGridShowsThePlaceholder) {
    // The placeholder is looked up once and used again after a panel opens, so the grid must hide
    // it and not delete it.
    auto *empty = child(QStringLiteral("desktop-empty-pane"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    pane().open(1);
    pumpEvents();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(grid->slotOf(1)->geometry(), grid->rect()) << "one panel fills the grid";
    EXPECT_FALSE(child(QStringLiteral("panel-grip-1"))) << "no grip for a lone panel";
}

} // namespace
} // namespace zelto::test
