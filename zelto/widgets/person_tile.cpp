#include "zelto/widgets/person_tile.h"

#include "zelto/core/app_lang.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/avatar.h"

namespace zelto {

namespace {

SlimRow::Fields personFields(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                             QWidget *trailing) {
    SlimRow::Fields f;
    Avatar::Fields a;
    a.url = user.avatarUrl;
    a.name = user.name;
    a.userId = user.id;
    a.size = AvatarSize::lg;
    if (!user.isBot) a.presence = user.presenceState().value_or(QStringLiteral("offline"));
    f.leading = new Avatar(a);
    f.name = user.name;
    if (user.isBot)
        f.pill = new Pill(zelto::tr("Agente", "エージェント", "Agent"), palette::kPrimary, palette::kBlueTint);
    else if (user.isPersonal())
        f.pill = new Pill(zelto::tr("Pessoal", "個人", "Personal"), QColor(0x15, 0x80, 0x3D), QColor(0xDC, 0xFC, 0xE7));
    auto *status = new ElidedLabel(personTileStatus(user, AppLang::current()));
    status->setObjectName(QStringLiteral("person-tile-status"));
    status->setFont(kitFont(12));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
    f.subtitle = status;
    f.trailing = trailing;
    f.onTap = std::move(onTap);
    f.onLongPress = onMenu;
    f.onSecondaryTap = std::move(onMenu);
    return f;
}

} // namespace

QString personTileStatus(const ChatUser &user, const QString &langCode) {
    if (user.isPersonal()) {
        QStringList parts;
        if (!user.companyName.isEmpty()) parts << user.companyName;
        if (!user.contactHandle.isEmpty()) parts << QStringLiteral("@") + user.contactHandle;
        if (!parts.isEmpty()) return parts.join(QStringLiteral(" · "));
    }
    const QString role = user.roleLabel(langCode);
    return role.isEmpty() ? user.email : role;
}

PersonTile::PersonTile(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                       QWidget *trailing, QWidget *parent)
    : SlimRow(personFields(user, std::move(onTap), std::move(onMenu), trailing), parent) {
    setObjectName(QStringLiteral("person-tile-") + QString::number(user.id));
}

} // namespace zelto
