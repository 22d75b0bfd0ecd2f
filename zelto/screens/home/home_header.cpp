/*
 * Builds the bar at the top of the home column and runs the two menus that start from its avatar.
 * Listeners on ChatController, MenuStore and Session feed refreshUser and refreshAssistant, which
 * write the current state into the child widgets. The unread badge lies outside the row layout, so
 * placeBadge has to follow the avatar box whenever it moves. A left click on the box reaches
 * eventFilter, which starts presenceMenu; that coroutine either updates the presence, opens a
 * screen through Routes or goes on to languageSheet. Both coroutines hold the widget weakly, since
 * it can be destroyed while a menu is open.
 */
#include "zelto/screens/home/home_header.h"

#include "zelto/l10n/app_lang.h"
#include "orvane_lang_picker/list.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/desktop_rail.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/item_menu.h"

#include "framework/task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zelto {

// Two manual values are renamed on the way: "available" gives "online" and "invisible" gives
// "offline". A manual value outside the four tested here, the empty one included, falls through to
// presenceState().
std::optional<QString> myPresence(const std::optional<ChatUser> &user) {
    if (!user) return std::nullopt;
    const QString &manual = user->manualPresence;
    if (manual == u"available") return QStringLiteral("online");
    if (manual == u"away") return QStringLiteral("away");
    if (manual == u"busy") return QStringLiteral("busy");
    if (manual == u"invisible") return QStringLiteral("offline");
    return user->presenceState().value_or(QStringLiteral("online"));
}

// The ids made here are a contract with presenceMenu, which compares them literally: "p:" plus a
// presence value, or one of "lang", "profile" and "settings". A new entry needs a branch there as
// well.
QList<SheetAction> presenceMenuEntries(const QString &manualPresence) {
    // No manual choice counts as "auto", so the first row is checked then. A value that matches no
    // row leaves the five rows unchecked.
    const QString current = manualPresence.isEmpty() ? QStringLiteral("auto") : manualPresence;
    struct Row {
        const char *value;
        const char *key;
        char32_t icon;
    };
    static constexpr Row rows[] = {{"auto", "status_auto", 58386},
                                   {"available", "status_available", 57462},
                                   {"away", "status_away", 57462},
                                   {"busy", "status_busy", 57462},
                                   {"invisible", "status_invisible", 57462}};
    QList<SheetAction> out;
    for (const Row &r : rows) {
        const bool checked = current == QLatin1String(r.value);
        const QString label = keyedText(QLatin1String(r.key));
        // For "away" the id is "p:away". When it is the current value, the label gets a leading
        // check mark and the row's own icon is replaced.
        out << SheetAction{QStringLiteral("p:") + QLatin1String(r.value), checked ? QStringLiteral("✓ ") + label : label,
                           checked ? char32_t(57894) : r.icon, false, QString()};
    }
    out << SheetAction{QStringLiteral("lang"), keyedText(QStringLiteral("menu_language")), char32_t(57598), false, QString()};
    out << SheetAction{QStringLiteral("profile"), keyedText(QStringLiteral("menu_item_profile")), char32_t(57759), false, QString()};
    out << SheetAction{QStringLiteral("settings"), keyedText(QStringLiteral("menu_settings")), char32_t(57684), false, QString()};
    return out;
}

// The list is built on the first call and kept, so the returned reference stays valid for later
// callers.
const QStringList &languageSheetCodes() {
    static const QStringList codes{QStringLiteral("pt"), QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("tl"),
                                   QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};
    return codes;
}

namespace {

constexpr char32_t kMenuIcon = 57621;
constexpr char32_t kAssistantIcon = 57787;
constexpr char32_t kNewChatIcon = 57714;

// The language list: one row per code with its flag, the current one
// highlighted and checked and holding the keyboard focus. A pick closes the
// sheet with the code.
QWidget *languageList(const QString &current, QWidget *parent) {
    // The pick callback must name the list, yet it is handed to the list's constructor, before the
    // list exists. The shared holder bridges that: the callback keeps a copy and the pointer is
    // filled in right after construction. As a QPointer it turns null if the list is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    const auto pick = [holder](const QString &code) {
        // The code becomes the result of the sheet, which languageSheet receives as `picked`.
        if (*holder) closeDialog(*holder, code);
    };
    auto *list = new orvane_lang_picker::OrvaneLangList({current, languageSheetCodes(), pick, {}, 26, true}, parent);
    list->setObjectName(QStringLiteral("lang-list"));
    *holder = list;
    return list;
}

} // namespace

// The callbacks in `actions` may be left empty: each button tests its own before calling it.
HomeHeader::HomeHeader(Actions actions, QWidget *parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("home-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 8, 11);
    row->setSpacing(0);
    menu_ = new IconBtn(kMenuIcon, [this] { if (actions_.openDrawer) actions_.openDrawer(); }, keyedText(QStringLiteral("menu_open")),
                        36, 18, false, {}, this);
    menu_->setObjectName(QStringLiteral("home-menu"));
    row->addWidget(menu_);
    row->addSpacing(4);

    avatarBox_ = new QWidget(this);
    avatarBox_->setObjectName(QStringLiteral("home-avatar"));
    avatarBox_->setCursor(Qt::PointingHandCursor);
    // The box is a plain QWidget without a click signal, so eventFilter picks up its mouse
    // release, and also the moves and resizes that the badge must follow.
    avatarBox_->installEventFilter(this);
    const int dim = avatarMetrics(AvatarSize::md).diameter;
    avatarBox_->setFixedSize(dim, dim);
    row->addWidget(avatarBox_);
    // The badge is a child of the header and not of the avatar box, because it sticks out beyond
    // the box and would be clipped there. It is not added to the row either; placeBadge positions
    // it.
    unread_ = new UnreadBadge(0, false, true, this);
    unread_->setObjectName(QStringLiteral("home-unread-badge"));
    // Where the badge overlaps the avatar, a click must still reach the box below and open the
    // menu.
    unread_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addSpacing(12);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    name_ = new ElidedLabel(QString(), this);
    name_->setObjectName(QStringLiteral("home-user-name"));
    name_->setFont(kitFont(14, QFont::DemiBold));
    name_->setStyleSheet(QStringLiteral("color: #1E293B;"));
    role_ = new ElidedLabel(QString(), this);
    role_->setObjectName(QStringLiteral("home-role"));
    role_->setFont(kitFont(11));
    role_->setStyleSheet(QStringLiteral("color: #94A3B8;"));
    lines->addWidget(name_);
    lines->addWidget(role_);
    // The stretch of 1 gives the text lines the spare width, which pushes the buttons after them
    // to the right edge.
    row->addLayout(lines, 1);

    assistant_ = new IconBtn(kAssistantIcon, [this] { if (actions_.openAssistant) actions_.openAssistant(); }, {}, 36, 18,
                             false, {}, this);
    assistant_->setObjectName(QStringLiteral("assistant-dm-btn"));
    row->addWidget(assistant_);
    auto *newChat = new IconBtn(kNewChatIcon, [this] { if (actions_.newConversation) actions_.newConversation(); },
                                zelto::tr("Nova conversa", "新しい会話", "New chat"), 36, 18, false, {}, this);
    newChat->setObjectName(QStringLiteral("home-new-chat"));
    row->addWidget(newChat);
    spinner_ = new Spinner(16, palette::kPrimaryBright, this);
    spinner_->setObjectName(QStringLiteral("home-spinner"));
    spinner_->setContentsMargins(9, 9, 9, 9);
    spinner_->setFixedSize(34, 34);
    row->addWidget(spinner_);
    // Stands in for the spinner: the workspaceLoading listener shows exactly one of the two, so
    // the right edge keeps a small gap while nothing loads.
    spinnerGap_ = new QWidget(this);
    spinnerGap_->setFixedWidth(4);
    row->addWidget(spinnerGap_);

    ChatController &engine = ChatController::I();
    engine.unreadTotal.listen(this, [this](int) { refreshUser(); });
    engine.workspaceLoading.listen(
        this,
        [this](bool busy) {
            spinner_->setVisible(busy);
            spinnerGap_->setVisible(!busy);
        },
        true);
    // The assistant button depends on both sources: the shell's assistantId callback works the id
    // out from the agent and the menu, so a change of either calls for a refresh.
    engine.assistantAgent.listen(this, [this](const auto &) { refreshAssistant(); });
    MenuStore::I().menu().listen(this, [this](const auto &) { refreshAssistant(); });
    connect(&Session::I(), &Session::changed, this, &HomeHeader::refreshUser);
    refreshUser();
    refreshAssistant();
}

void HomeHeader::setWide(bool wide) { menu_->setVisible(!wide); }

// Runs for a change of the unread total as well as of the session, and replaces the avatar widget
// each time. Code must therefore not keep a pointer to avatar_ across a call.
void HomeHeader::refreshUser() {
    const std::optional<ChatUser> &user = Session::I().user();
    // On the first call avatar_ is null and the delete does nothing.
    delete avatar_;
    Avatar::Fields f;
    f.url = user ? user->avatarUrl : QString();
    f.name = user ? user->name : QString();
    f.size = AvatarSize::md;
    f.presence = myPresence(user);
    if (user) {
        f.seed = Json(user->id);
        f.userId = user->id;
    }
    avatar_ = new Avatar(f, avatarBox_);
    // The avatar covers the box. Without this it would take the click itself and the box's event
    // filter would not see the release.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not show a child by itself when it is added to a parent that is already visible, as
    // happens on every refresh after the first display.
    avatar_->show();
    const int unread = ChatController::I().unreadTotal.value();
    unread_->setCount(unread);
    unread_->setVisible(unread > 0);
    unread_->raise();
    // placeBadge reads the badge's size hint, so it comes after the new count has been set.
    placeBadge();
    name_->setText(user ? user->name : QStringLiteral("—"));
    // The role follows the current language; an empty label, as without a user, gives way to the
    // fixed text below.
    const QString roleLabel = user ? user->roleLabel(AppLang::current()) : QString();
    role_->setText(roleLabel.isEmpty() ? QStringLiteral("REVAVE · ZELTO") : roleLabel);
}

void HomeHeader::refreshAssistant() {
    // Without a callback the id is 0, and an id below 1 hides the button.
    const qint64 id = actions_.assistantId ? actions_.assistantId() : 0;
    assistant_->setVisible(id >= 1);
    const auto &agent = ChatController::I().assistantAgent.value();
    const QString name = agent ? agent->name.trimmed() : QString();
    const QString open = keyedText(QStringLiteral("assistant_open"));
    // With an agent named "Ana" the tooltip reads "Ana — " followed by the open text; with a blank
    // name the open text stands alone.
    assistant_->setToolTip(name.isEmpty() ? open : name + QStringLiteral(" — ") + open);
}

// QRect::topRight() gives the last pixel inside the box, hence the extra 1. For a box at x 48, y
// 10 and 40 wide the corner is (87, 10); a badge 18 wide then goes to x 87 + 1 + 6 - 18 = 76 and y
// 4, ending 6 past the box's edge at 88. The lower limit of 0 keeps the badge from being cut off
// at the header's top.
void HomeHeader::placeBadge() {
    const QSize b = unread_->sizeHint();
    unread_->resize(b);
    // 6 above the avatar's top edge and 6 beyond its right edge.
    const QPoint corner = avatarBox_->geometry().topRight();
    unread_->move(corner.x() + 1 + 6 - b.width(), std::max(0, corner.y() - 6));
}

bool HomeHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == avatarBox_) {
        // The layout moves the box without knowing of the badge, so the badge is placed again
        // here. The event itself goes on to the box.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) placeBadge();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            framework::detach(presenceMenu(QPointer<QWidget>(this)), QStringLiteral("status menu"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

// Dismissing the menu gives no value and changes nothing. The context is tested again after the
// wait, because the widget may be gone by then.
QCoro::Task<void> HomeHeader::presenceMenu(QPointer<QWidget> context) {
    const std::optional<ChatUser> user = Session::I().user();
    const QList<SheetAction> entries = presenceMenuEntries(user ? user->manualPresence : QString());
    auto menu = showItemMenu(context.data(), entries, keyedText(QStringLiteral("menu_set_status")), user ? user->name : QString());
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!chosen || !context) co_return;
    const QString id = *chosen;
    if (id.startsWith(QLatin1String("p:"))) {
        // mid(2) cuts off the "p:" prefix, so "p:busy" sends "busy" and "p:auto" sends "auto".
        auto update = ChatController::I().updatePresence(id.mid(2));
        co_await std::move(update);
        // The context can have died during the update, or be a widget of another class; the cast
        // gives null in both cases and the refresh is skipped.
        if (auto *header = qobject_cast<HomeHeader *>(context.data())) header->refreshUser();
    } else if (id == u"lang") {
        co_await languageSheet(context);
    } else if (id == u"profile") {
        Routes::openProfile();
    } else if (id == u"settings") {
        Routes::openSettings();
    }
}

QCoro::Task<void> HomeHeader::languageSheet(QPointer<QWidget> context) {
    if (!context) co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("lang-sheet"));
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 8, 0, 8);
    auto *title = new QLabel(keyedText(QStringLiteral("menu_language")), content);
    title->setObjectName(QStringLiteral("lang-sheet-title"));
    title->setFont(kitFont(14, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #1E293B;"));
    title->setContentsMargins(16, 0, 16, 8);
    box->addWidget(title);
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(languageList(AppLang::current(), scroll));
    scroll->setMinimumHeight(7 * 54);
    box->addWidget(scroll);
    auto sheet = showAppSheet(content);
    const QVariant picked = co_await std::move(sheet);
    // A sheet closed without a pick leaves the value invalid or empty, and the language stays as
    // it was.
    if (picked.isValid() && !picked.toString().isEmpty()) co_await AppLang::set(picked.toString());
}

} // namespace zelto
