/*
 * Shows the searchable list of agents and, when the window is wide enough, the chosen chat beside
 * it. Changes to the engine's agents, contacts or conversations, and typing in the search box, all
 * lead to rebuildList, which makes the rows anew from agentRows. A click on a conversation goes
 * straight to openConversation; a click on an agent first obtains a direct conversation through
 * openAgent. The flag wide_ and the chosen id selectedId_ are shared by the list and the side
 * pane, so both are refreshed when either changes.
 */
#include "zelto/screens/agents/agents_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/call_history_strings.h"
#include "zelto/screens/agents/agent_rules.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kSearchGlyph = 0xe151;

// One dense row: avatar, title, optional subtitle; selectable.
class AgentRow : public QAbstractButton {
public:
    // The labels are still empty after construction: the full texts are only stored here, and
    // resizeEvent writes the shortened ones once a width is known.
    AgentRow(const QString &key, Avatar::Fields avatar, const QString &title, const QString &subtitle, bool selected,
             QWidget *parent)
        : QAbstractButton(parent), selected_(selected) {
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(12);
        avatar.size = AvatarSize::md;
        row->addWidget(new Avatar(std::move(avatar), this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The texts are elided to the width the row gives them, so they must
        // not ask for a width of their own (that would resize the row again).
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("agent-row-title"));
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title_);
        // Without a subtitle no label is made and subtitle_ stays null, which resizeEvent has to
        // check.
        if (!subtitle.isEmpty()) {
            subtitle_ = new QLabel(this);
            subtitle_->setObjectName(QStringLiteral("agent-row-subtitle"));
            subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            QPalette p = subtitle_->palette();
            p.setColor(QPalette::WindowText, QColor(0xFF64748B));
            subtitle_->setPalette(p);
            texts->addWidget(subtitle_);
        }
        row->addLayout(texts, 1);
        titleText_ = title;
        subtitleText_ = subtitle;
        // paintEvent does not draw this button text; the visible title is the label's.
        setText(title);
    }
    bool selected() const { return selected_; }
    QSize sizeHint() const override { return {AgentsScreen::kListWidth, 56}; }

protected:
    // Paints only the background tint, 8% for the selected row and 4% under the mouse; the child
    // widgets draw the content. Selection wins when both apply.
    void paintEvent(QPaintEvent *) override {
        if (!selected_ && !underMouse()) return;
        QPainter p(this);
        QColor fill(ThemeColors::primary);
        fill.setAlphaF(selected_ ? 0.08 : 0.04);
        p.fillRect(rect(), fill);
    }
    void resizeEvent(QResizeEvent *event) override {
        QAbstractButton::resizeEvent(event);
        const int w = std::max(0, title_->width());
        // Shortens the stored full text and not the label's current one, so a row that grows wider
        // again gets its missing letters back.
        title_->setText(title_->fontMetrics().elidedText(titleText_, Qt::ElideRight, w));
        if (subtitle_) subtitle_->setText(subtitle_->fontMetrics().elidedText(subtitleText_, Qt::ElideRight, w));
    }
    // The tint depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QString titleText_, subtitleText_;
    bool selected_ = false;
};

} // namespace

AgentsScreen::AgentsScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agents-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QAppBar(ch(QStringLiteral("agents")), {}, this);
    outer->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("agents-column"));
    auto *col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    search_ = new QLineEdit(column_);
    search_->setObjectName(QStringLiteral("agents-search"));
    search_->setPlaceholderText(ch(QStringLiteral("agents")));
    search_->addAction(lucideIcon(kSearchGlyph, QColor(0xFF64748B), 16), QLineEdit::LeadingPosition);
    auto *searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(12, 12, 12, 12);
    searchBox->addWidget(search_);
    col->addLayout(searchBox);
    auto *scroll = new QScrollArea(column_);
    scroll->setObjectName(QStringLiteral("agents-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rowsHost_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 8, 0, 8);
    rows_->setSpacing(0);
    scroll->setWidget(rowsHost_);
    col->addWidget(scroll, 1);
    body->addWidget(column_, 1);

    divider_ = verticalDivider(this);
    body->addWidget(divider_);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("agents-side"));
    auto *sideBox = new QVBoxLayout(side_);
    sideBox->setContentsMargins(0, 0, 0, 0);
    body->addWidget(side_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // agentRows compares the filter with lower-cased names as it stands, so it has to be
        // lowered and trimmed here. A text of spaces becomes empty and shows everything.
        filterText_ = text.toLower().trimmed();
        rebuildList();
    });
    ChatController &engine = ChatController::I();
    engine.agents.listen(this, [this](const auto &) { rebuildList(); });
    engine.contacts.listen(this, [this](const auto &) { rebuildList(); });
    engine.conversations.listen(this, [this](const auto &) { rebuildList(); });
    // Fills the list from the values the engine holds now, so the screen does not depend on a
    // later change to show its first rows.
    rebuildList();
    layoutPanes();
}

// Throws the rows away and makes new ones, so nothing may keep a pointer to a row across this
// call. The selection survives because it is held as selectedId_, not in the rows.
void AgentsScreen::rebuildList() {
    discardLayoutItems(rows_);
    const ChatController &engine = ChatController::I();
    const AgentRows rows =
        agentRows(engine.agents.value(), engine.contacts.value(), engine.conversations.value(), filterText_);
    for (const Conversation &c : rows.conversations) {
        // otherUser is set for every conversation here, because isAgentConversation turns down
        // those without one.
        const ChatUser &other = *c.otherUser;
        // The click handler outlives this loop and the local rows, so it captures a copy of the id
        // and not the conversation reference.
        const qint64 id = c.id;
        auto *row = new AgentRow(QStringLiteral("agent-row-%1").arg(other.id),
                                 Avatar::Fields{.url = other.avatarUrl, .name = c.displayName()}, c.displayName(),
                                 localizeDeletedPreview(c.lastMessagePreview), wide_ && selectedId_ == id, rowsHost_);
        connect(row, &QAbstractButton::clicked, this, [this, id] { openConversation(id); });
        rows_->addWidget(row);
    }
    for (const ChatUser &u : rows.agents) {
        auto *row = new AgentRow(QStringLiteral("agent-row-%1").arg(u.id),
                                 Avatar::Fields{.url = u.avatarUrl, .name = u.name, .userId = u.id}, u.name,
                                 u.agentSpecialty, false, rowsHost_);
        // The user is captured by value for the same reason: rows is gone when the click comes.
        connect(row, &QAbstractButton::clicked, this, [this, u] { openAgent(u); });
        rows_->addWidget(row);
    }
    if (rows.empty()) {
        auto *empty = new QLabel(ch(QStringLiteral("no_results")), rowsHost_);
        empty->setObjectName(QStringLiteral("agents-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        rows_->addWidget(empty);
    }
    // Takes up the spare height below the last row, so a short list stays at the top. It must be
    // added after the rows.
    rows_->addStretch(1);
}

// Brings the panes in line with wide_ and selectedId_, and may be called repeatedly: content that
// already matches is left untouched.
void AgentsScreen::layoutPanes() {
    column_->setFixedWidth(wide_ ? kListWidth : QWIDGETSIZE_MAX);
    // setFixedWidth sets the minimum as well as the maximum. In the narrow layout the minimum must
    // go back to 0, or the column would demand the huge maximum width.
    if (!wide_) column_->setMinimumWidth(0);
    divider_->setVisible(wide_);
    side_->setVisible(wide_);
    // The object name doubles as the identity of the content. With conversation 42 chosen it is
    // "agent-room-42", so choosing 42 again keeps the open room instead of building a second one.
    const QString want = !wide_ ? QString()
                         : selectedId_ ? QStringLiteral("agent-room-%1").arg(*selectedId_)
                                       : QStringLiteral("agents-placeholder");
    if (shown_ && shown_->objectName() == want) return;
    if (shown_) {
        // deleteLater leaves the old widget alive until the event loop runs, so its name is
        // cleared and it is hidden at once; a search by name then cannot find the outgoing
        // content.
        shown_->setObjectName(QString());
        shown_->hide();
        shown_->deleteLater();
        shown_ = nullptr;
    }
    // The narrow layout has no side content. selectedId_ is kept, so widening the window brings
    // the chosen room back as a new widget.
    if (want.isEmpty()) return;
    if (selectedId_) {
        shown_ = new ChatRoomScreen(*selectedId_, true, side_);
    } else {
        auto *label = new QLabel(ch(QStringLiteral("agents")), side_);
        label->setAlignment(Qt::AlignCenter);
        shown_ = label;
    }
    // Must be the same name that was compared above, otherwise the next call would replace the
    // content needlessly.
    shown_->setObjectName(want);
    side_->layout()->addWidget(shown_);
    shown_->show();
}

void AgentsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kTwoPaneWidth;
    // Most resizes stay on the same side of the threshold and need no work here; only crossing it
    // rebuilds the panes and the list.
    if (wide == wide_) return;
    // Set before the two calls below, since both read it.
    wide_ = wide;
    layoutPanes();
    rebuildList();  // the selection shows only in the wide layout
}

void AgentsScreen::openAgent(const ChatUser &user) {
    // The screen pointer and the user id are passed as parameters, not captured: a coroutine keeps
    // its parameters, while the captures would vanish with this temporary lambda at the first
    // suspension.
    framework::detach(
        [](QPointer<AgentsScreen> self, qint64 userId) -> QCoro::Task<void> {
            auto open = ChatController::I().openDirectWith(userId);
            const std::optional<qint64> id = co_await std::move(open);
            // The screen may have been destroyed while the conversation was being opened, which
            // makes self null. Without an id nothing is opened.
            if (id && self) self->openConversation(*id);
        }(QPointer<AgentsScreen>(this), user.id),
        QStringLiteral("open agent"));
}

void AgentsScreen::openConversation(qint64 id) {
    // In the wide layout the chat appears in the side pane and the list is rebuilt to move the
    // highlight. In the narrow one the chat is pushed as a page of its own and selectedId_ stays
    // as it was.
    if (wide_) {
        selectedId_ = id;
        layoutPanes();
        rebuildList();
        return;
    }
    framework::detach(Nav::push(this, new ChatRoomScreen(id), QStringLiteral("chat_room/%1").arg(id)),
                      QStringLiteral("agent chat room"));
}

} // namespace zelto
