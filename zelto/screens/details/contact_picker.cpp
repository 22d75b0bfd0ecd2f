/*
 * Builds a searchable list of people and AI agents and turns the user's choice into a conversation
 * id. PickerLists filters, divides and sorts the users; rebuild() makes the rows from that result,
 * after a typed query, a change in the controller's lists, and the start or failure of opening a
 * conversation. Taps start coroutines: open() asks the controller for the direct conversation,
 * while profile() and newGroup() push a screen and wait for its result. A conversation id from any
 * of them goes to picked(), which closes the picker and hands the id on. After waiting, they check
 * that the picker still exists.
 */
#include "zelto/screens/details/contact_picker.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_nav.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/screens/details/user_detail.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr char32_t kPickerGroupIcon = 0xe1a4;   // users
constexpr char32_t kPickerChevron = 0xe06f;

QString pickerRoleLabel(const ChatUser &u) { return u.roleLabel(AppLang::code().value()); }

// Names compare by character code, so "Zoe" comes before "ana". The stable sort leaves users with
// equal names in the order they came in, so rows do not swap places between rebuilds of the same
// lists.
void sortByName(QList<ChatUser> &list) {
    std::stable_sort(list.begin(), list.end(), [](const ChatUser &a, const ChatUser &b) { return a.name < b.name; });
}

// An agent shows its specialty alone, which may be empty. A person shows role and department, as
// in "Manager · Sales"; a blank part is dropped together with its separator. Only when both are
// blank does the presence stand in, and the e-mail address when there is no presence either.
QString pickerSubtitle(const ChatUser &u, bool agent) {
    if (agent) return u.agentSpecialty.trimmed();
    QStringList parts;
    for (const QString &p : {pickerRoleLabel(u), u.departmentName})
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    QString text = parts.join(QStringLiteral(" · "));
    if (text.isEmpty()) {
        if (const auto presence = u.presenceState()) text = presenceLabel(*presence);
        else text = u.email;
    }
    return text;
}

QLabel *pickerIconCircle(char32_t glyph) {
    auto *l = new QLabel(lucideGlyph(glyph));
    l->setFont(lucideFont(18));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(40, 40);
    // The radius of 20 is half the fixed size of 40, which turns the square into a circle; the two
    // numbers have to change together.
    l->setStyleSheet(QStringLiteral("background: #EFF6FF; color: #0A58CA; border-radius: 20px;"));
    return l;
}

} // namespace

bool PickerLists::matches(const ChatUser &user, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    // The fields are joined into one text and the query is looked up as a single piece, inner
    // spaces included: "ana sil" finds "Ana Silva", but "silva ana" does not find her by that
    // name.
    const QString all = QStringList{user.name, user.email, user.departmentName, pickerRoleLabel(user), user.agentSpecialty}
                            .join(QLatin1Char(' '))
                            .toLower();
    return all.contains(q);
}

PickerLists PickerLists::of(const QList<ChatUser> &contacts, const QList<ChatUser> &agents, qint64 meId,
                            const QString &query) {
    PickerLists out;
    // Ids below 1 and the signed-in user are left out of both lists, whatever the query.
    auto keep = [&](const ChatUser &u) { return u.id >= 1 && u.id != meId && matches(u, query); };
    for (const ChatUser &u : contacts)
        if (!u.isBot && keep(u)) out.people << u;
    // Bots may also stand among the contacts, so those missing from the agent list are added to it
    // once. With agents {7} and contacts {3, bot 7, bot 9}, people become {3} and agents {7, 9}.
    // The ids are gathered before filtering, so an agent is recognised as known whether or not it
    // matches the query.
    QSet<qint64> agentIds;
    QList<ChatUser> allAgents = agents;
    for (const ChatUser &u : agents) agentIds.insert(u.id);
    for (const ChatUser &u : contacts)
        if (u.isBot && !agentIds.contains(u.id)) {
            agentIds.insert(u.id);
            allAgents << u;
        }
    for (const ChatUser &u : allAgents)
        if (keep(u)) out.agents << u;
    sortByName(out.people);
    sortByName(out.agents);
    return out;
}

ContactPickerScreen::ContactPickerScreen(OpenConversationFn onOpen, QWidget *parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("contact-picker"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QAppBar(zelto::tr("Nova conversa", "新しい会話", "New conversation"));
    bar->setObjectName(QStringLiteral("app-bar"));
    bar->setSubtitle(zelto::tr("Toque em um nome para abrir a conversa", "名前をタップして会話を開く",
                               "Tap a name to open the conversation"));
    column->addWidget(bar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 8, 0, 16);
    v->setSpacing(0);
    // Typing only stores the query and rebuilds what is under slot_. The field itself lies outside
    // that part, so it is not replaced while the user types in it.
    search_ = new SearchField(zelto::tr("Buscar pessoa…", "連絡先を検索…", "Search person…"), [this](const QString &text) {
        query_ = text;
        rebuild();
    });
    search_->setObjectName(QStringLiteral("picker-search"));
    search_->setContentsMargins(16, 0, 16, 8);
    v->addWidget(search_);
    auto *groupRow = new SlimRow(SlimRow::Fields{
        .leading = pickerIconCircle(kPickerGroupIcon),
        .name = zelto::tr("Novo grupo", "新規グループ", "New group"),
        .subtitle = new QLabel(zelto::tr("Criar um grupo com várias pessoas", "複数人のグループを作成",
                                         "Create a group with several people")),
        .trailing = [] {
            auto *l = new QLabel(lucideGlyph(kPickerChevron));
            l->setFont(lucideFont(16));
            l->setStyleSheet(QStringLiteral("color: #94A3B8;"));
            return l;
        }(),
        .onTap = [this] { framework::detach(newGroup(), QStringLiteral("picker new group")); },
    });
    groupRow->setObjectName(QStringLiteral("picker-new-group"));
    v->addWidget(groupRow);
    // Holds just the people and agents. rebuild() needs this layout, so it is created before the
    // first rebuild and before the listeners are set up.
    slot_ = new QVBoxLayout;
    v->addLayout(slot_);
    v->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    ChatController &engine = ChatController::I();
    // Several list changes in a row lead to one rebuild: the first sets the flag and queues the
    // call, the others return at once. The flag is cleared before rebuild() runs, so a change
    // arriving during it queues another. The queued call has this screen as its context and is
    // dropped if the screen is destroyed first.
    auto changed = [this](const QList<ChatUser> &) {
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            rebuildQueued_ = false;
            rebuild();
        }, Qt::QueuedConnection);
    };
    engine.contacts.listen(this, changed);
    engine.agents.listen(this, changed);
    rebuild();
}

void ContactPickerScreen::rebuild() {
    const ChatController &engine = ChatController::I();
    // Everything is read afresh from the controller, so a rebuild needs no knowledge of what
    // changed.
    const PickerLists lists = PickerLists::of(engine.contacts.value(), engine.agents.value(), engine.me().id, query_);
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (lists.people.isEmpty() && lists.agents.isEmpty()) {
        auto *empty = new EmptyState(query_.trimmed().isEmpty()
                                         ? zelto::tr("Sem contatos adicionais.", "他の連絡先はありません。", "No other contacts.")
                                         : zelto::tr("Nenhum resultado.", "該当なし。", "No results."));
        empty->setObjectName(QStringLiteral("picker-empty"));
        v->addWidget(empty);
    }
    // Adds a caption with the number of users, as in "Contacts · 12", and a row for each. An empty
    // list adds nothing, not even its caption. The flag for agents picks the specialty as subtitle
    // and leaves out the presence.
    auto section = [&](const QList<ChatUser> &users, const QString &label, const QString &name, bool agents) {
        if (users.isEmpty()) return;
        auto *caption = new SectionLabel(QStringLiteral("%1 · %2").arg(label).arg(users.size()));
        caption->setObjectName(name);
        v->addWidget(caption);
        for (const ChatUser &u : users) {
            Avatar::Fields f{.url = u.avatarUrl, .name = u.name, .seed = Json(u.id), .size = AvatarSize::md};
            if (!agents) f.presence = u.presenceState();
            Pill *pill = u.isGuest ? new Pill(zelto::tr("convidado", "外部", "guest"), QColor(0xB4, 0x53, 0x09),
                                              QColor(0xFE, 0xF3, 0xC7), true)
                                   : nullptr;
            QWidget *subtitle = nullptr;
            if (const QString sub = pickerSubtitle(u, agents); !sub.isEmpty()) {
                auto *s = new ElidedLabel(sub);
                s->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
                subtitle = s;
            }
            // The handlers run long after this loop and the local lists are gone, so they capture
            // the id by value and not the user.
            const qint64 id = u.id;
            auto *row = new SlimRow(SlimRow::Fields{
                .leading = new Avatar(f),
                .name = u.name,
                .pill = pill,
                .subtitle = subtitle,
                .trailing = opening_ == id ? new Spinner(16) : nullptr,
                .onTap = [this, id] { framework::detach(open(id), QStringLiteral("picker open")); },
                .onLongPress = [this, id] { framework::detach(profile(id), QStringLiteral("picker profile")); },
                .onSecondaryTap = [this, id] { framework::detach(profile(id), QStringLiteral("picker profile")); },
            });
            row->setObjectName(QStringLiteral("picker-row-%1").arg(id));
            v->addWidget(row);
        }
    };
    section(lists.people, zelto::tr("Contatos", "連絡先", "Contacts"), QStringLiteral("picker-people-label"), false);
    section(lists.agents, zelto::tr("Agentes IA", "AIエージェント", "AI agents"), QStringLiteral("picker-agents-label"), true);
    contact_ui::replaceContent(slot_, box);
}

void ContactPickerScreen::picked(qint64 conversationId) { closeAndOpenConversation(this, onOpen_, conversationId); }

QCoro::Task<void> ContactPickerScreen::open(qint64 userId) {
    // One opening at a time: while a request is under way, a tap on any row is ignored. The id in
    // opening_ also tells rebuild() which row gets the spinner.
    if (opening_) co_return;
    QPointer<ContactPickerScreen> self(this);
    opening_ = userId;
    rebuild();
    auto call = ChatController::I().openDirectWith(userId);
    const std::optional<qint64> id = co_await std::move(call);
    // The user may have left the picker during the request; no member may be touched before this
    // check.
    if (!self) co_return;
    opening_.reset();
    if (id) {
        picked(*id);
        co_return;
    }
    // No conversation came back, so the picker stays open; this rebuild takes the spinner away and
    // the rows react to taps again.
    rebuild();
}

QCoro::Task<void> ContactPickerScreen::profile(qint64 userId) {
    QPointer<ContactPickerScreen> self(this);
    auto *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->pushFor(this, new UserDetailScreen(userId, {}), QStringLiteral("user/%1").arg(userId));
    const std::optional<QVariant> result = co_await std::move(pushed);
    // Going back from the details without choosing a conversation gives no valid result, and the
    // picker simply stays open.
    if (!self || !result || !result->isValid()) co_return;
    if (const qint64 id = result->toLongLong(); id >= 1) picked(id);
}

QCoro::Task<void> ContactPickerScreen::newGroup() {
    QPointer<ContactPickerScreen> self(this);
    auto *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->pushFor(this, new CreateGroupScreen({}), QStringLiteral("create_group"));
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!self || !result || !result->isValid()) co_return;
    // A result that is not a number converts to 0, so the test for at least 1 rejects it as well
    // as an id that is out of range.
    if (const qint64 id = result->toLongLong(); id >= 1) picked(id);
}

} // namespace zelto
