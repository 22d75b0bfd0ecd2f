#pragma once
// The composer's state as the room reaches it: focus and files to attach.
// Files go straight to the engine (one message per file) until the attach
// preview reviews them first.

#include "zelto/core/pending_attachment.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace zelto {

class ComposerState {
public:
    explicit ComposerState(qint64 conversationId) : conversationId_(conversationId) {}
    qint64 conversationId() const { return conversationId_; }

    // Gives the composer's text field the keyboard focus.
    std::function<void()> focusField;
    void focus() const {
        if (focusField) focusField();
    }
    // Hands the files to the composer; completes once they were taken.
    QCoro::Task<void> attachFiles(QList<PendingAttachment> files);

private:
    qint64 conversationId_;
};

} // namespace zelto
