#pragma once
// The composer's state as the room reaches it: the keyboard focus and files
// to attach. Files go to `reviewFiles` (the attach preview, which returns the
// files to send with one caption each) when one is installed; without it they
// go straight to the engine, one message per file.

#include "zelto/core/pending_attachment.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace zelto {

// What a confirmed attach preview hands back: the files in their final
// order, each with its trimmed caption.
struct AttachPreviewResult {
    QList<PendingAttachment> files;
    QStringList captions;  // one per file; missing ones are empty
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

    // Hands the files to the composer; completes once they were taken (after
    // the preview closed, when there is one).
    QCoro::Task<void> attachFiles(QList<PendingAttachment> files);
    // Sends the files, one message each with its caption as text.
    static void sendFiles(qint64 conversationId, const QList<PendingAttachment> &files, const QStringList &captions = {});

private:
    qint64 conversationId_;
};

} // namespace zelto
