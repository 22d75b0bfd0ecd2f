#pragma once
// The contacts screens in their first form: each says what it is and keeps
// what it was opened with.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

// Adds a contact by an invitation code.
class AddByCodeScreen : public PlaceholderScreen {
public:
    AddByCodeScreen(QString code, OpenConversationFn onOpen, QWidget *parent = nullptr);
    const QString &code() const { return code_; }
    // The contact was added; the reply named `conversationId`.
    void added(qint64 conversationId) {
        if (conversationId > 0) closeAndOpen(onOpen_, conversationId);
    }

private:
    QString code_;
    OpenConversationFn onOpen_;
};

// The contacts screen.
class ContactsScreen : public PlaceholderScreen {
public:
    explicit ContactsScreen(OpenConversationFn onOpen, QWidget *parent = nullptr);
    void chooseConversation(qint64 conversationId) {
        if (onOpen_) onOpen_(conversationId);
    }

private:
    OpenConversationFn onOpen_;
};

} // namespace zelto
