/*
 * Turns the workspace menu into a vertical strip of buttons that is narrow with icons alone or
 * wide with captions and labels. Free functions split the menu into scrolling sections and a fixed
 * bottom block and work out labels, counts and the active item; DesktopRail::rebuild() feeds the
 * results into fresh RailItem buttons. The menu, the counters and the expanded flag live in shared
 * objects whose changes lead back to rebuild(). Clicks leave through the callbacks in inputs_, and
 * the animated width decides when labels appear.
 */
#include "zelto/screens/home/desktop_rail.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/menu_badges.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/icon_names.h"

#include "framework/task.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelto {

// ---- shared helpers

QList<MenuSection> railMainSections(const std::optional<WorkspaceMenu> &menu) {
    // Bottom items are left to railBottomItems(), and items of scope "revave" are gathered from
    // whatever section they stand in into one last section. With A holding x and a "revave" item
    // y, and B holding only a bottom item, the result is A with x, then the gathered section with
    // y. Without a menu the list is empty.
    QList<MenuSection> out;
    if (!menu) return out;
    QList<MenuItemData> revave;
    for (const MenuSection &s : menu->sections) {
        MenuSection kept = s;
        kept.items.clear();
        for (const MenuItemData &item : s.items) {
            if (item.atBottom()) continue;
            if (item.scope == u"revave")
                revave << item;
            else
                kept.items << item;
        }
        // A section whose items all went elsewhere is dropped, so no caption or separator is left
        // standing over nothing.
        if (!kept.items.isEmpty()) out << std::move(kept);
    }
    if (!revave.isEmpty()) {
        MenuSection last;
        last.key = QStringLiteral("revave");
        last.title = QStringLiteral("REVAVE");
        last.items = std::move(revave);
        // Read before the section itself is appended: the separator is wanted only when another
        // section stands above.
        last.separatorBefore = !out.isEmpty();
        out << std::move(last);
    }
    return out;
}

QList<MenuItemData> railBottomItems(const std::optional<WorkspaceMenu> &menu) {
    // Three lists fix the order whatever the menu says: other items in menu order, then the
    // profile, then the settings. A menu listing settings, help, profile comes out as help,
    // profile, settings.
    QList<MenuItemData> others, profile, settings;
    if (!menu) return others;
    for (const MenuSection &s : menu->sections)
        for (const MenuItemData &item : s.items) {
            if (!item.atBottom()) continue;
            if (item.target == u"screen:profile")
                profile << item;
            else if (item.target == u"screen:settings")
                settings << item;
            else
                others << item;
        }
    return others + profile + settings;
}

int railItemCount(const MenuItemData &item) {
    // The chats and calls counts come from their own live sources, and the item's badge key is not
    // consulted for them; other items are looked up by that key.
    if (item.target == u"chat:0") return ChatController::I().unreadTotal.value();
    if (item.target == u"screen:calls") return CallHistoryBadge::I().count().value();
    return MenuBadges::I().of(item.badgeKey);
}

namespace {
bool isAgentsItem(const MenuItemData &item) {
    // An agents item is known by any of three signs: the AI screen as target, a "dm:" target, or a
    // key beginning with "ai". railItemActive() and railItemViewKey() both rely on this test, so
    // the highlight and the object name agree on what counts.
    return item.target == u"screen:ai" || item.target.startsWith(QLatin1String("dm:")) || item.key.startsWith(QLatin1String("ai"));
}

// The keyed text of `key`, when a table has one.
std::optional<QString> keyed(const QString &key) {
    if (key.isEmpty()) return std::nullopt;
    const QString text = keyedText(key);
    // keyedText() may hand the key itself back, which counts as no text here, so that the label
    // functions go on to their next fallback instead of showing a raw key.
    if (text.isEmpty() || text == key) return std::nullopt;
    return text;
}

// An unlisted target gives an empty string, which homeItemLabel() takes as a sign to try its next
// source.
QString builtInLabel(const QString &target) {
    if (target == u"chat:0") return keyedText(QStringLiteral("tab_chats"));
    if (target == u"chat:1") return keyedText(QStringLiteral("tab_groups"));
    if (target == u"chat:2") return keyedText(QStringLiteral("tab_people"));
    if (target == u"tab:4") return keyedText(QStringLiteral("tab_site"));
    if (target == u"tab:5") return keyedText(QStringLiteral("tab_context"));
    if (target == u"tab:1") return zelto::tr("Tarefas", "タスク", "Tasks");
    if (target == u"tab:2") return keyedText(QStringLiteral("nav_calendar"));
    if (target == u"screen:profile") return keyedText(QStringLiteral("menu_item_profile"));
    if (target == u"screen:settings") return keyedText(QStringLiteral("nav_settings"));
    if (target == u"screen:workspace") return zelto::tr("Minha empresa", "自社ワークスペース", "My company");
    if (target == u"screen:memory") return zelto::tr("Memória", "メモリー", "Memory");
    return {};
}

QString storiesLabel() { return zelto::tr("Stories", "ストーリー", "Stories"); }
constexpr char32_t kStoriesIcon = 58544;
constexpr char32_t kExternalIcon = 0xe0b9;
constexpr char32_t kExpandIcon = 0xe21d;   // panel-left-open
constexpr char32_t kCollapseIcon = 0xe21c; // panel-left-close
} // namespace

QString keyedText(const QString &key) {
    // The s() table has precedence; getting the key back unchanged is read as a miss, and only
    // then is w() asked.
    const QString text = s(key);
    return text != key ? text : w(key);
}

bool railItemActive(const MenuItemData &item, const QString &pageKey) {
    // Agents items are compared as the AI screen, so an item with a "dm:" target lights up while
    // the page key is "screen:ai". An empty page key stands for no open page, where the chats item
    // is the active one.
    const QString target = isAgentsItem(item) ? QStringLiteral("screen:ai") : item.target;
    if (pageKey.isEmpty()) return target == u"chat:0";
    return target == pageKey;
}

QString homeItemLabel(const MenuItemData &item) {
    // The label given by the menu wins, then the text for its label key, then the built-in text of
    // its target. The item's key is the last resort, so an unknown item can still be told apart.
    if (!item.label.isEmpty()) return item.label;
    if (auto text = keyed(item.labelKey)) return *text;
    if (QString text = builtInLabel(item.target); !text.isEmpty()) return text;
    if (item.key.startsWith(QLatin1String("ai"))) return zelto::tr("Assistente de IA", "AIアシスタント", "AI assistant");
    return item.key;
}

QString railSectionLabel(const MenuSection &section) {
    if (!section.title.isEmpty()) return section.title;
    if (auto text = keyed(section.titleKey)) return *text;
    if (section.key == u"zelto") return keyedText(QStringLiteral("menu_section_zelto"));
    if (section.key == u"account") return keyedText(QStringLiteral("menu_section_account"));
    return section.key;
}

QString railItemViewKey(const MenuItemData &item, const QString &prefix) {
    // Calls and agents items get fixed names that ignore the prefix. The rail uses the result as
    // the button's object name, so changing one breaks lookups by that name.
    if (item.target == u"screen:calls") return QStringLiteral("calls-rail");
    if (isAgentsItem(item)) return QStringLiteral("agents-rail");
    return prefix + item.key;
}

// ---- one item

namespace {
class BlueDot : public QWidget {
public:
    explicit BlueDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("stories-rail-dot"));
        setFixedSize(8, 8);
        // The dot lies on top of the button, so without this it would take the hover and clicks
        // meant for the item beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kPrimaryBright);
        p.drawEllipse(rect());
    }
};
constexpr int kIconBox = 56;  // the icon is centred in the collapsed width
} // namespace

RailItem::RailItem(Look look, QWidget *parent) : QPushButton(parent), look_(std::move(look)) {
    setFlat(true);
    // paintEvent() draws the label itself and does not call the base class, so this text is not
    // what appears on screen; it still gives the button its name for accessibility.
    setText(look_.label);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    badge_ = new UnreadBadge(look_.count, true, true, this);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (look_.avatar) {
        const std::optional<ChatUser> &user = Session::I().user();
        Avatar::Fields f;
        f.url = user ? user->avatarUrl : QString();
        f.name = user ? user->name : QString();
        f.size = AvatarSize::xs;
        if (user) {
            f.seed = Json(user->id);
            f.userId = user->id;
        }
        avatar_ = new Avatar(f, this);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (look_.dot) dot_ = new BlueDot(this);
    QPointer<RailItem> self(this);
    // The conditions are checked again when the delay ends, since by then the labels may have been
    // shown, which empties the tooltip, or the pointer may have moved away.
    tip_.setCallback([self] {
        if (!self || self->toolTip().isEmpty() || !self->underMouse()) return;
        const QFontMetrics fm(QToolTip::font());
        // The position is taken from the item's top edge, one text line plus 12 pixels higher:
        // with a font 16 pixels high, 28 pixels above the item.
        QToolTip::showText(self->mapToGlobal(QPoint(0, -fm.height() - 12)), self->toolTip(), self);
    });
    setLabelsShown(false);
}

// The item runs its own tooltip delay: entering starts it, while leaving, pressing or hiding
// cancels it and takes down a tip already shown. Apart from the swallowed ToolTip event,
// everything still reaches QPushButton, which needs the same events for its hover and pressed
// state.
bool RailItem::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::ToolTip: return true;  // shown by the item's own delay below
    case QEvent::Enter:
        if (!toolTip().isEmpty()) tip_.start(kTipDelay);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        tip_.stop();
        QToolTip::hideText();
        break;
    default: break;
    }
    return QPushButton::event(event);
}

// Switches between the collapsed and the labelled look. place() has to run before the repaint,
// because paintEvent() ends the label at the badge's position. With a count of 3, a collapsed item
// labelled "Chats" has the tooltip "Chats · 3"; with 0 it is just "Chats".
void RailItem::setLabelsShown(bool shown) {
    labels_ = shown;
    // Collapsed: the label (and the count) as the tooltip.
    setToolTip(shown ? QString()
                     : look_.count > 0 ? look_.label + QStringLiteral(" · ") + QString::number(look_.count)
                                       : look_.label);
    badge_->setVisible(look_.count > 0);
    place();
    update();
}

void RailItem::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    // With labels shown the badge is aligned to the right edge, so it has to follow each step of
    // the width animation.
    place();
}

void RailItem::place() {
    // The same rectangle is computed in paintEvent(), and the two must stay equal or the avatar,
    // badge and dot drift off the glyph. With a box of 56 it starts at x 18 and its right() is 37.
    const QRect icon((kIconBox - 20) / 2, (height() - 20) / 2, 20, 20);
    if (avatar_) avatar_->move(icon.center().x() - avatar_->width() / 2, icon.center().y() - avatar_->height() / 2);
    const QSize b = badge_->sizeHint();
    badge_->resize(b);
    if (labels_) {
        // The 18 pixels keep the badge clear of the external mark, for which paintEvent() reserves
        // the same amount.
        const int right = width() - 10 - (look_.external ? 18 : 0);
        badge_->move(right - b.width(), (height() - b.height()) / 2);
    } else {
        // Over the icon's upper right corner: the badge ends at x 51, so one 18 pixels wide starts
        // at 33. The min keeps it inside an item narrower than that, and the max keeps it from
        // rising above the top edge.
        badge_->move(std::min(icon.right() + 8 - b.width() + 6, width() - b.width()), std::max(0, icon.top() - 6));
    }
    if (dot_) dot_->move(icon.right() - 4, icon.top() - 2);
}

void RailItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = palette::kPrimary;
    if (look_.highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kBlueTint);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
        p.setBrush(blue);
        p.drawRect(QRectF(0, 6, 3, height() - 12));
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kTint);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    }
    const QColor color = look_.highlighted ? blue : palette::kSlate;
    const QRect icon((kIconBox - 20) / 2, (height() - 20) / 2, 20, 20);
    // With an avatar the child widget fills the icon's place, so no glyph is drawn under it.
    if (!avatar_) {
        p.setPen(color);
        p.setFont(lucideFont(19));
        p.drawText(icon, Qt::AlignCenter, lucideGlyph(look_.icon));
    }
    if (!labels_) return;
    // The label starts at x 50, a little inside the icon's box, which leaves about 12 pixels after
    // the glyph.
    const int left = kIconBox - 6;
    int right = width() - 10;
    if (look_.external) {
        p.setPen(palette::kMuted);
        p.setFont(lucideFont(13));
        p.drawText(QRect(right - 14, 0, 14, height()), Qt::AlignCenter, lucideGlyph(kExternalIcon));
        right -= 18;
    }
    // The badge already stands left of the external mark, so its x replaces the limit worked out
    // so far. In an external item 220 wide with a badge 20 wide, the badge starts at 172 and the
    // label ends at 166, leaving it 116 pixels.
    if (badge_->isVisible()) right = badge_->x() - 6;
    const QFont f = kitFont(13, look_.highlighted ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(look_.highlighted ? blue : palette::kInk);
    // Clamped at zero because a narrow item with a wide badge would otherwise give the text a
    // negative width.
    const QRect text(left, 0, std::max(0, right - left), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(look_.label, Qt::ElideRight, text.width()));
}

// ---- the rail

namespace {
class RailSeparator : public QWidget {
public:
    // The inset is the gap left at both ends of the line, which is one pixel high in the middle of
    // the 9-pixel strip.
    explicit RailSeparator(QWidget *parent, int inset = 10) : QWidget(parent), inset_(inset) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(inset_, 4, width() - 2 * inset_, 1), palette::kBorder);
    }

private:
    int inset_;
};

} // namespace

DesktopRail::DesktopRail(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), width_([this](double w) { onWidth(w); }) {
    setObjectName(QStringLiteral("home-rail"));
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(bg);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(0);

    header_ = new QWidget(this);
    auto *head = new QHBoxLayout(header_);
    head->setContentsMargins(12, 0, 8, 8);
    logo_ = brandLogo(20, header_);
    logo_->setObjectName(QStringLiteral("rail-logo"));
    head->addWidget(logo_);
    head->addStretch(1);
    toggle_ = new QToolButton(header_);
    toggle_->setObjectName(QStringLiteral("rail-toggle"));
    toggle_->setAutoRaise(true);
    toggle_->setFont(lucideFont(18));
    toggle_->setText(lucideGlyph(kExpandIcon));
    toggle_->setFixedSize(32, 32);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setStyleSheet(QStringLiteral("QToolButton { color: #475569; border: none; border-radius: 8px; }"
                                          "QToolButton:hover { background: #F1F5F9; }"));
    connect(toggle_, &QToolButton::clicked, this, &DesktopRail::onToggle);
    head->addWidget(toggle_);
    box->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the list take the width of the viewport, so the items stretch along with the rail while
    // it is animated.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar would take its width out of the narrow rail and cut the icons'
    // badges; the wheel still scrolls a menu taller than the window.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    box->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) { keepScrollPlace(max); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Only moves made by the user are remembered. keepScrollPlace() sets placing_ while it
        // moves the bar, since recording a clamped value would lose the real place: with 120 kept
        // and a range of 40 the bar stands at 40, and it returns to 120 once the range allows it.
        if (!placing_) keepScroll_ = value;
    });
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("rail-bottom"));
    // Passing the parent installs the layout on bottom_; rebuild() fetches it back through
    // layout() and casts it to QVBoxLayout, so its type must not change.
    new QVBoxLayout(bottom_);
    bottom_->layout()->setContentsMargins(0, 0, 0, 8);
    bottom_->layout()->setSpacing(0);
    box->addWidget(bottom_);

    // Set only after the header, scroll area and bottom block exist, because the width callback
    // can lead to rebuild(), which uses all of them.
    const bool expanded = DesktopPane::I().railExpanded().value();
    width_.jumpTo(expanded ? kExpandedWidth : kCollapsedWidth);

    // Anything the rail shows: one rebuild per event-loop turn.
    auto later = [this](const auto &) { rebuildSoon_.request(); };
    DesktopPane &pane = DesktopPane::I();
    pane.railExpanded().listen(this, [this](bool on) {
        // Collapsing drops the labels at once; expanding shows them past 200.
        if (!on && labels_) {
            // Cleared before the animation starts, so that onWidth() finds labels_ already right
            // on the way down and does not rebuild again.
            labels_ = false;
            rebuild();
        }
        width_.animateTo(on ? kExpandedWidth : kCollapsedWidth, kAnimation);
    });
    MenuStore::I().menu().listen(this, later);
    MenuBadges::I().counts().listen(this, later);
    ChatController::I().unreadTotal.listen(this, later);
    CallHistoryBadge::I().count().listen(this, later);
    StoriesStore::I().enabled().listen(this, later);
    connect(&pane, &DesktopPane::changed, this, [this, later] {
        const QString key = DesktopPane::I().currentPageKey();
        // The last key seen is kept in a dynamic property, and only a different key refreshes the
        // counters and asks for a rebuild.
        if (property("pageKey").toString() != key) {
            setProperty("pageKey", key);
            // The page changed: the counters may have moved with it.
            framework::detach(MenuBadges::I().refresh(), QStringLiteral("menu badges"));
            later(0);
        }
    });
    // Records the starting page, so a first signal that leaves the page alone is not mistaken for
    // a page change.
    setProperty("pageKey", pane.currentPageKey());
    // Badge polling follows the application's state; it is not stopped here
    // when the rail goes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        // The inactive state matches neither branch, so an application that merely loses the focus
        // keeps polling.
        if (state == Qt::ApplicationActive)
            MenuBadges::I().start();
        else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
            MenuBadges::I().stop();
    });
    // The load is detached and not waited for. The rebuild() below draws whatever menu is there at
    // that moment, possibly none, and the menu listener brings the rail up to date when the value
    // changes.
    framework::detach(MenuStore::I().load(), QStringLiteral("workspace menu"));
    MenuBadges::I().start();
    rebuild();
}

DesktopRail::~DesktopRail() = default;

QSize DesktopRail::sizeHint() const { return {static_cast<int>(width_.value()), 600}; }

void DesktopRail::setStories(std::function<void()> stories, bool active) {
    const bool had = static_cast<bool>(inputs_.stories);
    inputs_.stories = std::move(stories);
    // The new callback has been stored by now even when nothing is rebuilt: the button's click
    // handler reads inputs_.stories at the time of the click, so replacing one callback by another
    // needs no new button.
    if (had == static_cast<bool>(inputs_.stories) && inputs_.storiesActive == active) return;
    inputs_.storiesActive = active;
    rebuild();
}

void DesktopRail::onToggle() {
    // Only the shared flag changes here; the listener set up in the constructor runs the
    // animation, so a change made elsewhere behaves the same.
    auto &expanded = DesktopPane::I().railExpanded();
    expanded.set(!expanded.value());
}

void DesktopRail::onWidth(double w) {
    setFixedWidth(static_cast<int>(std::lround(w)));
    // Both conditions are needed: the width alone would show labels during the first part of a
    // collapse. The early return below limits rebuilding to the step at which the answer flips,
    // not each frame of the animation.
    const bool labels = DesktopPane::I().railExpanded().value() && w >= kLabelsFrom;
    if (labels == labels_) return;
    labels_ = labels;
    rebuild();
}

void DesktopRail::keepScrollPlace(int maximum) {
    // The rollback restores the earlier value instead of clearing the flag, so a call arriving
    // while rebuild() swaps the lists leaves placing_ set for the rest of the swap.
    const QScopedValueRollback placing(placing_, true);
    scroll_->verticalScrollBar()->setValue(std::min(keepScroll_, maximum));
}

// Replaces the buttons of both blocks with new ones made from the current shared values, so no
// item has to be updated in place. Only the scroll position is carried over; whatever else a
// button held is lost.
void DesktopRail::rebuild() {
    logo_->setVisible(labels_);
    toggle_->setText(lucideGlyph(labels_ ? kCollapseIcon : kExpandIcon));
    toggle_->setToolTip(labels_ ? zelto::tr("Recolher menu", "メニューを閉じる", "Collapse menu")
                                : zelto::tr("Expandir menu", "メニューを開く", "Expand menu"));
    static_cast<QHBoxLayout *>(header_->layout())->setContentsMargins(labels_ ? 12 : 0, 0, labels_ ? 8 : 0, 8);
    static_cast<QHBoxLayout *>(header_->layout())->setAlignment(toggle_, labels_ ? Qt::AlignRight : Qt::AlignHCenter);

    const std::optional<WorkspaceMenu> &menu = MenuStore::I().menu().value();
    const DesktopPane &pane = DesktopPane::I();
    const QString pageKey = pane.currentPage() ? pane.currentPageKey() : QString();
    const bool storiesOn = static_cast<bool>(inputs_.stories);
    // Stories can be lit only while no page is open. In that case railItemActive() would also
    // report the chats item, so makeItem takes the highlight away from it and just one of the two
    // is lit.
    const bool storiesHighlighted = storiesOn && inputs_.storiesActive && pageKey.isEmpty();

    auto makeItem = [this, &pageKey, storiesHighlighted](const MenuItemData &item, QWidget *parent, const QString &prefix) {
        RailItem::Look look;
        look.avatar = item.target == u"screen:profile";
        look.icon = iconForFa(item.icon);
        look.label = inputs_.label ? inputs_.label(item) : homeItemLabel(item);
        look.count = railItemCount(item);
        look.external = item.external;
        look.highlighted = railItemActive(item, pageKey) && !(item.target == u"chat:0" && storiesHighlighted);
        auto *b = new RailItem(look, parent);
        b->setObjectName(railItemViewKey(item, prefix));
        b->setLabelsShown(labels_);
        // The item is captured by value, because the menu it came from may be replaced while the
        // button still exists.
        connect(b, &QPushButton::clicked, this, [this, item] {
            if (inputs_.open) inputs_.open(item);
        });
        return b;
    };
    auto makeStories = [this, storiesHighlighted](QWidget *parent) {
        RailItem::Look look;
        look.icon = kStoriesIcon;
        look.label = storiesLabel();
        look.highlighted = storiesHighlighted;
        look.dot = !StoriesStore::I().unseenAuthors().isEmpty();
        auto *b = new RailItem(look, parent);
        b->setObjectName(QStringLiteral("stories-rail"));
        b->setLabelsShown(labels_);
        if (!labels_) b->setToolTip(look.label);
        connect(b, &QPushButton::clicked, this, [this] {
            if (inputs_.stories) inputs_.stories();
        });
        return b;
    };

    // The main list, built afresh.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("rail-list"));
    auto *box = new QVBoxLayout(list);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    const QList<MenuSection> sections = railMainSections(menu);
    // The whole menu is searched before anything is added: the stories button goes right below the
    // chats item, and only if there is none does it open the first section. A menu without
    // sections shows no stories button.
    bool hasChats = false;
    for (const MenuSection &s : sections)
        for (const MenuItemData &i : s.items) hasChats = hasChats || i.target == u"chat:0";
    for (int si = 0; si < sections.size(); ++si) {
        const MenuSection &section = sections[si];
        if (section.separatorBefore) {
            auto *sep = new RailSeparator(list);
            sep->setObjectName(section.key == u"revave" ? QStringLiteral("rail-revave-separator")
                                                        : QStringLiteral("rail-separator"));
            box->addWidget(sep);
        }
        if (labels_) {
            auto *caption = new QLabel(railSectionLabel(section).toUpper(), list);
            caption->setObjectName(QStringLiteral("rail-section-") + section.key);
            caption->setFont(kitFont(10, QFont::DemiBold, 0.8));
            caption->setStyleSheet(QStringLiteral("color: #94A3B8;"));
            caption->setContentsMargins(16, 10, 12, 4);
            box->addWidget(caption);
        } else if (si > 0 && !section.separatorBefore) {
            // Without captions a line has to mark where a section starts. The first section needs
            // none, and one with separatorBefore has already received its own above.
            box->addWidget(new RailSeparator(list, 14));
        }
        if (storiesOn && !hasChats && si == 0) box->addWidget(makeStories(list));
        for (const MenuItemData &item : section.items) {
            box->addWidget(makeItem(item, list, QStringLiteral("rail-")));
            if (storiesOn && item.target == u"chat:0") box->addWidget(makeStories(list));
        }
    }
    box->addStretch(1);
    // The new list keeps the place the user scrolled the old one to: the swap
    // puts the bar at the top, and the range shrinks and grows again over the
    // next layout passes, which may come after the user scrolled again.
    {
        const QScopedValueRollback placing(placing_, true);
        // setWidget() deletes the widget it replaces on the spot; taking the old list out first
        // leaves its end to retireWidget().
        if (QWidget *old = scroll_->takeWidget()) retireWidget(old);
        scroll_->setWidget(list);
    }
    // Needed besides the rangeChanged connection: when the new list is as tall as the old one the
    // range stays the same and no signal arrives to restore the place.
    keepScrollPlace(scroll_->verticalScrollBar()->maximum());

    // The bottom block, outside the scrolling list.
    auto *bottomBox = static_cast<QVBoxLayout *>(bottom_->layout());
    // takeAt() hands over the layout item, and deleting that does not delete the widget it holds,
    // so the two are disposed of separately.
    while (QLayoutItem *it = bottomBox->takeAt(0)) {
        if (QWidget *w = it->widget()) retireWidget(w);
        delete it;
    }
    const QList<MenuItemData> bottomItems = railBottomItems(menu);
    // Hidden when empty, so that its bottom margin takes no height from the scrolling list.
    bottom_->setVisible(!bottomItems.isEmpty());
    if (!bottomItems.isEmpty()) {
        bottomBox->addWidget(new RailSeparator(bottom_));
        for (const MenuItemData &item : bottomItems) bottomBox->addWidget(makeItem(item, bottom_, QStringLiteral("rail-")));
    }
}

} // namespace zelto
