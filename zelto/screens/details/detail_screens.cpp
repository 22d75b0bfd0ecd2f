#include "zelto/screens/details/detail_screens.h"

#include "framework/task.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/profile_last_seen.h"
#include "zelto/widgets/story_aware_avatar.h"

#include <QBoxLayout>
#include <QPointer>

namespace zelto {

ContactPickerScreen::ContactPickerScreen(OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("contact-picker"), zelto::tr("Escolher contato", "連絡先を選択", "Choose a contact"),
                        zelto::tr("Escolha uma pessoa para conversar.", "トークする相手を選びます。",
                                  "Choose someone to chat with."),
                        true, parent),
      onOpen_(std::move(onOpen)) {}

UserDetailScreen::UserDetailScreen(qint64 userId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("user-detail"), zelto::tr("Perfil", "プロフィール", "Profile"),
                        zelto::tr("Perfil do usuário %1", "ユーザー %1 のプロフィール", "Profile of user %1").arg(userId),
                        true, parent),
      userId_(userId), onOpen_(std::move(onOpen)) {
    // The profile card of the user as the engine knows them, at the top.
    auto *holder = new QWidget(this);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(16, 16, 16, 0);
    // Its avatar wears the story ring while the user has stories and opens them.
    ProfileCard::Fields fields = profileCardFields(userId);
    QPointer<UserDetailScreen> self(this);
    fields.avatarBuilder = [self, userId, url = fields.avatarUrl.value_or(QString()), name = fields.name](double size) -> QWidget * {
        auto face = [userId, url, name](double d) -> QWidget * {
            return new Avatar({.url = url, .name = name, .seed = Json(userId), .size = AvatarSize::md, .dimension = d, .ring = QString()});
        };
        return new StoryAwareAvatar(userId, size, face, [self, userId] {
            if (self) framework::detach(openStoriesOfUser(self, userId), QStringLiteral("stories of user"));
        });
    };
    box->addWidget(new ProfileCard(std::move(fields)));
    // where the person was last seen, for everyone but the user and AI agents
    const auto user = ChatController::I().knownUser(userId);
    const bool agent = user && (user->isAgent || user->isAiAgent.value_or(false));
    if (!agent && userId != Session::I().userId()) box->addWidget(new ProfileLastSeen(userId));
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) column->insertWidget(appBar() ? 1 : 0, holder);
}

CreateGroupScreen::CreateGroupScreen(OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("create-group"), zelto::tr("Novo grupo", "新しいグループ", "New group"),
                        zelto::tr("Crie um grupo com seus colegas.", "同僚とグループを作成します。",
                                  "Create a group with your colleagues."),
                        true, parent),
      onOpen_(std::move(onOpen)) {}

GroupSettingsScreen::GroupSettingsScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("group-settings"), zelto::tr("Grupo", "グループ", "Group"),
                        zelto::tr("Configurações do grupo %1", "グループ %1 の設定", "Settings of group %1").arg(conversationId),
                        true, parent),
      conversationId_(conversationId), onOpen_(std::move(onOpen)) {}

ChatInfoScreen::ChatInfoScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("chat-info"), zelto::tr("Informações", "情報", "Info"),
                        zelto::tr("Informações da conversa %1", "トーク %1 の情報", "Information of chat %1").arg(conversationId),
                        true, parent),
      conversationId_(conversationId), onOpen_(std::move(onOpen)) {}

} // namespace zelto
