#include "zelto/core/composer_state.h"

#include "zelto/core/chat_controller.h"

namespace zelto {

void ComposerState::sendFiles(qint64 conversationId, const QList<PendingAttachment> &files, const QStringList &captions) {
    QList<OutgoingAttachment> out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const PendingAttachment &f = files[i];
        OutgoingAttachment a;
        a.path = f.path;
        a.name = f.name;
        a.temporary = f.temporary;
        a.caption = captions.value(i).trimmed();
        out << a;
    }
    if (!out.isEmpty()) ChatController::I().sendAttachments(conversationId, out);
}

QCoro::Task<void> ComposerState::attachFiles(QList<PendingAttachment> files) {
    if (files.isEmpty()) co_return;
    if (intake) {
        // The composer may be gone once the preview closes: a copy runs.
        auto doorway = intake;
        auto taken = doorway(std::move(files));
        co_await std::move(taken);
        co_return;
    }
    const qint64 id = conversationId_;
    if (!reviewFiles) {
        sendFiles(id, files);
        co_return;
    }
    // The state may be gone once the preview closes: only locals from here on.
    ReviewFn review = reviewFiles;
    const std::optional<AttachPreviewResult> chosen = co_await review(id, std::move(files));
    if (chosen) sendFiles(id, chosen->items, chosen->captions);
}

} // namespace zelto
