#pragma once
// Whom a new call can go to: the people of the contact lists and the
// conversations and groups of the engine, each once, as call records; and
// the dialog that picks one. The dialog only picks: the calls page shows
// the pick's detail with its call buttons.
//
// Children for widget tests: "calls-picker-search" (QLineEdit), the rows
// "call-picker-" + the conversation id (or "user-" + the user id without
// one) as QPushButtons.

#include "zelto/calls/call_history.h"
#include "zelto/core/chat_types.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace zelto {

struct CallPickerSources {
    QList<ChatUser> contacts;
    QList<ChatUser> personalContacts;
    QList<Conversation> conversations;
    QList<GroupItem> groups;
    // The engine's lists as they stand.
    static CallPickerSources current();
};

// Bots, phone relays and AI agents are not called; call-test users always are.
bool callPickerExcludes(const ChatUser &user);

// The candidates whose name holds `filter` (any letter case), by name.
QList<CallRecord> callPickerCandidates(const CallPickerSources &sources, const QString &filter);

class CallPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 580;
    explicit CallPicker(CallPickerSources sources, QWidget *parent = nullptr);
    // The dialog's value for a pick: the record's map.
    static QVariant valueOf(const CallRecord &record);
    static std::optional<CallRecord> recordOf(const QVariant &value);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    CallPickerSources sources_;
    QString filter_;
    QLineEdit *search_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

} // namespace zelto
