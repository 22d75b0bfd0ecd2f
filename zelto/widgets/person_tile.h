#pragma once
// A person row: large avatar with the presence (none for bots), the name,
// an agent badge for bots or the green "Personal" pill for personal
// contacts, and a status line (company and @handle for personal contacts,
// else the role label, else the e-mail). Object name "person-tile-<id>".

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/common.h"

#include <functional>

namespace zelto {

// The status line of a person's row.
QString personTileStatus(const ChatUser &user, const QString &langCode);

class PersonTile : public SlimRow {
    Q_OBJECT
public:
    // `onMenu` answers a long press and a secondary click.
    PersonTile(const ChatUser &user, std::function<void()> onTap = {}, std::function<void()> onMenu = {},
               QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

} // namespace zelto
