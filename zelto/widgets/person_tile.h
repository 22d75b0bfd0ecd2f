#pragma once
// A person row: large avatar with the presence the user chose or has (none
// for bots; "invisible" reads offline), the name, the "AI Agent" pill for
// bots or the green "Personal" pill for personal contacts, and a subtitle:
// the custom status (not for bots), else for personal contacts the company
// and @handle, else the role label, else the e-mail. The subtitle follows
// the custom statuses of the avatar ring store while the row is shown.
// Object name "person-tile-<id>"; the subtitle "person-tile-status".

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/common.h"

#include "framework/subscription.h"

#include <functional>

namespace zelto {

// The company and handle line of a personal contact, else the role label, else the e-mail.
QString personTileStatus(const ChatUser &user, const QString &langCode);
// The subtitle shown now, and whether it is the custom status (drawn darker).
struct PersonSubtitle {
    QString text;
    bool customStatus = false;
};
PersonSubtitle personTileSubtitle(const ChatUser &user, const QString &langCode);

class PersonTile : public SlimRow {
    Q_OBJECT
public:
    // `onMenu` answers a long press and a secondary click.
    PersonTile(const ChatUser &user, std::function<void()> onTap = {}, std::function<void()> onMenu = {},
               QWidget *trailing = nullptr, QWidget *parent = nullptr);

    const ChatUser &user() const { return user_; }

private:
    void showSubtitle();

    ChatUser user_;
    ElidedLabel *status_ = nullptr;
    framework::Subscription statusesSub_;
};

} // namespace zelto
