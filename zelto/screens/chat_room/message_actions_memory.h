#pragma once
// "Save to memory" from a chat message: a sheet with the note's title and
// text taken from the message (the text ends with a quotation line naming the
// author, the time and the conversation), saved into the personal vault.
//
// Children: "memory-save-title", "memory-save-body", "memory-save-error",
// "memory-save-confirm".

#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelto {

struct MemoryDraft {
    QString title;
    QString body;
};
// The sheet's title and text for `m` of the conversation named `conversationName` ("" for none).
MemoryDraft memoryDraftOf(const Message &m, const QString &conversationName);

class SaveMemorySheet : public QWidget {
    Q_OBJECT
public:
    SaveMemorySheet(Message message, const QString &conversationName, QWidget *parent = nullptr);
    QLineEdit *titleField() const { return title_; }
    QPlainTextEdit *bodyField() const { return body_; }
    QString errorText() const;
    // Saves the note; on success the sheet closes and says so, on failure the
    // error stays in the sheet and the fields keep what was typed.
    QCoro::Task<void> save();

private:
    Message message_;
    QLineEdit *title_ = nullptr;
    QPlainTextEdit *body_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *confirm_ = nullptr;
};

// Opens the sheet over `context`; completes when it closes.
QCoro::Task<void> saveMessageToMemory(QWidget *context, Message m, QString conversationName);

} // namespace zelto
