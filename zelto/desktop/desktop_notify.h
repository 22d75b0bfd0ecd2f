#pragma once
// Desktop notifications of new messages: a notification for a message from
// someone else in a conversation the user is not looking at, the taskbar
// flash while the window is in the background, and the conversation opened
// when a notification is clicked (also the click that started the program).

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace zelto {

class DesktopNotify {
public:
    static inline const QString kAppName = QStringLiteral("ZELTO");
    static inline const QString kAppUserModelId = QStringLiteral("Orvane.ZELTO.Desktop");
    static inline const QString kActivatorId = QStringLiteral("6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41");

    static DesktopNotify &I();
    DesktopNotify(const DesktopNotify &) = delete;
    DesktopNotify &operator=(const DesktopNotify &) = delete;

    // Sets up the notification service and the engine's new-message hook,
    // once per process (again after a failed set-up); then opens the
    // conversation of a click that started the program.
    QCoro::Task<void> init();
    // The engine synchronised a conversation after a created message.
    QCoro::Task<void> onMessageCreated(qint64 conversationId);
    bool initialised() const { return initialised_; }

    // The notification body of a message: its preview, else "New message".
    static QString _preview(const Message &message);
    // The title: the sender, else the conversation's name, else "ZELTO";
    // " · " and the conversation's name for a group or context conversation.
    static QString notificationTitle(const Message &message, const std::optional<Conversation> &conversation);
    // The click payload of a conversation's notification: {"conversation_id":42}.
    static QString payloadFor(qint64 conversationId);
    // The conversation a payload names; 0 when it names none.
    static qint64 conversationOf(const QString &payload);
    // A clicked notification: shows the window and asks the home screen to
    // open the conversation. A missing or malformed payload does nothing.
    void _open(const std::optional<QString> &payload);

    void resetForTesting();

private:
    DesktopNotify() = default;
    bool initialised_ = false;
    QHash<qint64, QString> lastNotified_;  // conversation -> key of its newest message from another
};

} // namespace zelto
