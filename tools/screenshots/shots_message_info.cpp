// What a message tells and how it reads, against the demo server: the
// message-info sheet of a group message and of a one-to-one message, the
// delete dialog (for everyone, and a mixed selection), the conversation's
// translation sheet, the draft's translation preview and the composer's
// strip in its states, and the translation lines under received messages.

#include "tools/screenshots/shots.h"
#include "zelto/core/api.h"
#include "zelto/core/message_delete.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include "zelto/screens/chat_room/conversation_translation.h"
#include "zelto/screens/chat_room/delete_dialog.h"
#include "zelto/screens/chat_room/message_info.h"
#include "zelto/widgets/message_translation.h"

namespace shots {

namespace {

// Finds a shown widget by object name and type across all visible windows, so sheets and dialogs
// are found even when they are windows of their own. Only descendants are searched: a top-level
// widget does not match by its own name. The result is null while nothing fits, which lets callers
// poll it.
template <typename T = QWidget>
T *shownInfo(const QString &name) {
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (T *w : top->findChildren<T *>(name))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

// Builds a message through the same JSON parsing as a server reply. The time is written as UTC+9
// wall time half an hour ago: 9 h less 30 min is added to UTC, so 03:00 UTC becomes 11:30.
zelto::Message infoShotMessage(qint64 id, qint64 conversation, bool mine, const char *body, zelto::Json extra = zelto::Json::object()) {
    zelto::Json m{{"id", id}, {"conversation_id", conversation}, {"sender_id", mine ? 1 : 2}, {"is_mine", mine},
                  {"sender_name", mine ? "Demo User" : "Aiko Tanaka"}, {"body", body},
                  {"created_at", framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600 - 1800).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}};
    // Merged last, so a key in extra replaces the default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return zelto::Message::fromJson(m, conversation);
}

// Closes open popup windows first, then returns the navigator to its first page, which the shots
// keep using as their context. The list of windows is returned by value, so closing one does not
// disturb the loop.
void popAll() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
}

} // namespace

// Shoots in three parts: the sheets and dialogs over a plain room page for each size, the composer
// strip once at the first size, and a real chat room for each size. Each part sets up shared
// state, such as the delete policy, the translation preferences or the chat engine's lists, before
// building the widgets that read it. The preferences are cleared between parts so that one shot's
// settings do not colour the next.
void shootMessageInfo(Shooter &shots, const QString &email, const QString &password) {
    using zelto::Json;
    zelto::loadIconFonts();
    // Remembered so that the logout at the end only closes a session opened here; one that already
    // existed is left alone.
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        const Json reply = testing_support::await(
            zelto::Api::I().chat(QStringLiteral("login"), Json{{"email", email.toStdString()}, {"password", password.toStdString()}}));
        zelto::ChatUser user;
        // The same id that infoShotMessage gives as sender of the user's own messages.
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        testing_support::await(zelto::Session::I().login(QString::fromStdString(reply.value("token", std::string())), user));
    }
    const qint64 now = framework::Clock::I().wallNow().toSecsSinceEpoch();
    // Sets a 15 minute limit with the current time as server time. Messages from infoShotMessage
    // are 30 minutes old, so by age alone they are past it.
    zelto::MessageDeletePolicy::apply(Json{{"for_everyone", true}, {"for_everyone_minutes", 15}, {"server_time", now}});
    // Unknown to the demo's conversations: an even id reads as a group, an odd one as one-to-one.
    const zelto::Message group = infoShotMessage(9802, 9801, true, "The samples for the fair are packed and labelled.");
    // The body is empty, so the attachment is all this message has to show.
    const zelto::Message direct = infoShotMessage(9803, 9802, true, "", Json{{"attachment_url", "/files/quote.pdf"},
                                                                            {"attachment_name", "Quote May.pdf"},
                                                                            {"attachment_mime", "application/pdf"},
                                                                            {"attachment_size_bytes", 254000}});
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *room = new QWidget;
        paleGround(room);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpEvents();

        // Each entry holds the message, whether it is a group message, and a name that serves both
        // as the sheet's object name to wait for and as the name of the shot.
        for (const auto &shot : {std::tuple{group, true, "message-info-group"}, std::tuple{direct, false, "message-info-direct"}}) {
            const char *name = std::get<2>(shot);
            framework::detach(zelto::showMessageInfo(room, std::get<0>(shot), std::get<1>(shot)));
            if (!pumpUntil([&] { return shownInfo(QLatin1String(name)) != nullptr; }, 10s))
                shots.fail(QStringLiteral("%1 did not come up").arg(QLatin1String(name)));
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QLatin1String(name));
            popAll();
        }

        // The message carries its own deadline, 600 seconds ahead, so it can still be deleted for
        // everyone in spite of its age.
        framework::detach(zelto::showDeleteMessagesDialog(room, {infoShotMessage(9811, 9801, true, "a", Json{{"delete_all_until", now + 600}})}));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("delete-for-everyone"));
        popAll();
        // The second message has no deadline of its own and is 30 minutes old against a limit of
        // 15, which makes the selection a mixed one.
        framework::detach(zelto::showDeleteMessagesDialog(
            room, {infoShotMessage(9811, 9801, true, "a", Json{{"delete_all_until", now + 600}}), infoShotMessage(9812, 9801, true, "b")}));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("delete-own-too-old"));
        popAll();

        // Applied before the sheet opens. Conversation 9801 has its own entry beside the global
        // one, and it is the conversation the sheet is opened for.
        zelto::TranslationPrefs::I().apply(
            Json{{"global", {{"auto", true}}}, {"conversations", {{"9801", {{"auto", "always"}, {"target_lang", "en"}, {"send_auto", true}}}}}});
        framework::detach(zelto::showConversationTranslation(room, 9801, QStringLiteral("ja")));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("conversation-translation"));
        popAll();

        framework::detach(zelto::showComposeTranslate(room, QStringLiteral("ja"), QStringLiteral("Good morning, the samples arrived today.")));
        // Waits for finished text, not just for the sheet. The lookup gives null until the sheet
        // is visible, so the pointer is tested first.
        pumpUntil([&] {
            auto *s = shownInfo<zelto::ComposeTranslateSheet>(QStringLiteral("compose-translate"));
            return s && !s->loading() && !s->translated().isEmpty();
        }, 10s);
        shots.shoot(&window, size, QStringLiteral("compose-translate"));
        popAll();
        // Cleared at the end of each pass, so the next size takes its info and delete shots
        // without these preferences.
        zelto::TranslationPrefs::I().apply(std::nullopt);
    }

    // The composer's strip in each phase.
    {
        QWidget box;
        box.resize(kSizes[0].width, 260);
        box.setStyleSheet(QStringLiteral("background: white;"));
        auto *col = new QVBoxLayout(&box);
        zelto::AutoSendController done, failed;
        // The translate function is shared by all controllers, so the current one is kept and put
        // back once both have resolved.
        const auto saved = zelto::AutoSendController::translate;
        zelto::AutoSendController::translate = [](QString text, QString) -> QCoro::Task<QString> {
            // The text picks the outcome: the second sentence contains "fail" and ends in an
            // error, the first gets the fixed translation.
            if (text.contains(QLatin1String("fail"))) throw std::runtime_error("quota");
            co_return QStringLiteral("おはようございます。サンプルは今日届きました。");
        };
        // Both controllers are resolved before the strips are built, so each strip starts in its
        // final phase.
        testing_support::await(done.resolve(QStringLiteral("Good morning, the samples arrived today."), QStringLiteral("ja")));
        testing_support::await(failed.resolve(QStringLiteral("Please fail this one, the quote is late."), QStringLiteral("ja")));
        zelto::AutoSendController::translate = saved;
        col->addWidget(new zelto::AutoSendStrip(&done, QStringLiteral("ja"), {}, {}, &box));
        col->addWidget(new zelto::AutoSendStrip(&failed, QStringLiteral("pt"), {}, {}, &box));
        col->addStretch(1);
        box.show();
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&box, kSizes[0], QStringLiteral("auto-send-strip"));
    }

    // The translation lines under received messages: the server's own
    // translation, the link, and a failure with its retry.
    {
        auto &engine = zelto::ChatController::I();
        // Replaced with a sync that does nothing, so that opening the room does not ask the server
        // about a conversation made up here.
        engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        const qint64 id = 9820;
        engine.conversations.force({zelto::Conversation::fromJson(Json{{"id", id}, {"type", "direct"}, {"name", "Aiko Tanaka"}})});
        const Json pre{{"source_text", "サンプルは今日届きました。"}, {"target_lang", "en"}, {"translated_text", "The samples arrived today."},
                       {"source_lang", "ja"}};
        // Four cases in one room: a received message that brings its translation, one of the
        // user's own, and two received ones without a translation. The last of them is the one
        // toggled by hand below.
        const QList<zelto::Message> messages{
            infoShotMessage(9821, id, false, "サンプルは今日届きました。", Json{{"pretranslation", pre}}),
            infoShotMessage(9822, id, true, "Great, thank you!"),
            infoShotMessage(9823, id, false, "明日の会議は10時からです。"),
            infoShotMessage(9824, id, false, "見積書を確認してください。")};
        engine.messagesFor(id)->force(messages);
        zelto::TranslationPrefs::I().apply(Json{{"global", {{"auto", true}, {"target_lang", "en"}}}, {"conversations", Json::object()}});
        for (const Size &size : kSizes) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *room = new zelto::ChatRoomScreen(id, true);
            framework::detach(nav->push(room, QStringLiteral("room")));
            window.show();
            // The demo does not know these messages: the automatic runs fail and leave the link;
            // a manual run shows the failure with its retry.
            pumpUntil([] { return false; }, 1200ms);
            // Done after the pump, once the automatic runs have had their time, so that the manual
            // run is the latest one on this message.
            testing_support::await(zelto::TranslationStore::I().toggle(id, messages[3]));
            pumpUntil([] { return false; }, 600ms);
            shots.shoot(&window, size, QStringLiteral("message-translation"));
        }
        zelto::TranslationPrefs::I().apply(std::nullopt);
        // The store's results would outlast the room, so they are dropped along with the
        // preferences and the forced conversation list.
        zelto::TranslationStore::I().resetForTesting();
        engine.conversations.force({});
    }
    zelto::MessageDeletePolicy::resetForTesting();
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
