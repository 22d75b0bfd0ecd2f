#include "zelto/core/composer_state.h"

#include "zelto/core/chat_controller.h"

namespace zelto {

QCoro::Task<void> ComposerState::attachFiles(QList<PendingAttachment> files) {
    QList<OutgoingAttachment> out;
    for (const PendingAttachment &f : files) {
        OutgoingAttachment a;
        a.path = f.path;
        a.name = f.name;
        a.temporary = f.temporary;
        out << a;
    }
    if (!out.isEmpty()) ChatController::I().sendAttachments(conversationId_, out);
    co_return;
}

} // namespace zelto
