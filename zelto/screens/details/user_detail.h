#pragma once
// One person or AI agent: the profile card, "Message" to the direct
// conversation, the info lines and, for people, the safety actions. Shows
// what the engine knows at once and then what the server answers.
//
// Children for widget tests: "app-bar", "user-detail-body", "user-message"
// (QuickActionTile), "user-no-info", "user-not-found" (EmptyState),
// "user-retry", "user-personal-badge", "contact-safety-bar" (by type),
// "profile-last-seen".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;

// How the detail screen tells users apart.
struct UserKind {
    bool me = false;
    bool agent = false;     // "is_bot", or "role" "bot" in any case
    bool guest = false;
    bool personal = false;  // "contact_scope" "personal"
    static UserKind of(qint64 userId, const Json &user);
};

class UserDetailScreen : public QWidget {
    Q_OBJECT
public:
    UserDetailScreen(qint64 userId, OpenConversationFn onOpen, QWidget *parent = nullptr);

    qint64 userId() const { return userId_; }
    const std::optional<Json> &data() const { return data_; }
    bool loading() const { return loading_; }
    bool opening() const { return opening_; }
    const std::optional<QString> &error() const { return error_; }

    // Asks the server for the profile ("Try again" runs it too).
    QCoro::Task<void> load();
    // Opens the direct conversation, closes this screen with its id and hands it on.
    QCoro::Task<void> message();

private:
    void rebuild();
    QWidget *body();

    qint64 userId_;
    OpenConversationFn onOpen_;
    QAppBar *bar_ = nullptr;
    QVBoxLayout *slot_ = nullptr;
    std::optional<Json> data_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool opening_ = false;
};

} // namespace zelto
