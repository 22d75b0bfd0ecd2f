#pragma once
// The "new conversation" screen: the company's people and the AI agents,
// searchable; a tap opens the direct conversation, a long press the person's
// details, "New group" the group editor. Whichever way a conversation comes
// out, the picker closes with its id and hands it to its callback.
//
// Children for widget tests: "app-bar", "picker-search" (SearchField),
// "picker-new-group", "picker-empty" (EmptyState), "picker-people-label",
// "picker-agents-label", "picker-row-<id>" (SlimRow).

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelto {

class SearchField;

// The two lists of the picker for the engine's lists, my id and a query.
struct PickerLists {
    QList<ChatUser> people, agents;
    static PickerLists of(const QList<ChatUser> &contacts, const QList<ChatUser> &agents, qint64 meId,
                          const QString &query);
    // The query (trimmed, lower case) is part of the user's name, e-mail,
    // department, role label or agent specialty.
    static bool matches(const ChatUser &user, const QString &query);
};

class ContactPickerScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactPickerScreen(OpenConversationFn onOpen, QWidget *parent = nullptr);

    std::optional<qint64> openingId() const { return opening_; }
    // Closes with the conversation `conversationId` and opens it.
    void picked(qint64 conversationId);
    // Opens the direct conversation with a user (a tap on a row).
    QCoro::Task<void> open(qint64 userId);
    // The user's details; a conversation they open finishes the picker.
    QCoro::Task<void> profile(qint64 userId);
    QCoro::Task<void> newGroup();

private:
    void rebuild();

    OpenConversationFn onOpen_;
    SearchField *search_ = nullptr;
    QVBoxLayout *slot_ = nullptr;
    QString query_;
    std::optional<qint64> opening_;
    bool rebuildQueued_ = false;
};

} // namespace zelto
