#pragma once
// The composer's state as the room reaches it: the keyboard focus and files
// to attach. Files go to the composer's `intake` (the attach preview with the
// field's text as the first caption, then one message per file) when the
// composer installed it; without a composer, to `reviewFiles` and then the
// engine.

#include "zelto/core/pending_attachment.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace zelto {

// What a confirmed attach preview hands back: the files in their final
// order, each with its trimmed caption.
struct AttachPreviewResult {
    QList<PendingAttachment> items;
    QStringList captions;  // one per item, trimmed; missing ones are empty
    QString caption;       // the first of them, or ""
};

class ComposerState {
public:
    explicit ComposerState(qint64 conversationId) : conversationId_(conversationId) {}
    qint64 conversationId() const { return conversationId_; }
    void setConversationId(qint64 id) { conversationId_ = id; }

    // Gives the composer's text field the keyboard focus.
    std::function<void()> focusField;
    void focus() const {
        if (focusField) focusField();
    }

    // The attach preview: shows the files of a conversation and completes
    // when it closes, with what to send (none: cancelled).
    using ReviewFn = std::function<QCoro::Task<std::optional<AttachPreviewResult>>(qint64 conversationId,
                                                                                    QList<PendingAttachment> files)>;
    ReviewFn reviewFiles;

    // The composer's doorway for files: the preview, the sends and the field.
    std::function<QCoro::Task<void>(QList<PendingAttachment> files)> intake;

    // Hands the files to the composer; completes once they were taken (after
    // the preview closed, when there is one).
    QCoro::Task<void> attachFiles(QList<PendingAttachment> files);
    // Sends the files, one message each with its caption as text.
    static void sendFiles(qint64 conversationId, const QList<PendingAttachment> &files, const QStringList &captions = {});

private:
    qint64 conversationId_;
};

} // namespace zelto
