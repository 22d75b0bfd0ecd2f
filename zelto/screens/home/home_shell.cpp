#include "zelto/core/theme.h"
#include "zelto/screens/home/home_shell.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/push_service.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/screens/routes.h"
#include "zelto/core/session.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {
QCoro::Task<void> endSession() {
    auto stop = ChatController::I().stop();
    co_await std::move(stop);
    auto logout = Session::I().logout();
    co_await std::move(logout);
}

// The home that reported the layout last: only it clears the pane when it goes.
QPointer<HomeShell> &layoutReporter() {
    static QPointer<HomeShell> home;
    return home;
}
} // namespace

HomeConversationRow HomeConversationRow::of(const Conversation &c) {
    return {c.id, c.displayName(), c.lastMessagePreview, c.unreadCount};
}

HomeConversationModel::HomeConversationModel(QObject *parent)
    : KeyedListModel([](const HomeConversationRow &r) { return r.id; }, {}, parent) {}

QVariant HomeConversationModel::rowData(const HomeConversationRow &row, int role) const {
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case HomeConversationRow::IdRole: return row.id;
    case HomeConversationRow::PreviewRole: return row.preview;
    case HomeConversationRow::UnreadRole: return row.unread;
    default: return {};
    }
}

void HomeConversationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    const qint64 unread = index.data(HomeConversationRow::UnreadRole).toLongLong();
    const QString badge = unread > 0 ? QString::number(unread) : QString();
    const QFontMetrics fm(option.font);
    const int badgeWidth = badge.isEmpty() ? 0 : fm.horizontalAdvance(badge) + 12;
    const QRect text = r.adjusted(0, 0, badgeWidth ? -(badgeWidth + 8) : 0, 0);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, top.width()));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data(HomeConversationRow::PreviewRole).toString(), Qt::ElideRight,
                                    bottom.width()));
    if (badgeWidth) {
        const QRect pill(r.right() - badgeWidth, r.center().y() - fm.height() / 2 - 2, badgeWidth, fm.height() + 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Highlight));
        painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter->setPen(option.palette.color(QPalette::HighlightedText));
        painter->drawText(pill, Qt::AlignCenter, badge);
    }
    painter->restore();
}

QSize HomeConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const QFontMetrics fm(option.font);
    return {fm.averageCharWidth() * 30, fm.height() * 2 + 12};
}

HomeShell::HomeShell(QString identityKey, QWidget *parent) : QWidget(parent), identityKey_(std::move(identityKey)) {
    setObjectName(QStringLiteral("home-shell"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("home-column"));
    outer->addWidget(column_);
    pane_ = new DesktopPaneView(this);
    outer->addWidget(pane_, 1);
    auto *layout = new QVBoxLayout(column_);
    auto *header = new QHBoxLayout;
    userName_ = new QLabel(ChatController::I().me().name, this);
    userName_->setObjectName(QStringLiteral("home-user-name"));
    QFont f = userName_->font();
    f.setBold(true);
    f = scaledFont(f, 1.3);
    userName_->setFont(f);
    header->addWidget(userName_, 1);
    signOut_ = new QPushButton(zelto::tr("Sair", "ログアウト", "Sign out"), this);
    signOut_->setObjectName(QStringLiteral("home-sign-out"));
    header->addWidget(signOut_);
    layout->addLayout(header);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("home-count"));
    layout->addWidget(count_);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("home-conversations"));
    model_ = new HomeConversationModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new HomeConversationDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);
    open_ = new QLabel(this);
    open_->setObjectName(QStringLiteral("home-open-conversation"));
    layout->addWidget(open_);

    connect(signOut_, &QPushButton::clicked, this, &HomeShell::signOut);
    connect(list_, &QListView::activated, this, [this](const QModelIndex &index) {
        const qint64 id = index.data(HomeConversationRow::IdRole).toLongLong();
        openConversation(id);
    });
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &HomeShell::showPane);

    QPointer<HomeShell> self(this);
    conversationsSub_ = ChatController::I().conversations.listen([self](const auto &) {
        if (self) self->showConversations();
    });
    pendingRouteSub_ = PushService::I().pendingRoute().listen([self](const auto &) {
        if (self) self->consumePendingRoute();
    });
    showConversations();
    showPane();
    // After the first frame, as the home shell does when it starts.
    QMetaObject::invokeMethod(this, [self] { if (self) self->consumePendingRoute(); }, Qt::QueuedConnection);
}

HomeShell::~HomeShell() {
    disconnect(&DesktopPane::I(), nullptr, this, nullptr);
    // The conversation is no longer on screen once its home is gone.
    ChatController &engine = ChatController::I();
    if (layoutReporter() == this || !layoutReporter()) {
        DesktopPane::I().clear();
        engine.panelLayout = false;
        engine.focusedPanelId.reset();
    }
    if (engine.openConversationId) {
        engine.onScreen.remove(*engine.openConversationId);
        engine.openConversationId.reset();
    }
}

void HomeShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    reportLayout();
}

void HomeShell::reportLayout() {
    layoutReporter() = this;
    const int available = width();
    DesktopPane::I().setLayout(available >= DesktopPane::kDesktopLayoutWidth, available);
    showPane();
}

void HomeShell::showPane() {
    const DesktopPane &pane = DesktopPane::I();
    const bool wide = pane.desktopLayout();
    if (layoutReporter() == this) {
        ChatController &engine = ChatController::I();
        engine.panelLayout = wide;
        engine.focusedPanelId = wide ? pane.focused() : std::nullopt;
    }
    // A narrow home shows the list, or a page over it.
    column_->setVisible(wide || !pane.currentPage());
    pane_->setVisible(wide || pane.currentPage());
}

void HomeShell::showConversations() {
    const auto &all = ChatController::I().conversations.value();
    QList<HomeConversationRow> rows;
    rows.reserve(all.size());
    for (const Conversation &c : all) rows << HomeConversationRow::of(c);
    model_->setItems(std::move(rows));
    count_->setText(zelto::tr("%1 conversas", "%1 件のトーク", "%1 chats").arg(all.size()));
}

void HomeShell::consumePendingRoute() {
    auto &pending = PushService::I().pendingRoute();
    if (!pending.value()) return;
    const Json value = *pending.value();
    pending.set(std::nullopt);
    if (asBool(json_fields::at(value, "call"))) {
        Routes::onPushCall(value);
        return;
    }
    const qint64 id = asInt(json_fields::at(value, "conversation_id"));
    if (id < 1) return;
    if (auto *nav = rootNavigator()) nav->popToFirst();
    openConversation(id);
}

void HomeShell::openConversation(qint64 id) {
    ChatController &engine = ChatController::I();
    if (engine.openConversationId) engine.onScreen.remove(*engine.openConversationId);
    engine.openConversationId = id;
    engine.onScreen.insert(id);
    const auto c = engine.conversation(id);
    open_->setText(c ? c->displayName() : QString::number(id));
    open_->setProperty("conversationId", id);
    if (const int row = model_->rowOf(id); row >= 0) list_->setCurrentIndex(model_->index(row));
    // The room (or the panel) opens the conversation in the engine when it shows.
    Routes::openConversation(this, id);
}

void HomeShell::signOut() {
    signOut_->setEnabled(false);
    framework::detach(endSession());
}

} // namespace zelto
