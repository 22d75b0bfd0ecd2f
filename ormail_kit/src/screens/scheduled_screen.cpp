/*
 * Draws the scheduled mails as a column of cards and passes the user's choices to a
 * ScheduledController it owns. The controller's changed signal queues a render(), which throws the
 * whole column away and rebuilds it from the controller's error, list and busy marks; no card is
 * updated in place. localise() sets the texts and starts the first load, and later loads come from
 * the refresh button, F5, a pull at the top, the error view's retry or a successful operation.
 * Rescheduling and cancelling first ask in a dialog; sending now does not.
 */
#include "ormail_kit/src/screens/scheduled_screen.h"

#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/schedule_dialog.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/clamped_label.h"
#include "framework/task.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

namespace {

QPushButton *scheduledButton(const QString &objectName, const QString &text, const QString &icon, const QColor &colour,
                          const char *role) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setProperty("ormailRole", QString::fromLatin1(role));
    // The kit has a QIcon widget of its own, used in the cards below; the leading :: picks Qt's
    // icon class.
    b->setIcon(::QIcon(QPixmap::fromImage(iconImage(icon, 16, colour))));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// One line, cut with an ellipsis where the card ends.
class ScheduledElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Only the painting is cut: text() keeps the whole subject, and the cut is worked out anew at
    // each paint for the current width.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

ScheduledScreen::ScheduledScreen(QWidget *parent)
    : KitPage(QStringLiteral("ormail-scheduled"), QString(), parent), c_(new ScheduledController(this)) {
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("ormail-scheduled-list"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(12, 12, 12, 16);
    column_->setSpacing(10);
    scroll_->setWidget(inner);
    scroll_->viewport()->installEventFilter(this);
    scroll_->installEventFilter(this);
    body()->addWidget(scroll_, 1);
    // Drawn on the next turn: a card's own button may be what changed the list.
    connect(c_, &ScheduledController::changed, this, [this] {
        // Several changes in one turn, such as an operation's end right after its reload, lead to
        // one rebuild. The flag drops before render() runs, so a change during the drawing is
        // queued again.
        if (renderQueued_) return;
        renderQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                renderQueued_ = false;
                render();
            },
            Qt::QueuedConnection);
    });
    connect(c_, &ScheduledController::toastRequested, this,
            [this](const QString &text, bool error) { toast(this, text, std::nullopt, error); });
}

void ScheduledScreen::localise(const L &l) {
    setTitle(l.t("sch_page_title"));
    auto *refresh = new QIconButton(QStringLiteral("refresh"), [this] { framework::detach(c_->load(), QStringLiteral("mail scheduled")); },
                                    l.t("app_retry"));
    refresh->setObjectName(QStringLiteral("ormail-scheduled-refresh"));
    addBarAction(refresh);
    auto *gap = new QWidget;
    gap->setFixedWidth(4);
    addBarAction(gap);
    // The toasts' language and ready_ are set before the load, whose first changed signal already
    // asks for a drawing.
    c_->setTexts(l);
    ready_ = true;
    framework::detach(c_->load(), QStringLiteral("mail scheduled"));
}

bool ScheduledScreen::eventFilter(QObject *watched, QEvent *event) {
    // A wheel event the viewport leaves unhandled travels on to the scroll area, which is watched
    // too; taking only the viewport's keeps one turn from being counted twice.
    if (event->type() == QEvent::Wheel && watched == scroll_->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = scroll_->verticalScrollBar();
        if (bar->value() == bar->minimum() && wheel->angleDelta().y() > 0) {
            // Upward turns add up only while the list is at its top; a usual wheel notch counts
            // 120. Scrolling down, or being anywhere else in the list, starts the sum again at 0.
            // The event itself still goes on to the page.
            pull_ += wheel->angleDelta().y();
            if (pull_ >= kPullToRefresh) {
                pull_ = 0;
                framework::detach(c_->load(), QStringLiteral("mail scheduled"));
            }
        } else {
            pull_ = 0;
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        framework::detach(c_->load(), QStringLiteral("mail scheduled"));
        return true;
    }
    return KitPage::eventFilter(watched, event);
}

void ScheduledScreen::render() {
    if (!ready_) return;
    // takeAt() hands over the item but not its widget, which stays a child of the column's widget,
    // so both are deleted; for a stretch, widget() is null and the delete does nothing. Deleting
    // at once relies on render() running from the event queue and not inside a button's click.
    while (QLayoutItem *item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const L l = L::of(this);
    // The order of these tests matters: after a failed reload the controller still holds the old
    // list, but the error is shown instead. A new load clears the error, so the old list, or the
    // ring if there never was one, is back while it runs.
    if (c_->error()) {
        column_->addWidget(new QError(c_->error(), [this] { framework::detach(c_->load(), QStringLiteral("mail scheduled")); }), 1);
        return;
    }
    if (!c_->items()) {
        column_->addStretch(1);
        column_->addWidget(new QBusyRing, 0, Qt::AlignHCenter);
        column_->addStretch(1);
        return;
    }
    if (c_->items()->empty()) {
        auto *box = new QEmpty(QStringLiteral("clock"), l.t("sch_empty"));
        box->setObjectName(QStringLiteral("ormail-scheduled-empty"));
        // Sized from the page's height at this drawing: at 800 pixels the box is 480 high.
        box->setFixedHeight(int(height() * 0.6));
        column_->addWidget(box);
        column_->addStretch(1);
        return;
    }
    for (const ScheduledSend &s : *c_->items()) column_->addWidget(card(s));
    column_->addStretch(1);
}

QWidget *ScheduledScreen::card(const ScheduledSend &s) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const bool busy = c_->busy(s.id);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("ormail-scheduled-card-") + s.id);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(card->objectName(), cssColor(t.card), cssColor(t.line)));
    card->setEnabled(true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 8);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *pill = new QWidget;
    pill->setObjectName(QStringLiteral("ormail-scheduled-pill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(QStringLiteral("#ormail-scheduled-pill { background: %1; border-radius: 11px; }").arg(cssColor(t.accentWeak)));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 3, 10, 3);
    pillRow->setSpacing(5);
    pillRow->addWidget(new QIcon(QStringLiteral("clock"), 14, t.accentInk));
    auto *when = new QLabel(fmtWhen(l, s.when()));
    when->setObjectName(QStringLiteral("ormail-scheduled-when"));
    when->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(cssColor(t.accentInk)));
    pillRow->addWidget(when);
    top->addWidget(pill, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    const QString subjectText = s.subject.isEmpty() ? l.t("rd_no_subject") : s.subject;
    auto *subject = new ScheduledElidedLabel;
    subject->setObjectName(QStringLiteral("ormail-scheduled-subject"));
    subject->setTextFormat(Qt::PlainText);
    subject->setProperty("fullText", subjectText);
    subject->setFont(kitFont(font(), 14.5, 600));
    // The label paints itself with the palette's WindowText, so the ink goes into the palette.
    QPalette ink = subject->palette();
    ink.setColor(QPalette::WindowText, t.ink);
    subject->setPalette(ink);
    subject->setMinimumWidth(40);
    // Ignored lets the layout squeeze a long subject down to the minimum of 40 pixels; with its
    // size hint in force it could push the card wider than the page.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subject->setText(subjectText);
    head->addWidget(subject, 1);
    if (s.attachCount > 0) {
        head->addWidget(new QIcon(QStringLiteral("paperclip"), 14));
        auto *count = new QLabel(QString::number(s.attachCount));
        count->setObjectName(QStringLiteral("ormail-scheduled-attach"));
        count->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
        head->addWidget(count);
    }
    text->addLayout(head);
    QString line = l.t("rd_to") + QStringLiteral(": ") + s.to;
    // The separator goes with the preview: without one the line ends at the recipients.
    if (!s.preview.isEmpty()) line += QStringLiteral(" · ") + s.preview;
    auto *to = new framework::ClampedLabel(line, 2);
    to->setObjectName(QStringLiteral("ormail-scheduled-to"));
    to->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    to->setFont(kitFont(font(), 13, 400));
    to->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.muted)));
    text->addWidget(to);
    top->addLayout(text, 1);
    column->addLayout(top);

    auto *rule = new QFrame;
    rule->setProperty("ormailRole", QStringLiteral("divider"));
    column->addWidget(rule);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    actions->addStretch(1);
    if (busy) {
        auto *ring = new QBusyRing(std::nullopt, 18);
        ring->setObjectName(QStringLiteral("ormail-scheduled-busy"));
        actions->addWidget(ring);
    }
    const QColor danger = QColor::fromRgba(kDanger);
    auto *cancel = scheduledButton(QStringLiteral("ormail-scheduled-cancel"), l.t("sch_cancel_send"), QStringLiteral("x"), danger, "text");
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(danger)));
    auto *resched = scheduledButton(QStringLiteral("ormail-scheduled-reschedule"), l.t("sch_resched_btn"), QStringLiteral("clock"), t.accent, "text");
    auto *send = scheduledButton(QStringLiteral("ormail-scheduled-send"), l.t("sch_send_now"), QStringLiteral("send"), QColor(Qt::white), "elevated");
    // Cancel and reschedule carry their own copy of the mail, because a reload while the dialog is
    // open replaces the list that s refers to. Sending now asks nothing and needs the id alone.
    QPointer<ScheduledScreen> self(this);
    connect(cancel, &QPushButton::clicked, this, [self, s] { framework::detach(_cancel(self, s), QStringLiteral("mail scheduled cancel")); });
    connect(resched, &QPushButton::clicked, this, [self, s] { framework::detach(_reschedule(self, s), QStringLiteral("mail scheduled reschedule")); });
    connect(send, &QPushButton::clicked, this, [this, id = s.id] { framework::detach(c_->sendNow(id), QStringLiteral("mail scheduled send")); });
    // A radius of 18 is half the fixed height of 36, which makes the ends round.
    send->setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; max-height: 36px; padding: 0 16px; font-size: 14px; border-radius: 18px; }"));
    for (QPushButton *b : {cancel, resched, send}) {
        b->setFixedHeight(36);
        b->setEnabled(!busy);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    return card;
}

// Static, with a weak pointer: the screen may be closed while the dialog is open, and then nothing
// is rescheduled. The dialog starts at the mail's present time; an invalid one makes it start an
// hour ahead.
QCoro::Task<void> ScheduledScreen::_reschedule(QPointer<ScheduledScreen> self, ScheduledSend s) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = showScheduleDialog(self, s.when(), l.t("sch_resched_btn"), l.t("sch_resched_title"));
    const std::optional<QDateTime> when = co_await std::move(asking);
    if (!when || !self) co_return;
    co_await self->c_->reschedule(s.id, *when);
}

// Same guard as in _reschedule: the screen is checked again after the question, before its
// controller is used.
QCoro::Task<void> ScheduledScreen::_cancel(QPointer<ScheduledScreen> self, ScheduledSend s) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = confirm(self, l.t("sch_cancel_send"), s.subject.isEmpty() ? l.t("rd_no_subject") : s.subject,
                          l.t("sch_cancel_send"), true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;
    co_await self->c_->cancel(s.id);
}

} // namespace ormail_kit
