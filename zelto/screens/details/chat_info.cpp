/*
 * Builds the details screen of one conversation: header, quick action tiles and four tabs, drawn
 * from the chat engine's cached conversation plus what the screen loads itself. Free functions
 * first turn conversation, profile and group JSON into plain data such as tile keys, subtitle and
 * sorted members; the screen's methods turn that into widgets. The constructor lays out fixed
 * slots, and rebuild() and rebuildContent() refill them whenever engine values, loads or the
 * chosen tab change. Loads are coroutines that store their result or error in members and then
 * redraw. After each wait they check that the screen still exists and, through a counter, that no
 * newer load has started.
 */
#include "zelto/screens/details/chat_info.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_safety.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_nav.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/screens/details/shared_media.h"
#include "zelto/screens/details/user_detail.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/screens/settings/media_auto_download_settings.h"
#include "zelto/widgets/self_memo_badge.h"
#include "zelto/widgets/toast.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

using json_fields::at;
using json_fields::has;

namespace {

// These code points lie in Unicode's private use area, so they mean nothing in a text font and
// need the icon font that maps them.
constexpr char32_t kInfoBellOff = 0xe05a;
constexpr char32_t kInfoBell = 0xe059;
constexpr char32_t kInfoPin = 0xe259;
constexpr char32_t kInfoPinOff = 0xe2b6;
constexpr char32_t kInfoUsers = 0xe1a4;
constexpr char32_t kInfoLogOut = 0xe10e;
constexpr char32_t kInfoInfo = 0xe0f9;
constexpr char32_t kInfoLink = 0xe102;
constexpr char32_t kInfoBot = 0xe1bb;
constexpr char32_t kInfoImage = 0xe0f6;
constexpr char32_t kInfoFile = 0xe0c0;
const QColor kInfoAmber{0xB4, 0x53, 0x09};
const QColor kInfoAmberTint{0xFE, 0xF3, 0xC7};
const QColor kInfoViolet{0x6D, 0x28, 0xD9};
const QColor kInfoVioletTint{0xED, 0xE9, 0xFE};

// Trims each part, drops the blank ones and joins the rest, so a missing value never leaves a
// dangling separator: {"A1", " ", "Bob "} gives "A1 · Bob", and all blanks give an empty string.
QString joinedParts(const QStringList &parts) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(QStringLiteral(" · "));
}

// Either mark is enough: the is_bot flag, or a role equal to "BOT" in any letter case.
bool profileIsAgent(const Json &profile) {
    return asBool(at(profile, "is_bot")) || asStr(at(profile, "role")).toUpper() == QLatin1String("BOT");
}

// A text value of a visitor map: "null" and blanks count as empty.
QString visitorText(const Json &map, std::string_view key) { return asStr(at(map, key)).trimmed(); }

// The tile texts by key.
QString tileLabel(const QString &key) {
    // The keys are those made by chatInfoTiles(). A key that matches none of these tests falls
    // through to the "Leave" text, so a new tile needs its own line here.
    if (key == u"mute") return zelto::tr("Silenciar", "ミュート", "Mute");
    if (key == u"unmute") return zelto::tr("Reativar som", "通知オン", "Unmute");
    if (key == u"pin") return zelto::tr("Fixar", "固定", "Pin");
    if (key == u"unpin") return zelto::tr("Desafixar", "固定解除", "Unpin");
    if (key == u"members") return zelto::tr("Membros", "メンバー", "Members");
    if (key == u"manage") return zelto::tr("Gerenciar", "管理", "Manage");
    return zelto::tr("Sair", "退出", "Leave");
}

QString noInfoText() { return zelto::tr("Sem informações adicionais.", "その他の情報はありません。", "No additional info."); }

// Returned without a parent; the layout that receives it takes it over. The object name tells this
// placeholder apart from the other empty states of the screen.
QWidget *emptyInfo() {
    auto *e = new EmptyState(noInfoText(), kInfoInfo);
    e->setObjectName(QStringLiteral("chat-info-no-info"));
    return e;
}

// Builds one labelled line of the About tab. A row with a tap callback acts as a button or link,
// one without is plain information. The row's object name contains the translated label, so it
// changes with the language.
InfoLine *infoRow(const QString &label, const QString &value, std::function<void()> tap = {}, bool link = false,
                  std::optional<char32_t> icon = {}) {
    QWidget *text = infoText(value, link);
    if (auto *l = qobject_cast<QLabel *>(text)) {
        l->setTextFormat(Qt::PlainText);  // visitor and context texts come from outside
        // Selecting text with the mouse uses the same presses as a tap, so the value is selectable
        // just in rows that have no tap action.
        if (!tap) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto *line = new InfoLine(label, text, icon, std::move(tap));
    line->setObjectName(QStringLiteral("chat-info-row-%1").arg(label));
    return line;
}

// The soft pale-blue header block.
class InfoHeaderBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the block from pale blue at the top to white at the bottom, then draws the border
    // colour over the last pixel row, y = height - 1, as a divider from the tiles below.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xEF, 0xF6, 0xFF));
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
    }
};

// The arguments are taken by value so that they live in the coroutine frame; references could
// dangle once it suspends. The guarded pointer covers a screen that has closed before the question
// is asked, which counts as "no".
QCoro::Task<bool> askInfoDanger(QPointer<QWidget> context, QString question) {
    if (!context) co_return false;
    auto ask = confirmDialog(context.data(), std::move(question), QStringLiteral("OK"), true);
    co_return co_await std::move(ask);
}

} // namespace

// ---- what the screen shows, as data

Json chatInfoProfile(const std::optional<Conversation> &conv, const std::optional<Json> &profile) {
    // Picks the richest record at hand: the loaded profile, else the user cached in the
    // conversation, else an empty object. Callers can therefore read fields without testing for a
    // missing profile.
    if (profile) return *profile;
    if (conv && conv->otherUser) return conv->otherUser->toJson();
    return Json::object();
}

// Lists the tile keys in display order. A muted, unpinned group the user belongs to and may manage
// gives unmute, pin, manage, leave; a one-to-one chat gives two keys, and so does an unknown
// conversation. The self memo gives none.
QStringList chatInfoTiles(const std::optional<Conversation> &conv, bool muted, bool pinned, bool canManage) {
    if (conv && conv->isSelf()) return {};
    QStringList keys{muted ? QStringLiteral("unmute") : QStringLiteral("mute"),
                     pinned ? QStringLiteral("unpin") : QStringLiteral("pin")};
    // A former participant still sees the group but has nothing to manage or leave, so just the
    // mute and pin tiles remain.
    if (conv && conv->isGroup() && conv->isParticipant)
        keys << (canManage ? QStringLiteral("manage") : QStringLiteral("members")) << QStringLiteral("leave");
    return keys;
}

// For a group, the photo in the loaded group answer wins over the one cached in the conversation,
// and nothing is returned when both are empty. For other chats the conversation's avatar is the
// default for the profile's; that result may be an empty string, which header() treats like no
// photo.
std::optional<QString> chatInfoPhoto(const Conversation &conv, const Json &profile, const std::optional<Json> &group) {
    if (conv.isGroup()) {
        const QString fromGroup = group ? asStr(at(*group, "group_photo_url")) : QString();
        if (!fromGroup.isEmpty()) return fromGroup;
        if (!conv.groupPhotoUrl.isEmpty()) return conv.groupPhotoUrl;
        return std::nullopt;
    }
    return asStr(at(profile, "avatar_url"), conv.avatarUrl());
}

// The kind of conversation decides the line, tested in the order group, self memo, website,
// context, and the remaining kinds show role and department. An empty result means header() adds
// no subtitle label.
QString chatInfoSubtitle(const std::optional<Conversation> &conv, const Json &profile, const std::optional<Json> &group) {
    if (conv && conv->isGroup()) {
        // The count comes from the loaded group answer. Until that arrives, or if its member list
        // is empty, n is 0 and the plain word for a group is shown instead of a count of zero.
        const qsizetype n = group ? asList(at(*group, "members")).size() : 0;
        if (n < 1) return zelto::tr("Grupo", "グループ", "Group");
        return zelto::tr(QStringLiteral("%1 membros").arg(n), QStringLiteral("メンバー %1 人").arg(n),
                         QStringLiteral("%1 members").arg(n));
    }
    if (conv && conv->isSelf()) return selfMemoSubtitle();
    if (conv && conv->isSite()) return zelto::tr("Chat do site", "サイトチャット", "Website chat");
    if (conv && conv->isContext()) {
        if (!conv->context) return {};
        return joinedParts({conv->context->code(), conv->context->clientName()});
    }
    return joinedParts({roleLabelOf(profile), departmentLabelOf(profile)});
}

// Returns a sorted copy and leaves the answer untouched. Entries that aren't JSON objects are
// skipped, so the code that draws the rows can read fields from each element.
QList<Json> sortedGroupMembers(const Json &group) {
    QList<Json> members;
    for (const Json &m : asList(at(group, "members")))
        if (m.is_object()) members << m;
    // Owner is 0, admin 1, everyone else 2. The owner flag is tested first, so a member with both
    // flags sorts as owner.
    auto rank = [](const Json &m) { return asBool(at(m, "is_owner")) ? 0 : asBool(at(m, "is_admin")) ? 1 : 2; };
    // Rank decides first, then the name by plain QString comparison, which is case-sensitive and
    // not locale-aware. The stable sort keeps members of equal rank and name in the order of the
    // answer.
    std::stable_sort(members.begin(), members.end(), [&](const Json &a, const Json &b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return asStr(at(a, "name")) < asStr(at(b, "name"));
    });
    return members;
}

// Tests the flags in the order owner, admin, guest, and the first match wins. groupAbout() picks
// the pill colours in the same order, so both places must change together. An ordinary member gets
// an empty text and no pill.
QString groupMemberBadge(const Json &member) {
    if (asBool(at(member, "is_owner"))) return zelto::tr("Dono", "オーナー", "Owner");
    if (asBool(at(member, "is_admin"))) return zelto::tr("Admin", "管理者", "Admin");
    if (asBool(at(member, "is_guest"))) return zelto::tr("convidado", "外部", "guest");
    return {};
}

// An address that already starts with "http" is used as it stands. Anything else is taken as a
// path: its leading slashes are removed, so "//deals/7" becomes "deals/7", and AppConfig::revave()
// makes the address from it.
QString contextEntityAddress(const QString &entityUrl) {
    if (entityUrl.startsWith(QLatin1String("http"))) return entityUrl;
    QString path = entityUrl;
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return AppConfig::revave(path);
}

// ---- the screen

ChatInfoScreen::ChatInfoScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("chat-info"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Sits in the app bar for the whole life of the screen; rebuild() shows or hides it from
    // busy_.
    busySpinner_ = new Spinner(18);
    busySpinner_->setObjectName(QStringLiteral("chat-info-busy"));
    bar_ = new QAppBar(QString(), {busySpinner_});
    bar_->setObjectName(QStringLiteral("app-bar"));
    column->addWidget(bar_);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("chat-info-page"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The header, tile and content slots are layouts that stay in place while their contents are
    // replaced. The tab strip between them is never rebuilt, so it keeps its selection.
    headerSlot_ = new QVBoxLayout;
    v->addLayout(headerSlot_);
    quickSlot_ = new QVBoxLayout;
    v->addLayout(quickSlot_);
    tabs_ = new UnderlineTabs({zelto::tr("Sobre", "情報", "About"), zelto::tr("Mídia", "メディア", "Media"),
                               zelto::tr("Arquivos", "ファイル", "Files"), zelto::tr("Links", "リンク", "Links")},
                              0, [this](int index) { selectTab(index); });
    v->addWidget(tabs_);
    contentSlot_ = new QVBoxLayout;
    v->addLayout(contentSlot_);
    v->addSpacing(24);
    // Takes up the spare height, so a short page stays at the top instead of being spread over the
    // view.
    v->addStretch();
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    // One rebuild per turn of the loop, whichever of the engine's values changed.
    ChatController &engine = ChatController::I();
    // Several engine values may change in one go; the flag lets the first change queue a rebuild
    // and the rest return. It is cleared before rebuild() runs, so a change made during the
    // rebuild queues another. With this as the context object, Qt drops the queued call if the
    // screen is destroyed first.
    auto changed = [this](const auto &) {
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            rebuildQueued_ = false;
            rebuild();
        }, Qt::QueuedConnection);
    };
    engine.conversations.listen(this, changed);
    engine.pinnedIds.listen(this, changed);
    engine.mutedIds.listen(this, changed);
    engine.contacts.listen(this, changed);
    // Draws the cached data at once, so the screen isn't blank while loadAbout() waits for the
    // network. For a group, loadAbout() soon redraws with a spinner in the About tab.
    rebuild();
    framework::detach(loadAbout(), QStringLiteral("chat info about"));
}

// Looks the conversation up anew on each call instead of keeping a copy, so a rebuild sees the
// engine's current data. The result is empty when the engine doesn't know the id.
std::optional<Conversation> ChatInfoScreen::conv() const { return ChatController::I().conversation(conversationId_); }

// Redraws what depends on the engine, the loaded profile or group, and busy_. It reads the members
// as they are, so callers must set their flags and results before calling it.
void ChatInfoScreen::rebuild() {
    const std::optional<Conversation> c = conv();
    const Json profile = chatInfoProfile(c, profile_);
    bar_->setTitle(c && c->isSelf() ? selfMemoTitle()
                   : c && c->isGroup() ? zelto::tr("Dados do grupo", "グループ情報", "Group info")
                                       : zelto::tr("Dados do contato", "連絡先情報", "Contact info"));
    busySpinner_->setVisible(busy_);
    contact_ui::replaceContent(headerSlot_, header(c, profile));
    contact_ui::replaceContent(quickSlot_, quickActions(c));
    // The other tabs show lists fetched by this screen, which engine changes don't alter. Leaving
    // them alone spares the list widgets from being rebuilt; their own loads redraw them.
    if (tab_ == 0) rebuildContent();
}

void ChatInfoScreen::rebuildContent() {
    const std::optional<Conversation> c = conv();
    contact_ui::replaceContent(contentSlot_, tabContent(c, chatInfoProfile(c, profile_)));
}

// Builds the avatar, title row and one line below it. The conversation may be missing, in which
// case a generic title is used and the avatar has just that title for name and seed.
QWidget *ChatInfoScreen::header(const std::optional<Conversation> &c, const Json &profile) {
    auto *block = new InfoHeaderBlock;
    block->setObjectName(QStringLiteral("chat-info-header"));
    auto *v = new QVBoxLayout(block);
    v->setContentsMargins(16, 24, 16, 20);
    v->setSpacing(8);
    const QString title = c ? c->displayName() : zelto::tr("Conversa", "会話", "Conversation");
    const bool agent = profileIsAgent(profile);

    Avatar::Fields f;
    f.name = c ? c->avatarName() : title;
    if (f.name.isEmpty()) f.name = title;
    f.dimension = 96.0;
    if (c) {
        f.url = chatInfoPhoto(*c, profile, group_).value_or(QString());
        // The prefix keeps group seeds apart from user seeds: group 42 gives the text "g:42",
        // while user 42 gives the number 42.
        if (c->isGroup()) f.seed = Json(utf8(QStringLiteral("g:%1").arg(c->id)));
        else if (c->otherUser) f.seed = Json(c->otherUser->id);
        else f.seed = Json(utf8(title));
        // The user id is passed on for chats with a person. Groups and website chats are left out
        // even if their record carries another user.
        if (!c->isGroup() && !c->isSite() && c->otherUser) f.userId = c->otherUser->id;
    } else {
        f.seed = Json(utf8(title));
    }
    auto *avatar = new Avatar(f);
    // Created as a child of the avatar, which also takes the effect over. The offset of 2 pixels
    // downwards with a blur of 16 gives a soft shadow, and the alpha of 40 out of 255 keeps it
    // faint.
    auto *shadow = new QGraphicsDropShadowEffect(avatar);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(15, 23, 42, 40));
    avatar->setGraphicsEffect(shadow);
    v->addWidget(new SelfMemoAvatarBadge(c && c->isSelf(), false, avatar), 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch();
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("chat-info-title"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(kitFont(18, QFont::DemiBold));
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(name);
    if (c && !c->isGroup() && !c->isSelf() && c->otherUser) {
        // Works on a copy, so the fresher presence from the loaded profile can replace the cached
        // one without changing the engine's record. If the profile has no presence, the cached
        // value stays.
        ChatUser other = *c->otherUser;
        other.presence = asStr(at(profile, "presence"), other.presence);
        if (const auto presence = other.presenceState()) titleRow->addWidget(new PresenceBadge(*presence));
    }
    titleRow->addStretch();
    v->addLayout(titleRow);
    // The agent pill takes the place of the subtitle, so an agent's role and department are not
    // shown in the header.
    if (agent) {
        auto *pill = new Pill(zelto::tr("Agente IA", "AIエージェント", "AI Agent"), kInfoViolet, kInfoVioletTint, false, kInfoBot);
        pill->setObjectName(QStringLiteral("chat-info-agent-pill"));
        v->addWidget(pill, 0, Qt::AlignHCenter);
    } else if (const QString sub = c ? chatInfoSubtitle(c, profile, group_) : QString(); !sub.isEmpty()) {
        auto *s = new QLabel(sub);
        s->setObjectName(QStringLiteral("chat-info-subtitle"));
        s->setTextFormat(Qt::PlainText);
        s->setFont(kitFont(13));
        s->setStyleSheet(QStringLiteral("color: #64748B;"));
        s->setAlignment(Qt::AlignCenter);
        s->setWordWrap(true);
        v->addWidget(s);
    }
    return block;
}

QWidget *ChatInfoScreen::quickActions(const std::optional<Conversation> &c) {
    ChatController &engine = ChatController::I();
    const bool muted = engine.isMuted(conversationId_);
    const bool pinned = engine.pinnedIds.value().contains(conversationId_);
    // False until the group answer has arrived, so a manager first sees the "members" tile, which
    // changes to "manage" with the rebuild after the load. Both tiles run the same action.
    const bool canManage = group_ && asBool(at(*group_, "can_manage"));
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    const QStringList keys = chatInfoTiles(c, muted, pinned, canManage);
    // The self memo has no tiles. An empty box with slim margins is still returned, because
    // rebuild() always puts a widget into this slot.
    if (keys.isEmpty()) {
        row->setContentsMargins(0, 4, 0, 4);
        return box;
    }
    for (const QString &key : keys) {
        char32_t icon = kInfoBellOff;
        std::function<void()> tap;
        bool active = false, danger = false;
        if (key == u"mute" || key == u"unmute") {
            // Icon and label show what a tap will do, while the active look shows the present
            // state: a muted chat has the plain bell, the text "Unmute" and an active tile.
            icon = muted ? kInfoBell : kInfoBellOff;
            active = muted;
            // The state is captured as it was drawn, so the tap asks for the opposite of what the
            // user saw, even if the engine's value changes just before it.
            tap = [this, muted] { framework::detach(toggleMute(!muted), QStringLiteral("chat info mute")); };
        } else if (key == u"pin" || key == u"unpin") {
            icon = pinned ? kInfoPinOff : kInfoPin;
            active = pinned;
            // Nothing is redrawn here: the screen listens to pinnedIds, and a change there queues
            // the rebuild that swaps the tile.
            tap = [this] { ChatController::I().togglePinnedConversation(conversationId_); };
        } else if (key == u"members" || key == u"manage") {
            icon = kInfoUsers;
            tap = [this] { framework::detach(manage(), QStringLiteral("chat info manage")); };
        } else {
            icon = kInfoLogOut;
            danger = true;
            tap = [this] {
                // Tiles aren't disabled during a group action as the buttons in groupAbout() are,
                // so the tap itself has to test busy_.
                if (!busy_) framework::detach(leave(), QStringLiteral("chat info leave"));
            };
        }
        auto *tile = new QuickActionTile(icon, tileLabel(key), std::move(tap), active, danger);
        tile->setObjectName(QStringLiteral("chat-info-tile-%1").arg(key));
        row->addWidget(tile, 1);
    }
    return box;
}

// Asks the engine for the given state. The tile isn't touched here; it follows through the
// listener on mutedIds.
QCoro::Task<void> ChatInfoScreen::toggleMute(bool muted) {
    QPointer<ChatInfoScreen> self(this);
    auto run = ChatController::I().setMuted(conversationId_, muted);
    try {
        co_await std::move(run);
    } catch (...) {
    }
    // The user may have closed the screen during the wait, and then no message is shown.
    if (!self) co_return;
    toast(muted ? zelto::tr("Conversa silenciada", "ミュートしました", "Conversation muted")
                : zelto::tr("Som reativado", "ミュートを解除しました", "Conversation unmuted"));
}

// Chooses the body for tab_, where 0 is About and 1 to 3 are media, files and links. The last
// three draw from the loaded members and don't use the arguments.
QWidget *ChatInfoScreen::tabContent(const std::optional<Conversation> &c, const Json &profile) {
    if (tab_ == 1) return mediaTab();
    if (tab_ == 2) return filesTab();
    if (tab_ == 3) return linksTab();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chat-info-about"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The self memo and an unknown conversation get no auto-download setting.
    if (c && !c->isSelf()) v->addWidget(new ConversationAutoDownloadTile(conversationId_));
    v->addWidget(c && c->isGroup() ? groupAbout(*c) : about(c, profile));
    return box;
}

QWidget *ChatInfoScreen::spinnerBlock() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chat-info-spinner"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 40, 0, 40);
    v->addWidget(new Spinner(24), 0, Qt::AlignCenter);
    return box;
}

// Builds the error state of a tab with a button that repeats its load. The About tab calls
// loadAbout() directly; the others go through selectTab(), which clears the stored error first, so
// the spinner replaces the message.
QWidget *ChatInfoScreen::retry(const QString &message, int tab) {
    auto *button = contact_ui::button(zelto::tr("Tentar de novo", "再試行", "Try again"), QStringLiteral("chat-info-retry"),
                                      contact_ui::ButtonKind::Outlined);
    connect(button, &QPushButton::clicked, this, [this, tab] {
        if (tab == 0) framework::detach(loadAbout(), QStringLiteral("chat info about"));
        else selectTab(tab);
    });
    auto *e = new EmptyState(message, kInfoInfo, button);
    e->setObjectName(tab == 0 ? QStringLiteral("chat-info-group-error") : QStringLiteral("chat-info-tab-error"));
    return e;
}

QWidget *ChatInfoScreen::groupAbout(const Conversation &c) {
    // The spinner is for a load with nothing to show yet. If an earlier answer is still held, the
    // member list stays visible during a reload.
    if (groupLoading_ && !group_) return spinnerBlock();
    if (groupError_) return retry(*groupError_, 0);
    const Json group = group_.value_or(Json::object());
    const QList<Json> members = sortedGroupMembers(group);
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 16);
    v->setSpacing(0);
    v->addWidget(new SectionLabel(QStringLiteral("%1 · %2").arg(zelto::tr("Membros", "メンバー", "Members")).arg(members.size())));
    const qint64 me = ChatController::I().me().id;
    for (const Json &m : members) {
        const qint64 id = asInt(at(m, "id"));
        QString name = asStr(at(m, "name"));
        // The suffix goes into the row's name alone; the avatar below reads the name from the
        // record again and so gets it without "(you)".
        if (id == me) name += QStringLiteral(" (%1)").arg(zelto::tr("você", "あなた", "you"));
        const QString badge = groupMemberBadge(m);
        Pill *pill = nullptr;
        if (asBool(at(m, "is_owner"))) pill = new Pill(badge, kInfoAmber, kInfoAmberTint);
        else if (asBool(at(m, "is_admin"))) pill = new Pill(badge, palette::kPrimary, palette::kBlueTint);
        else if (asBool(at(m, "is_guest"))) pill = new Pill(badge, kInfoAmber, kInfoAmberTint, true);
        QString sub = roleLabelOf(m);
        // The second line is the role, or the e-mail address when there is no role; with neither,
        // the row has no subtitle.
        if (sub.isEmpty()) sub = asStr(at(m, "email"));
        QWidget *subtitle = nullptr;
        if (!sub.isEmpty()) {
            auto *s = new ElidedLabel(sub);
            s->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
            subtitle = s;
        }
        std::function<void()> tap;
        // Your own row stays without a tap action. Other rows capture the id by value, because the
        // loop variable is gone by the time of the tap.
        if (id != me) {
            tap = [this, id] {
                framework::detach(Nav::push(this, new UserDetailScreen(id, onOpen_), QStringLiteral("user/%1").arg(id)),
                                  QStringLiteral("chat info member"));
            };
        }
        auto *row = new SlimRow(SlimRow::Fields{
            .leading = new Avatar(Avatar::Fields{.url = asStr(at(m, "avatar_url")),
                                                 .name = asStr(at(m, "name")),
                                                 .seed = Json(id),
                                                 .size = AvatarSize::sm}),
            .name = name,
            .pill = pill,
            .subtitle = subtitle,
            .onTap = std::move(tap),
        });
        row->setObjectName(QStringLiteral("chat-info-member-%1").arg(id));
        v->addWidget(row);
    }
    // Leaving needs membership, and deleting also needs can_manage in the loaded group answer, so
    // the delete button can't appear before that answer does.
    if (c.isParticipant) {
        v->addSpacing(16);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        auto *leaveButton = contact_ui::button(zelto::tr("Sair do grupo", "グループを退出", "Leave group"),
                                               QStringLiteral("chat-info-leave"), contact_ui::ButtonKind::Outlined);
        // groupAction() sets busy_ and rebuilds, which draws both buttons disabled; the rebuild
        // after a failure enables them again.
        leaveButton->setEnabled(!busy_);
        connect(leaveButton, &QPushButton::clicked, this, [this] { framework::detach(leave(), QStringLiteral("chat info leave")); });
        row->addWidget(leaveButton, 1);
        if (asBool(at(group, "can_manage"))) {
            auto *deleteButton = contact_ui::button(zelto::tr("Excluir grupo", "グループを削除", "Delete group"),
                                                    QStringLiteral("chat-info-delete"), contact_ui::ButtonKind::DangerOutlined);
            deleteButton->setEnabled(!busy_);
            connect(deleteButton, &QPushButton::clicked, this,
                    [this] { framework::detach(remove(), QStringLiteral("chat info delete")); });
            row->addWidget(deleteButton, 1);
        }
        v->addLayout(row);
    }
    return box;
}

// Adds the rows that suit the kind of conversation; the sections aren't exclusive, so several can
// contribute. Values that are empty get no row, and if nothing was added the placeholder is
// returned instead.
QWidget *ChatInfoScreen::about(const std::optional<Conversation> &c, const Json &profile) {
    if (!c) return emptyInfo();
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 8, 16, 16);
    v->setSpacing(0);
    int rows = 0;
    // Adding through this helper keeps the row count right. A widget put straight into the layout
    // would not count and could be thrown away with the box at the end.
    auto add = [&](QWidget *w) {
        v->addWidget(w);
        ++rows;
    };
    if (c->isContext() && c->context) {
        const ChatContext &ctx = *c->context;
        const Json &map = *ctx.raw;
        if (const QString t = asStr(at(map, "title")); !t.isEmpty()) add(infoRow(zelto::tr("Assunto", "件名", "Subject"), t));
        if (const QString t = asStr(at(map, "code")); !t.isEmpty()) add(infoRow(zelto::tr("Código", "コード", "Code"), t));
        if (const QString t = asStr(at(map, "client_name")); !t.isEmpty())
            add(infoRow(zelto::tr("Cliente", "顧客", "Client"), t));
        if (const QString t = ctx.status(); !t.isEmpty()) add(infoRow(zelto::tr("Situação", "ステータス", "Status"), t));
        if (const QString t = ctx.dueDate(); !t.isEmpty())
            add(infoRow(zelto::tr("Prazo", "期限", "Due date"), shortDate(Json(utf8(t)))));
        if (const QString entity = ctx.entityUrl(); !entity.isEmpty()) {
            const QString address = contextEntityAddress(entity);
            add(infoRow(QStringLiteral("REVAVE"), zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"),
                        [address] { framework::detach(Nav::openExternal(address), QStringLiteral("context entity")); }, true,
                        kInfoLink));
        }
    }
    if (c->isPortal()) {
        const Json &ext = c->external();
        // Company and visitor name are joined, and the name of the external kind stands in when
        // both are blank, so the partner row always has a source for its text.
        QString partner = joinedParts({asStr(at(ext, "company")), asStr(at(ext, "visitor_name"))});
        const QString kindLabel = externalKindLabel(c->externalKind());
        if (partner.isEmpty()) partner = kindLabel;
        add(infoRow(zelto::tr("Parceiro", "取引先", "Partner"), partner));
        if (const QString portal = c->portalUrl(); !portal.isEmpty()) {
            auto *line = infoRow(kindLabel, zelto::tr("Ver no portal", "ポータルで見る", "View in portal"),
                                 [portal] { framework::detach(Nav::openExternal(portal), QStringLiteral("portal")); }, true,
                                 kInfoLink);
            // infoRow() has no colour argument, so the finished value is recoloured here, and just
            // when it turns out to be a label.
            if (auto *l = qobject_cast<QLabel *>(line->value())) l->setStyleSheet(QStringLiteral("color: #B45309;"));
            add(line);
        }
    }
    if (c->isSite()) {
        const Json &visitor = c->visitor;
        const std::pair<QString, std::string_view> fields[] = {
            {zelto::tr("Visitante", "訪問者", "Visitor"), "name"},
            {zelto::tr("E-mail", "メール", "E-mail"), "email"},
            {zelto::tr("Telefone", "電話", "Phone"), "phone"},
            {zelto::tr("Empresa", "会社", "Company"), "company"},
        };
        for (const auto &[label, key] : fields)
            if (const QString t = visitorText(visitor, key); !t.isEmpty()) add(infoRow(label, t));
        if (!c->assignedUserName.trimmed().isEmpty())
            add(infoRow(zelto::tr("Responsável", "担当者", "Assignee"), c->assignedUserName.trimmed()));
    }
    // Website and context chats have their own rows above. For the rest, a loaded profile or a
    // cached user is needed, since an empty profile would have nothing to list.
    if (!c->isSite() && !c->isContext() && (profile_ || c->otherUser)) {
        for (InfoLine *line : userInfoLines(profile)) add(line);
    }
    const ChatController &engine = ChatController::I();
    // The safety bar acts on one real person: a valid id in a one-to-one chat, neither a bot nor
    // an AI agent, and not the user's own account. An unset isAiAgent counts as false.
    if (!c->isSite() && !c->isContext() && !c->isGroup() && c->otherUser && c->otherUser->id > 0 &&
        !(c->otherUser->isBot || c->otherUser->isAiAgent.value_or(false)) && c->otherUser->id != engine.me().id) {
        const qint64 uid = c->otherUser->id;
        // A contact counts as personal if the profile says so or the engine's list of personal
        // contacts holds the id. The list also covers the time before the profile has loaded.
        bool personal = asStr(at(profile, "contact_scope")) == QLatin1String("personal");
        for (const ChatUser &u : engine.personalContacts.value())
            if (u.id == uid) personal = true;
        // Both callbacks hold a guarded pointer, as an action in the bar may finish after the
        // screen has gone. The question is then answered with "no" and there is nothing left to
        // close.
        QPointer<ChatInfoScreen> self(this);
        v->addSpacing(12);
        add(new ContactSafetyBar(
            uid, c->displayName(), personal, conversationId_,
            [self](QString question) { return askInfoDanger(QPointer<QWidget>(self.data()), std::move(question)); },
            [self] {
                if (self) closeDetailScreen(self);
            }));
    }
    if (rows == 0) {
        // The box has no parent yet, so nobody else would free it; its layout goes with it.
        delete box;
        return emptyInfo();
    }
    return box;
}

// ---- loads and actions

QCoro::Task<void> ChatInfoScreen::loadAbout() {
    const std::optional<Conversation> c = conv();
    if (!c) co_return;
    QPointer<ChatInfoScreen> self(this);
    // Each load takes the next number and its result counts only while that number is the latest.
    // If load 1 is still waiting when a retry starts load 2, then 1 != 2 and the late answer of
    // load 1 is dropped.
    const quint64 mine = ++aboutLoad_;
    if (c->isGroup()) {
        // The flag is set and the old error cleared before the rebuild, so the About tab changes
        // from the error to the spinner while the request runs.
        groupLoading_ = true;
        groupError_.reset();
        rebuild();
        try {
            auto call = ChatController::I().groupMembers(conversationId_);
            const Json answer = co_await std::move(call);
            // Called inside the try block, so an error it throws for a refused request ends up in
            // groupError_, just like a failed connection.
            requireOk(answer);
            if (self && mine == aboutLoad_) group_ = answer;
        } catch (...) {
            if (self && mine == aboutLoad_) groupError_ = apiErrorText(std::current_exception());
        }
        // A superseded load must not clear groupLoading_, because the newer one is still running
        // and relies on it for the spinner.
        if (!self || mine != aboutLoad_) co_return;
        groupLoading_ = false;
        rebuild();
        co_return;
    }
    // Without a valid user id there is no profile to ask for, and the screen stays with the cached
    // data.
    if (!c->otherUser || c->otherUser->id <= 0) co_return;
    try {
        auto call = Api::I().chat(QStringLiteral("user_profile"), Json{{"user_id", c->otherUser->id}});
        const Json answer = co_await std::move(call);
        requireOk(answer);
        const Json &user = asMap(at(answer, "user"));
        // An empty user map is ignored, since storing it would hide the cached user:
        // chatInfoProfile() prefers profile_ whenever it is set.
        if (self && mine == aboutLoad_ && !user.empty()) {
            profile_ = user;
            rebuild();
        }
    } catch (...) {
        // The cached user record stays on screen.
    }
}

// Serves both the tab strip and the retry buttons. tab_ is set first because the loads and
// tabContent() read it; the error is cleared before the content is built, so a repeated load shows
// the spinner rather than the old message.
void ChatInfoScreen::selectTab(int index) {
    tab_ = index;
    tabs_->setSelected(index);
    if (index == 1 || index == 2) {
        sharedError_.reset();
        framework::detach(loadMedia(), QStringLiteral("shared media"));
    } else if (index == 3) {
        linksError_.reset();
        framework::detach(loadLinks(), QStringLiteral("shared links"));
    }
    rebuildContent();
}

QCoro::Task<void> ChatInfoScreen::loadMedia() {
    // Media and files share this one answer, which is kept for the life of the screen. An error
    // leaves shared_ unset, so choosing either tab again repeats the request.
    if (shared_) co_return;
    QPointer<ChatInfoScreen> self(this);
    // Going from media to files during a load starts a second request; the counter makes the first
    // one's answer void, whichever arrives first.
    const quint64 mine = ++mediaLoad_;
    try {
        auto call = Api::I().chat(QStringLiteral("conversation_media"), Json{{"conversation_id", conversationId_}});
        const Json answer = co_await std::move(call);
        requireOk(answer);
        if (!self || mine != mediaLoad_) co_return;
        shared_ = sharedItemsOf(answer);
    } catch (...) {
        if (!self || mine != mediaLoad_) co_return;
        sharedError_ = apiErrorText(std::current_exception());
    }
    // The user may have moved to another tab meanwhile. The result is kept for later, but the tab
    // now on screen isn't rebuilt.
    if (tab_ == 1 || tab_ == 2) rebuildContent();
}

// Works like loadMedia() with its own counter, result and error, so neither load can cancel the
// other. The links are also fetched once and then kept.
QCoro::Task<void> ChatInfoScreen::loadLinks() {
    if (links_) co_return;
    QPointer<ChatInfoScreen> self(this);
    const quint64 mine = ++linksLoad_;
    try {
        auto call = Api::I().chat(QStringLiteral("conversation_links"), Json{{"conversation_id", conversationId_}, {"limit", 60}});
        const Json answer = co_await std::move(call);
        requireOk(answer);
        if (!self || mine != linksLoad_) co_return;
        links_ = sharedLinksOf(answer);
    } catch (...) {
        if (!self || mine != linksLoad_) co_return;
        linksError_ = apiErrorText(std::current_exception());
    }
    if (tab_ == 3) rebuildContent();
}

// Makes a list at least as high as the visible area below the tab strip, with 240 pixels as the
// floor: if 180 remain, the list still gets 240. The height is read when the tab is built, so it
// doesn't follow a later resize.
QWidget *ChatInfoScreen::pageHigh(QWidget *list) {
    list->setMinimumHeight(std::max(240, scroll_->viewport()->height() - UnderlineTabs::kHeight));
    return list;
}

// Tests the error first, then missing data, then an empty list, so each state has its own display.
// The shared items are split by isVisualItem(); filesTab() shows exactly those left out here.
QWidget *ChatInfoScreen::mediaTab() {
    if (sharedError_) return retry(*sharedError_, 1);
    if (!shared_) return spinnerBlock();
    QList<Json> visual;
    for (const Json &item : *shared_)
        if (isVisualItem(item)) visual << item;
    if (visual.isEmpty())
        return new EmptyState(zelto::tr("Nenhuma mídia compartilhada ainda.", "共有メディアはまだありません。",
                                        "No shared media yet."),
                              kInfoImage);
    // Pictures and videos ask for the viewing address, hence false; the files tab passes true to
    // get the download address.
    return pageHigh(new SharedMediaGrid(visual, [this](const Json &item) { openAttachment(item, false); }));
}

QWidget *ChatInfoScreen::filesTab() {
    if (sharedError_) return retry(*sharedError_, 2);
    if (!shared_) return spinnerBlock();
    QList<Json> files;
    for (const Json &item : *shared_)
        if (!isVisualItem(item)) files << item;
    if (files.isEmpty())
        return new EmptyState(zelto::tr("Nenhum arquivo compartilhado ainda.", "共有ファイルはまだありません。",
                                        "No shared files yet."),
                              kInfoFile);
    return pageHigh(new SharedRowList(SharedRowList::Kind::Files, files,
                                      [this](const Json &item) { openAttachment(item, true); }));
}

QWidget *ChatInfoScreen::linksTab() {
    if (linksError_) return retry(*linksError_, 3);
    if (!links_) return spinnerBlock();
    if (links_->isEmpty())
        return new EmptyState(zelto::tr("Nenhum link compartilhado ainda.", "共有リンクはまだありません。",
                                        "No shared links yet."),
                              kInfoLink);
    // The two callbacks are the row's two actions: the first opens the address outside the app,
    // the second shows a sheet for it. The first needs nothing from the screen and captures
    // nothing.
    return pageHigh(new SharedRowList(
        SharedRowList::Kind::Links, *links_,
        [](const Json &item) { framework::detach(Nav::openExternal(asStr(at(item, "url"))), QStringLiteral("shared link")); },
        [this](const Json &item) { framework::detach(showLinkSheet(this, asStr(at(item, "url"))), QStringLiteral("link sheet")); }));
}

void ChatInfoScreen::openAttachment(const Json &item, bool download) {
    const QString address = attachmentAddress(item, download);
    // An item without a usable address is ignored, before a viewer is created that nobody would
    // own.
    if (address.isEmpty()) return;
    auto *viewer = new AttachmentViewerScreen(address, asStr(at(item, "attachment_name")), asStr(at(item, "attachment_mime")),
                                              {}, QString());
    framework::detach(Nav::push(this, viewer, QStringLiteral("attachment")), QStringLiteral("shared attachment"));
}

QCoro::Task<void> ChatInfoScreen::manage() {
    QPointer<ChatInfoScreen> self(this);
    auto *settings = new GroupSettingsScreen(conversationId_, onOpen_);
    auto pushed = Nav::push(this, settings, QStringLiteral("group/%1").arg(conversationId_));
    co_await std::move(pushed);
    if (!self) co_return;
    // The settings screen may have changed the group, so the old answer is dropped before loading
    // again. Without the reset, the outdated member list would stay visible during the reload.
    group_.reset();
    framework::detach(loadAbout(), QStringLiteral("chat info about"));
}

// Asks first and then runs the shared groupAction(). The tile and the button in the About tab both
// end here.
QCoro::Task<void> ChatInfoScreen::leave() {
    QPointer<ChatInfoScreen> self(this);
    const QString title = zelto::tr("Sair do grupo", "グループを退出", "Leave group");
    auto ask = confirmAction(this, title,
                             zelto::tr("Tem certeza que deseja sair deste grupo?", "このグループから退出しますか？",
                                       "Are you sure you want to leave this group?"),
                             title, true);
    const bool sure = co_await std::move(ask);
    // The screen can be closed while the question is open, so its existence is tested before any
    // member is used.
    if (!self || !sure) co_return;
    auto run = groupAction(false);
    co_await std::move(run);
}

// Same course as leave(), but the question warns that the group goes for everyone, and
// groupAction() is told to delete.
QCoro::Task<void> ChatInfoScreen::remove() {
    QPointer<ChatInfoScreen> self(this);
    const QString title = zelto::tr("Excluir grupo", "グループを削除", "Delete group");
    auto ask = confirmAction(this, title,
                             zelto::tr("Excluir o grupo para todos? Esta ação não pode ser desfeita.",
                                       "全員のためにグループを削除しますか？この操作は取り消せません。",
                                       "Delete the group for everyone? This cannot be undone."),
                             title, true);
    const bool sure = co_await std::move(ask);
    if (!self || !sure) co_return;
    auto run = groupAction(true);
    co_await std::move(run);
}

// Runs leaving or deleting under one busy flag. Success returns to the first route; a failure
// shows a message, clears the flag and redraws the screen for another try.
QCoro::Task<void> ChatInfoScreen::groupAction(bool deleting) {
    // Two questions could both be confirmed before either action ends; the second one stops here.
    if (busy_) co_return;
    QPointer<ChatInfoScreen> self(this);
    busy_ = true;
    rebuild();
    try {
        ChatController &engine = ChatController::I();
        auto run = deleting ? engine.deleteGroup(conversationId_) : engine.leaveGroup(conversationId_);
        co_await std::move(run);
        if (!self) co_return;
        // The flag is cleared before the navigation, which may destroy the screen; after it no
        // member is touched and the coroutine just ends.
        busy_ = false;
        backToFirstRoute(this);
        co_return;
    } catch (const ApiException &e) {
        // Status 0 and a 403 that isn't an authentication failure show the text made from the
        // error itself. Other statuses, such as 500, get the general message about the group
        // action.
        if (e.status == 0 || (e.status == 403 && !e.authFailure)) toast(apiErrorText(std::current_exception()));
        else toast(zelto::tr("Não foi possível concluir a ação no grupo.", "グループの操作を完了できませんでした。",
                             "Could not complete the group action."));
    } catch (...) {
        toast(apiErrorText(std::current_exception()));
    }
    // Reached after a failure. The screen may be gone by now, so the flag and the redraw come
    // after this test.
    if (!self) co_return;
    busy_ = false;
    rebuild();
}

} // namespace zelto
