#include "zelto/screens/home/home_tab_strip.h"

#include "zelto/core/chat_controller.h"
#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSet>

namespace zelto {

namespace {
bool queueFlag(const ExternalQueueItem &item, const char *key) { return asBool(json_fields::at(*item.raw, key)); }
} // namespace

qint64 HomeTabCounts::of(HomeTab tab) const {
    switch (tab) {
    case HomeTab::chats: return chats;
    case HomeTab::groups: return groups;
    case HomeTab::context: return context;
    case HomeTab::site: return site;
    default: return 0;
    }
}

HomeTabCounts homeTabCounts(const QList<Conversation> &conversations, const QList<GroupItem> &groups,
                            const std::optional<ExternalQueue> &queue) {
    HomeTabCounts n;
    if (queue) {
        for (const ExternalQueueItem &item : queue->items) {
            const bool site = item.kind() == u"site";
            if (queueFlag(item, "is_participant") || !queueFlag(item, "pending") || queueFlag(item, "has_group")) continue;
            if (!site && !queueFlag(item, "has_messages")) continue;
            (site ? n.site : n.context) += 1;
        }
    }
    QSet<qint64> groupIds;
    for (const Conversation &c : conversations) {
        const qint64 u = c.unreadCount;
        const QString tab = c.listTab();
        if (tab == u"site") {
            n.site += u;
        } else if (tab == u"context") {
            if (asBool(json_fields::at(*c.raw, "has_messages"))) n.context += u;
        } else if (tab == u"groups") {
            n.chats += u;
            n.groups += u;
            groupIds.insert(c.id);
        } else {
            n.chats += u;
        }
    }
    for (const GroupItem &g : groups)
        if (!groupIds.contains(g.id())) n.groups += asInt(json_fields::at(*g.raw, "unread_count"));
    return n;
}

char32_t homeTabIcon(HomeTab tab) {
    switch (tab) {
    case HomeTab::chats: return 57622;
    case HomeTab::status: return 58544;
    case HomeTab::groups: return 58478;
    case HomeTab::context: return 58685;
    case HomeTab::site: return 57576;
    case HomeTab::people: return 57759;
    }
    return 57622;
}

// ---- one button

namespace {
constexpr int kTabIcon = 18;

class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("status-dot"));
        setFixedSize(12, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(palette::kPrimaryBright);
        p.drawEllipse(QRectF(0.75, 0.75, 9 + 1.5, 9 + 1.5).adjusted(0, 0, -0.0, -0.0));
    }
};
} // namespace

HomeTabButton::HomeTabButton(HomeTab tab, QWidget *parent) : QPushButton(parent), tab_(tab) {
    setObjectName(QStringLiteral("tab-") + homeTabName(tab));
    setText(homeTabLabel(tab));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    badge_ = new UnreadBadge(0, true, true, this);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    if (tab == HomeTab::status) {
        dot_ = new StatusDot(this);
        dot_->hide();
    }
}

QSize HomeTabButton::sizeHint() const { return {64, 6 + kTabIcon + 2 + 14 + 6}; }
QSize HomeTabButton::minimumSizeHint() const { return {36, sizeHint().height()}; }

void HomeTabButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    // The first state shows at once; later changes fade.
    if (isVisible()) fill_.animateTo(selected ? 1 : 0, kFade);
    else fill_.jumpTo(selected ? 1 : 0);
    update();
}

void HomeTabButton::setCount(qint64 count) {
    badge_->setCount(static_cast<int>(std::min<qint64>(count, 1000)));
    badge_->setVisible(count > 0);
    place();
}

void HomeTabButton::setDot(bool on) {
    if (dot_) dot_->setVisible(on);
}

QRect HomeTabButton::iconRect() const { return {(width() - kTabIcon) / 2, 6, kTabIcon, kTabIcon}; }

void HomeTabButton::place() {
    const QRect icon = iconRect();
    const QSize b = badge_->sizeHint();
    badge_->resize(b);
    // Top 8 above the icon, right edge 12 beyond it.
    badge_->move(icon.right() + 1 + 12 - b.width(), icon.top() - 8 < 0 ? 0 : icon.top() - 8);
    if (dot_) dot_->move(icon.right() + 1 + 5 - 9, std::max(0, icon.top() - 3));
}

void HomeTabButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    place();
}

void HomeTabButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill_.value() > 0) {
        QColor ground = palette::kBlueTint;
        ground.setAlphaF(std::clamp(fill_.value(), 0.0, 1.0));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor color = selected_ ? palette::kPrimary : palette::kSlateLight;
    p.setPen(color);
    p.setFont(lucideFont(kTabIcon));
    p.drawText(iconRect(), Qt::AlignCenter, lucideGlyph(homeTabIcon(tab_)));
    const QFont label = kitFont(10, QFont::Medium);
    p.setFont(label);
    const QRect text(2, iconRect().bottom() + 1 + 2, width() - 4, height() - iconRect().bottom() - 3 - 6);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QFontMetrics(label).elidedText(this->text(), Qt::ElideRight, text.width()));
}

// ---- the strip

HomeTabStrip::HomeTabStrip(std::function<void(HomeTab)> onSelect, QWidget *parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("home-tab-strip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 9);
    row->setSpacing(4);
    for (HomeTab tab : kHomeTabs) {
        auto *b = new HomeTabButton(tab, this);
        connect(b, &QPushButton::clicked, this, [this, tab] {
            if (onSelect_) onSelect_(tab);
            if (tab == HomeTab::site) {
                framework::detach(ChatController::I().refreshWorkspace(), QStringLiteral("workspace"));
                framework::detach(ChatController::I().refreshExternalQueue(true), QStringLiteral("visitor queue"));
            }
        });
        buttons_.insert(tab, b);
        row->addWidget(b, 1);
        b->hide();
    }
    ChatController &engine = ChatController::I();
    auto changed = [this](const auto &) { scheduleRecount(); };
    engine.conversations.listen(this, changed);
    engine.groups.listen(this, changed);
    engine.contextConversations.listen(this, changed);
    engine.externalQueue.listen(this, changed);
    StoriesStore::I().enabled().listen(this, changed);
    recount();
}

void HomeTabStrip::show(const QList<HomeTab> &allowed, HomeTab selected, bool wide) {
    for (HomeTab tab : kHomeTabs) {
        HomeTabButton *b = buttons_.value(tab);
        bool shown = allowed.contains(tab) && tab != HomeTab::people;
        if (tab == HomeTab::status) shown = shown && !wide;
        b->setVisible(shown);
        b->setSelected(tab == selected);
        b->setChecked(tab == selected);
    }
}

void HomeTabStrip::scheduleRecount() { recountSoon_.request(); }

void HomeTabStrip::recount() {
    const ChatController &engine = ChatController::I();
    counts_ = homeTabCounts(engine.conversations.value(), engine.groups.value(), engine.externalQueue.value());
    for (HomeTab tab : kHomeTabs) buttons_.value(tab)->setCount(counts_.of(tab));
    buttons_.value(HomeTab::status)->setDot(!StoriesStore::I().unseenAuthors().isEmpty());
}

void HomeTabStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

} // namespace zelto
