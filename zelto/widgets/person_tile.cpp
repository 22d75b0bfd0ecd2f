#include "zelto/widgets/person_tile.h"

#include "zelto/core/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/profile_card.h"


namespace zelto {

namespace {

const QColor kPersonViolet{0x6D, 0x28, 0xD9}, kPersonVioletBg{0xED, 0xE9, 0xFE};
const QColor kPersonGreen{0x15, 0x80, 0x3D}, kPersonGreenBg{0xDC, 0xFC, 0xE7};

Avatar *personAvatar(const ChatUser &user) {
    Avatar::Fields a;
    a.url = user.avatarUrl;
    a.name = user.name;
    a.seed = Json(user.id);
    a.userId = user.id;
    a.size = AvatarSize::lg;
    a.presence = effectivePresence(user);
    return new Avatar(a);
}

Pill *personPill(const ChatUser &user) {
    if (user.isBot) return new Pill(zelto::tr("Agente IA", "AIエージェント", "AI Agent"), kPersonViolet, kPersonVioletBg);
    if (user.isPersonal()) return new Pill(zelto::tr("Pessoal", "個人", "Personal"), kPersonGreen, kPersonGreenBg);
    return nullptr;
}

SlimRow::Fields personFields(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                             QWidget *trailing, ElidedLabel *status) {
    SlimRow::Fields f;
    f.leading = personAvatar(user);
    f.name = user.name;
    f.pill = personPill(user);
    f.subtitle = status;
    f.trailing = trailing;
    f.onTap = std::move(onTap);
    f.onLongPress = onMenu;
    f.onSecondaryTap = std::move(onMenu);
    return f;
}

ElidedLabel *personStatusLabel() {
    auto *status = new ElidedLabel;
    status->setObjectName(QStringLiteral("person-tile-status"));
    status->setFont(kitFont(11));
    return status;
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

PersonSubtitle personTileSubtitle(const ChatUser &user, const QString &langCode) {
    if (!user.isBot) {
        if (QString line = customStatusLine(user.id); !line.isEmpty()) return {line, true};
    }
    return {personTileStatus(user, langCode), false};
}

PersonTile::PersonTile(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                       QWidget *trailing, QWidget *parent)
    : SlimRow(personFields(user, std::move(onTap), std::move(onMenu), trailing, personStatusLabel()), parent), user_(user) {
    status_ = findChild<ElidedLabel *>(QStringLiteral("person-tile-status"));
    setObjectName(QStringLiteral("person-tile-") + QString::number(user.id));
    showSubtitle();
    QPointer<PersonTile> self(this);
    statusesSub_ = AvatarRings::I().statuses().listen([self](const auto &) {
        if (self) self->showSubtitle();
    });
}

void PersonTile::showSubtitle() {
    const PersonSubtitle sub = personTileSubtitle(user_, AppLang::current());
    status_->setText(sub.text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg((sub.customStatus ? palette::kSlate : palette::kMuted).name()));
}

} // namespace zelto
