#pragma once
// The recent conversations offered to the system's share sheet. The desktop
// has no share sheet: both operations do nothing.

#include <QtGlobal>

namespace zelto {

class ShareTargets {
public:
    static ShareTargets &I();
    // Called at start.
    void refreshTargets() {}
    // Called after each send into a conversation.
    void noteConversation(qint64 conversationId) { Q_UNUSED(conversationId) }

private:
    ShareTargets() = default;
};

} // namespace zelto
