#pragma once
// The screen on which a user manages personal contacts: requests received,
// adding by ID or by a pasted invite link, the own ID with its invite link,
// QR code and e-mail invitation, requests sent and blocked people. Every
// change is a contact action of the chat server; after one the screen and
// the engine's personal contacts reload.
//
// Children for widget tests: "contacts-loading" (spinner), "contacts-busy"
// (the app bar's spinner), "contacts-notice", "contacts-not-eligible",
// "contacts-id-input", "contacts-search", "contacts-found" (the card, with
// "contacts-add-found" or "contacts-found-pill"), "contacts-link-input",
// "contacts-link-add", "contacts-accept-<id>", "contacts-decline-<id>",
// "contacts-cancel-<id>", "contacts-unblock-<id>", the own card's
// "contacts-my-id", "contacts-change-id", "qr-code", "contacts-copy-link",
// "contacts-share", "contacts-find-by-id" (QCheckBox), "contacts-new-link",
// "contacts-email-input", "contacts-email-send"; the change-ID dialog's
// "contacts-handle-input", "contacts-handle-save", "contacts-handle-cancel".

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class Spinner;

// What a "contacts_list" reply holds for the screen.
struct ContactsList {
    Json me = Json::object();        // "handle", "link_url", "eligible", "allow_id_search"
    QList<ChatUser> contacts;        // map entries of "personal_contacts"
    QList<Json> blocked;             // map entries of "blocked": "id", "name", "avatar_url"

    static ContactsList read(const Json &reply);
};

// The found card's second line: the company and "@" + handle, empty parts
// left out, joined by " · ".
QString foundSubtitle(const Json &user);

class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactsScreen(OpenConversationFn onOpenConversation, QWidget *parent = nullptr);

    // Loads the lists again (what pulling the list does; F5 here).
    void reload();

    bool loading() const { return loading_; }
    bool busy() const { return busyCount_ > 0; }
    const Json &me() const { return me_; }
    const QList<ChatUser> &contacts() const { return contacts_; }
    const QList<Json> &blocked() const { return blocked_; }
    const std::optional<Json> &found() const { return found_; }
    const std::optional<QString> &notice() const { return notice_; }
    bool noticeOk() const { return noticeOk_; }
    // No "me" yet, or the server says the account may have personal contacts.
    bool eligible() const;

private:
    QCoro::Task<void> reloadTask();
    void say(bool ok, const QString &text);
    // Runs a contact action with the busy mark: the notice becomes `okText`
    // (the reply's message when not given), then the lists reload when
    // `reload` holds. The reply, or none after a failure (shown as the notice).
    QCoro::Task<std::optional<Json>> act(QString action, Json fields, std::optional<QString> okText = std::nullopt,
                                         bool reload = true);
    // `act` for one user (none for 0), reloading afterwards.
    QCoro::Task<void> actOn(QString action, qint64 userId, std::optional<QString> okText = std::nullopt);
    QCoro::Task<void> search();
    QCoro::Task<void> accept(qint64 userId);
    QCoro::Task<void> addFound(Json user);
    QCoro::Task<void> addByLink();
    QCoro::Task<void> editHandle();
    QCoro::Task<void> setFindById(bool on);
    QCoro::Task<void> inviteByEmail();
    void run(QCoro::Task<void> task, const char *what);
    void setBusy(bool busy);

    void rebuild();
    QWidget *buildReceived();
    QWidget *buildFound();
    QWidget *buildOwnCard();
    QWidget *buildSent();
    QWidget *buildBlocked();
    QWidget *personRow(const ChatUser &user, QWidget *trailing);

    OpenConversationFn onOpen_;
    bool loading_ = true;
    int busyCount_ = 0;
    int reloadSeq_ = 0;
    int searchSeq_ = 0;
    Json me_ = Json::object();
    QList<ChatUser> contacts_;
    QList<Json> blocked_;
    std::optional<Json> found_;
    std::optional<QString> notice_;
    bool noticeOk_ = true;

    Spinner *busySpinner_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QLabel *noticeLabel_ = nullptr;
    QLabel *notEligible_ = nullptr;
    QLineEdit *idEdit_ = nullptr;
    QPushButton *searchBtn_ = nullptr;
    QLineEdit *linkEdit_ = nullptr;
    QPushButton *linkAddBtn_ = nullptr;
    QWidget *emailSection_ = nullptr;
    QLineEdit *emailEdit_ = nullptr;
    QPushButton *emailSendBtn_ = nullptr;
    // Rebuilt from the state: requests received, the found card, the own
    // card, requests sent, blocked people.
    QVBoxLayout *receivedSlot_ = nullptr;
    QVBoxLayout *foundSlot_ = nullptr;
    QVBoxLayout *ownSlot_ = nullptr;
    QVBoxLayout *sentSlot_ = nullptr;
    QVBoxLayout *blockedSlot_ = nullptr;
};

} // namespace zelto
