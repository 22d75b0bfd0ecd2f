#pragma once
// The ways content reaches the memory vault without the note editor:
// "Save to memory" on a chat message (a sheet with the note's vault, folder,
// title and text taken from the message, whose text ends with a quotation
// line naming the author, the time and the conversation), the card of a note
// the assistant suggests saving (save, dismiss), and the sheet with the
// auto-suggest switch.
//
// Element keys: "memory-save-vault" (its parts "memory-save-vault-personal"
// and "memory-save-vault-company"), "memory-save-folder", "memory-save-title",
// "memory-save-body", "memory-save-error", "memory-save-confirm",
// "memory-auto-suggest"; "memory-suggestion-<id>" with its buttons
// "memory-suggestion-approve-<id>" and "memory-suggestion-dismiss-<id>".

#include "zelto/core/memory_records.h"
#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelto {

class Spinner;

struct MemoryDraft {
    QString title;
    QString body;
};
// The sheet's title and text for `m` of the conversation named `conversationName` ("" for none).
MemoryDraft memoryDraftOf(const Message &m, const QString &conversationName);

// Opens the save sheet for `m` over `context`; completes when it closes.
QCoro::Task<void> saveMessageToMemory(QWidget *context, Message m, QString conversationName);

namespace detail {

class SaveMessageSheet : public QWidget {
    Q_OBJECT
public:
    SaveMessageSheet(Message message, const QString &conversationName, QWidget *parent = nullptr);
    QLineEdit *titleField() const { return title_; }
    QPlainTextEdit *bodyField() const { return body_; }
    QString errorText() const;
    MemoryVault vault() const { return vault_; }
    qint64 folderId() const { return folderId_; }
    void setVault(MemoryVault vault);
    // The company folders the note may go into (0: the whole company).
    QList<qint64> companyChoices() const;
    // Saves a new note; on success the sheet closes and says so, on failure
    // the error stays in the sheet and the fields keep what was typed.
    QCoro::Task<void> save();

private:
    void rebuild();

    Message message_;
    MemoryVault vault_ = MemoryVault::personal;
    qint64 folderId_ = 0;
    bool saving_ = false;
    QPushButton *personal_ = nullptr;
    QPushButton *company_ = nullptr;
    QWidget *folderRow_ = nullptr;
    QComboBox *folder_ = nullptr;
    QLineEdit *title_ = nullptr;
    QPlainTextEdit *body_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *confirm_ = nullptr;
    QLabel *confirmIcon_ = nullptr;
    Spinner *spinner_ = nullptr;
};

// A note the assistant proposes: "Save" where the user may (the personal
// vault, or a company folder they can edit) and "Dismiss" always.
class SuggestionCard : public QWidget {
    Q_OBJECT
public:
    explicit SuggestionCard(MemorySuggestion suggestion, QWidget *parent = nullptr);
    bool mayAct() const;
    bool busy() const { return busy_; }
    QCoro::Task<void> approve();
    QCoro::Task<void> dismiss();

private:
    QCoro::Task<void> run(bool approving);
    void refresh();

    MemorySuggestion suggestion_;
    bool busy_ = false;
    QLabel *needsApproval_ = nullptr;
    QPushButton *approve_ = nullptr;
    QPushButton *dismiss_ = nullptr;
};

// The auto-suggest switch, always showing the store's flag.
class AutoSuggestSheet : public QWidget {
    Q_OBJECT
public:
    explicit AutoSuggestSheet(QWidget *parent = nullptr);
    QCheckBox *toggle() const { return switch_; }

private:
    QCoro::Task<void> change(bool on);
    QCheckBox *switch_ = nullptr;
};

} // namespace detail

// Shows the auto-suggest sheet over `context`; completes when it closes.
QCoro::Task<void> showMemoryAutoSuggest(QWidget *context);

} // namespace zelto
