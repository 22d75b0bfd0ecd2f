/*
 * Decides what the signed-in user can do with a site or portal conversation and offers it as a row
 * of buttons that scrolls sideways. The bar works on its own copy of the conversation, replaced
 * through setConversation, also when the controller's conversation list changes. Each replacement
 * computes the wanted actions again, and the buttons are recreated only if these differ from the
 * ones shown. A press starts a detached task and leaves the row as it is; the row changes when a
 * conversation with other actions arrives.
 */
#include "zelto/screens/chat_room/site_actions.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/visitor_flow_dialogs.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace zelto {

namespace {

const QColor kKindInk{0xB4, 0x53, 0x09};
const QColor kKindGround{0xFE, 0xF3, 0xC7};
constexpr int kSiteIconPx = 14;

QPushButton *siteButton(const char *name, const QString &label, char32_t icon, bool primary, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("primary", primary);
    b->setProperty("textStyle", QStringLiteral("caption"));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(lucideIcon(icon, primary ? QColor(Qt::white) : palette::kSlate, kSiteIconPx));
    b->setIconSize(QSize(kSiteIconPx, kSiteIconPx));
    // Keeps a button at its natural size, so a narrow room makes the row scroll instead of
    // squeezing the labels.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both styles end up equally large: the primary one has 8 and 12 px of padding without a
    // border, the other 7 and 11 px plus a 1 px border.
    b->setStyleSheet(primary ? QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                              "border-radius: 8px; padding: 8px 12px; font-weight: 600; }")
                                   .arg(palette::kPrimaryBright.name())
                             : QStringLiteral("QPushButton { background-color: white; color: %1; border: 1px solid %2; "
                                              "border-radius: 8px; padding: 7px 11px; font-weight: 500; }")
                                   .arg(palette::kSlate.name(), palette::kBorder.name()));
    return b;
}

} // namespace

bool showsSiteActions(const Conversation &c) { return c.isSite() || c.isPortal(); }

// Resolve and reopen exclude each other, since one needs an open thread and the other a closed
// one. A portal conversation can be transferred whether open or not, and only it carries a kind
// label.
SiteActions siteActionsFor(const Conversation &c, qint64 me) {
    SiteActions a;
    const bool site = c.isSite();
    const bool portal = c.isPortal();
    const bool open = isSiteOpen(c);
    const qint64 assignee = c.assignedUserId.value_or(0);
    if (portal) a.kindLabel = externalKindLabel(c.externalKind());
    // An unassigned conversation counts as assignee 0, and me > 0 keeps a missing user id of 0
    // from matching it. With me 7, assignee 7 hides the button, while 9 or 0 shows it.
    a.takeOver = site && open && !(me > 0 && assignee == me);
    a.transfer = open || portal;
    a.resolve = site && open;
    a.reopen = site && !open && c.threadId > 0;
    return a;
}

SiteActionsBar::SiteActionsBar(Conversation conversation, QWidget *parent)
    : QScrollArea(parent), conversation_(std::move(conversation)) {
    setObjectName(QStringLiteral("site-actions-bar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed vertical policy makes the height follow sizeHint, which is why changes of the row
    // have to be announced with updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The selectors name the two widgets, so the white ground does not cascade into the buttons
    // and the pill.
    setStyleSheet(QStringLiteral("QScrollArea#site-actions-bar, QWidget#site-actions-row { background: white; }"));
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("site-actions-row"));
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(12, 8, 6, 8);
    layout_->setSpacing(0);
    // The scroll area takes ownership of the row here and installs itself as its event filter;
    // that is how eventFilter below gets to see the row's events.
    setWidget(row_);
    rebuild();
    ChatController::I().conversations.listen(this, [this](const QList<Conversation> &) { onEngineChanged(); });
}

void SiteActionsBar::setConversation(Conversation c) {
    conversation_ = std::move(c);
    rebuild();
}

void SiteActionsBar::onEngineChanged() {
    // Looked up by id; when the controller has no such conversation, the bar keeps its last copy.
    if (const auto c = ChatController::I().conversation(conversation_.id)) setConversation(*c);
}

void SiteActionsBar::rebuild() {
    const SiteActions wanted = siteActionsFor(conversation_, signedInUserId());
    // built_ covers the first call: a result equal to the initial shown_ would otherwise leave the
    // row empty, even without the More button. When the buttons are kept, conversation_ is already
    // the new one, and the press methods read it from there.
    if (built_ && wanted == shown_) return;  // the same buttons: keep them (an open menu stays anchored)
    built_ = true;
    shown_ = wanted;
    // The pressed button may be the one going: it leaves the row now and is deleted later.
    while (QLayoutItem *item = layout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The item is only the layout's holder and does not delete its widget; the spacings and
        // the stretch are items without a widget and end here.
        delete item;
    }
    if (!wanted.kindLabel.isEmpty()) {
        auto *pill = new Pill(wanted.kindLabel, kKindInk, kKindGround, false, {}, row_);
        pill->setObjectName(QStringLiteral("site-action-kind"));
        layout_->addWidget(pill, 0, Qt::AlignVCenter);
        layout_->addSpacing(8);
    }
    const auto add = [this](QPushButton *b, void (SiteActionsBar::*press)()) {
        // With this as the receiver, sender() in more() gives the pressed button.
        connect(b, &QPushButton::clicked, this, press);
        layout_->addWidget(b, 0, Qt::AlignVCenter);
        layout_->addSpacing(6);
        // Shown now, not when the layout gets to it: until then the row would measure without it.
        b->show();
    };
    if (wanted.takeOver)
        add(siteButton("site-action-take-over", s(QStringLiteral("site_assume")), lucide::kUserCheck, true, row_),
            &SiteActionsBar::takeOver);
    if (wanted.transfer)
        add(siteButton("site-action-transfer", s(QStringLiteral("site_transfer")), lucide::kArrowRightLeft, false, row_),
            &SiteActionsBar::transfer);
    if (wanted.resolve)
        add(siteButton("site-action-resolve", s(QStringLiteral("site_resolve")), lucide::kCircleCheck, false, row_),
            &SiteActionsBar::resolve);
    if (wanted.reopen)
        add(siteButton("site-action-reopen", zelto::tr("Reabrir", "再開", "Reopen"), lucide::kRotateCcw, true, row_),
            &SiteActionsBar::reopen);
    add(siteButton("site-action-more", zelto::tr("Mais", "その他", "More"), lucide::kEllipsis, false, row_), &SiteActionsBar::more);
    // Takes up the spare width, so the buttons stay at the left when the bar is wider than the
    // row.
    layout_->addStretch(1);
    updateGeometry();
}

QSize SiteActionsBar::sizeHint() const {
    const QSize row = row_->sizeHint();
    // The horizontal scroll bar takes its height from the viewport, so while visible it is added:
    // a 46 px row with a 14 px scroll bar asks for 60.
    const int bar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
    return {row.width(), row.height() + bar};
}

// Width 0 lets the room become narrower than the buttons; the height stays the full one, as the
// row cannot scroll vertically.
QSize SiteActionsBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool SiteActionsBar::eventFilter(QObject *watched, QEvent *event) {
    // The row is the scrolled widget, outside any layout of the room: when it
    // measures anew (buttons came or went, a font changed), the bar's own
    // height has to follow.
    if (watched == row_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class needs the event too: QScrollArea follows the row's resizes through this same
    // filter to update its scroll bars.
    return QScrollArea::eventFilter(watched, event);
}

void SiteActionsBar::takeOver() {
    framework::detach(ChatController::I().siteAction(conversation_.id, QStringLiteral("assign_conversation")),
                      QStringLiteral("site take over"));
}

void SiteActionsBar::resolve() {
    framework::detach(ChatController::I().siteAction(conversation_.id, QStringLiteral("resolve_conversation")),
                      QStringLiteral("site resolve"));
}

void SiteActionsBar::reopen() {
    // Hands over the whole conversation, where take over and resolve pass just the id.
    framework::detach(ChatController::I().reopenSiteThread(conversation_), QStringLiteral("site reopen"));
}

void SiteActionsBar::transfer() {
    framework::detach(showSiteTransfer(this, conversation_), QStringLiteral("site transfer"));
}

void SiteActionsBar::more() {
    // Read before the task starts, since sender() is valid only during the slot call; it is null
    // when more() is called directly.
    auto *button = qobject_cast<QWidget *>(sender());
    // The menu can outlive the bar, and a rebuild can delete the button while the menu is open.
    // The QPointers then read as null instead of dangling.
    QPointer<QWidget> self(this);
    auto open = [self](qint64 id) { Routes::openConversation(self, id); };
    framework::detach(showSiteMoreMenu(this, conversation_, QPointer<QWidget>(button), std::move(open)),
                      QStringLiteral("site more menu"));
}

} // namespace zelto
