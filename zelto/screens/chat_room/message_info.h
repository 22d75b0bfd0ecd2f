#pragma once
// Who received and read a message, and when: the message-info sheet. It
// shows a preview card of the message and, under it, what "message_reads"
// answers: one receipt card for a one-to-one message the user sent, or for a
// group the read count with its bar and the lists of who read and who has not.
// The room opens it from the message menu's "info" and from a read strip.
//
// Children for widget tests: "message-info-sheet", "message-info-close",
// "message-info-preview" (with "message-info-sender", "message-info-kind",
// "message-info-file", "message-info-size", "message-info-text",
// "message-info-sent", "message-info-thumb"), "message-info-spinner",
// "message-info-error" (with "message-info-error-text", "message-info-retry"),
// "message-info-direct" (with "message-info-direct-title",
// "message-info-direct-line"), "message-info-summary", "message-info-bar",
// "message-info-read-by", "message-info-unread", rows
// "message-info-reader-" + user id (with "message-info-reader-name",
// "message-info-reader-stamp") and "message-info-empty".

#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

// What "message_reads" says about one message, with the message's own
// fields where the answer is silent.
struct MessageInfoData {
    qint64 senderId = 0;
    QList<MessageReader> readBy;  // newest first, the sender left out
    QList<MessageReader> unread;
    bool unreadListed = false;    // the answer holds a list of members who have not read
    bool isGroup = false;
    QString senderName;
    QString senderAvatarUrl;
    QString sentAt;
    qint64 recipientTotal = 0;    // readers plus those who have not read; 0 without the list
    std::optional<MessageReader> peer;
    bool viewerIsSender = false;

    // `group` is the conversation's group state, none when unknown.
    static MessageInfoData parse(const Json &reply, const Message &m, std::optional<bool> group);
};

// "Today · 14:05", "Yesterday · 09:30", "3 Mar · 10:00" (with the year for
// another year) in the current language; empty when no time can be read.
QString messageInfoStamp(const Json &value);
// The attachment's name when a person chose it; empty for pictures, videos,
// audio and names a camera or the system made up.
QString friendlyAttachmentName(const Message &m);
// The line the sheet shows when the request failed.
QString messageInfoErrorText(std::exception_ptr error);

class MessageInfoSheet : public QWidget {
    Q_OBJECT
public:
    enum class Phase { loading, failed, loaded };
    static constexpr int kWidth = 460;  // the dialog's width on wide windows

    MessageInfoSheet(Message message, std::optional<bool> group, QWidget *parent = nullptr);
    ~MessageInfoSheet() override;

    Phase phase() const { return phase_; }
    const std::optional<MessageInfoData> &data() const { return data_; }
    // Asks the server again (the "Try again" button).
    void reload();
    QSize sizeHint() const override;

private:
    QCoro::Task<void> load(int generation);
    void rebuild();
    QWidget *buildPreview();
    QWidget *buildError();
    QWidget *buildDirect(const MessageInfoData &d);
    QWidget *buildGroup(const MessageInfoData &d);

    Message message_;
    std::optional<bool> group_;
    Phase phase_ = Phase::loading;
    std::optional<MessageInfoData> data_;
    QString error_;
    int generation_ = 0;
    QVBoxLayout *body_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QPointer<QWidget> content_;
};

// Opens the sheet over `context` (a dialog at most 460 wide on wide windows,
// else a bottom sheet); completes when it closes. `group` is the
// conversation's group state, none without a conversation.
QCoro::Task<void> showMessageInfo(QWidget *context, Message message, std::optional<bool> group);

} // namespace zelto
