/*
 * Shows one user's profile and leads from it to the direct conversation. The constructor fills
 * data_ from the lists ChatController already holds, draws that, then starts load(), which lays
 * the server's answer over data_. Both load() and message() change the state fields and call
 * rebuild(), which swaps the whole content of slot_ for a new body(), so no widget is updated in
 * place and a changed field shows only after a rebuild. The screen may be destroyed while either
 * coroutine waits, so both check a QPointer before they touch a field again.
 */
#include "zelto/screens/details/user_detail.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_safety.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_nav.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/profile_last_seen.h"
#include "zelto/widgets/story_aware_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

using json_fields::at;

namespace {

constexpr char32_t kUserMessageIcon = 0xe116;   // message-circle
constexpr char32_t kUserOpeningIcon = 0xe109;   // loader
constexpr char32_t kUserAgentIcon = 0xe1bb;     // bot
constexpr char32_t kUserInfoIcon = 0xe0f9;      // info

// Searches contacts, then personal contacts, then agents, and returns a copy of the first match. A
// user present in two lists is therefore described by the earlier one. An empty result is normal
// and means the profile has to come from the server.
std::optional<ChatUser> localUser(qint64 userId) {
    const ChatController &engine = ChatController::I();
    for (const auto *list : {&engine.contacts.value(), &engine.personalContacts.value(), &engine.agents.value()})
        for (const ChatUser &u : *list)
            if (u.id == userId) return u;
    return std::nullopt;
}

// Both parameters are taken by value because the coroutine can outlive the caller's arguments
// while the dialog is open. A screen that is already gone counts as "no", so the action behind the
// question does not run.
QCoro::Task<bool> askDangerous(QPointer<UserDetailScreen> context, QString question) {
    if (!context) co_return false;
    auto ask = confirmDialog(context.data(), std::move(question), QStringLiteral("OK"), true);
    co_return co_await std::move(ask);
}

} // namespace

// The flags are independent of each other: a user can be guest and personal at once, and body()
// then shows both marks. "me" depends on the id alone, so it is right even for sparse data.
UserKind UserKind::of(qint64 userId, const Json &user) {
    UserKind k;
    k.me = userId == ChatController::I().me().id;
    // Upper-casing first lets "bot", "Bot" and "BOT" all match. The "contact_scope" test below has
    // no such step and needs the exact spelling.
    k.agent = asBool(at(user, "is_bot")) || asStr(at(user, "role")).toUpper() == QLatin1String("BOT");
    k.guest = asBool(at(user, "is_guest"));
    k.personal = asStr(at(user, "contact_scope")) == QLatin1String("personal");
    return k;
}

UserDetailScreen::UserDetailScreen(qint64 userId, OpenConversationFn onOpen, QWidget *parent)
    : QWidget(parent), userId_(userId), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("user-detail"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QAppBar(zelto::tr("Dados do contato", "連絡先情報", "Contact info"));
    bar_->setObjectName(QStringLiteral("app-bar"));
    column->addWidget(bar_);
    slot_ = new QVBoxLayout;
    slot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(slot_, 1);
    // Kept as Json rather than as a ChatUser so that load() can merge the server's keys into the
    // same object. Without a local match data_ stays empty, and since loading_ starts as true the
    // first body() is the spinner.
    if (const auto user = localUser(userId_)) data_ = user->toJson();
    rebuild();
    framework::detach(load(), QStringLiteral("user profile"));
}

QCoro::Task<void> UserDetailScreen::load() {
    QPointer<UserDetailScreen> self(this);
    const qint64 userId = userId_;  // the screen may be closed before the answer
    loading_ = true;
    error_.reset();
    // After a failed first attempt this replaces the error view with the spinner, because error_
    // is cleared and data_ is still empty. With data present the card stays visible during the
    // request.
    rebuild();
    try {
        auto call = Api::I().chat(QStringLiteral("user_profile"), Json{{"user_id", userId}});
        const Json answer = co_await std::move(call);
        requireOk(answer);
        const Json user = asMap(at(answer, "user"));
        // Runs before the self check on purpose of order: the rings are shared through a
        // singleton, so the answer is noted there even when this screen has been closed.
        AvatarRings::I().noteJson(userId, user);
        if (self && !user.empty()) {
            Json merged = data_.value_or(Json::object());
            // Overwrites key by key and keeps local keys the server did not send. Local {"id": 7,
            // "name": "Ana"} with an answer {"name": "Ana B", "role": "x"} gives id 7, name "Ana
            // B" and role "x". A nested object is replaced whole, not merged.
            for (auto it = user.begin(); it != user.end(); ++it) merged[it.key()] = it.value();
            data_ = std::move(merged);
        }
    } catch (...) {
        // A failure is shown only when there is nothing else to show; with local data the screen
        // keeps it and drops the error. An answer with an empty user sets no error either, and
        // body() then falls back to its "not found" text.
        if (self && !data_) error_ = apiErrorText(std::current_exception());
    }
    if (!self) co_return;
    loading_ = false;
    rebuild();
}

QCoro::Task<void> UserDetailScreen::message() {
    // Ignores a second call while the first still waits, so one screen has at most one open
    // request running.
    if (opening_) co_return;
    QPointer<UserDetailScreen> self(this);
    opening_ = true;
    // Redraws at once so that the tile shows the loader icon and is disabled during the wait.
    rebuild();
    auto open = ChatController::I().openDirectWith(userId_);
    const std::optional<qint64> id = co_await std::move(open);
    if (!self) co_return;
    opening_ = false;
    if (id) {
        // On success the screen is closed instead of redrawn. Without an id the code falls through
        // to rebuild(), which enables the tile for another try.
        closeAndOpenConversation(this, onOpen_, *id);
        co_return;
    }
    rebuild();
}

void UserDetailScreen::rebuild() { contact_ui::replaceContent(slot_, body()); }

QWidget *UserDetailScreen::body() {
    if (!data_) {
        if (loading_) {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->addStretch();
            l->addWidget(new Spinner(24), 0, Qt::AlignCenter);
            l->addStretch();
            return box;
        }
        auto *retry = contact_ui::button(zelto::tr("Tentar de novo", "再試行", "Try again"), QStringLiteral("user-retry"),
                                         contact_ui::ButtonKind::Outlined);
        // The button needs no busy state of its own: load() rebuilds before it asks the server,
        // which replaces this view with the spinner.
        connect(retry, &QPushButton::clicked, this, [this] { framework::detach(load(), QStringLiteral("user profile")); });
        auto *empty = new EmptyState(error_.value_or(zelto::tr("Usuário não encontrado.", "ユーザーが見つかりません。",
                                                              "User not found.")),
                                     kUserInfoIcon, retry);
        empty->setObjectName(QStringLiteral("user-not-found"));
        return empty;
    }
    const Json &d = *data_;
    const UserKind kind = UserKind::of(userId_, d);
    // A name of spaces only, such as "  ", trims to empty and becomes the dash. The same value
    // goes to the card, the avatar and the safety bar.
    QString name = asStr(at(d, "name")).trimmed();
    if (name.isEmpty()) name = QStringLiteral("—");

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("user-detail-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(12);

    ProfileCard::Fields card{.userId = userId_, .name = name};
    card.avatarUrl = asStr(at(d, "avatar_url"));
    // Agents get no handle, subtitle or presence; their card carries the AI badge instead.
    if (!kind.agent) {
        card.handle = profileHandle(d);
        QStringList sub;
        // Empty labels are left out before joining, so a role "Editor" without a department gives
        // "Editor" and not "Editor · ".
        for (const QString &part : {roleLabelOf(d), departmentLabelOf(d)})
            if (!part.isEmpty()) sub << part;
        card.subtitle = sub.join(QStringLiteral(" · "));
        const ChatUser user = ChatUser::fromJson(d, false);
        card.presence = user.presenceState();
        // effectivePresence() is only the fallback, asked when the profile yields no presence
        // state itself.
        if (!card.presence) card.presence = effectivePresence(user);
    }
    if (kind.guest)
        card.badges << new Pill(zelto::tr("convidado", "外部", "guest"), QColor(0xB4, 0x53, 0x09), QColor(0xFE, 0xF3, 0xC7), true);
    if (kind.agent)
        card.badges << new Pill(zelto::tr("Agente IA", "AIエージェント", "AI Agent"), QColor(0x6D, 0x28, 0xD9),
                                QColor(0xED, 0xE9, 0xFE), false, kUserAgentIcon);
    // The condition covers both flags: (me or agent) gives 0, anyone else gives the user's id. The
    // builder below passes this value on as the story user.
    const qint64 storyUser = kind.me || kind.agent ? 0 : userId_;
    const QString avatarUrl = asStr(at(d, "avatar_url"));
    const qint64 seed = userId_;
    // The avatar wears the story ring while the user has stories, and a tap on it opens them.
    card.avatarBuilder = [storyUser, avatarUrl, name, seed](double size) -> QWidget * {
        auto face = [avatarUrl, name, seed](double d) -> QWidget * {
            return new Avatar({.url = avatarUrl, .name = name, .seed = Json(seed), .size = AvatarSize::md, .dimension = d,
                               .ring = QString()});
        };
        // The tap callback needs the avatar as its context but has to be built before the avatar
        // exists. The shared holder is captured empty and filled right after construction; its
        // QPointer turns null if the avatar is destroyed, and a tap then does nothing.
        auto context = std::make_shared<QPointer<QWidget>>();
        auto *avatar = new StoryAwareAvatar(storyUser, size, face, [context, storyUser] {
            if (*context) framework::detach(openStoriesOfUser(*context, storyUser), QStringLiteral("stories of user"));
        });
        *context = avatar;
        avatar->setObjectName(QStringLiteral("profile-avatar"));
        return avatar;
    };
    if (!kind.me && !kind.agent) {
        auto *footer = new QWidget;
        auto *fv = new QVBoxLayout(footer);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->setSpacing(6);
        fv->addWidget(new ProfileLastSeen(userId_));
        if (kind.personal) {
            QStringList parts{zelto::tr("Contato pessoal", "個人の連絡先", "Personal contact")};
            const QString company = asStr(at(d, "company_name")).trimmed();
            if (!company.isEmpty()) parts << company;
            auto *badge = new Pill(parts.join(QStringLiteral(" · ")), palette::kPrimary, palette::kBlueTint);
            badge->setObjectName(QStringLiteral("user-personal-badge"));
            auto *row = new QHBoxLayout;
            row->addWidget(badge);
            row->addStretch();
            fv->addLayout(row);
        }
        card.footer = footer;
    }
    v->addWidget(new ProfileCard(std::move(card)));

    // Agents can be messaged too, so only the user's own profile lacks this tile.
    if (!kind.me) {
        auto *tile = new QuickActionTile(opening_ ? kUserOpeningIcon : kUserMessageIcon,
                                         zelto::tr("Mensagem", "メッセージ", "Message"),
                                         [this] { framework::detach(message(), QStringLiteral("user message")); });
        tile->setObjectName(QStringLiteral("user-message"));
        tile->setEnabled(!opening_);
        v->addWidget(tile);
    }
    const QList<InfoLine *> lines = userInfoLines(d);
    if (lines.isEmpty()) {
        // Missing lines are not final while the request runs, so a user known locally shows a
        // small spinner here first and the "no info" text only after load() has ended.
        if (loading_) {
            v->addWidget(new Spinner(18), 0, Qt::AlignCenter);
        } else {
            auto *empty = new EmptyState(zelto::tr("Sem informações adicionais.", "その他の情報はありません。",
                                                   "No additional info."),
                                         kUserInfoIcon);
            empty->setObjectName(QStringLiteral("user-no-info"));
            v->addWidget(empty);
        }
    }
    for (InfoLine *line : lines) v->addWidget(line);
    if (!kind.me && !kind.agent) {
        const qint64 conversation = directConversationWith(userId_, asInt(at(d, "conversation_id")));
        // The two callbacks below are handed to another widget, so they hold a guarded pointer
        // instead of this. With the screen gone, the question is answered "no" and the close is
        // skipped.
        QPointer<UserDetailScreen> self(this);
        v->addWidget(new ContactSafetyBar(
            userId_, name, kind.personal, conversation,
            [self](QString question) { return askDangerous(self, std::move(question)); },
            [self] {
                if (self) closeDetailScreen(self);
            }));
    }
    v->addStretch();
    scroll->setWidget(content);
    return scroll;
}

} // namespace zelto
