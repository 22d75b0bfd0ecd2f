/*
 * Draws the state of ReaderController and ReaderAi as widgets, and builds the page anew whenever
 * either emits changed(). render() refreshes the bar, then content() picks a spinner, an error or
 * the column of cards, and an open card adds its details, body and attachments. The body view and
 * the attachments box outlive a redraw: render() takes them out of the old page and cardBody()
 * puts them into the new one. Taps start controller coroutines, whose signals lead back to
 * render(). The load starts in the constructor, but nothing is drawn before localise() sets
 * ready_.
 */
#include "ormail_kit/src/screens/reader_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/attachment_tile.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace ormail_kit {

// An empty callback makes a plain, inert area, without the hand cursor that would promise a tap.
detail::ReaderTap::ReaderTap(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void detail::ReaderTap::mouseReleaseEvent(QMouseEvent *e) {
    // The tap counts on release and inside the widget, so a press that is dragged away does
    // nothing.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
}

namespace {

// Written as alpha, red, green, blue; the leading FF makes them opaque, and QColor::fromRgba keeps
// that alpha.
constexpr QRgb kReaderStarOn = 0xFFF9AB00;
constexpr QRgb kReaderSentAvatarBg = 0xFFC8E6C9;
constexpr QRgb kReaderSentAvatarInk = 0xFF1B5E20;
constexpr QRgb kReaderSentBadgeInk = 0xFF137333;
constexpr QRgb kReaderSentBadgeBg = 0xFFE6F4EA;
constexpr QRgb kReaderError = 0xFFD93025;
constexpr int kReaderRecipientsMax = 44;

// The details chevron: turns half a turn while the details are open.
class ReaderChevron : public QWidget {
public:
    // Starts at its resting angle without movement; turnTo() is what animates.
    ReaderChevron(bool open, QColor colour) : colour_(colour), angle_(open ? 180.0 : 0.0) { setFixedSize(16, 16); }
    void turnTo(bool open) {
        // The animation is the widget's child, so a redraw that deletes the chevron halfway
        // through its turn ends the animation too.
        auto *a = new QVariantAnimation(this);
        a->setDuration(150);
        a->setStartValue(angle_);
        a->setEndValue(open ? 180.0 : 0.0);
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            angle_ = v.toDouble();
            update();
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the middle, so the rotation turns the icon in place; the 16 pixel
        // image then runs from -8 to 8 on both axes.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_);
        const QImage img = iconImage(QStringLiteral("chevronDown"), 16, colour_, devicePixelRatioF());
        p.drawImage(QRectF(-8, -8, 16, 16), img);
    }

private:
    QColor colour_;
    double angle_;
};

// Plain text is set explicitly because QLabel otherwise guesses the format, and a subject or
// sender name containing tags would be rendered as markup.
QLabel *readerLabel(const QString &text, const QString &css, bool selectable = false) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(css);
    if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

QWidget *readerDivider(const QTokens &t) {
    auto *d = new QWidget;
    d->setFixedSize(1, 24);
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(t.line)));
    return d;
}

void readerEnable(QWidget *w, bool on) {
    w->setEnabled(on);
    // The lasting buttons come through here on each redraw, so an effect already installed is
    // reused rather than replaced.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(fade);
    }
    fade->setOpacity(on ? 1.0 : 0.38);
}

} // namespace

ReaderScreen::ReaderScreen(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows,
                           std::optional<int> index, bool embedded, std::function<void(bool)> onClose, QWidget *parent)
    : KitPage(QStringLiteral("ormail-reader"), QString(), parent), index_(index), embedded_(embedded),
      onClose_(std::move(onClose)) {
    // A child of the screen, so it ends with it; requests still running notice that through their
    // own QPointer.
    c_ = new ReaderController(std::move(row), std::move(folder), std::move(rows), index, this);
    // The reader draws its own bar.
    if (auto *pageBar = findChild<QWidget *>(QStringLiteral("ormail-page-bar"))) pageBar->hide();
    contentBox_ = new QVBoxLayout;
    contentBox_->setContentsMargins(0, 0, 0, 0);
    contentBox_->setSpacing(0);
    body()->addLayout(contentBox_, 1);

    connect(c_, &ReaderController::changed, this, [this] { render(); });
    connect(c_, &ReaderController::scrolledToTop, this, [this] {
        if (scroll_) scroll_->verticalScrollBar()->setValue(0);
    });
    connect(c_, &ReaderController::notice, this, [this](const QString &key) {
        // A notice that comes before localise() is dropped, not kept for later.
        if (ready_) toast(this, L::of(this).t(key));
    });
    connect(c_, &ReaderController::failed, this, [this](std::exception_ptr failure) {
        if (!ready_) return;
        const L l = L::of(this);
        toast(this, l.t("fail_prefix") + errText(l, failure), {}, true);
    });
    connect(c_, &ReaderController::exitRequested, this, [this](bool changed) { _exit(changed); });
    ai_ = new ReaderAi(c_);
    connect(ai_, &ReaderAi::changed, this, [this] { render(); });
    connect(ai_, &ReaderAi::notice, this, [this](const QString &key) {
        if (ready_) toast(this, L::of(this).t(key));
    });
    connect(ai_, &ReaderAi::failed, this, [this](std::exception_ptr failure) {
        if (!ready_) return;
        const L l = L::of(this);
        toast(this, l.t("fail_prefix") + errText(l, failure), {}, true);
    });
    // Last, because load() emits changed() and scrolledToTop() before its first await, and the
    // connections must exist by then. Those early redraws do nothing while ready_ is false;
    // localise() draws whatever state has been reached.
    framework::detach(c_->load(), QStringLiteral("mail reader"));
}

// A view that sits in a page is deleted by Qt along with its parent, so only one without a parent
// is deleted here.
ReaderScreen::~ReaderScreen() {
    // Between two renderings the open card's body is held outside the page.
    if (body_ && !body_->parent()) delete body_;
    if (attachments_ && !attachments_->parent()) delete attachments_.data();
}

bool ReaderScreen::readOnly() {
    // While no profile has been loaded the mailbox counts as writable, and localise() adds no
    // banner.
    const auto &me = AppState::I().me();
    return me && me->isReadOnly();
}

// Expected once per screen, since a call adds a new bar and, for a read-only mailbox, a new
// banner. ready_ must be set before render(), which otherwise returns at once.
void ReaderScreen::localise(const L &l) {
    ready_ = true;
    ai_->setLanguage(l);
    buildBar();
    if (readOnly()) {
        readOnlyBanner_ = new ReadOnlyBanner;
        contentBox_->insertWidget(0, readOnlyBanner_);
    }
    render();
}

// Builds the parts of the bar that last as long as the screen. The star and the previous/next box
// depend on the state, so updateBar() makes them again on each redraw.
void ReaderScreen::buildBar() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("ormail-reader-bar"));
    bar_->setFixedHeight(56);
    bar_->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that the buttons inside the bar do not inherit the
    // border.
    bar_->setStyleSheet(QStringLiteral("#ormail-reader-bar { border-bottom: 1px solid %1; }").arg(cssColor(t.line)));
    auto *row = new QHBoxLayout(bar_);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(2);
    auto *lead = new QIconButton(embedded_ ? QStringLiteral("x") : QStringLiteral("back"), [this] { _exit(); },
                                 embedded_ ? l.t("close") : l.t("back"));
    lead->setObjectName(embedded_ ? QStringLiteral("ormail-reader-close") : QStringLiteral("ormail-reader-back"));
    row->addWidget(lead);

    auto *strip = new QWidget;
    auto *actions = new QHBoxLayout(strip);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    QPointer<ReaderScreen> self(this);
    // Creates a button, places it in the strip and records it in actions_, the list updateBar()
    // goes through to enable or fade the buttons.
    auto add = [&](const char *name, const char *icon, const char *tip, std::function<void()> tap) {
        auto *b = new QIconButton(QString::fromLatin1(icon), std::move(tap), l.t(tip));
        b->setObjectName(QStringLiteral("ormail-reader-") + QString::fromLatin1(name));
        actions->addWidget(b);
        actions_.push_back(b);
        return b;
    };
    add("archive", "archive", "act_archive", [this] { framework::detach(c_->archive(), QStringLiteral("mail archive")); });
    add("spam", "alert", "act_spam", [this] { framework::detach(c_->spam(), QStringLiteral("mail spam")); });
    add("trash", "trash", "act_trash", [this] { framework::detach(_trash(), QStringLiteral("mail trash")); });
    actions->addWidget(readerDivider(t));
    add("unread", "mail", "act_unread", [this] { framework::detach(c_->unread(), QStringLiteral("mail unread")); });
    // Kept in move_ for two uses: the move menu opens under it, and the star is inserted right
    // after it.
    move_ = add("move", "tag", "folder_move_to", [this] { framework::detach(_moveMenu(), QStringLiteral("mail move")); });
    actions->addStretch(0);
    actions->addSpacing(0);
    // the star sits here; updateBar draws it in its colour
    actions->addWidget(readerDivider(t));
    buildOutActions(actions);
    actions->addStretch(1);

    auto *scroll = new HorizontalRow(strip);
    scroll->setObjectName(QStringLiteral("ormail-reader-actions"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row->addWidget(scroll, 1);

    navBox_ = new QHBoxLayout;
    navBox_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(navBox_);
    // contentBox_ has been in the body since the constructor, so index 0 puts the bar above it.
    body()->insertWidget(0, bar_);
}

void ReaderScreen::updateBar() {
    if (!bar_) return;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    // Without a message there is nothing to act on, so the buttons are disabled and faded until
    // one arrives.
    const bool on = c_->msg().has_value();
    for (QWidget *w : actions_) readerEnable(w, on);
    for (QWidget *w : outActions_) readerEnable(w, on);

    // The star: its icon tinted while starred.
    auto *strip = move_->parentWidget();
    // The cast relies on buildBar() having given the strip a QHBoxLayout.
    auto *actions = static_cast<QHBoxLayout *>(strip->layout());
    // buildBar() adds archive, spam, trash, a divider, unread and move as items 0 to 5, so the
    // star goes in at 6. The place is looked up from move_ each time and so follows changes to the
    // buttons before it.
    const int at = actions->indexOf(move_) + 1;
    if (star_) {
        actions->removeWidget(star_);
        // Out of the list before it is deleted, or the loop over actions_ at the next redraw would
        // use a dead pointer.
        std::erase(actions_, star_);
        star_->deleteLater();
    }
    const bool starred = c_->isStarred();
    star_ = new QIconButton(QStringLiteral("sparkles"), [this] { framework::detach(c_->star(), QStringLiteral("mail star")); },
                            l.t(starred ? "act_unstar" : "act_star"), 20, 44,
                            starred ? std::optional<QColor>(QColor::fromRgba(kReaderStarOn)) : std::optional<QColor>(t.muted));
    star_->setObjectName(QStringLiteral("ormail-reader-star"));
    star_->setProperty("starred", starred);
    actions->insertWidget(at, star_);
    actions_.push_back(star_);
    // The star is made after the loop over actions_ has run, so it needs its own call.
    readerEnable(star_, on);

    if (nav_) {
        navBox_->removeWidget(nav_);
        // go() emits changed() while the click on Previous or Next is still being handled, so the
        // box holding that button is deleted later, from the event loop.
        nav_->deleteLater();
        nav_ = nullptr;
    }
    if (!c_->hasNav()) return;
    nav_ = new QWidget;
    auto *nav = new QHBoxLayout(nav_);
    nav->setContentsMargins(8, 0, 0, 0);
    nav->setSpacing(0);
    const int n = int(c_->rows()->size());
    // idx_ counts from 0 and the label from 1: idx_ 2 in a list of 7 reads as a = 3, n = 7. Next
    // is then enabled up to idx_ 5 and off at 6.
    auto *pos = readerLabel(l.t("rd_pos", {{QStringLiteral("a"), QString::number(c_->idx() + 1)}, {QStringLiteral("n"), QString::number(n)}}),
                            QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
    pos->setObjectName(QStringLiteral("ormail-reader-pos"));
    nav->addWidget(pos);
    auto *prev = new QIconButton(QStringLiteral("chevLeft"), [this] { framework::detach(c_->go(-1), QStringLiteral("mail previous")); },
                                 l.t("rd_prev"));
    prev->setObjectName(QStringLiteral("ormail-reader-prev"));
    readerEnable(prev, c_->idx() >= 1);
    nav->addWidget(prev);
    auto *next = new QIconButton(QStringLiteral("chevRight"), [this] { framework::detach(c_->go(1), QStringLiteral("mail next")); },
                                 l.t("rd_next"));
    next->setObjectName(QStringLiteral("ormail-reader-next"));
    readerEnable(next, c_->idx() < n - 1);
    nav->addWidget(next);
    navBox_->addWidget(nav_);
}

// Redraws everything from the controller's state. The order matters: first the kept views are
// taken out of the old page or dropped, then the new page is built around them, and last the old
// page goes.
void ReaderScreen::render() {
    if (!ready_) return;
    updateBar();
    // The open card's body view lives on while its card stays open.
    const QString wantBody = c_->openKey() && c_->msgs().count(*c_->openKey()) ? QStringLiteral("body:") + *c_->openKey() : QString();
    // QScrollArea::setWidget deletes the previous page with its children, so a view to be kept
    // must leave that page first.
    if (body_ && bodyKey_ == wantBody) body_->setParent(nullptr);
    else if (body_) {
        body_->deleteLater();
        body_ = nullptr;
        bodyKey_.clear();
    }
    if (attachments_ && attachmentsKey_ == wantBody) attachments_->setParent(nullptr);
    else if (attachments_) {
        attachments_->deleteLater();
        attachments_ = nullptr;
        attachmentsKey_.clear();
    }
    // False only without a message, while loading or after a failure. When a removal has cleared
    // the message but cards remain, the list is still drawn.
    const bool list = !(c_->loading() && !c_->msg()) && !(c_->error() && !c_->msg());
    if (!list) {
        // The scroll area is not kept behind the spinner or the error; the next list gets a new
        // one.
        if (scroll_) {
            scroll_->deleteLater();
            scroll_ = nullptr;
        }
        if (content_) content_->deleteLater();
        content_ = content();
        contentBox_->addWidget(content_, 1);
        return;
    }
    if (content_) {
        content_->deleteLater();
        content_ = nullptr;
    }
    if (!scroll_) {
        scroll_ = new QScrollArea;
        scroll_->setObjectName(QStringLiteral("ormail-reader-list"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        contentBox_->addWidget(scroll_, 1);
    }
    // Read before the page is replaced and put back after, so that opening the details or a card
    // does not send the reader back to the top.
    const int keep = scroll_->verticalScrollBar()->value();
    scroll_->setWidget(content());
    scroll_->verticalScrollBar()->setValue(keep);
}

// Returns a new widget without a parent, which render() places. The first two cases repeat the
// tests behind `list` there and must stay in step with them.
QWidget *ReaderScreen::content() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    if (c_->loading() && !c_->msg()) {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("ormail-reader-opening"));
        auto *col = new QVBoxLayout(w);
        col->addStretch(1);
        col->addWidget(new QBusyRing({}, 22), 0, Qt::AlignHCenter);
        col->addWidget(readerLabel(l.t(c_->conv().size() > 1 ? "opening_conv" : "opening"),
                                   QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted))),
                       0, Qt::AlignHCenter);
        col->addStretch(1);
        return w;
    }
    if (c_->error() && !c_->msg()) {
        QPointer<ReaderController> c(c_);
        // Retry runs a whole load again, which clears the error and brings the spinner back.
        auto *e = new QError(c_->error(), [c] {
            if (c) framework::detach(c->load(), QStringLiteral("mail reader retry"));
        });
        e->setObjectName(QStringLiteral("ormail-reader-error"));
        return e;
    }
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ormail-reader-column"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 12, 0, 24);
    col->setSpacing(0);
    // The subject, with the number of messages of a conversation.
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 20, 12);
    head->setSpacing(10);
    // Taken from the list row, so it does not depend on which card is open. A subject of nothing
    // but spaces counts as missing.
    const QString subject = c_->row().subject.trimmed().isEmpty() ? l.t("rd_no_subject") : c_->row().subject;
    auto *title = readerLabel(subject, QStringLiteral("font-size: 20px; font-weight: 500; color: %1;").arg(cssColor(t.ink)), true);
    title->setObjectName(QStringLiteral("ormail-reader-subject"));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    if (c_->conv().size() > 1) {
        auto *count = new QCount(qint64(c_->conv().size()), false);
        count->setObjectName(QStringLiteral("ormail-reader-count"));
        head->addWidget(count, 0, Qt::AlignTop);
    }
    col->addLayout(head);
    if (ai_->aiOpen()) col->addWidget(aiPanel());
    // A reply needs a message to answer, so the box is left out until there is one.
    if (c_->msg()) col->addWidget(replyBox());
    for (const MailRow &r : c_->conv()) col->addWidget(card(r, int(c_->conv().size())));
    col->addStretch(1);
    return page;
}

// The header is drawn from the list row alone, so cards whose message was never fetched can be
// shown too. An open card shows the sender's address where a closed one has the snippet, and adds
// cardBody().
QWidget *ReaderScreen::card(const MailRow &row, int rowCount) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const QString k = c_->rowKey(row);
    const bool open = c_->openKey() == k;
    const bool sent = c_->isSent(row);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("ormail-card:") + k);
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *col = new QVBoxLayout;
    col->setContentsMargins(20, 12, 20, 12);
    col->setSpacing(10);
    outer->addLayout(col);
    auto *border = new QWidget;
    border->setFixedHeight(1);
    border->setAttribute(Qt::WA_StyledBackground);
    border->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(t.line)));
    outer->addWidget(border);

    // openCard() does not close the only card, so that card's header is made inert while it is
    // open. A single card that is closed can still be tapped open.
    const bool tappable = !(rowCount == 1 && open);
    QPointer<ReaderController> c(c_);
    // The row is copied into the callback, because `row` refers to an element of conv_, which a
    // load or a removal can replace.
    auto *header = new detail::ReaderTap(tappable ? std::function<void()>([c, row] {
        if (c) framework::detach(c->openCard(row), QStringLiteral("mail reader card"));
    })
                                          : std::function<void()>());
    header->setObjectName(QStringLiteral("ormail-card-head"));
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const QString name = row.fromName.isEmpty() ? row.fromAddr : row.fromName;
    line->addWidget(new QAvatar(name, row.fromAddr, 36,
                                sent ? std::optional<QColor>(QColor::fromRgba(kReaderSentAvatarBg)) : std::nullopt,
                                sent ? std::optional<QColor>(QColor::fromRgba(kReaderSentAvatarInk)) : std::nullopt, true),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *who = new QHBoxLayout;
    who->setSpacing(8);
    auto *sender = readerLabel(name, QStringLiteral("font-size: 14px; font-weight: 600; color: %1;").arg(cssColor(t.ink)));
    sender->setObjectName(QStringLiteral("ormail-card-sender"));
    who->addWidget(sender);
    if (sent) {
        auto *badge = readerLabel(l.t("conv_sent_badge"),
                                  QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 8px; font-size: 11px;")
                                      .arg(cssColor(QColor::fromRgba(kReaderSentBadgeInk)), cssColor(QColor::fromRgba(kReaderSentBadgeBg))));
        badge->setObjectName(QStringLiteral("ormail-card-sent"));
        who->addWidget(badge);
    }
    who->addStretch(1);
    texts->addLayout(who);
    const QString muted = QStringLiteral("font-size: 13px; color: %1;").arg(cssColor(t.muted));
    // The subject and the snippet on one line each, cut with an ellipsis.
    const auto oneLine = [](const QString &text, const QString &css) {
        auto *label = new ElidedLabel(text);
        label->setStyleSheet(css);
        return label;
    };
    // With a single card the page's heading already shows the subject.
    if (rowCount > 1 && !row.subject.isEmpty()) texts->addWidget(oneLine(row.subject, QStringLiteral("font-size: 13px; color: %1;").arg(cssColor(t.ink))));
    if (open) texts->addWidget(readerLabel(row.fromAddr, muted));
    else if (!row.snippet.isEmpty()) texts->addWidget(oneLine(row.snippet, muted));
    line->addLayout(texts, 1);
    line->addWidget(readerLabel(shortDate(l, row.date), muted), 0, Qt::AlignTop);
    col->addWidget(header);
    if (open) {
        // Null when the open card has no message, no error and no request of its own under way;
        // the header then stands alone.
        if (QWidget *b = cardBody(k)) col->addWidget(b);
    }
    return card;
}

// Shows, in this order, a spinner, the failure or the message. The spinner comes first because
// openCard() clears the card's old error before it asks again.
QWidget *ReaderScreen::cardBody(const QString &k) {
    const L l = L::of(this);
    if (c_->loadingKey() == k) {
        auto *w = new QWidget;
        auto *row = new QHBoxLayout(w);
        row->addWidget(new QBusyRing({}, 22), 0, Qt::AlignHCenter);
        return w;
    }
    if (const auto e = c_->errs().find(k); e != c_->errs().end()) {
        auto *err = readerLabel(l.t("err_prefix") + errText(l, e->second),
                                QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(QColor::fromRgba(kReaderError))));
        err->setObjectName(QStringLiteral("ormail-card-error"));
        err->setWordWrap(true);
        return err;
    }
    const auto it = c_->msgs().find(k);
    if (it == c_->msgs().end()) return nullptr;
    const MailMessage &m = it->second;
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(48, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(detailsBlock(k, m));
    const QString bodyKey = QStringLiteral("body:") + k;
    // render() has already dropped a view that belongs to another card, so during a redraw body_
    // is either null and made here, or this card's own and merely put back.
    if (!body_ || bodyKey_ != bodyKey) {
        if (body_) body_->deleteLater();
        QPointer<ReaderScreen> self(this);
        body_ = new MailBodyView(m.fromAddr, m.html, m.text, [self](const QString &address) {
            if (self) self->onMailto(address);
        });
        bodyKey_ = bodyKey;
        body_->setObjectName(bodyKey);
    }
    // Adding it to the layout gives the view a parent again, which also hands its deletion back to
    // the page.
    col->addWidget(body_);
    // The tiles keep their state (a download under way) while the card is redrawn.
    if (!attachments_ || attachmentsKey_ != bodyKey) {
        if (attachments_) attachments_->deleteLater();
        // A message that does not name its folder is taken to be in the reader's.
        attachments_ = new AttachmentsBox(m.uid, m.folder.isEmpty() ? c_->folder() : m.folder, m.attachments);
        attachmentsKey_ = bodyKey;
    }
    col->addWidget(attachments_);
    return w;
}

QWidget *ReaderScreen::detailsBlock(const QString &k, const MailMessage &m) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const bool expanded = c_->details().count(k) > 0;
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QString to = m.to;
    // An empty recipient line falls back to the signed-in user's own address. This affects the
    // short line only; the box below shows a dash instead.
    if (to.isEmpty() && AppState::I().me()) to = AppState::I().me()->email;
    // A line of 50 characters becomes its first 44 and an ellipsis.
    if (to.size() > kReaderRecipientsMax) to = to.left(kReaderRecipientsMax) + QStringLiteral("…");
    QPointer<ReaderController> c(c_);
    QPointer<ReaderScreen> self(this);
    auto *toggle = new detail::ReaderTap([c, self, k] {
        if (!c || !self) return;
        // Set before toggleDetails(), whose changed() redraws the page at once; the new chevron
        // reads turning_ during that redraw.
        self->turning_ = k;
        c->toggleDetails(k);
    });
    toggle->setObjectName(QStringLiteral("ormail-card-details"));
    auto *line = new QHBoxLayout(toggle);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(readerLabel(l.t("rd_to_pref") + QLatin1Char(' ') + to, QStringLiteral("font-size: 13px; color: %1;").arg(cssColor(t.muted))));
    // Only the card just tapped turns its chevron; the others are drawn as they are.
    const bool turning = turning_ == k;
    // The redraw made a new chevron, so it starts in the position from before the tap and turns to
    // the present one. When the details have just opened, that is from 0 to 180 degrees.
    auto *chevron = new ReaderChevron(turning ? !expanded : expanded, t.muted);
    if (turning) {
        // Cleared at the first use, so that later redraws do not play the turn again.
        turning_.clear();
        chevron->turnTo(expanded);
    }
    line->addWidget(chevron);
    line->addStretch(1);
    col->addWidget(toggle);
    if (!expanded) return w;

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("ormail-card-details-box"));
    box->setMaximumWidth(640);
    box->setStyleSheet(QStringLiteral("#ormail-card-details-box { border: 1px solid %1; border-radius: 10px; }").arg(cssColor(t.line)));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 78);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // Adds one line to the grid at row r and moves r on, so an optional field that is skipped
    // leaves no gap. An empty value shows as a dash.
    auto item = [&](const char *label, const QString &value) {
        auto *name = readerLabel(l.t(label), QStringLiteral("font-size: 13px; color: %1; border: none;").arg(cssColor(t.muted)));
        name->setAlignment(Qt::AlignRight | Qt::AlignTop);
        name->setFixedWidth(78);
        grid->addWidget(name, r, 0);
        auto *v = readerLabel(value.isEmpty() ? QStringLiteral("—") : value,
                              QStringLiteral("font-size: 13px; color: %1; border: none;").arg(cssColor(t.ink)), true);
        v->setWordWrap(true);
        v->setObjectName(QStringLiteral("ormail-detail-") + QString::fromLatin1(label));
        grid->addWidget(v, r, 1);
        ++r;
    };
    item("rd_from", m.fromAddr.isEmpty() ? m.fromName : m.fromName + QStringLiteral(" <") + m.fromAddr + QLatin1Char('>'));
    // Shown only where a reply would go to an address other than the sender's.
    if (!m.replyTo.isEmpty() && m.replyTo != m.fromAddr) item("rd_replyto", m.replyTo);
    item("rd_to", m.to);
    if (!m.cc.isEmpty()) item("rd_cc", m.cc);
    item("rd_date", longDate(l, m.date));
    item("rd_subject", m.subject);
    col->addWidget(box);
    return w;
}

// Opens a new mail to the address of a link clicked in the body. Outside a navigator there is
// nowhere to open it, and the click does nothing.
void ReaderScreen::onMailto(const QString &address) {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    ComposeArgs args;
    args.mode = ComposeMode::newMail;
    args.to = address;
    framework::detach(_slideRoute(nav, new ComposeScreen(std::move(args))), QStringLiteral("mail compose from link"));
}

// Leaves once, however often it is asked: the bar's button and the controller's exitRequested()
// both end here. An embedded reader leaves through onClose_, and without that callback the request
// has no effect and a later one is still heard.
void ReaderScreen::_exit(bool changed) {
    if (exited_) return;
    if (embedded_) {
        if (onClose_) {
            // Set before the callback, which may lead back into this method.
            exited_ = true;
            onClose_(changed);
        }
        return;
    }
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    exited_ = true;
    // `true` tells the page below that something was removed. If another page, such as a compose
    // screen, is on top, pop() would close that one, so the reader is removed from beneath it
    // instead.
    if (nav->currentPage() == this) nav->pop(changed ? QVariant(true) : QVariant());
    else nav->remove(this);
}

QCoro::Task<void> ReaderScreen::_trash() {
    QPointer<ReaderScreen> self(this);
    if (!c_->msg()) co_return;
    const L l = L::of(this);
    // The wording depends on where the message is: one already in the Trash is deleted for good,
    // and the question says so.
    const bool yes = co_await confirm(this, l.t("dlg_del_t"), l.t(c_->trashIsPermanent() ? "dlg_del_one_perm" : "dlg_del_one"),
                                      l.t("act_trash"), true);
    // self comes first: the reader may have gone while the question was open, and c_ with it.
    if (!self || !yes) co_return;
    co_await c_->trash();
}

QCoro::Task<void> ReaderScreen::_moveMenu() {
    QPointer<ReaderScreen> self(this);
    if (!c_->msg()) co_return;
    // A failed read gives no folders, and the menu then offers just the archive.
    const std::optional<FoldersResult> folders = co_await c_->folders();
    if (!self) co_return;
    const L l = L::of(this);
    std::vector<MenuEntry> entries;
    // An empty label marks the archive entry, whose text is translated here; a tag folder shows
    // its own name.
    for (const ReaderController::MoveEntry &e : ReaderController::moveEntries(folders))
        entries.push_back({e.value, e.icon, e.label.isEmpty() ? l.t("app_folder_archive") : e.label});
    const std::optional<QString> chosen = co_await _menuAt(move_, std::move(entries));
    if (!self || !chosen) co_return;
    co_await c_->move(*chosen);
}

// Shows a menu under the anchor and waits for it to close. The result is the chosen entry's value,
// or nothing when the menu was dismissed, the anchor was not visible or the reader went in the
// meantime.
QCoro::Task<std::optional<QString>> ReaderScreen::_menuAt(QWidget *anchor, std::vector<MenuEntry> entries) {
    QPointer<ReaderScreen> self(this);
    // The callers may have waited for a request first, and the anchor can have been hidden since.
    if (!anchor || !anchor->isVisible()) co_return std::nullopt;
    const QTokens &t = QTokens::of(this);
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ormail-reader-menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 44px; padding: 0 16px 0 12px; font-size: 14px; }"
                                       "QMenu::separator { height: 1px; margin: 8px 0; background: %1; }")
                            .arg(cssColor(t.line)));
    for (const MenuEntry &e : entries) {
        // An entry with an empty value stands for a separator line.
        if (e.value.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(::QIcon(QPixmap::fromImage(iconImage(e.icon, 18, t.muted, devicePixelRatioF()))), e.label);
        a->setData(e.value);
        a->setObjectName(QStringLiteral("ormail-menu-") + e.value);
        if (e.marked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // Shared between the menu's connection and this coroutine, so the choice stays readable
    // whichever of the two ends first.
    auto chosen = std::make_shared<std::optional<QString>>();
    connect(menu, &QMenu::triggered, menu, [chosen](QAction *a) { *chosen = a->data().toString(); });
    // The choice comes while the menu hides: it is known on the turn after.
    auto *closed = new detail::MenuClosed;
    closed->setParent(this);
    // A choice and a dismissal both hide the menu, so this one signal ends the wait in either
    // case, with `chosen` still empty after a dismissal.
    connect(menu, &QMenu::aboutToHide, closed, [closed] {
        QMetaObject::invokeMethod(closed, [closed] { emit closed->closed(); }, Qt::QueuedConnection);
    });
    // Under the anchor, kept inside the reader's window on a narrow one.
    QPoint at = anchor->mapToGlobal(anchor->rect().bottomLeft());
    const int right = window()->mapToGlobal(QPoint(window()->width(), 0)).x();
    // With a window from 0 to 400, an anchor at 300 and a menu 180 wide, x becomes min(300, 220) =
    // 220. A menu 450 wide gives -50, and the outer max then starts it at the left edge, 0.
    at.setX(std::max(window()->mapToGlobal(QPoint(0, 0)).x(), std::min(at.x(), right - menu->sizeHint().width())));
    menu->popup(at);
    co_await qCoro(closed, &detail::MenuClosed::closed);
    // The menu and `closed` are children of the reader, so once it has gone they must not be
    // touched.
    if (!self) co_return std::nullopt;
    closed->deleteLater();
    if (menu) menu->deleteLater();
    if (!self) co_return std::nullopt;
    co_return *chosen;
}

} // namespace ormail_kit
