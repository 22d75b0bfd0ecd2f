/*
 * Lays out the open conversations as panels, each in a PanelSlot, with resize strips, move grips
 * and a card that previews a drop. Signals from DesktopPane queue a relayout, while showing or
 * resizing the grid runs it at once; relayout() copies the pane's state into visible_ and rects_,
 * two lists matched by index, and places the widgets from them. Drags are planned against those
 * same lists by planPanelDrop() and carried out by applyPanelDrop() on the pane, whose signals
 * lead back to a relayout. An event filter on the application turns presses and focus changes
 * inside a panel into the pane's focused conversation.
 */
#include "zelto/desktop/desktop_panel_grid.h"

#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/desktop/panel_arrangement.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/screens/chat_room/chat_room_header_panel.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/paint_stamps.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/toast.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace zelto {

namespace {

// In pixels from the edge of the grid, while kPanelBand is a share of a panel's own width or
// height.
constexpr double kEdgeBand = 24;
constexpr double kPanelBand = 0.25;
constexpr int kGripWidth = 48;
constexpr int kGripHeight = 12;
constexpr double kDividerWidth = 7;
// Progress is read from the clock, so kFrame sets how often a fade is redrawn and not how long it
// takes; a late tick just lands further along.
constexpr framework::Duration kFade{120};
constexpr framework::Duration kFrame{16};
const QColor kBlue(0x3B, 0x82, 0xF6);

bool reduceMotion() { return RingClock::reduceMotion().value(); }

// Takes a widget out of the grid; deleted once no event of it runs.
void retireWidget(QWidget *w) {
    w->hide();
    // Without a name the widget is passed over by restack() while it waits for deletion, and a
    // replacement can take the name in the same pass.
    w->setObjectName(QString());
    w->deleteLater();
}

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool darkTheme(const QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

double msSince(framework::TimePoint start) {
    return std::chrono::duration<double, std::milli>(framework::Clock::I().now() - start).count();
}

// The side nearest to the point among distances given as left, right, top,
// bottom; ties keep that order.
std::pair<DockSide, double> nearestSide(const std::array<double, 4> &d) {
    // The strict comparison below keeps the earlier side on a tie: distances 10, 90, 10, 50 give
    // index 0, the left side.
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (d[i] < d[best]) best = i;
    // The index is cast straight to DockSide, so the order of the distances has to match the
    // numbering of that enum.
    return {static_cast<DockSide>(best), d[best]};
}

// A press without a pointing device counts as pointer 0. The id is what PanelSlot::onPress() hands
// to takeSkipFocus().
int pointerOf(const QMouseEvent *press) {
    return press->pointingDevice() ? static_cast<int>(press->pointingDevice()->uniqueId().numericId()) : 0;
}

// A value that eases from 0 to 1 (or back) over 120 ms on the clock, or at
// once under reduced motion; `onStep` repaints.
class Fade {
public:
    // The timer's callback holds this, so a Fade has to stay at the address where it was built.
    explicit Fade(std::function<void()> onStep) : onStep_(std::move(onStep)) {
        timer_.setCallback([this] { step(); });
    }
    double value() const { return value_; }
    void to(double target) {
        // Asking again for the target already reached or under way changes nothing, so repeated
        // hover events do not restart the fade.
        if (target == target_ && (timer_.isActive() || value_ == target)) return;
        target_ = target;
        // A fade turned around halfway starts from the value on screen: at 0.6 and sent back to 0,
        // it runs from 0.6 without a jump.
        from_ = value_;
        if (reduceMotion()) {
            // The value is set before onStep_ runs, so the repaint it asks for already shows the
            // end state.
            value_ = target;
            timer_.stop();
            onStep_();
            return;
        }
        start_ = framework::Clock::I().now();
        timer_.start(kFrame, true);
    }

private:
    void step() {
        const double t = std::clamp(msSince(start_) / double(kFade.count()), 0.0, 1.0);
        // OutCubic is fast at first: 60 ms into a fade from 0 to 1, t is 0.5 and the value is
        // already 0.875.
        value_ = from_ + (target_ - from_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        if (t >= 1) timer_.stop();
        onStep_();
    }
    std::function<void()> onStep_;
    framework::Timer timer_;
    framework::TimePoint start_{};
    double value_ = 0, from_ = 0, target_ = 0;
};

// The move handle on top of a panel: a drag source of PanelDragData.
class PanelGrip : public QWidget {
public:
    PanelGrip(qint64 id, QWidget *parent) : QWidget(parent), id_(id) {
        // placeGrips() finds a grip to reuse by this name, so both places must build it alike.
        setObjectName(QStringLiteral("panel-grip-%1").arg(id));
        setFixedSize(kGripWidth, kGripHeight);
        setCursor(Qt::OpenHandCursor);
        setToolTip(panelMoveText());
        // Makes Qt send the HoverEnter and HoverLeave events that event() looks for.
        setAttribute(Qt::WA_Hover);
    }
    qint64 id() const { return id_; }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            hovered_ = e->type() == QEvent::HoverEnter;
            update();
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = hovered_ ? 36 : 28;
        p.setPen(Qt::NoPen);
        p.setBrush(darkTheme(this) ? QColor(0x94, 0xA3, 0xB8) : QColor(0x94, 0xA3, 0xB8, 200));
        p.drawRoundedRect(QRectF((width() - w) / 2, (height() - 4) / 2.0, w, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press with another button records no position, so moving with it held cannot start a
        // drag.
        if (e->button() == Qt::LeftButton) pressAt_ = e->position().toPoint();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 3 down is still a click, and 6 across and 4 down starts the drag.
        if (!pressAt_ || (e->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // Cleared before exec(), since the release that ends a drag goes to the drag and may not
        // reach mouseReleaseEvent().
        pressAt_.reset();
        auto *drag = new QDrag(this);
        drag->setMimeData(PanelDragData{id_}.toMime());
        drag->setPixmap(card());
        drag->setHotSpot(QPoint(0, 0));
        drag->exec(Qt::MoveAction);
    }
    void mouseReleaseEvent(QMouseEvent *) override { pressAt_.reset(); }

private:
    // The dragged card: a move mark and the conversation's name on a raised card.
    QPixmap card() const {
        const auto c = ChatController::I().conversation(id_);
        const QString name = c ? c->displayName() : QString();
        QFont font = this->font();
        font.setPixelSize(14);
        const QFontMetrics fm(font);
        // The name gets at most 200 pixels and is elided beyond that, which bounds the card's
        // width.
        const int textWidth = name.isEmpty() ? 0 : std::min(fm.horizontalAdvance(name), 260 - 60);
        // 44 for the move mark, then the text and a margin of 12: a name 300 wide is cut to 200
        // and gives a card of 256, and a conversation without a name leaves 44.
        const int w = 44 + textWidth + (name.isEmpty() ? 0 : 12);
        const qreal dpr = devicePixelRatioF();
        // The extra 12 across and 12 down leave room for the shadow around the 40-pixel face: 6 on
        // the left and right, 4 above and 8 below. The size is in device pixels, and the ratio set
        // next lets the painting use logical ones.
        QPixmap pm(QSize(w + 12, 52) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face(6, 4, w, 40);
        // Six faint layers, largest first, add up towards the card and make a soft shadow. The
        // largest reaches 6 pixels below the face but 1.5 above it, so the card seems lit from
        // above.
        for (int i = 6; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 6));
            p.drawRoundedRect(face.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 10 + i / 2.0, 10 + i / 2.0);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(face, 10, 10);
        // The move mark: a cross of arrows.
        p.setPen(QPen(QColor(0x47, 0x55, 0x69), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF m(face.left() + 22, face.center().y());
        p.drawLine(m - QPointF(8, 0), m + QPointF(8, 0));
        p.drawLine(m - QPointF(0, 8), m + QPointF(0, 8));
        if (!name.isEmpty()) {
            p.setFont(font);
            p.setPen(QColor(0x0F, 0x17, 0x2A));
            p.drawText(QRectF(face.left() + 44, face.top(), textWidth, face.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(name, Qt::ElideRight, textWidth));
        }
        return pm;
    }
    qint64 id_;
    bool hovered_ = false;
    // Where the left button went down, in the grip's coordinates; empty when there is no press
    // that could become a drag.
    std::optional<QPoint> pressAt_;
};

// A resize strip over the gap between two panels or lines.
class GridDivider : public QWidget {
public:
    GridDivider(const QString &name, bool vertical, std::function<void(double)> onDrag, std::function<void()> onReset,
                QWidget *parent)
        : QWidget(parent), vertical_(vertical), onDrag_(std::move(onDrag)), onReset_(std::move(onReset)),
          fade_([this] { update(); }) {
        setObjectName(name);
        setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        setAccessibleName(panelResizeText());
        setAttribute(Qt::WA_Hover);
    }
    bool vertical() const { return vertical_; }
    // Lets placeDividers() keep a strip and give it new actions, so its fade, hover state and
    // running drag carry on.
    void setCallbacks(std::function<void(double)> onDrag, std::function<void()> onReset) {
        onDrag_ = std::move(onDrag);
        onReset_ = std::move(onReset);
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::HoverEnter) hovered_ = true;
        if (e->type() == QEvent::HoverLeave) hovered_ = false;
        // A drag keeps the line lit even when the pointer leaves the strip; the release then fades
        // it according to hovered_.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) fade_.to(hovered_ || last_ ? 1 : 0);
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        // At rest nothing is drawn, so the strip covers parts of both neighbouring panels without
        // being seen.
        if (fade_.value() <= 0) return;
        QPainter p(this);
        QColor c = kBlue;
        c.setAlphaF(float(fade_.value()));
        const QRectF r = vertical_ ? QRectF((width() - 3) / 2.0, 0, 3, height()) : QRectF(0, (height() - 3) / 2.0, width(), 3);
        p.fillRect(r, c);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        // Global coordinates are needed because the strip itself moves with the relayouts a drag
        // causes, which would shift positions measured inside it.
        last_ = e->globalPosition();
        fade_.to(1);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!last_) return;
        const QPointF now = e->globalPosition();
        // Each move reports the step since the last one, not the distance from the press: going
        // from 500 to 508 and then to 511 passes on 8 and then 3.
        const double delta = vertical_ ? now.x() - last_->x() : now.y() - last_->y();
        last_ = now;
        if (delta != 0 && onDrag_) onDrag_(delta);
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        last_.reset();
        fade_.to(hovered_ ? 1 : 0);
    }
    // Qt sends the second press of a double click as this event instead of a press, so last_ stays
    // empty and moving before the release does not resize.
    void mouseDoubleClickEvent(QMouseEvent *) override {
        if (onReset_) onReset_();
    }

private:
    bool vertical_;
    std::function<void(double)> onDrag_;
    std::function<void()> onReset_;
    Fade fade_;
    bool hovered_ = false;
    // Last global pointer position of the running drag; being set is also what marks a drag as
    // running.
    std::optional<QPointF> last_;
};

// The card that shows where a drop goes; it glides to a new place.
class DropHint : public QWidget {
public:
    explicit DropHint(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("panel-drop-hint"));
        // The card comes up under the pointer, so mouse events have to pass to what lies beneath
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        glide_.setCallback([this] { step(); });
        hide();
    }
    const QString &text() const { return text_; }
    void showAt(const QRect &target, const QString &text, bool glide) {
        text_ = text;
        // Read before show() below: a hidden card has no sensible place to glide from and appears
        // directly at its target.
        const bool wasShown = isVisible();
        to_ = target;
        if (!wasShown || !glide || reduceMotion()) {
            glide_.stop();
            setGeometry(target);
        } else if (geometry() != target) {
            // The glide starts from the geometry on screen, so a target that changes midway bends
            // the movement instead of restarting it from the old place.
            from_ = geometry();
            start_ = framework::Clock::I().now();
            glide_.start(kFrame, true);
        }
        show();
        raise();
        update();
    }
    QRect target() const { return to_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkTheme(parentWidget());
        QColor fill = dark ? QColor(0x1E, 0x3A, 0x8A) : QColor(0xDB, 0xEA, 0xFE);
        fill.setAlphaF(0.85f);
        p.setPen(QPen(dark ? QColor(0x60, 0xA5, 0xFA) : kBlue, 2));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(dark ? QColor(0xDB, 0xEA, 0xFE) : QColor(0x1E, 0x40, 0xAF));
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text_);
    }

private:
    void step() {
        const double t = std::clamp(msSince(start_) / double(kFade.count()), 0.0, 1.0);
        const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        // Edges and sizes are rounded to whole pixels: with e at 0.875, a left edge going from 100
        // to 180 stands at 170.
        auto mix = [e](int a, int b) { return int(std::lround(a + (b - a) * e)); };
        setGeometry(QRect(QPoint(mix(from_.left(), to_.left()), mix(from_.top(), to_.top())),
                          QSize(mix(from_.width(), to_.width()), mix(from_.height(), to_.height()))));
        if (t >= 1) glide_.stop();
    }
    QString text_;
    QRect from_, to_;
    framework::Timer glide_;
    framework::TimePoint start_{};
};

// A frame line over a panel that lets the pointer through.
class PanelFrame : public QWidget {
public:
    PanelFrame(const QString &name, QColor color, int width, QWidget *parent)
        : QWidget(parent), color_(color), width_(width) {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setOpacity(double o) {
        // stopPulse() sets the opacity on many state updates, and this check keeps those from
        // repainting the frame when nothing changed.
        if (o == opacity_) return;
        opacity_ = o;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor c = color_;
        // The opacity scales the colour's own alpha, so a colour that is already translucent keeps
        // its character and grows fainter from there.
        c.setAlphaF(float(c.alphaF() * opacity_));
        const auto frame = [&](QPainter &sp) {
            sp.setPen(QPen(c, width_));
            sp.setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle, so it is moved in by half its width to keep the
            // whole line inside: a 2-pixel line inset by 1 covers pixels 0 and 1.
            const double half = width_ / 2.0;
            sp.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
        };
        // Four bands along the edges, each from a stamp: a translucent line the
        // height of a panel is otherwise blended line by line through the raster
        // engine's thread pool on every frame.
        const int band = std::min(width_ + 1, std::min(width(), height()) / 2);
        const int w = width(), h = height();
        // The top and bottom bands own the corners and the side bands run between them, so no part
        // of a translucent line is blended twice. A frame of 300 by 200 with 2-pixel lines has
        // bands 3 thick and side bands 194 high.
        const QRect sides[] = {{0, 0, w, band}, {0, h - band, w, band}, {0, band, band, h - 2 * band}, {w - band, band, band, h - 2 * band}};
        for (int i = 0; i < 4; ++i) {
            if (sides[i].isEmpty()) continue;
            QByteArray key("frame");
            // The key has to hold everything the picture depends on: colour with opacity applied,
            // line width, size and which side. A value left out would let one frame reuse
            // another's stamp. Using qint64 throughout leaves no padding bytes in the key.
            const qint64 parts[] = {qint64(c.rgba()), width_, w, h, i};
            key.append(reinterpret_cast<const char *>(parts), sizeof parts);
            paint_stamps::draw(p, QRectF(sides[i]), 0, key, frame);
        }
    }

private:
    QColor color_;
    int width_;
    double opacity_ = 1;
};

} // namespace

// ---- drop planning

std::optional<PanelDropPlan> planPanelDrop(const DesktopPane &pane, qint64 id, QSizeF grid, const QList<QRectF> &rects,
                                           const QList<qint64> &visible, QPointF at) {
    const double x = at.x(), y = at.y(), w = grid.width(), h = grid.height();
    // The left and top edges belong to the grid and the right and bottom ones do not: in a grid
    // 1000 wide, x may be 0 but not 1000.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
    const bool open = pane.panels().contains(id);
    // Asks the pane for a docking plan, with no target meaning the edge of the whole grid. A
    // refusal gives nothing, and the callers below then go on to the next kind of drop.
    auto dock = [&](std::optional<int> target, DockSide side) -> std::optional<PanelDropPlan> {
        const std::optional<DockPlan> plan = pane.planDock(id, target, side);
        if (!plan) return std::nullopt;
        PanelDropPlan drop;
        drop.kind = PanelDropPlan::Dock;
        // The preview is the place the panel would have in the arrangement after the drop, not a
        // part of the present layout.
        drop.rect = plan->arrangement.rects(grid).value(plan->index);
        drop.text = panelDockText();
        drop.dock = plan;
        return drop;
    };
    // The edges of the grid are tried before those of the panel beneath. In a grid of 1000 by 700,
    // the point (980, 300) has distances 980, 20, 300 and 400, so the right side wins with 20,
    // under the band of 24.
    if (const auto [side, d] = nearestSide({x, w - x, y, h - y}); d < kEdgeBand) {
        if (auto plan = dock(std::nullopt, side)) return plan;
    }
    for (qsizetype i = 0; i < rects.size() && i < visible.size(); ++i) {
        const QRectF r = rects[i];
        // Growing each rectangle by a pixel lets a point in the thin gap between panels still meet
        // one; where two grown rectangles overlap, the earlier panel is taken.
        if (!r.adjusted(-1, -1, 1, 1).contains(at)) continue;
        const qint64 v = visible[i];
        // Docking targets are positions among all open panels, which can differ from i when some
        // of them are hidden. A panel no longer open gives -1 and is not docked to.
        const int t = int(pane.panels().indexOf(v));
        // Shares of the panel's size, so the docking bands grow with it. In a panel 400 by 600, a
        // point 60 from the left and 300 down has fx 0.15 and fy 0.5, which docks on the left.
        const double fx = (x - r.left()) / r.width(), fy = (y - r.top()) / r.height();
        if (const auto [side, d] = nearestSide({fx, 1 - fx, fy, 1 - fy}); d < kPanelBand && t >= 0) {
            if (auto plan = dock(t, side)) return plan;
        }
        // In the middle of a panel, an open conversation changes places with the one there, and
        // dropping it on its own panel does nothing. One that is not open leaves the loop and is
        // opened beside the others.
        if (open) {
            if (v == id) return std::nullopt;
            PanelDropPlan swap;
            swap.kind = PanelDropPlan::Swap;
            swap.rect = r;
            swap.text = panelSwapText();
            swap.other = v;
            return swap;
        }
        break;
    }
    if (open) return std::nullopt;
    PanelDropPlan beside;
    beside.kind = PanelDropPlan::Beside;
    beside.text = panelDropText();
    const int n = int(pane.panels().size());
    // The place of the new panel can be foretold only while the grid can take one more. Otherwise
    // rect stays empty, the hint covers the whole grid, and openBeside() settles what happens at
    // the drop.
    if (n < DesktopPane::kMaxPanels && n < pane.capacity() && !pane.maximized()) {
        // Follows the layout in use: a lone panel fills the grid, an arrangement held by the pane
        // is extended, and without one the automatic layout for one more panel is used. The new
        // panel comes last, so with two open its rectangle is number 2.
        const PanelArrangement next = n == 0 ? PanelArrangement::even({1})
                                      : pane.arrangement() ? pane.arrangementFor(n).append(grid)
                                                           : PanelArrangement::autoFor(n + 1, grid);
        if (next.fits(grid)) beside.rect = next.rects(grid).value(n);
    }
    return beside;
}

void applyPanelDrop(const PanelDropPlan &plan, qint64 id) {
    // Only the pane is changed here; the grid follows through the pane's signals and a queued
    // relayout.
    DesktopPane &pane = DesktopPane::I();
    switch (plan.kind) {
    case PanelDropPlan::Dock:
        if (plan.dock) pane.applyDock(*plan.dock, id);
        return;
    case PanelDropPlan::Swap: pane.swap(id, plan.other); return;
    case PanelDropPlan::Beside:
        // A value returned here is the reason the conversation was not opened, and it is shown to
        // the user as it is.
        if (const auto refusal = pane.openBeside(id)) toast(*refusal);
        return;
    }
}

// ---- one panel

PanelSlot::PanelSlot(qint64 conversationId, const RoomFactory &makeRoom, QWidget *parent)
    : QWidget(parent), id_(conversationId) {
    setObjectName(QStringLiteral("panel-slot-%1").arg(conversationId));
    setFocusPolicy(Qt::ClickFocus);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // From the outside in, a slot holds the retained scope, which marks the room active or not,
    // then the panel scope with the panel's state, then the room itself.
    retained_ = new RetainedPageScope(QStringLiteral("panel-%1").arg(conversationId), this);
    box->addWidget(retained_);
    auto *retainedBox = new QVBoxLayout(retained_);
    retainedBox->setContentsMargins(0, 0, 0, 0);
    scope_ = new ChatPanelScope(conversationId, retained_);
    retainedBox->addWidget(scope_);
    room_ = makeRoom ? makeRoom(conversationId, scope_) : nullptr;
    if (room_) scope_->layout()->addWidget(room_);
    // The frames are made after the room, focus first and attention second, which is the child
    // order setState() checks for.
    focusFrame_ = new PanelFrame(QStringLiteral("panel-focus-%1").arg(conversationId), QColor(0x64, 0x74, 0x8B, 110), 1, this);
    attentionFrame_ = new PanelFrame(QStringLiteral("panel-attention-%1").arg(conversationId), QColor(0x60, 0xA5, 0xFA), 2, this);
    pulse_.setCallback([this] { tickPulse(); });
    // Messages present when the slot is built count as seen, so opening a conversation does not
    // call for attention.
    lastSeen_ = newestKey().isEmpty() ? std::nullopt : std::optional(newestKey());
    // The listener may be called after the slot is gone, and the guarded pointer then turns the
    // call into nothing.
    QPointer<PanelSlot> self(this);
    messages_ = ChatController::I().messageCreated.listen([self](qint64 id) {
        if (self) self->onMessage(id);
    });
}

// An empty string stands for a conversation without messages; the callers turn it into an unset
// lastSeen_.
QString PanelSlot::newestKey() const {
    const auto list = ChatController::I().messagesFor(id_);
    const QList<Message> &messages = list->value();
    return messages.isEmpty() ? QString() : messages.last().key();
}

void PanelSlot::setState(bool shown, bool multi, bool focused, bool maximized, int attention, bool pageActive) {
    shown_ = shown;
    // Catching up with the newest message happens on gaining the focus, not on each update while
    // focused.
    const bool becameFocused = focused && !focused_;
    focused_ = focused;
    if (becameFocused) {
        const QString key = newestKey();
        lastSeen_ = key.isEmpty() ? std::nullopt : std::optional(key);
        stopPulse();
    }
    scope_->setFields({id_, multi, focused, maximized, attention});
    // Rooms kept mounted but not shown are marked inactive too, not just those on a page that is
    // covered.
    retained_->setState(pageActive && shown, pageActive && shown);
    focusFrame_->setVisible(multi && focused);
    attentionFrame_->setVisible(multi && attention > 0);
    // Runs on each update, so a pulse ends as soon as the attention count is cleared or a single
    // panel is left.
    if (!(multi && attention > 0)) stopPulse();
    // Takes the slot's present size, so the caller has to set the geometry before calling
    // setState().
    focusFrame_->setGeometry(rect());
    attentionFrame_->setGeometry(rect());
    // The frames lie over the room. Raising a shown frame repaints the whole
    // panel, so they are raised only when something came over them.
    const QObjectList &kids = children();
    // children() lists the child widgets from bottom to top, so the frames are in place when they
    // are the last two, attention on top.
    if (kids.size() < 2 || kids[kids.size() - 2] != focusFrame_ || kids.last() != attentionFrame_) {
        focusFrame_->raise();
        attentionFrame_->raise();
    }
}

void PanelSlot::retire() {
    stopPulse();
    // Deletion comes later, so listening stops now and a message arriving in between cannot raise
    // attention for a panel that is gone.
    messages_.reset();
    retained_->setState(false, false);
    retireWidget(this);
}

void PanelSlot::onPress(int pointerId) {
    DesktopPane &pane = DesktopPane::I();
    // A panel's close button marks its pointer, and taking the mark here keeps the press that
    // closes a panel from focusing it first.
    if (pane.takeSkipFocus(pointerId)) return;
    if (pane.focused() != id_) pane.focus(id_);
    QWidget *focus = QApplication::focusWidget();
    // Keyboard focus already inside the panel stays where it is, so a press elsewhere in the room
    // does not pull it out of a text field at this point.
    if (!focus || !isAncestorOf(focus)) setFocus(Qt::MouseFocusReason);
}

void PanelSlot::onMessage(qint64 conversationId) {
    if (conversationId != id_) return;
    ChatController &engine = ChatController::I();
    const auto list = engine.messagesFor(id_);
    const QList<Message> &messages = list->value();
    if (messages.isEmpty()) return;
    // Without a last seen key, or when that message is no longer in the list, just the newest
    // message is considered.
    qsizetype from = messages.size() - 1;
    if (lastSeen_) {
        // Searched from the end, where the last seen message usually is. With messages a, b, c, d
        // and b last seen, from becomes 2 and c and d are looked at; if d was last seen, from is 4
        // and nothing is counted.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            if (messages[i].key() == *lastSeen_) {
                from = i + 1;
                break;
            }
    }
    // Moved on before the returns below, so messages that arrive while the panel is hidden, alone
    // or being read are not counted later.
    lastSeen_ = messages.last().key();
    const ChatPanelScope::Fields &f = scope_->fields();
    if (!shown_ || !f.multi) return;
    // A focused panel scrolled to its end already shows the message; one scrolled away from the
    // end still gets counted.
    if (f.focused && !engine.isAwayFromEnd(id_)) return;
    const qint64 me = engine.me().id;
    int count = 0;
    for (qsizetype i = from; i < messages.size(); ++i) {
        const Message &m = messages[i];
        // Own messages, those still in the outbox and deleted ones do not ask for attention.
        if (!m.isMine && !m.inOutbox() && !m.deleted && m.senderId != me) ++count;
    }
    if (count == 0) return;
    DesktopPane::I().bumpAttention(id_, count);
    if (!reduceMotion()) startPulse();
}

void PanelSlot::startPulse() {
    pulseStart_ = framework::Clock::I().now();
    pulseValue_ = 0;
    pulse_.start(kFrame, true);
}

void PanelSlot::stopPulse() {
    pulse_.stop();
    pulseValue_ = 0;
    // Back to full opacity, so a pulse stopped midway does not leave a faint frame behind.
    static_cast<PanelFrame *>(attentionFrame_)->setOpacity(1);
}

void PanelSlot::tickPulse() {
    // Time counted in passes: 1.25 means a quarter of the way through the second one.
    const double pass = msSince(pulseStart_) / double(kPulsePass.count());
    if (pass >= kPulsePasses) {
        stopPulse();
        return;
    }
    const int whole = int(pass);
    const double frac = pass - whole;
    // Even passes fade out and odd ones fade back in. At 1.25 passes the value is 0.75, which
    // eases to 0.9375 and gives an opacity of about 0.39; the lowest point is 0.35.
    pulseValue_ = whole % 2 == 0 ? frac : 1 - frac;
    const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(pulseValue_);
    static_cast<PanelFrame *>(attentionFrame_)->setOpacity(1 - 0.65 * eased);
}

// ---- the grid

DesktopPanelGrid::DesktopPanelGrid(std::function<QWidget *(qint64, QWidget *)> makeRoom, QWidget *parent)
    : QWidget(parent), makeRoom_(std::move(makeRoom)) {
    setObjectName(QStringLiteral("desktop-panel-grid"));
    // The grid fills all of itself (paintEvent), so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    if (!makeRoom_) makeRoom_ = [](qint64 id, QWidget *parent) -> QWidget * { return new ChatRoomScreen(id, true, parent); };
    // Both exist before the first relayout, which uses them without checking.
    empty_ = new DesktopEmptyPane(this);
    hint_ = new DropHint(this);
    DesktopPane &pane = DesktopPane::I();
    connect(&pane, &DesktopPane::changed, this, &DesktopPanelGrid::scheduleRelayout);
    pane.attention().listen(this, [this](const auto &) { scheduleRelayout(); });
    pane.arrangementValue().listen(this, [this](const auto &) { scheduleRelayout(); });
    pane.maximizedValue().listen(this, [this](const auto &) { scheduleRelayout(); });
    pane.focusedValue().listen(this, [this](const auto &) { scheduleRelayout(); });
    // Presses and focus events go to widgets deep inside the rooms and may be handled there, so
    // the grid watches the whole application to see them.
    qApp->installEventFilter(this);
}

DesktopPanelGrid::~DesktopPanelGrid() { qApp->removeEventFilter(this); }

void DesktopPanelGrid::scheduleRelayout() {
    // Several changes of one operation are laid out once, before the next paint.
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QPointer<DesktopPanelGrid> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before relayout() runs, so a change signalled during the layout queues
            // another one instead of being lost.
            self->relayoutQueued_ = false;
            self->relayout();
        },
        Qt::QueuedConnection);
}

bool DesktopPanelGrid::pageActive() const { return RetainedPageScope::isActive(this); }

void DesktopPanelGrid::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The enclosing scope is looked up when shown, since the grid can have been moved to another
    // parent. The comparison with outer_ keeps repeated shows from connecting twice.
    if (RetainedPageScope *outer = RetainedPageScope::of(parentWidget()); outer && outer != outer_) {
        if (outer_) disconnect(outer_, nullptr, this, nullptr);
        outer_ = outer;
        connect(outer, &RetainedPageScope::activeChanged, this, &DesktopPanelGrid::scheduleRelayout);
    }
    // Laid out directly rather than queued, so the grid does not first appear with old positions.
    relayout();
}

void DesktopPanelGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void DesktopPanelGrid::updateMountOrder(const QList<qint64> &open) {
    const std::optional<qint64> focused = DesktopPane::I().focused();
    // Each open conversation moves to the end and the focused one goes last, so closed ones gather
    // at the front. Take the order a, b, c with b and d open and b focused: it becomes a, c, d, b,
    // and with room for three, a is dropped while c stays mounted but hidden.
    for (qint64 id : open) {
        if (id == focused) continue;
        mountOrder_.removeAll(id);
        mountOrder_ << id;
    }
    if (focused && open.contains(*focused)) {
        mountOrder_.removeAll(*focused);
        mountOrder_ << *focused;
    }
    while (mountOrder_.size() > kMaxMounted) {
        const auto closed = std::find_if(mountOrder_.begin(), mountOrder_.end(), [&open](qint64 id) { return !open.contains(id); });
        // Open conversations are not dropped, so the list may exceed the limit when more than
        // kMaxMounted are open.
        if (closed == mountOrder_.end()) break;
        mountOrder_.erase(closed);
    }
    // Rooms of conversations that left the mount order go; new ones are built.
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (mountOrder_.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->retire();
        it = slots_.erase(it);
    }
    for (qint64 id : std::as_const(mountOrder_)) {
        if (slots_.contains(id)) continue;
        slots_.insert(id, new PanelSlot(id, makeRoom_, this));
    }
}

void DesktopPanelGrid::relayout() {
    DesktopPane &pane = DesktopPane::I();
    const QSizeF size(width(), height());
    const int capacity = PanelArrangement::capacityFor(size);
    // The pane learns the grid's size before it is asked what to show. Should these calls signal a
    // change, that just queues another relayout and does not nest one.
    pane.setCapacity(capacity);
    pane.setGridSize(size);

    if (!pane.wide()) {
        // Narrow, the home shell shows no grid: its rooms go, as the split view does.
        mountOrder_.clear();
        rects_.clear();
        visible_.clear();
        for (PanelSlot *slot : std::as_const(slots_)) slot->retire();
        slots_.clear();
        // Drawing nothing retires the strips that exist, as the next call does for the grips.
        placeDividers(PanelArrangement(), false);
        placeGrips(false);
        plan_.reset();
        placeHint();
        return;
    }
    const QList<qint64> open = pane.panels();
    visible_ = pane.visibleFor(capacity);
    warnHidden(int(visible_.size()), int(open.size()));
    updateMountOrder(open);

    const int n = int(visible_.size());
    // The pane's own arrangement applies when all open panels are on screen and there are at least
    // two. With some hidden or one maximized, the automatic layout for the visible ones is used.
    const bool stored = n >= 2 && n == open.size() && !pane.maximized();
    PanelArrangement arrangement = stored ? pane.arrangementFor(n) : PanelArrangement::autoFor(n, size);
    // The dividers resize the pane's own arrangement by line and panel number, so they are drawn
    // only while that arrangement is the one on screen.
    bool draw = stored;
    if (!arrangement.fits(size)) {
        arrangement = PanelArrangement::autoFor(n, size);
        draw = false;
    }
    // Matched by index with visible_; the dividers, the grips and the drop planning rely on it.
    rects_ = n == 0 ? QList<QRectF>{} : arrangement.rects(size);

    empty_->setVisible(n == 0);
    empty_->setGeometry(rect());
    empty_->lower();
    const bool multi = n >= 2;
    const bool active = pageActive();
    const QMap<qint64, int> &attention = pane.attention().value();
    for (qint64 id : std::as_const(mountOrder_)) {
        PanelSlot *slot = slots_.value(id);
        const qsizetype at = visible_.indexOf(id);
        const bool shown = at >= 0;
        if (shown) {
            const QRectF r = rects_.value(at);
            // Edges are rounded instead of widths, so panels that share an edge agree on it. The
            // second point is the last pixel inside, hence the -1: from 333.4 to 666.6 the panel
            // covers pixels 333 to 666, a width of 334.
            slot->setGeometry(QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                                    QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1)));
        } else {
            slot->setGeometry(rect());
        }
        // Called after setGeometry(), since the slot's frames take its size here, and before it is
        // shown, so it appears with its new state.
        slot->setState(shown, multi && shown, pane.focused() == id, pane.maximized() == id,
                       multi && shown ? attention.value(id, 0) : 0, active);
        slot->setVisible(shown);
    }
    placeDividers(arrangement, draw && multi);
    placeGrips(multi);
    // Rooms, then dividers and grips on top. Raising a widget repaints it, so
    // a move of a divider, which changes no order, raises nothing: only the
    // rooms whose rectangles changed repaint (their moves repaint the gaps too).
    QList<QWidget *> order;
    for (qint64 id : std::as_const(mountOrder_)) order << slots_.value(id);
    order << dividers_ << grips_;
    restack(order);
    // Placed last, so that a visible hint is raised again above anything restack() has just
    // raised.
    placeHint();
}

void DesktopPanelGrid::restack(const QList<QWidget *> &order) {
    // In order already when, among the child widgets other than the empty
    // pane and the drop hint, the last ones are `order` as it stands.
    QList<QWidget *> tail;
    const QObjectList &kids = children();
    // children() runs from bottom to top, so walking it backwards gathers the topmost widgets, as
    // many as order holds.
    for (auto it = kids.crbegin(); it != kids.crend() && tail.size() < order.size(); ++it) {
        auto *w = qobject_cast<QWidget *>(*it);
        if (!w || w == empty_ || w == hint_ || w->objectName().isEmpty()) continue;  // retired widgets have no name
        tail.prepend(w);
    }
    if (tail == order) return;
    // Each raise puts a widget on top of the ones before, so going through the list from its start
    // ends in exactly that order.
    for (QWidget *w : order) w->raise();
}

void DesktopPanelGrid::placeDividers(const PanelArrangement &arrangement, bool draw) {
    // Strips are kept by name, so that a drag goes on across the relayouts it causes.
    QHash<QString, QWidget *> old;
    for (QWidget *d : std::as_const(dividers_)) old.insert(d->objectName(), d);
    dividers_.clear();
    if (draw) {
        const bool cols = arrangement.cols();
        const double W = width(), H = height();
        // Centres the 7-pixel strip on the pixel after the edge: an edge at 400 gives a strip from
        // 397 to 404, wider than the gap and so easier to grab.
        auto strip = [](double edge) { return edge + 0.5 - kDividerWidth / 2; };
        auto add = [this, &old](const QString &name, bool vertical, const QRectF &r, std::function<void(double)> drag,
                                std::function<void()> reset) {
            auto *d = static_cast<GridDivider *>(old.take(name));
            // The same name can stand for a strip in the other direction once the layout changes
            // between columns and rows. Direction and cursor are fixed when a strip is built, so a
            // new one is needed.
            if (d && d->vertical() != vertical) {
                retireWidget(d);
                d = nullptr;
            }
            if (d) d->setCallbacks(std::move(drag), std::move(reset));
            else d = new GridDivider(name, vertical, std::move(drag), std::move(reset), this);
            d->setGeometry(r.toAlignedRect());
            d->show();
            dividers_ << d;
        };
        // Index in rects_ of the first panel of the current line: lines of 2, 1 and 2 panels start
        // at 0, 2 and 3.
        int first = 0;
        const QList<PanelArrangement::Weights> &lines = arrangement.inner();
        for (int i = 0; i < lines.size(); ++i) {
            const QRectF r0 = rects_.value(first);
            if (i + 1 < lines.size()) {
                // Runs the full length of the grid between line i and the next. The first panel is
                // enough to find the edge, as the panels of a line share it.
                const QRectF r = cols ? QRectF(strip(r0.right()), 0, kDividerWidth, H) : QRectF(0, strip(r0.bottom()), W, kDividerWidth);
                add(QStringLiteral("panel-divider-o%1").arg(i), cols, r, [i](double d) { DesktopPane::I().resizeOuter(i, d); },
                    [] { DesktopPane::I().equalize(); });
            }
            // Strips between neighbours within one line run across the outer ones and are as long
            // as the line is thick. Their double click evens out that line alone.
            for (int j = 0; j + 1 < lines[i].size(); ++j) {
                const QRectF k = rects_.value(first + j);
                const QRectF r = cols ? QRectF(k.left(), strip(k.bottom()), k.width(), kDividerWidth)
                                      : QRectF(strip(k.right()), k.top(), kDividerWidth, k.height());
                add(QStringLiteral("panel-divider-%1-%2").arg(i).arg(j), !cols, r,
                    [i, j](double d) { DesktopPane::I().resizeInner(i, j, d); }, [i] { DesktopPane::I().equalize(i); });
            }
            first += int(lines[i].size());
        }
    }
    // What is left in old has no place in the new layout; strips taken over were removed from it
    // above.
    for (QWidget *d : std::as_const(old)) retireWidget(d);
}

void DesktopPanelGrid::placeGrips(bool draw) {
    QHash<QString, QWidget *> old;
    for (QWidget *g : std::as_const(grips_)) old.insert(g->objectName(), g);
    grips_.clear();
    if (draw) {
        for (qsizetype i = 0; i < visible_.size() && i < rects_.size(); ++i) {
            // A grip is kept by name across relayouts, so a press or hover on it is not lost when
            // the panels move.
            QWidget *grip = old.take(QStringLiteral("panel-grip-%1").arg(visible_[i]));
            if (!grip) grip = new PanelGrip(visible_[i], this);
            const QRectF r = rects_[i];
            grip->move(int(std::lround(r.center().x() - kGripWidth / 2.0)), int(std::lround(r.top())));
            grip->show();
            grips_ << grip;
        }
    }
    for (QWidget *g : std::as_const(old)) retireWidget(g);
}

void DesktopPanelGrid::placeHint() {
    auto *hint = static_cast<DropHint *>(hint_);
    if (!plan_) {
        hint->hide();
        return;
    }
    // Without a rectangle the card covers the whole grid with a wider margin, and it then jumps
    // into place instead of gliding.
    const QRect target = plan_->rect ? plan_->rect->adjusted(6, 6, -6, -6).toAlignedRect() : rect().adjusted(10, 10, -10, -10);
    hint->showAt(target, plan_->text, plan_->rect.has_value());
}

void DesktopPanelGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(darkTheme(this) ? kDarkGridColor : kLightGridColor));
}

void DesktopPanelGrid::warnHidden(int visible, int total) {
    if (DesktopPane::I().maximized() || visible >= total) {
        // Forgets the last warning once nothing is hidden or a panel is maximized, so hiding
        // panels again later warns anew.
        lastWarned_.reset();
        return;
    }
    const std::pair<int, int> pair{visible, total};
    // Relayouts are frequent, so the same pair is announced once: 2 of 3 visible stays silent
    // while the window is resized, and 1 of 3 brings a new message.
    if (lastWarned_ == pair) return;
    lastWarned_ = pair;
    QPointer<DesktopPanelGrid> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, visible, total] {
            // Runs after the layout has finished, and the grid may have been deleted or hidden by
            // then.
            if (self && self->isVisible()) toast(panelHiddenText(visible, total));
        },
        Qt::QueuedConnection);
}

// ---- dragging

void DesktopPanelGrid::hover(std::optional<std::pair<qint64, QPointF>> drag) {
    std::optional<PanelDropPlan> next;
    if (drag) next = planPanelDrop(DesktopPane::I(), drag->first, QSizeF(size()), rects_, visible_, drag->second);
    // Drag moves come in quick succession, so the hint is touched only when its place or text
    // changes. Comparing these two is enough because plan_ serves just the hint; dropAt() makes
    // its own plan.
    const bool same = next.has_value() == plan_.has_value() && (!next || (next->rect == plan_->rect && next->text == plan_->text));
    if (same) return;
    plan_ = next;
    placeHint();
}

void DesktopPanelGrid::dropAt(qint64 id, QPointF at) {
    // Planned afresh from the drop position and the present layout, not taken from the last hover.
    const std::optional<PanelDropPlan> plan = planPanelDrop(DesktopPane::I(), id, QSizeF(size()), rects_, visible_, at);
    // The hint is taken away before the drop is applied, also when the drop turns out to do
    // nothing.
    plan_.reset();
    placeHint();
    if (plan) applyPanelDrop(*plan, id);
}

namespace {

// The dragged conversation of a drag of PanelDragData (accepted), or none (ignored).
std::optional<qint64> acceptPanelDrag(QDropEvent *event) {
    // Data of another kind is ignored, so it neither shows a hint nor lands in the grid.
    const auto data = PanelDragData::fromMime(event->mimeData());
    if (!data) {
        event->ignore();
        return std::nullopt;
    }
    event->acceptProposedAction();
    return data->conversationId;
}

} // namespace

// Handled like a move, so the drag is accepted and the hint appears on entering and not just on
// the first move.
void DesktopPanelGrid::dragEnterEvent(QDragEnterEvent *event) { dragMoveEvent(event); }

void DesktopPanelGrid::dragMoveEvent(QDragMoveEvent *event) {
    if (const auto id = acceptPanelDrag(event)) hover(std::pair{*id, event->position()});
}

void DesktopPanelGrid::dragLeaveEvent(QDragLeaveEvent *) { hover(std::nullopt); }

void DesktopPanelGrid::dropEvent(QDropEvent *event) {
    if (const auto id = acceptPanelDrag(event)) dropAt(*id, event->position());
}

// ---- focus

PanelSlot *DesktopPanelGrid::slotFor(const QWidget *widget) const {
    // Walks up from the widget to a slot that is a direct child of this grid. Dividers and grips
    // lie outside the slots and give nullptr.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this) return nullptr;
        if (auto *slot = qobject_cast<PanelSlot *>(const_cast<QWidget *>(w)); slot && slot->parentWidget() == this)
            return slot;
    }
    return nullptr;
}

bool DesktopPanelGrid::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so the cheap test on the type comes
    // first. It returns false on each path, which lets the event go on to its receiver.
    if (type != QEvent::MouseButtonPress && type != QEvent::FocusIn) return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isAncestorOf(widget)) return false;
    PanelSlot *slot = slotFor(widget);
    if (!slot) return false;
    if (type == QEvent::FocusIn) {
        // Focus that arrives without a press, such as by keyboard, also selects the panel; the
        // comparison avoids setting the same one again.
        if (DesktopPane::I().focused() != slot->conversationId()) DesktopPane::I().focus(slot->conversationId());
        return false;
    }
    // Copied now, because the event no longer exists when the queued call below runs.
    const int pointer = pointerOf(static_cast<QMouseEvent *>(event));
    // This filter sees a press before its widget does. A panel's close button
    // marks its pointer when the press reaches it, so that press is handled
    // once delivered (it takes the mark and leaves the focus alone); any other
    // press focuses its panel at once.
    if (closePressPending_) return false;  // the close press, passed on to the button's parents
    if (!widget->objectName().startsWith(u"panel-close-")) {
        slot->onPress(pointer);
        return false;
    }
    // Set until the queued call runs, as a press passed on to a parent comes through this filter
    // again under another name and would focus the panel.
    closePressPending_ = true;
    QPointer<PanelSlot> guard(slot);
    QPointer<DesktopPanelGrid> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, guard, pointer] {
            if (self) self->closePressPending_ = false;
            // The slot may have been retired and deleted by the press itself, in which case there
            // is nothing left to focus.
            if (guard) guard->onPress(pointer);
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace zelto
