#pragma once
// Where a screen opens. Routes knows the desktop layout (DesktopPane) and
// chooses, for each request, between the conversation panels, the page area,
// the side panel and an ordinary pushed screen. Wide means the home shell
// reports the desktop layout (from 820 px); the side panel is used from
// 1100 px. All operations are static and run on the UI thread; a context is
// the widget of the calling screen (nullptr: the root navigator's).
//
// Operations that push a screen the caller may await return the pushed
// route's task (the value the screen is closed with); the caller awaits it
// or hands it to framework::detach.

#include "zelto/core/attachment_files.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace zelto {

class Routes {
public:
    Routes() = delete;

    // ---- conversations
    // Wide: to the root, the side panel closed unless the focused panel shows
    // `id` already, the page closed, the conversation opened in the pane.
    // Narrow: the chat room pushed as "chat_room/<id>".
    static void openConversation(QWidget *context, qint64 id);
    // Wide: as openConversation, but in a new panel beside the others (a
    // refusal of the pane becomes a toast). Narrow: openConversation.
    static void openConversationBeside(QWidget *context, qint64 id);

    // ---- beside the conversation: the side panel when there is room, else pushed
    static void openUser(QWidget *context, qint64 userId);
    static void openGroupSettings(QWidget *context, qint64 conversationId);
    static void openChatInfo(QWidget *context, qint64 conversationId);

    // ---- always pushed
    static QCoro::Task<QVariant> openContactPicker(QWidget *context);
    static QCoro::Task<QVariant> openAddByCode(QWidget *context, const QString &code);
    static QCoro::Task<QVariant> openCreateGroup(QWidget *context);
    static QCoro::Task<QVariant> openZizizaCase(QWidget *context, qint64 caseId);
    static QCoro::Task<QVariant> openReport(QWidget *context, qint64 reportId);
    // `local` OwnPending: `url` may name a file of the user's own (one being sent).
    static QCoro::Task<QVariant> openAttachment(QWidget *context, const QString &url, const QString &fileName,
                                                const QString &mime = {},
                                                std::function<void()> onMessageActions = {},
                                                const QString &previewUrl = {}, LocalFile local = LocalFile::Refused);
    static QCoro::Task<QVariant> openDocPreview(QWidget *context, const QString &url, const QString &fileName,
                                                const QString &kind);
    static QCoro::Task<QVariant> openGlb(QWidget *context, const QString &url, const QString &fileName);

    // ---- pages of the desktop pane (one per key, kept)
    static void openSettings();
    static void openProfile();
    static void openContacts(QWidget *context);
    static void openMemory();
    static void openMyCard();
    static void openWorkspace();
    static void openPartners(QWidget *context);
    static void openTasks();
    static void openCalendar();
    // Opens the page of a business module; a key no module knows opens nothing.
    static void openModule(const QString &moduleKey, const QString &label);

    // ---- calls
    static void startCall(qint64 conversationId, bool video);
    // Hands an incoming-call push ("caller", "conversation_id", "video",
    // "session_id") to the call controller.
    static void onPushCall(const Json &data);
    // `screen` inside the call overlay host.
    static QWidget *wrapCalls(QWidget *screen);

    // The callback the screens get to open a conversation they lead to.
    static std::function<void(qint64)> openConvFrom(QWidget *context);

private:
    static void pushOrSide(QWidget *context, QWidget *page, const QString &routeName);
    static void pageOrPush(const QString &pageKey, QWidget *page, bool ownHeader = true);
    static bool wide();
    static void popToRoot();
};

} // namespace zelto
