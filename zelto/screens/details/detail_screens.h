#pragma once
// The screens of conversation details, groups and viewers, in their first
// form: each says what it is and keeps what it was opened with. The screens
// that lead to a conversation close themselves and call their callback.

#include "zelto/screens/details/attachment_viewer.h"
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

// A document preview ("pdf", "text", ...).
class DocPreviewScreen : public PlaceholderScreen {
public:
    DocPreviewScreen(QString url, QString fileName, QString kind, bool flag, QWidget *parent = nullptr);
    const QString &url() const { return url_; }
    const QString &kind() const { return kind_; }

private:
    QString url_, fileName_, kind_;
    bool flag_;
};

// A 3D model in GLB form: the interactive viewer below the title bar, fed
// from the attachment cache. Children: "sdtv3d-view".
class GlbViewerScreen : public PlaceholderScreen {
public:
    GlbViewerScreen(QString url, QString fileName, QWidget *parent = nullptr);
    const QString &url() const { return url_; }
    // The viewer's language for the app's language code ("ja" -> "jp", "pt", else "en").
    static QString viewerLanguage(const QString &appCode);

private:
    QString url_, fileName_;
};

} // namespace zelto
