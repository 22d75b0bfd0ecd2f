/*
 * Leads from a menu or a user id to the matching story screen. Both flows are coroutines that wait
 * for one step at a time, and the widget they started from can be destroyed during such a wait.
 * Each therefore holds it in a QPointer and looks at that again before opening the next screen.
 */
#include "zelto/screens/stories/story_entry.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_editor_screen.h"
#include "zelto/screens/stories/story_pick.h"
#include "zelto/screens/stories/story_text_composer.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/adaptive_menu.h"

#include "framework/toast_host.h"

#include <QPointer>

namespace zelto {

namespace {
constexpr char32_t kComposeMediaIcon = 0xe5c4;  // images
constexpr char32_t kComposeTextIcon = 0xe198;   // type
} // namespace

QString storyGoneText() { return zelto::tr("Este story já sumiu.", "このストーリーはもう消えました。", "This story is gone."); }

QCoro::Task<void> startStoryCompose(QWidget *context, QWidget *anchor) {
    // Becomes null when the widget is destroyed; the raw pointer would dangle after a wait.
    QPointer<QWidget> guard(context);
    QList<MenuEntry> entries;
    MenuEntry media;
    media.value = QStringLiteral("media");
    media.label = zelto::tr("Fotos e vídeos", "写真と動画", "Photos & videos");
    media.icon = kComposeMediaIcon;
    MenuEntry text;
    text.value = QStringLiteral("text");
    text.label = zelto::tr("Texto", "テキスト", "Text");
    text.icon = kComposeTextIcon;
    entries << media << text;
    MenuOptions options;
    options.title = zelto::tr("Novo status", "新しいストーリー", "New status");
    options.anchor = anchor;
    auto menu = showAdaptiveMenu(context, std::move(entries), std::move(options));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!chosen || !guard) co_return;
    if (*chosen == u"text") {
        auto composing = openStoryTextComposer(guard.data());
        co_await std::move(composing);
        co_return;
    }
    if (*chosen != u"media") co_return;
    auto picking = pickStoryMedia(guard.data());
    QList<StoryPick> picks = co_await std::move(picking);
    // Empty when the dialog gave nothing or when no file passed the limits; the editor is not
    // opened without an item.
    if (picks.isEmpty() || !guard) co_return;
    auto editing = openStoryEditor(guard.data(), std::move(picks));
    co_await std::move(editing);
}

QCoro::Task<void> openStoriesOfUser(QWidget *context, qint64 userId) {
    QPointer<QWidget> guard(context);
    // Awaited first, so that the order read below includes the refreshed stories.
    auto refreshing = StoriesStore::I().refresh();
    co_await std::move(refreshing);
    if (!guard) co_return;
    const StoryAuthorList order = StoriesStore::I().viewerOrder();
    for (int i = 0; i < order.size(); ++i)
        if (order[i]->userId == userId) {
            // The index counts within this very list, so both are handed over together.
            auto viewing = openStoryViewer(guard.data(), order, i);
            co_await std::move(viewing);
            co_return;
        }
    // Reached only when no entry of the order belongs to the user.
    framework::ToastHost::toast(storyGoneText());
}

} // namespace zelto
