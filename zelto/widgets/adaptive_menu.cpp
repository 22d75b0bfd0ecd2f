/*
 * Shows menus and sheets in one of two forms, chosen by the window's width: a popover or dialog on
 * a wide window, a bottom sheet on a narrow one. A menu's rows get a close callback that is called
 * with the row itself; it finds the popover or dialog around that row and closes it with the
 * chosen value. The coroutine waiting for that form then resumes, and an empty result means it was
 * dismissed. A popover's answer travels through a shared PopoverOutcome that outlives its window.
 * Menus without an anchor use the last mouse press, which an application-wide event filter
 * records.
 */
#include "zelto/widgets/adaptive_menu.h"

#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"
#include "platform/window_surface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>

namespace zelto {

namespace {

// ---- the press recorder

std::optional<QPoint> &pressSlot() {
    // One slot for the whole process, shared by the recorder and the two public accessors. It is
    // empty until the first recorded press.
    static std::optional<QPoint> slot;
    return slot;
}

bool isPopupLike(Qt::WindowFlags flags) {
    // Window types are values that share bits, not single flags: Qt::Popup contains the bit of
    // Qt::Window, so a plain bit test would also match ordinary windows. The type is masked out
    // and compared as a whole.
    const Qt::WindowType type = static_cast<Qt::WindowType>(int(flags & Qt::WindowType_Mask));
    return type == Qt::Popup || type == Qt::ToolTip;
}

class MenuPressRecorder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The filter only watches: it returns false on every path, so presses reach their targets
        // unchanged.
        if (event->type() != QEvent::MouseButtonPress) return false;
        // The global position is the common ground. One press can pass through here several times,
        // for the native window, a child and its parents, and still give the same point in the
        // window.
        const QPointF global = static_cast<QMouseEvent *>(event)->globalPosition();
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            QWidget *window = widget->window();
            // Stored in the coordinates of the top-level window, the ones MenuLayout::place()
            // works in. Presses inside a popup are skipped, so choosing from a menu does not move
            // the point where the next one opens.
            if (!isPopupLike(window->windowFlags())) pressSlot() = window->mapFromGlobal(global.toPoint());
        } else if (auto *window = qobject_cast<QWindow *>(watched)) {
            if (!isPopupLike(window->flags())) pressSlot() = window->mapFromGlobal(global.toPoint());
        }
        return false;
    }
};

// ---- clamping that never meets an inverted range

int clampUp(int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); }

// ---- the popover

struct PopoverOutcome {
    bool done = false;
    QVariant value;
    // The coroutine waiting for the answer; null until it suspends, and null again once its
    // resumption is queued. There is room for one waiter.
    std::coroutine_handle<> waiter;

    void finish(QVariant result) {
        // The first answer wins. A chosen value is followed by the close event, the hide event and
        // the destructor, which all report an empty result and are ignored here.
        if (done) return;
        done = true;
        value = std::move(result);
        // With nobody waiting yet the value simply stays: await_ready() will see `done` and the
        // coroutine goes on without suspending.
        if (!waiter) return;
        // Resumed on the next turn, once the popup has finished closing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h = std::exchange(waiter, {})] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Holds a plain pointer, so whoever awaits it has to keep the outcome alive; awaitPopover() does
// so.
struct PopoverAwaiter {
    PopoverOutcome *outcome;
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { outcome->waiter = h; }
    void await_resume() const noexcept {}
};

// Room around the card for its shadow. The window is larger than the card by this much on each
// side: a card of 200 x 100 sits in a window of 220 x 120.
constexpr int kShadow = 10;
constexpr framework::Duration kFadeTick{16};

class PopoverWindow : public QWidget {
public:
    // `card` is in the coordinates of the opening window and leaves out the shadow. The content
    // becomes a child of the popup through the layout.
    PopoverWindow(QWidget *window, QWidget *content, QRect card, PopoverStyle style)
        : QWidget(window, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          outcome(std::make_shared<PopoverOutcome>()), card_(card), style_(std::move(style)) {
        setObjectName(style_.objectName);
        // Where the display cannot show the shadow's transparent pixels (they
        // would be a black frame), the window is cut to the card instead.
        masked_ = !platform::WindowSurface::translucent();
        // Set before the window is first shown, because the platform window is created with or
        // without transparency.
        setAttribute(Qt::WA_TranslucentBackground, !masked_);
        // The popup deletes itself after closing, so code that waits for the result holds the
        // shared outcome and not the window.
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        // The extra pixel keeps the content clear of the border.
        const int inset = kShadow + 1;
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(content);
        const QRect outer = card.adjusted(-kShadow, -kShadow, kShadow, kShadow);
        setGeometry(QRect(window->mapToGlobal(outer.topLeft()), outer.size()));
        fade_.setCallback([this] { fadeStep(); });
    }
    // Covers a popup destroyed without being closed, for instance together with its parent window:
    // the waiting coroutine still gets an answer.
    ~PopoverWindow() override { outcome->finish({}); }

    void open() {
        startedAt_ = framework::Clock::I().now();
        // Opacity drops to zero before show(), otherwise the first frame would flash at full
        // strength. A fade time of zero starts no timer, which also keeps fadeStep() from dividing
        // by zero.
        if (style_.fadeIn.count() > 0) {
            setWindowOpacity(0.0);
            fade_.start(kFadeTick, true);
        }
        show();
    }
    void finishWith(const QVariant &result) {
        // The result is recorded before close(), whose close event would otherwise end the popover
        // with an empty one.
        outcome->finish(result);
        close();
    }
    QRect card() const { return card_; }
    // The height is the card's, without the shadow: 300 gives a window 320 high. The top edge
    // stays where it is, so the card grows or shrinks at the bottom.
    void setCardHeight(int height) {
        if (height == card_.height()) return;
        card_.setHeight(height);
        resize(width(), height + 2 * kShadow);
    }

    std::shared_ptr<PopoverOutcome> outcome;

protected:
    // The card's outline, moved in by half a pixel so that the 1-pixel pen covers whole pixels. In
    // a window of 220 x 120 it starts at 10.5 and measures 199 x 99.
    QRectF surface() const { return QRectF(rect()).adjusted(kShadow + 0.5, kShadow + 0.5, -kShadow - 0.5, -kShadow - 0.5); }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The mask is made for one size and has to be renewed with each resize. The half pixel is
        // added back so that the border is not cut off.
        if (masked_) setMask(platform::WindowSurface::roundedMask(size(), surface().adjusted(-0.5, -0.5, 0.5, 0.5), style_.radius));
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF surface = this->surface();
        // A soft shadow, darker close to the card and a little lower.
        p.setPen(Qt::NoPen);
        // Five faint layers, 10, 8, 6, 4 and 2 pixels out, lie over one another. Near the card all
        // of them overlap, which makes the shadow darkest there; the shift of 3 lowers it.
        for (int i = kShadow; i > 0; i -= 2) {
            p.setBrush(QColor(0, 0, 0, 6));
            p.drawRoundedRect(surface.adjusted(-i, -i + 3, i, i + 3), style_.radius + i, style_.radius + i);
        }
        p.setBrush(Qt::white);
        p.setPen(QPen(palette::kBorder, 1));
        p.drawRoundedRect(surface, style_.radius, style_.radius);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            // Closing without a result counts as a dismissal, as closeEvent() reports an empty
            // value.
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        outcome->finish({});
        QWidget::closeEvent(event);
    }
    void hideEvent(QHideEvent *event) override {
        // A popup that the system hides (the application losing the focus) is dismissed.
        outcome->finish({});
        QWidget::hideEvent(event);
    }

private:
    void fadeStep() {
        // The progress comes from the clock and not from the number of ticks, so late ticks do not
        // lengthen the fade. Halfway, t = 0.5 gives an opacity of 0.75.
        const double t = std::chrono::duration<double, std::milli>(framework::Clock::I().now() - startedAt_).count() /
                         double(style_.fadeIn.count());
        if (t >= 1.0) {
            fade_.stop();
            setWindowOpacity(1.0);
            return;
        }
        setWindowOpacity(1.0 - (1.0 - t) * (1.0 - t));  // ease-out
    }

    QRect card_;
    PopoverStyle style_;
    bool masked_ = false;
    framework::Timer fade_;
    framework::TimePoint startedAt_{};
};

// Walks up from the widget, itself included, to the nearest popover. A popup is a child of the
// window that opened it, so with one popover opened from another the inner one is found first.
// Null input or a widget outside a popover gives null.
PopoverWindow *popoverOf(const QWidget *inside) {
    for (const QWidget *w = inside; w; w = w->parentWidget())
        if (auto *p = dynamic_cast<const PopoverWindow *>(w)) return const_cast<PopoverWindow *>(p);
    return nullptr;
}

// The shared pointer is taken by value and so lives in the coroutine's frame. That keeps the
// outcome valid after the popup has deleted itself.
QCoro::Task<QVariant> awaitPopover(std::shared_ptr<PopoverOutcome> outcome) {
    co_await PopoverAwaiter{outcome.get()};
    co_return outcome->value;
}

// ---- the rows

const QColor kDanger{0xDC, 0x26, 0x26};
const QColor kDangerTint{0xFE, 0xF2, 0xF2};
const QColor kIconDisabled{0xCB, 0xD5, 0xE1};
constexpr char32_t kCheckGlyph = 0xe06c;

// One entry's row; `desktop` draws the compact popover row (hint, tooltip,
// hover tint), otherwise the bottom sheet's list row.
class MenuRow : public QWidget {
public:
    using Choose = std::function<void(QWidget *row, const QString &value)>;
    MenuRow(const MenuEntry &entry, bool desktop, Choose choose,
            std::function<void(MenuRow *, int)> move)
        : entry_(entry), desktop_(desktop), choose_(std::move(choose)), move_(std::move(move)) {
        setObjectName(QStringLiteral("menu-entry-") + entry.value);
        setEnabled(entry.enabled);
        // A disabled row takes no focus, so Tab passes it by just as the arrow keys do.
        setFocusPolicy(entry.enabled ? Qt::StrongFocus : Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The row paints its text itself instead of using labels; the properties make its content
        // readable from outside. The hint stays empty in a sheet, which does not draw one.
        setProperty("label", entry.label);
        setProperty("checked", entry.checked);
        setProperty("danger", entry.danger);
        setProperty("hint", desktop ? entry.hint : QString());
        if (desktop && !entry.tooltip.isEmpty()) setToolTip(entry.tooltip);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics label(labelFont());
        // Padding, icon, gap, label and padding; the icon's place is counted even for an entry
        // without one. A checked row with a label 80 wide asks for 46 + 80 + 22 = 148.
        int w = 10 + 16 + 10 + label.horizontalAdvance(entry_.label) + 10;
        if (entry_.checked) w += 8 + 14;
        if (desktop_ && !entry_.hint.isEmpty()) w += 12 + QFontMetrics(hintFont()).horizontalAdvance(entry_.hint);
        return {w, desktop_ ? 32 : 44};
    }
    // Lets a layout squeeze the row far below its wish; the label is then elided when painted.
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }
    // The common end of a mouse click and a key press. The callback receives the row because
    // closing starts from a widget inside the menu.
    bool chooseIfEnabled() {
        if (!entry_.enabled || !choose_) return false;
        choose_(this, entry_.value);
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover, keyboard focus and a held button look alike; a disabled row shows none of them.
        const bool lit = entry_.enabled && (underMouse() || hasFocus() || pressed_);
        const QRect r = rect();
        if (lit) {
            p.setPen(Qt::NoPen);
            p.setBrush(entry_.danger ? kDangerTint : palette::kTint);
            if (desktop_) p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            else p.drawRect(r);
        }
        const int pad = desktop_ ? 10 : 16;
        int x = pad;
        const int iconSize = desktop_ ? 16 : 20;
        if (entry_.icon) {
            p.setFont(lucideFont(iconSize));
            p.setPen(entry_.danger ? kDanger : (entry_.enabled ? palette::kSlateLight : kIconDisabled));
            p.drawText(QRect(x, 0, iconSize, r.height()), Qt::AlignCenter, lucideGlyph(*entry_.icon));
            x += iconSize + (desktop_ ? 10 : 16);
        }
        // The row is filled from both ends: the hint takes its place at the right first, then the
        // label gets what remains.
        int right = r.width() - pad;
        if (desktop_ && !entry_.hint.isEmpty()) {
            p.setFont(hintFont());
            p.setPen(palette::kMuted);
            const int hw = p.fontMetrics().horizontalAdvance(entry_.hint);
            p.drawText(QRect(right - hw, 0, hw, r.height()), Qt::AlignVCenter | Qt::AlignRight, entry_.hint);
            right -= hw + 12;
        }
        const QFont lf = labelFont();
        const QFontMetrics lm(lf);
        const int checkSpace = entry_.checked ? 8 + 14 : 0;
        // In a popover row 200 wide with an icon and a check mark but no hint, x is 36 and right
        // is 190, so the label may take 190 - 36 - 22 = 132. The lower bound of zero covers rows
        // too narrow for even that.
        const QString label = lm.elidedText(entry_.label, Qt::ElideRight, std::max(0, right - x - checkSpace));
        p.setFont(lf);
        p.setPen(!entry_.enabled ? palette::kMuted : (entry_.danger ? kDanger : palette::kInk));
        p.drawText(QRect(x, 0, right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        if (entry_.checked) {
            // In a popover the check mark follows the label as it was drawn, elided or not; in a
            // sheet it stands at the right edge.
            const int cx = desktop_ ? x + lm.horizontalAdvance(label) + 8 : right - 14;
            p.setFont(lucideFont(14));
            p.setPen(palette::kPrimary);
            p.drawText(QRect(cx, 0, 14, r.height()), Qt::AlignCenter, lucideGlyph(kCheckGlyph));
        }
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        pressed_ = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        // Both the press and the release must fall on the row, so dragging off before letting go
        // cancels the choice.
        const bool inside = pressed_ && rect().contains(event->position().toPoint());
        // The row's own state is settled before the choice, because choosing may close the menu
        // around it.
        pressed_ = false;
        update();
        if (inside) chooseIfEnabled();
    }
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            chooseIfEnabled();
            return;
        case Qt::Key_Down:
            if (move_) move_(this, +1);
            return;
        case Qt::Key_Up:
            if (move_) move_(this, -1);
            return;
        default:
            // Unhandled keys must travel on to the parents: Escape reaches the popover's
            // keyPressEvent() this way and closes it.
            event->ignore();
        }
    }
    // Focus is part of the highlight, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent *event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override {
        update();
        QWidget::focusOutEvent(event);
    }

private:
    QFont labelFont() const { return kitFont(desktop_ ? 13 : 15); }
    static QFont hintFont() { return kitFont(11); }

    MenuEntry entry_;
    bool desktop_;
    Choose choose_;
    std::function<void(MenuRow *, int)> move_;
    bool pressed_ = false;
};

// A 1-pixel line across the column.
class MenuDivider : public QWidget {
public:
    MenuDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::kBorder); }
};

QWidget *menuDivider(const QString &name) {
    auto *line = new MenuDivider;
    line->setObjectName(name);
    return line;
}

// Text in `color` through the palette (no style sheet: menus open often).
void setTextColor(QWidget *w, const QColor &color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

QLabel *sectionCaption(const QString &text, bool sheet) {
    auto *label = new QLabel(sheet ? text.toUpper() : text);
    label->setObjectName(QStringLiteral("menu-section"));
    label->setFont(kitFont(11, QFont::DemiBold, sheet ? 0.8 : 0.4));
    setTextColor(label, sheet ? palette::kSlateLight : palette::kMuted);
    // The left margin equals the rows' padding, 10 in a popover and 16 in a sheet, which lines the
    // captions up with the rows' contents.
    label->setContentsMargins(sheet ? 16 : 10, sheet ? 10 : 6, 10, 2);
    return label;
}

// A scroll area that asks for the whole of its content, so that a sheet or a
// popover is as tall as its rows until the window limits it.
class MenuScroll : public QScrollArea {
public:
    explicit MenuScroll(QWidget *column) {
        setWidget(column);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Comes after setWidget(), which switches the widget's background filling on. Left on, it
        // would cover the white card beneath.
        viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        QWidget *content = widget();
        // A minimum width the content sets for itself counts: its layout's
        // hint does not know it, and the content would be cut at the right.
        QSize s = content->sizeHint().expandedTo(QSize(content->minimumWidth(), 0));
        // Content that wraps (chips, text) is as tall as it is at the width it has.
        if (content->hasHeightForWidth()) {
            // Before the first layout the content has no useful width, so the width of its hint is
            // used; later the real one counts.
            const int h = content->heightForWidth(content->width() > 0 ? content->width() : s.width());
            if (h > 0) s.setHeight(h);
        }
        // A visible scroll bar takes its width from the content, so it is added on top.
        return {s.width() + (verticalScrollBar()->isVisible() ? verticalScrollBar()->sizeHint().width() : 0),
                s.height()};
    }

protected:
    // The content changed its size: so does the sheet or dialog around it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The base class watches its widget through this same filter to follow size changes, so it
        // has to see the event first.
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        // Only a new width changes the height of wrapping content. Reacting to height alone would
        // answer each layout with a request for another.
        if (widget()->hasHeightForWidth() && event->oldSize().width() != event->size().width()) updateGeometry();
    }
};

// The rows of a menu and the arrow-key moves between them.
struct MenuColumn {
    QWidget *column = nullptr;
    // Guarded pointers: the column owns the rows and may be gone while the list still exists.
    QList<QPointer<MenuRow>> rows;
};

using MenuClose = std::function<void(QWidget *inside, const QString &value)>;

// `top`: what stands above the entries (header, title, dividers).
MenuColumn buildColumn(const QList<MenuEntry> &entries, bool desktop, const QList<QWidget *> &top,
                       const MenuClose &close) {
    MenuColumn out;
    out.column = new QWidget;
    auto *layout = new QVBoxLayout(out.column);
    layout->setSpacing(0);
    layout->setContentsMargins(desktop ? 4 : 0, desktop ? 4 : 0, desktop ? 4 : 0, desktop ? 4 : 12);
    for (QWidget *w : top) layout->addWidget(w);
    // Shared because the move callback is copied into each row before the later rows exist. All
    // copies look at the same list, which is complete once the loop below has ended.
    auto rows = std::make_shared<QList<QPointer<MenuRow>>>();
    auto move = [rows](MenuRow *from, int step) {
        const int n = int(rows->size());
        int i = int(rows->indexOf(QPointer<MenuRow>(from)));
        // Steps over disabled or deleted rows and stops at the ends without wrapping. With A, a
        // disabled B and C, Down on A goes to C, and Down on C does nothing.
        for (i += step; i >= 0 && i < n; i += step) {
            MenuRow *row = (*rows)[i];
            if (row && row->isEnabled()) {
                row->setFocus(Qt::TabFocusReason);
                // Finds the nearest scroll area around the row, since a row that gains the focus
                // may lie outside the visible part.
                for (QWidget *w = row->parentWidget(); w; w = w->parentWidget())
                    if (auto *scroll = dynamic_cast<QScrollArea *>(w)) {
                        scroll->ensureWidgetVisible(row, 0, 4);
                        break;
                    }
                return;
            }
        }
    };
    for (int i = 0; i < entries.size(); ++i) {
        const MenuEntry &e = entries[i];
        // In a popover a separator on the very first entry draws no line.
        if (e.separator && (i > 0 || !desktop)) layout->addWidget(menuDivider(QStringLiteral("menu-divider")));
        if (!e.section.isEmpty()) layout->addWidget(sectionCaption(e.section, !desktop));
        auto *row = new MenuRow(e, desktop, close, move);
        layout->addWidget(row);
        rows->append(row);
    }
    out.rows = *rows;
    return out;
}

// The header's view, whose choose callback closes the menu from inside it.
QWidget *buildHeader(const MenuHeader &header, const MenuClose &close) {
    if (!header) return nullptr;
    // The callback has to be made before the view it closes from exists, so it holds a slot that
    // is filled afterwards. A call before that, or after the view is gone, does nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QWidget *view = header([holder, close](const QString &value) {
        if (*holder) close(*holder, value);
    });
    *holder = view;
    return view;
}

class SheetHandle : public QWidget {
public:
    SheetHandle() {
        setObjectName(QStringLiteral("sheet-handle"));
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kIconDisabled);
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
    }
    // The press position starts a drag. It is measured on the screen, so it does not depend on
    // where the handle itself lies.
    void mousePressEvent(QMouseEvent *event) override { pressY_ = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *event) override {
        // More than 40 pixels downwards closes the sheet; upward movement gives a negative
        // distance and does nothing. The start is cleared first so that further moves of the same
        // drag do not close again.
        if (pressY_ && event->globalPosition().y() - *pressY_ > kDragToClose) {
            pressY_.reset();
            closeDialog(this);
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override { pressY_.reset(); }

private:
    static constexpr double kDragToClose = 40;
    std::optional<double> pressY_;
};

// Prefers the navigator around the context and falls back to the root one. The result can be null,
// which callers check.
framework::Navigator *navigatorFor(QWidget *context) {
    if (framework::Navigator *nav = framework::Navigator::of(context)) return nav;
    return framework::Navigator::root();
}

// The navigator's sheet and dialog cards in the look of these forms.
void styleCard(QWidget *content, bool sheet) {
    // The card is the content's parent only once the dialog has been set up, so callers style
    // after the show call and before waiting for the result. The selectors name the card, which
    // keeps frames inside the content unaffected.
    QWidget *card = content->parentWidget();
    if (!card) return;
    card->setAutoFillBackground(false);
    card->setStyleSheet(sheet ? QStringLiteral("QFrame#sheet-card { background: white; border: none; "
                                               "border-top-left-radius: 16px; border-top-right-radius: 16px; }")
                              : QStringLiteral("QFrame#dialog-card { background: white; border: 1px solid #E2E8F0; "
                                               "border-radius: 14px; }"));
}

// Keeps a dialog's content within its bounds as the window changes size.
class DialogBounds : public QObject {
public:
    // A child of the content, so it disappears together with it; the window is held by a guarded
    // pointer because it may go first. The limits are applied at once, as no resize may follow.
    DialogBounds(QWidget *content, QWidget *window, int maxWidth) : QObject(content), content_(content),
                                                                    window_(window), maxWidth_(maxWidth) {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    // 40 from the sides and 32 from top and bottom for the card, whose padding is 20.
    void apply() {
        if (!window_) return;
        const QSize w = window_->size();
        // With a maximum width of 560, a window of 1000 x 600 gives 560 x 496, where the margins
        // limit the height (600 - 104). In one 800 high the 85 percent apply instead: 680 against
        // 696.
        const int width = std::max(0, std::min(maxWidth_, w.width() - 2 * 40 - 2 * 20));
        const int height = std::max(0, std::min(int(std::floor(w.height() * 0.85)), w.height() - 2 * 32 - 2 * 20));
        content_->setMaximumSize(width, height);
    }

    QWidget *content_;
    QPointer<QWidget> window_;
    int maxWidth_;
};

std::optional<QString> chosenValue(const QVariant &v) {
    // A dismissed menu yields a QVariant without a string and becomes nullopt. An entry whose
    // value is an empty string still counts as chosen.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

QLabel *sheetText(const QString &name, const QString &text, QFont font, const QColor &color, int lines) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(font);
    label->setWordWrap(lines > 1);
    setTextColor(label, color);
    label->setContentsMargins(16, 0, 16, 0);
    // Limits wrapped text to the given number of lines, with 2 pixels to spare.
    if (lines > 1) label->setMaximumHeight(QFontMetrics(font).lineSpacing() * lines + 2);
    return label;
}

// The drag handle over `content`, which scrolls when the window is too short.
QWidget *sheetBody(const QString &name, QWidget *content) {
    auto *root = new QWidget;
    root->setObjectName(name);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The handle stands outside the scroll area, so it stays in reach while the content scrolls.
    layout->addWidget(new SheetHandle);
    layout->addWidget(new MenuScroll(content));
    return root;
}

// The parameters are taken by value because the coroutine suspends: the caller's own objects may
// be gone when it resumes.
QCoro::Task<std::optional<QString>> showMenuSheet(QWidget *context, QList<MenuEntry> entries, MenuOptions options) {
    const MenuClose close = [](QWidget *inside, const QString &value) { closeDialog(inside, value); };
    QList<QWidget *> top;
    if (!options.title.isEmpty() || !options.subtitle.isEmpty()) {
        auto *heading = new QWidget;
        heading->setObjectName(QStringLiteral("menu-sheet-heading"));
        auto *hl = new QVBoxLayout(heading);
        hl->setContentsMargins(0, 4, 0, 10);
        hl->setSpacing(2);
        if (!options.title.isEmpty()) {
            auto *title = new ElidedLabel(options.title);
            title->setObjectName(QStringLiteral("menu-sheet-title"));
            title->setFont(kitFont(15, QFont::DemiBold));
            title->setContentsMargins(16, 0, 16, 0);
            hl->addWidget(title);
        }
        if (!options.subtitle.isEmpty())
            hl->addWidget(sheetText(QStringLiteral("menu-sheet-subtitle"), options.subtitle, kitFont(12),
                                    palette::kSlateLight, 2));
        top << heading;
    }
    if (QWidget *header = buildHeader(options.header, close)) top << header;
    top << menuDivider(QStringLiteral("menu-sheet-divider"));
    MenuColumn menu = buildColumn(entries, false, top, close);

    QWidget *root = sheetBody(QStringLiteral("adaptive-menu-sheet"), menu.column);
    DialogOptions o;
    o.navigator = navigatorFor(context);
    // A QCoro task runs at once up to its first suspension, so the card can be styled here, before
    // this coroutine waits for the answer.
    auto shown = showAppSheet(root, o);
    if (o.navigator) styleCard(root, true);
    const QVariant result = co_await std::move(shown);
    co_return chosenValue(result);
}

QCoro::Task<std::optional<QString>> showMenuPopover(QWidget *context, QList<MenuEntry> entries, MenuOptions options) {
    QWidget *window = context->window();
    const MenuClose close = [](QWidget *inside, const QString &value) { closePopover(inside, value); };
    QList<QWidget *> top;
    QWidget *header = buildHeader(options.header, close);
    if (header) top << header << menuDivider(QStringLiteral("menu-header-divider"));
    MenuColumn menu = buildColumn(entries, true, top, close);
    auto *scroll = new MenuScroll(menu.column);
    scroll->setObjectName(QStringLiteral("adaptive-menu-surface"));

    // The card's border takes one pixel on each side.
    QSize wanted = menu.column->sizeHint() + QSize(2, 2);
    // A menu too tall for the window will scroll; the bar's width is added beforehand so that it
    // does not take space from the rows.
    if (wanted.height() > MenuLayout::maxHeight(window->height()))
        wanted.rwidth() += scroll->verticalScrollBar()->sizeHint().width();
    const QSize size = MenuLayout::constrain(window->size(), wanted);
    std::optional<QRect> anchorRect;
    // An anchor counts only while it exists, is visible, has a size and belongs to this window;
    // its position could not be mapped into the window otherwise.
    if (QWidget *anchor = options.anchor.data();
        anchor && anchor->window() == window && anchor->isVisible() && !anchor->size().isEmpty())
        anchorRect = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    std::optional<QPoint> point;
    // An explicit position comes before the last mouse press. If both are missing, place() picks a
    // default spot.
    if (!anchorRect) point = options.at ? options.at : lastPointerDown();
    const QRect placed = MenuLayout::place(window->size(), size, anchorRect, point, options.preferAbove);

    PopoverStyle style;
    auto shown = showPopover(context, scroll, placed, style);
    // With a header the focus is left to it. Otherwise the loop looks at the first row alone: if
    // that one is disabled, no row is focused. The popover is already open here, as its task has
    // started.
    if (!header)
        for (const QPointer<MenuRow> &row : menu.rows) {
            if (row && row->isEnabled()) row->setFocus(Qt::PopupFocusReason);
            break;
        }
    const QVariant result = co_await std::move(shown);
    co_return chosenValue(result);
}

} // namespace

// ---- the layout of the desktop menu

int MenuLayout::maxHeight(int windowHeight) { return std::max(120, windowHeight - 2 * kMargin); }

// The width keeps within its fixed limits whatever the window's width; the height gives way to the
// window.
QSize MenuLayout::constrain(QSize window, QSize wanted) {
    return {std::clamp(wanted.width(), kMinWidth, kMaxWidth), std::min(wanted.height(), maxHeight(window.height()))};
}

QRect MenuLayout::place(QSize window, QSize menu, std::optional<QRect> anchor, std::optional<QPoint> point,
                        bool preferAbove) {
    const int W = window.width(), H = window.height(), w = menu.width(), h = menu.height();
    int x = 0, y = 0;
    if (anchor) {
        const QRect &r = *anchor;
        const int right = r.x() + r.width(), bottom = r.y() + r.height();
        // Lines the menu up with the anchor's left edge; if it would run out at the right, their
        // right edges are lined up instead.
        x = r.x();
        if (x + w > W - kMargin) x = right - w;
        const int above = r.y() - kGap - h;
        // Above is chosen only if it fits there. Below is the usual place, but in a window 800
        // high a menu of 300 under an anchor from 700 to 732 would end past 1000, so it flips to
        // 400 - kGap.
        y = preferAbove && above >= kMargin ? above : bottom + kGap;
        if (y + h > H - kMargin && above >= kMargin) y = above;
    } else {
        // Without a point the menu is centred across the window, a third of the way down.
        const QPoint p = point ? *point : QPoint(W / 2 - w / 2, H / 3);
        x = p.x();
        // The menu opens right and down from the point and flips over it where space runs out: at
        // x = 350 in a window 400 wide, a menu of 200 starts at 150.
        if (x + w > W - kMargin) x = p.x() - w;
        y = p.y();
        if (y + h > H - kMargin) y = p.y() - h;
    }
    // The last word on the position: a menu that fits on neither side is pushed back inside, and
    // one larger than the window starts at the margin, so its beginning stays visible.
    return {clampUp(x, kMargin, W - w - kMargin), clampUp(y, kMargin, H - h - kMargin), w, h};
}


// The position belongs to the window that was pressed, and the slot does not say which one that
// was.
std::optional<QPoint> lastPointerDown() { return pressSlot(); }

void setLastPointerDown(std::optional<QPoint> position) { pressSlot() = position; }

void installPressRecorder() {
    static QPointer<MenuPressRecorder> recorder;
    // Calling this again is harmless while a recorder exists. It belongs to the application and
    // the guarded pointer empties with it, so a later application object can get a recorder of its
    // own.
    if (recorder || !QCoreApplication::instance()) return;
    recorder = new MenuPressRecorder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(recorder);
}

bool useDesktopMenus(const QWidget *context) {
    // The width of the window decides, not that of the screen or the context, so one application
    // can use both forms. Without a context the answer is no.
    return context && context->window()->width() >= kDesktopMenuMinWidth;
}

QCoro::Task<std::optional<QString>> showAdaptiveMenu(QWidget *context, QList<MenuEntry> entries, MenuOptions options) {
    // This function is not a coroutine itself, so the empty answer comes from a small one called
    // on the spot. It captures nothing, as the lambda object is gone right after the call.
    if (!context) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    if (useDesktopMenus(context)) return showMenuPopover(context, std::move(entries), std::move(options));
    return showMenuSheet(context, std::move(entries), std::move(options));
}

QCoro::Task<QVariant> showAdaptiveSheet(QWidget *context, std::function<QWidget *()> builder, int maxWidth) {
    QWidget *content = builder ? builder() : nullptr;
    if (!content) content = new QWidget;
    DialogOptions o;
    o.navigator = context ? navigatorFor(context) : nullptr;
    // Also ends the case of a null context, which the code below relies on when it asks for the
    // context's window. The content has no parent yet and is deleted by hand.
    if (!o.navigator) {
        delete content;
        co_return QVariant();
    }
    if (!useDesktopMenus(context)) {
        QWidget *root = sheetBody(QStringLiteral("adaptive-sheet"), content);
        auto shown = showAppSheet(root, o);
        styleCard(root, true);
        co_return co_await std::move(shown);
    }
    auto *scroll = new MenuScroll(content);
    scroll->setObjectName(QStringLiteral("adaptive-sheet"));
    // Set up before the dialog is shown so that its first layout already respects the limits. The
    // object belongs to the scroll area and needs no other owner.
    new DialogBounds(scroll, context->window(), maxWidth);
    auto shown = showAppDialog(scroll, o);
    styleCard(scroll, false);
    co_return co_await std::move(shown);
}

QSize scrolledSheetSize(const QWidget *sheet, const QScrollArea *scroll, int width) {
    QLayout *layout = sheet->layout();
    QSize s = layout ? layout->totalSizeHint() : QSize(width, 0);
    if (const QWidget *body = scroll ? scroll->widget() : nullptr) {
        // The scroll area counts as tall as its body. The layout may hold a
        // height of the area from an earlier body: that one comes out.
        const int index = layout ? layout->indexOf(scroll) : -1;
        const int counted = index >= 0 ? layout->itemAt(index)->sizeHint().height() : scroll->sizeHint().height();
        // Swaps the height the layout counted for the area with the one its body needs. A total of
        // 500 that includes 200 for the area becomes 620 when the body is 320 high; the area's own
        // minimum height counts if it is larger.
        s.rheight() += std::max(scroll->minimumHeight(), body->sizeHint().height()) - counted;
    }
    s.setWidth(std::max(width, sheet->minimumWidth()));
    return s;
}

// Takes over the content in either case: it goes into the popup, or is deleted when there is no
// context to open it from. A dismissed popover answers with an empty QVariant.
QCoro::Task<QVariant> showPopover(QWidget *context, QWidget *content, QRect geometry, PopoverStyle style) {
    if (!context) {
        delete content;
        co_return QVariant();
    }
    auto *popup = new PopoverWindow(context->window(), content, geometry, std::move(style));
    // Copied out before opening, because the popup may have deleted itself by the time the answer
    // is read.
    std::shared_ptr<PopoverOutcome> outcome = popup->outcome;
    popup->open();
    co_return co_await awaitPopover(outcome);
}

bool closePopover(QWidget *inside, const QVariant &result) {
    PopoverWindow *popup = popoverOf(inside);
    // Outside a popover nothing is closed, and the false return tells the caller so.
    if (!popup) return false;
    popup->finishWith(result);
    return true;
}

void setPopoverHeight(QWidget *inside, int height) {
    if (PopoverWindow *popup = popoverOf(inside)) popup->setCardHeight(height);
}

// Gives the card without its shadow, in the coordinates of the window that opened it and not of
// the screen.
std::optional<QRect> popoverGeometry(const QWidget *inside) {
    if (PopoverWindow *popup = popoverOf(inside)) return popup->card();
    return std::nullopt;
}

QWidget *sheetHandle() { return new SheetHandle; }

} // namespace zelto
