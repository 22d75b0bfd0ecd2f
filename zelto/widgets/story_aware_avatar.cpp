#include "zelto/widgets/story_aware_avatar.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

namespace {
QCoro::Task<void> storyChoice(QPointer<QWidget> context, qint64 userId, QString title, std::function<void()> info) {
    QList<MenuEntry> entries;
    MenuEntry story;
    story.value = QStringLiteral("story");
    story.label = zelto::tr("Ver story", "ストーリーを見る", "View story");
    MenuEntry about;
    about.value = QStringLiteral("info");
    about.label = zelto::tr("Ver informações", "情報を見る", "View info");
    entries << story << about;
    MenuOptions options;
    options.title = title;
    auto menu = showAdaptiveMenu(context.data(), std::move(entries), std::move(options));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!chosen || !context) co_return;
    if (*chosen == u"story") openStoriesOfUser(context, userId);
    else if (info) info();
}
} // namespace

bool StoryAwareAvatar::userHasStories(qint64 userId) {
    if (hasStories) return hasStories(userId);
    return StoriesStore::I().authorOf(userId) != nullptr;
}

void storyAvatarTap(QWidget *context, qint64 userId, const QString &title, std::function<void()> info) {
    if (!StoryAwareAvatar::userHasStories(userId)) {
        if (info) info();
        return;
    }
    framework::detach(storyChoice(QPointer<QWidget>(context), userId, title, std::move(info)), QStringLiteral("story avatar"));
}

} // namespace zelto
