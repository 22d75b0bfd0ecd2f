#pragma once
// The row at the top of the home column: the drawer button (narrow layout),
// the user's own avatar with presence and unread total, name and role, the
// assistant and new-conversation buttons, and a spinner while the workspace
// refreshes. The avatar opens the own-status menu (presence, language,
// profile, settings).
//
// Children for widget tests: "home-menu" (IconBtn), "home-avatar" (with an
// Avatar and "home-unread-badge"), "home-user-name", "home-role" (ElidedLabel),
// "assistant-dm-btn", "home-new-chat" (IconBtn), "home-spinner".

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/common.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

class IconBtn;
class UnreadBadge;

// The presence the own avatar shows: the manual choice when one is set,
// else the server's presence, else "online". None without a user.
std::optional<QString> myPresence(const std::optional<ChatUser> &user);

// The own-status menu's entries: the five presences (the current one checked),
// then language, profile and settings.
QList<SheetAction> presenceMenuEntries(const QString &manualPresence);

// The languages of the language sheet, in order.
const QStringList &languageSheetCodes();

class HomeHeader : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openDrawer;
        std::function<qint64()> assistantId;
        std::function<void()> openAssistant;
        std::function<void()> newConversation;
    };
    explicit HomeHeader(Actions actions, QWidget *parent = nullptr);

    // Shows or hides the drawer button (narrow layout only).
    void setWide(bool wide);
    // Rebuilds the avatar, the name and role lines and the assistant button.
    void refreshUser();
    void refreshAssistant();

    // The own-status menu: waits for the choice and carries it out.
    static QCoro::Task<void> presenceMenu(QPointer<QWidget> context);
    // The language sheet; the chosen code becomes the language.
    static QCoro::Task<void> languageSheet(QPointer<QWidget> context);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeBadge();

    Actions actions_;
    IconBtn *menu_ = nullptr;
    QWidget *avatarBox_ = nullptr;
    QWidget *avatar_ = nullptr;
    UnreadBadge *unread_ = nullptr;
    ElidedLabel *name_ = nullptr;
    ElidedLabel *role_ = nullptr;
    IconBtn *assistant_ = nullptr;
    Spinner *spinner_ = nullptr;
    QWidget *spinnerGap_ = nullptr;
};

} // namespace zelto
