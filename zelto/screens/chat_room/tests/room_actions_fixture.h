#pragma once
// What the tests of the room's message actions share: conversation 5 (a group
// the user takes part in, "Equipe") with its message list under the test's
// control, in Portuguese, against the fake chat server; the stores of
// translations, stickers and notes start empty.

#include "platform/app_paths.h"
#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/memory_store.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/sticker_store.h"
#include "zelto/widgets/message_translation.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <memory>

namespace zelto::test {

// Message `id` of conversation 5 from Rui, "text <id>", with `extra` keys on top.
inline Message roomMessage(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 5}, {"sender_id", 3}, {"sender_name", "Rui"},
              {"body", "text " + std::to_string(id)}, {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m, 5);
}

class RoomActionsFixture : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The attachment cache of this test alone (a port of an earlier test may come back).
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("pt"));
        resetStores();
        ChatController::I().resetForTesting();
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        ChatController::I().conversations.force({Conversation::fromJson(
            Json{{"id", 5}, {"type", "group"}, {"name", "Equipe"}, {"is_participant", true}})});
    }
    void TearDown() override {
        window.reset();
        ChatController::I().resetForTesting();
        MessageDeletePolicy::resetForTesting();
        resetStores();
        AppLang::code().set(savedLang_);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    void setMessages(const QList<Message> &list) { ChatController::I().messagesFor(5)->force(list); }
    // A window navigator holding a page for the room (what the room opens goes
    // over it) and a toast host.
    void openRoomPage() {
        window = std::make_unique<framework::Navigator>();
        window->resize(720, 640);
        page = new QWidget;
        framework::detach(window->push(page));
        toasts = new framework::ToastHost(window.get());
        window->show();
    }
    std::unique_ptr<framework::Navigator> window;
    QWidget *page = nullptr;
    framework::ToastHost *toasts = nullptr;

private:
    static void resetStores() {
        TranslationStore::I().resetForTesting();
        MyStickersStore::I().resetForTesting();
        MemoryStore::I().resetForTesting();
    }
    QString savedLang_;
};

} // namespace zelto::test
