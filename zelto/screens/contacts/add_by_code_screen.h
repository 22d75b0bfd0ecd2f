#pragma once
// The target of invite links: shows whose code the user received and adds
// that person as a personal contact with one button, then closes and opens
// the conversation with them.
//
// Children for widget tests: "addbycode-error", "addbycode-loading",
// "addbycode-name", "addbycode-company", "addbycode-handle",
// "addbycode-self", "addbycode-already", "addbycode-add".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelto {

class AddByCodeScreen : public QWidget {
    Q_OBJECT
public:
    AddByCodeScreen(QString code, OpenConversationFn onOpenConversation, QWidget *parent = nullptr);

    const QString &code() const { return code_; }
    const std::optional<Json> &user() const { return user_; }
    bool isSelf() const { return isSelf_; }
    const std::optional<QString> &error() const { return error_; }
    bool busy() const { return busy_; }

private:
    QCoro::Task<void> resolve();
    QCoro::Task<void> add();
    void rebuild();

    QString code_;
    OpenConversationFn onOpen_;
    std::optional<Json> user_;
    bool isSelf_ = false;
    std::optional<QString> error_;
    bool busy_ = false;
    QVBoxLayout *body_ = nullptr;
};

} // namespace zelto
