/*
 * Shows a person as avatar, name, optional pill and one subtitle line, either as a SlimRow widget
 * or as a tile painted by an item delegate. Both routes share personPillLook for the pill and
 * personTileStatus for the ordinary subtitle, and both let a custom status line replace that
 * subtitle unless the user is a bot. The delegate works from a PersonTileData snapshot, while the
 * widget keeps its user and rewrites its label when the statuses notify it.
 */
#include "zelto/widgets/person_tile.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/ring_paint.h"

#include <QPainter>

#include <cmath>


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
    const PillLook look = personPillLook(user);
    return look.text.isEmpty() ? nullptr : new Pill(look.text, look.fg, look.bg);
}

// Built on the first get(), not during static initialisation, and then shared by all painted
// tiles.
struct PersonFonts {
    QFont name = kitFont(14, QFont::DemiBold), subtitle = kitFont(11), initials = kitFont(14, QFont::DemiBold);
    static const PersonFonts &get() {
        static const PersonFonts *fonts = new PersonFonts;  // kept until the process ends, like the tiles' fonts
        return *fonts;
    }
};

SlimRow::Fields personFields(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                             QWidget *trailing, ElidedLabel *status) {
    SlimRow::Fields f;
    f.leading = personAvatar(user);
    f.name = user.name;
    f.pill = personPill(user);
    f.subtitle = status;
    f.trailing = trailing;
    f.onTap = std::move(onTap);
    // The menu callback serves both gestures, so it is copied here and moved only on the next
    // line; swapping the two would copy from a moved-from function.
    f.onLongPress = onMenu;
    f.onSecondaryTap = std::move(onMenu);
    return f;
}

// The object name is how the PersonTile constructor finds this label again, so both strings must
// change together.
ElidedLabel *personStatusLabel() {
    auto *status = new ElidedLabel;
    status->setObjectName(QStringLiteral("person-tile-status"));
    status->setFont(kitFont(11));
    return status;
}

} // namespace

// The bot test comes first, so a bot that is also personal gets the AI pill. An empty text means
// no pill, which is what callers test for.
PillLook personPillLook(const ChatUser &user) {
    if (user.isBot) return {zelto::tr("Agente IA", "AIエージェント", "AI Agent"), kPersonViolet, kPersonVioletBg, false};
    if (user.isPersonal()) return {zelto::tr("Pessoal", "個人", "Personal"), kPersonGreen, kPersonGreenBg, false};
    return {};
}

// The status text is fixed here in the given language, so a snapshot must be rebuilt to show
// another one. Presence stays unset for a bot, and paintTile then draws no presence mark.
PersonTileData PersonTileData::of(const ChatUser &user, const QString &langCode) {
    PersonTileData t;
    t.id = user.id;
    t.name = user.name;
    t.avatarUrl = user.avatarUrl;
    t.bot = user.isBot;
    if (!user.isBot) t.presence = effectivePresence(user);
    t.pill = personPillLook(user);
    t.status = personTileStatus(user, langCode);
    return t;
}

// The custom line is looked up at each paint, not stored in the snapshot, so a repaint is enough
// to pick up a new one.
PersonSubtitle PersonTileDelegate::subtitleOf(const PersonTileData &t) {
    if (!t.bot) {
        if (QString line = customStatusLine(t.id); !line.isEmpty()) return {line, true};
    }
    return {t.status, false};
}

// The bare pointer is handed to each later paint, so the object must outlive its use here.
void PersonTileDelegate::setImages(TileImages *images) { images_ = images; }

// Centres a 44 pixel square. In a row with top 0 and height 64, center().y() is 31, so the top is
// 31 - 22 + 1 = 10, leaving 10 pixels above and below.
QRect PersonTileDelegate::avatarRect(const QRect &r) { return {r.left() + 10, r.center().y() - 22 + 1, 44, 44}; }

void PersonTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QVariant v = index.data(PersonTileData::TileRole);
    if (!v.canConvert<PersonTileData>()) return;
    paintTile(painter, option.rect, v.value<PersonTileData>(), option.state & QStyle::State_Sunken, images_);
}

void PersonTileDelegate::paintTile(QPainter *p, const QRect &rect, const PersonTileData &t, bool pressed,
                                   TileImages *images) {
    const PersonFonts &f = PersonFonts::get();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (pressed) {
        p->setPen(Qt::NoPen);
        p->setBrush(palette::kTint.lighter(102));
        p->drawRoundedRect(QRectF(rect), 8, 8);
    }
    const QRect avatar = avatarRect(rect);
    paintTileAvatar(*p, QRectF(avatar), t.avatarUrl, t.name, t.id, images, f.initials);
    paintTileRing(*p, QRectF(avatar), t.id);
    // QRect::right() is the last pixel inside, hence the first + 1; the second pushes the mark one
    // pixel past the avatar's corner. With the avatar's left at 10, right() is 53 and the mark
    // spans 41 to 55.
    if (t.presence)
        ring_paint::presence(*p, QRectF(avatar.right() + 1 - 14 + 1, avatar.bottom() + 1 - 14 + 1, 14, 14), *t.presence,
                             Qt::white);

    const int left = avatar.right() + 1 + 12;
    const int right = rect.right() - 10;
    const QFontMetrics nameFm(f.name), subFm(f.subtitle);
    const PersonSubtitle sub = subtitleOf(t);
    // Zero without a subtitle, so the name alone is centred. With a name 18 high and a subtitle 14
    // high, subH is 16, and a row centre of 31 puts the name at 31 - 17 + 1 = 15.
    const int subH = sub.text.isEmpty() ? 0 : 2 + subFm.height();
    const int nameY = rect.center().y() - (nameFm.height() + subH) / 2 + 1;
    const NameLine name = nameLine(t, right - left);
    p->setFont(f.name);
    p->setPen(palette::kInk);
    p->drawText(QRect(left, nameY, name.width, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter, name.shown);
    if (!t.pill.text.isEmpty()) paintPill(*p, left + name.width + 6, nameY + nameFm.height() / 2, t.pill);
    if (!sub.text.isEmpty()) {
        p->setFont(f.subtitle);
        p->setPen(sub.customStatus ? palette::kSlate : palette::kMuted);
        const QRect line(left, nameY + nameFm.height() + 2, std::max(0, right - left), subFm.height());
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, subFm.elidedText(sub.text, Qt::ElideRight, line.width()));
    }
    p->restore();
}

PersonTileDelegate::NameLine PersonTileDelegate::nameLine(const PersonTileData &t, int width) {
    const PersonFonts &f = PersonFonts::get();
    // The pill and its 6 pixel gap are reserved first, so a long name shrinks instead of the pill.
    // Of 223 pixels, a 60 pixel pill leaves 157 for the name.
    const int pillW = t.pill.text.isEmpty() ? 0 : 6 + pillSize(t.pill).width();
    const int room = std::max(0, width - pillW);
    // Measured unrounded: a name a fraction wider than its rounded advance
    // would otherwise be elided in a box of that rounded width.
    const QFontMetricsF fm(f.name);
    NameLine line;
    line.shown = fm.elidedText(t.name, Qt::ElideRight, room);
    // Rounds up so the box holds the whole text, 80.3 becoming 81, and caps at the room because
    // rounding could otherwise push the pill out.
    line.width = std::min(room, int(std::ceil(fm.horizontalAdvance(line.shown))));
    return line;
}

// A personal user shows company and handle, as in "Acme · @ana", or whichever exists. With
// neither, or for other users, it is the role, then the email.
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

// The same choice as PersonTileDelegate::subtitleOf, made from the user itself; keep the two in
// step or the two kinds of tile will differ.
PersonSubtitle personTileSubtitle(const ChatUser &user, const QString &langCode) {
    if (!user.isBot) {
        if (QString line = customStatusLine(user.id); !line.isEmpty()) return {line, true};
    }
    return {personTileStatus(user, langCode), false};
}

PersonTile::PersonTile(const ChatUser &user, std::function<void()> onTap, std::function<void()> onMenu,
                       QWidget *trailing, QWidget *parent)
    : SlimRow(personFields(user, std::move(onTap), std::move(onMenu), trailing, personStatusLabel()), parent), user_(user) {
    // SlimRow must already have the label among its descendants, because showSubtitle uses status_
    // without a null check.
    status_ = findChild<ElidedLabel *>(QStringLiteral("person-tile-status"));
    setObjectName(QStringLiteral("person-tile-") + QString::number(user.id));
    showSubtitle();
    // The guarded pointer turns null when the tile is destroyed, so a late notification does
    // nothing.
    QPointer<PersonTile> self(this);
    statusesSub_ = AvatarRings::I().statuses().listen([self](const auto &) {
        if (self) self->showSubtitle();
    });
}

// Text and colour are set together, since a custom line and an ordinary one differ in colour. The
// language is read afresh on each call.
void PersonTile::showSubtitle() {
    const PersonSubtitle sub = personTileSubtitle(user_, AppLang::current());
    status_->setText(sub.text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg((sub.customStatus ? palette::kSlate : palette::kMuted).name()));
}

} // namespace zelto
