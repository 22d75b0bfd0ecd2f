/*
 * Draws the app's side menu: a fixed logo header, a scrolling list of collapsible sections, and a
 * bottom block that ends with sign-out. The constructor creates the frame once and listens to the
 * menu, badge, unread and call counters; their changes go through rebuildSoon_, while a section
 * click rebuilds directly. rebuild() creates the list anew from the stores and then calls
 * rebuildBottom(), so state that must survive, such as which sections are open, lives in expanded_
 * and not in widgets. Clicks on menu items are passed to the open_ callback, and only sign-out is
 * carried out here.
 */
#include "zelto/screens/home/app_drawer.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/desktop/menu_badges.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/desktop_rail.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/icon_names.h"
#include "zelto/widgets/item_menu.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kGlyphChevronDown = 0xe06d;
constexpr char32_t kGlyphChevronRight = 0xe06f;
constexpr char32_t kGlyphExternal = 0xe0b9;
constexpr char32_t kGlyphError = 57747;

// The label lets mouse events through, so a click on the glyph reaches the button under it. The
// parent may be null when drawerRow() adopts the label afterwards.
QWidget *glyphLabel(char32_t glyph, int size, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(glyph), parent);
    l->setFont(lucideFont(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Without a signed-in user the avatar gets an empty name and address, and seed and userId keep
// their defaults.
QWidget *userAvatar(QWidget *parent) {
    const std::optional<ChatUser> &user = Session::I().user();
    Avatar::Fields f;
    f.url = user ? user->avatarUrl : QString();
    f.name = user ? user->name : QString();
    f.size = AvatarSize::xs;
    if (user) {
        f.seed = Json(user->id);
        f.userId = user->id;
    }
    auto *a = new Avatar(f, parent);
    a->setAttribute(Qt::WA_TransparentForMouseEvents);
    return a;
}

// A row of the drawer: leading mark, label, count, external mark.
QPushButton *drawerRow(QWidget *leading, const QString &label, int count, bool external, bool compact, QWidget *parent) {
    auto *row = new QPushButton(parent);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(compact ? 38 : 42);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; background: transparent; }"
                                      "QPushButton:hover { background: #F1F5F9; }"));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(14, 0, 12, 0);
    box->setSpacing(12);
    // Callers create the leading widget without a parent; from here on the row owns it and deletes
    // it with itself.
    leading->setParent(row);
    box->addWidget(leading);
    // The text is a child label instead of the button's own text, so that it can be elided and
    // share the row with the badge. Its stretch of 1 takes the free width and pushes the badge and
    // the external mark to the right edge.
    auto *text = new ElidedLabel(label, row);
    text->setObjectName(QStringLiteral("drawer-row-label"));
    text->setFont(kitFont(compact ? 13 : 14));
    text->setStyleSheet(QStringLiteral("color: #1E293B; background: transparent;"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(text, 1);
    // A count of zero or less draws no badge at all.
    if (count > 0) {
        auto *badge = new UnreadBadge(count, false, false, row);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(badge);
    }
    if (external) box->addWidget(glyphLabel(kGlyphExternal, 13, palette::kMuted, row));
    return row;
}

// A thin line with its own spacing: of the 9 pixels, 4 stay free above, 1 is drawn at y = 4 and 4
// stay free below. The layouts around it use zero spacing, so the height and the line offset have
// to change together.
class DrawerSeparator : public QWidget {
public:
    explicit DrawerSeparator(QWidget *parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(0, 4, width(), 1), palette::kBorder);
    }
};

} // namespace

AppDrawer::AppDrawer(std::function<void(const MenuItemData &)> open, std::function<QString(const MenuItemData &)> label,
                     QWidget *parent)
    : QWidget(parent), open_(std::move(open)), label_(std::move(label)) {
    setObjectName(QStringLiteral("app-drawer"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("drawer-header"));
    // The id selector keeps the background and the border on the header itself; a rule without it
    // would also reach the logo inside.
    header->setStyleSheet(QStringLiteral("#drawer-header { background: #F8FAFC; border-bottom: 1px solid #E2E8F0; }"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *head = new QHBoxLayout(header);
    head->setContentsMargins(20, 22, 20, 18);
    QLabel *logo = brandLogo(30, header);
    logo->setObjectName(QStringLiteral("drawer-logo"));
    head->addWidget(logo);
    head->addStretch(1);
    box->addWidget(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(scroll_, 1);
    bottom_ = new QWidget(this);
    auto *bottomBox = new QVBoxLayout(bottom_);
    bottomBox->setContentsMargins(8, 0, 8, 8);
    bottomBox->setSpacing(0);
    box->addWidget(bottom_);

    // The generic parameter lets one callback serve all the listeners, whose values have different
    // types. The value is ignored because rebuild() reads the stores again.
    auto later = [this](const auto &) { rebuildSoon_.request(); };
    MenuStore &store = MenuStore::I();
    store.menu().listen(this, later);
    store.loading().listen(this, later);
    store.error().listen(this, later);
    MenuBadges::I().counts().listen(this, later);
    ChatController::I().unreadTotal.listen(this, later);
    CallHistoryBadge::I().count().listen(this, later);
    // Fills the drawer right away from what the stores hold now, without waiting for a first
    // change.
    rebuild();
}

// Stores the opposite of the current state under the section's key, replacing an earlier entry.
// The header button that was clicked is itself replaced by the rebuild, so it could not keep the
// state.
void AppDrawer::toggleSection(const QString &sectionId) {
    expanded_.insert(sectionId, !expanded(sectionId));
    rebuild();
}

// Chooses one of three views. No menu while loading gives the spinner, even if an older error is
// still set. A menu that is present is shown even during a reload or after an error. The retry
// view needs all three: no menu, no loading and an error.
void AppDrawer::rebuild() {
    MenuStore &store = MenuStore::I();
    const std::optional<WorkspaceMenu> &menu = store.menu().value();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("drawer-list"));
    auto *box = new QVBoxLayout(area);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(0);

    if (!menu && store.loading().value()) {
        auto *spinner = new Spinner(24, {}, area);
        spinner->setObjectName(QStringLiteral("drawer-spinner"));
        box->addStretch(1);
        box->addWidget(spinner, 0, Qt::AlignCenter);
        box->addStretch(1);
    } else if (menu || !store.error().value()) {
        // Also reached with no menu, no loading and no error, so railMainSections() has to be
        // given the optional itself and not its content.
        const QList<MenuSection> sections = railMainSections(menu);
        if (sections.isEmpty()) {
            auto *empty = new EmptyState(keyedText(QStringLiteral("menu_empty")), {}, nullptr, area);
            empty->setObjectName(QStringLiteral("drawer-empty"));
            box->addWidget(empty);
        }
        for (const MenuSection &section : sections) {
            if (section.separatorBefore) {
                auto *sep = new DrawerSeparator(area);
                sep->setObjectName(QStringLiteral("drawer-revave-separator"));
                box->addWidget(sep);
            }
            const bool open = expanded(section.key);
            auto *head = new QPushButton(area);
            head->setObjectName(QStringLiteral("drawer-section-") + section.key);
            head->setFlat(true);
            head->setFixedHeight(34);
            head->setCursor(Qt::PointingHandCursor);
            head->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            auto *row = new QHBoxLayout(head);
            row->setContentsMargins(14, 0, 10, 0);
            row->setSpacing(6);
            auto *caption = new QLabel(railSectionLabel(section).toUpper(), head);
            caption->setObjectName(QStringLiteral("drawer-section-label"));
            caption->setFont(kitFont(11, QFont::DemiBold, 0.8));
            caption->setStyleSheet(QStringLiteral("color: #64748B; background: transparent;"));
            caption->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(caption);
            auto *count = new QLabel(QString::number(section.items.size()), head);
            // This is the number of entries in the section, not of unread items; unread counts
            // appear as badges on the rows.
            count->setObjectName(QStringLiteral("drawer-section-count"));
            count->setFont(kitFont(11));
            count->setStyleSheet(QStringLiteral("color: #94A3B8; background: transparent;"));
            count->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(count);
            row->addStretch(1);
            QWidget *chevron = glyphLabel(open ? kGlyphChevronDown : kGlyphChevronRight, 16, palette::kMuted, head);
            chevron->setObjectName(QStringLiteral("drawer-section-chevron"));
            // Puts the open state on the widget as a property, so it can be read without comparing
            // glyphs.
            chevron->setProperty("expanded", open);
            row->addWidget(chevron);
            // The click comes long after this function has returned, when the local list behind
            // section no longer exists, so the key is copied. The item rows below capture item by
            // value for the same reason.
            const QString id = section.key;
            connect(head, &QPushButton::clicked, this, [this, id] { toggleSection(id); });
            box->addWidget(head);
            // A closed section creates no row widgets: with 5 items it adds 1 button when closed
            // and 6 when open.
            if (!open) continue;
            for (const MenuItemData &item : section.items) {
                QPushButton *r = drawerRow(glyphLabel(iconForFa(item.icon), 18, palette::kSlate, nullptr),
                                           label_ ? label_(item) : homeItemLabel(item), railItemCount(item), item.external,
                                           false, area);
                r->setObjectName(railItemViewKey(item, QStringLiteral("drawer-")));
                connect(r, &QPushButton::clicked, this, [this, item] {
                    if (open_) open_(item);
                });
                box->addWidget(r);
            }
        }
        box->addStretch(1);
    } else {
        auto *retry = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"));
        retry->setObjectName(QStringLiteral("drawer-retry"));
        // Only starts the load. The listeners set up in the constructor bring the new state into
        // the drawer.
        connect(retry, &QPushButton::clicked, this,
                [] { framework::detach(MenuStore::I().load(true), QStringLiteral("workspace menu")); });
        auto *error = new EmptyState(keyedText(QStringLiteral("menu_error_title")), kGlyphError, retry, area);
        error->setObjectName(QStringLiteral("drawer-error"));
        box->addStretch(1);
        box->addWidget(error);
        box->addStretch(1);
    }
    // takeWidget() must come before setWidget(), which would delete the old list on the spot. A
    // section click gets here from inside the clicked signal of a button in that list, so the
    // button has to outlive this call; retireWidget() takes charge of the old list instead.
    if (QWidget *old = scroll_->takeWidget()) retireWidget(old);
    scroll_->setWidget(area);
    // The bottom block depends on the same menu and on the session user, so it is renewed together
    // with the list.
    rebuildBottom();
}

void AppDrawer::rebuildBottom() {
    auto *box = static_cast<QVBoxLayout *>(bottom_->layout());
    // takeAt() gives up ownership of the layout item, and deleting the item does not delete its
    // widget, so both are handled here. The loop ends when the layout is empty and takeAt()
    // returns null.
    while (QLayoutItem *it = box->takeAt(0)) {
        if (QWidget *w = it->widget()) retireWidget(w);
        delete it;
    }
    const std::optional<ChatUser> &user = Session::I().user();
    const QList<MenuItemData> items = railBottomItems(MenuStore::I().menu().value());
    // With two items the block reads separator, two rows, separator, sign-out. With none, this
    // first separator is left out and only the one above sign-out remains.
    if (!items.isEmpty()) box->addWidget(new DrawerSeparator(bottom_));
    for (const MenuItemData &item : items) {
        const bool profile = item.target == u"screen:profile";
        QWidget *leading = profile ? userAvatar(nullptr) : glyphLabel(iconForFa(item.icon), 18, palette::kSlate, nullptr);
        // The profile row shows the user's own name; if nobody is signed in, it falls back to the
        // label used for other items.
        const QString title = profile && user ? user->name : (label_ ? label_(item) : homeItemLabel(item));
        QPushButton *r = drawerRow(leading, title, 0, false, true, bottom_);
        r->setObjectName(QStringLiteral("drawer-") + item.key);
        connect(r, &QPushButton::clicked, this, [this, item] {
            if (open_) open_(item);
        });
        box->addWidget(r);
    }
    box->addWidget(new DrawerSeparator(bottom_));
    QPushButton *out =
        drawerRow(glyphLabel(lucide::kLogOut, 18, QColor(0xB9, 0x1C, 0x1C), nullptr), keyedText(QStringLiteral("common_logout")), 0, false, true,
                  bottom_);
    out->setObjectName(QStringLiteral("home-sign-out"));
    out->setText(keyedText(QStringLiteral("common_logout")));  // drawn by the row's label
    // The word is already drawn by the child label, so the button's own text is made transparent
    // to avoid drawing it twice. The rule is appended to the existing sheet because
    // setStyleSheet() replaces the old one, and the border and hover rules would be lost.
    out->setStyleSheet(out->styleSheet() + QStringLiteral("QPushButton { color: transparent; }"));
    connect(out, &QPushButton::clicked, this,
            [this] { framework::detach(signOut(QPointer<QWidget>(this)), QStringLiteral("sign out")); });
    box->addWidget(out);
}

// Accepting the press stops it from travelling on to the parent widget, so a click on an empty
// part of the drawer has no effect behind it.
void AppDrawer::mousePressEvent(QMouseEvent *event) { event->accept(); }

void AppDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The white fill comes first, then the border over the last pixel column; a width of 300 would
    // put it at x = 299.
    p.fillRect(QRect(width() - 1, 0, 1, height()), palette::kBorder);
}

// Asks first, and a "no" leaves everything as it was. Nothing after the dialog uses a member of
// the drawer, only singletons, so the remaining steps do not depend on the drawer still being
// there.
QCoro::Task<void> AppDrawer::signOut(QPointer<QWidget> context) {
    auto ask = confirmDialog(context.data(),
                             zelto::tr("Sair do ZELTO neste aparelho?", "この端末でZELTOからログアウトしますか？",
                                       "Sign out of ZELTO on this device?"),
                             keyedText(QStringLiteral("common_logout")), true);
    const bool yes = co_await std::move(ask);
    if (!yes) co_return;
    auto stop = ChatController::I().stop();
    // Waits until the controller's stop has finished before the stores are cleared and the session
    // ends, so the steps run strictly one after another.
    co_await std::move(stop);
    // The menu and stories stores are singletons that live on after sign-out, so they are cleared
    // here and do not carry one account's content into the next session.
    MenuStore::I().clear();
    StoriesStore::I().clear();
    auto logout = Session::I().logout();
    co_await std::move(logout);
}

} // namespace zelto
