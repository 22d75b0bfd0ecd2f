#pragma once
// The screens of conversation details, groups and viewers, in their first
// form: each says what it is and keeps what it was opened with. The screens
// that lead to a conversation close themselves and call their callback.

#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/doc_preview.h"
#include "zelto/screens/details/glb_viewer.h"
#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

// Picks a contact and opens the direct conversation with them.
class ContactPickerScreen : public PlaceholderScreen {
public:
    explicit ContactPickerScreen(OpenConversationFn onOpen, QWidget *parent = nullptr);
    // The direct conversation with the picked person is `conversationId`.
    void picked(qint64 conversationId) { closeAndOpen(onOpen_, conversationId); }

private:
    OpenConversationFn onOpen_;
};

// A user's profile.
class UserDetailScreen : public PlaceholderScreen {
public:
    UserDetailScreen(qint64 userId, OpenConversationFn onOpen, QWidget *parent = nullptr);
    qint64 userId() const { return userId_; }
    // The message action found the direct conversation `conversationId`.
    void messageUser(qint64 conversationId) { closeAndOpen(onOpen_, conversationId); }

private:
    qint64 userId_;
    OpenConversationFn onOpen_;
};

// The group editor for a new group.
class CreateGroupScreen : public PlaceholderScreen {
public:
    explicit CreateGroupScreen(OpenConversationFn onOpen, QWidget *parent = nullptr);
    void created(qint64 conversationId) { closeAndOpen(onOpen_, conversationId); }

private:
    OpenConversationFn onOpen_;
};

// The group editor for an existing group.
class GroupSettingsScreen : public PlaceholderScreen {
public:
    GroupSettingsScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent = nullptr);
    qint64 conversationId() const { return conversationId_; }

private:
    qint64 conversationId_;
    OpenConversationFn onOpen_;
};

// A conversation's information.
class ChatInfoScreen : public PlaceholderScreen {
public:
    ChatInfoScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent = nullptr);
    qint64 conversationId() const { return conversationId_; }

private:
    qint64 conversationId_;
    OpenConversationFn onOpen_;
};

} // namespace zelto
