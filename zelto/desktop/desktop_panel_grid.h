#pragma once
// The conversation area of the wide layout: the pane's open panels side by
// side on the rectangles of the panel arrangement, one embedded chat room in
// each. A grip on each panel drags it elsewhere, a conversation row dragged
// in opens beside the others, a drop near an edge docks it there, a drop on
// another panel swaps the two, and the dividers between panels resize the
// arrangement (a double click evens it out). The focused panel is framed, a
// panel that receives messages unseen is framed and pulses, and a window too
// narrow for every open panel says so once. Up to eight rooms stay mounted,
// the hidden ones off stage and inactive, so that going back to one keeps
// its scroll position and unsent text.
//
// Children for widget tests: "panel-slot-<id>" (PanelSlot), "panel-grip-<id>",
// "panel-divider-o<i>" and "panel-divider-<line>-<j>", "panel-focus-<id>" and
// "panel-attention-<id>" (the frames), "panel-drop-hint", "desktop-empty-pane".

#include "zelto/desktop/desktop_pane.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace zelto {

class DesktopEmptyPane;
class RetainedPageScope;

// One planned drop of a conversation on the grid: where the hint shows (none:
// the whole grid), its text and what the drop does.
struct PanelDropPlan {
    enum Kind { Dock, Swap, Beside } kind = Beside;
    std::optional<QRectF> rect;
    QString text;
    std::optional<DockPlan> dock;  // Dock
    qint64 other = 0;              // Swap: the panel dropped on
};

// Plans the drop of conversation `id` at `at` (grid coordinates) on a grid of
// `grid` size whose visible panels `visible` lie on `rects`, asking the pane
// for docks; none when the drop would do nothing.
std::optional<PanelDropPlan> planPanelDrop(const DesktopPane &pane, qint64 id, QSizeF grid, const QList<QRectF> &rects,
                                           const QList<qint64> &visible, QPointF at);
// Carries a plan out; a refusal of the pane is shown as a toast.
void applyPanelDrop(const PanelDropPlan &plan, qint64 id);

// One panel: the room inside its ChatPanelScope and retained-page scope,
// with the focus and attention frames on top.
class PanelSlot : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kPulsePass{450};
    static constexpr int kPulsePasses = 6;

    using RoomFactory = std::function<QWidget *(qint64 conversationId, QWidget *parent)>;
    // Builds the conversation's room with `makeRoom` inside the slot.
    PanelSlot(qint64 conversationId, const RoomFactory &makeRoom, QWidget *parent = nullptr);
    qint64 conversationId() const { return id_; }
    QWidget *room() const { return room_; }
    ChatPanelScope *scope() const { return scope_; }
    RetainedPageScope *retained() const { return retained_; }
    void setState(bool shown, bool multi, bool focused, bool maximized, int attention, bool pageActive);
    bool shown() const { return shown_; }
    // Taken out of the grid: the room closes its conversation now, not when
    // it is deleted, so that a room shown elsewhere meanwhile keeps it open.
    void retire();

    // A press inside the panel (before its widget sees it; after, for a close button).
    void onPress(int pointerId);
    // A new message in a conversation (the engine's messageCreated).
    void onMessage(qint64 conversationId);
    bool pulsing() const { return pulse_.isActive(); }
    // The pulse's value, 0 at rest.
    double pulseValue() const { return pulseValue_; }

private:
    void stopPulse();
    void startPulse();
    void tickPulse();
    QString newestKey() const;

    qint64 id_;
    QWidget *room_ = nullptr;
    RetainedPageScope *retained_ = nullptr;
    ChatPanelScope *scope_ = nullptr;
    QWidget *focusFrame_ = nullptr;
    QWidget *attentionFrame_ = nullptr;
    bool shown_ = false;
    bool focused_ = false;
    std::optional<QString> lastSeen_;
    framework::Subscription messages_;
    framework::Timer pulse_;
    framework::TimePoint pulseStart_{};
    double pulseValue_ = 0;
};

class DesktopPanelGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxMounted = 8;
    // The grid's colour between panels, light and dark.
    static constexpr QRgb kLightGridColor = 0xFFE2E8F0;
    static constexpr QRgb kDarkGridColor = 0xFF334155;

    // `makeRoom` builds the view of a conversation (tests give stubs); by
    // default an embedded ChatRoomScreen.
    explicit DesktopPanelGrid(std::function<QWidget *(qint64, QWidget *)> makeRoom = {}, QWidget *parent = nullptr);
    ~DesktopPanelGrid() override;

    // The conversations whose rooms stay mounted, the focused one last.
    const QList<qint64> &mountOrder() const { return mountOrder_; }
    PanelSlot *slotOf(qint64 id) const { return slots_.value(id); }
    const QList<QRectF> &rects() const { return rects_; }
    const QList<qint64> &visible() const { return visible_; }
    const std::optional<PanelDropPlan> &plan() const { return plan_; }
    // Lays the panels out now (it also happens at every change and resize).
    void relayout();

    // A drag of `id` over the grid at `at`; none ends it. Drops plan again.
    void hover(std::optional<std::pair<qint64, QPointF>> drag);
    void dropAt(qint64 id, QPointF at);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Presses and the keyboard focus inside a panel focus it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRelayout();
    void warnHidden(int visible, int total);
    void updateMountOrder(const QList<qint64> &open);
    void placeDividers(const PanelArrangement &arrangement, bool draw);
    void placeGrips(bool draw);
    void placeHint();
    // Raises `order` (bottom first) over the other children, unless it is so already.
    void restack(const QList<QWidget *> &order);
    PanelSlot *slotFor(const QWidget *widget) const;
    bool pageActive() const;

    std::function<QWidget *(qint64, QWidget *)> makeRoom_;
    QList<qint64> mountOrder_;
    QHash<qint64, PanelSlot *> slots_;
    QList<QRectF> rects_;
    QList<qint64> visible_;
    std::optional<PanelDropPlan> plan_;
    std::optional<std::pair<int, int>> lastWarned_;
    DesktopEmptyPane *empty_ = nullptr;
    QWidget *hint_ = nullptr;
    QList<QWidget *> dividers_;
    QList<QWidget *> grips_;
    QPointer<RetainedPageScope> outer_;
    bool relayoutQueued_ = false;
    bool closePressPending_ = false;
};

} // namespace zelto
