#include "zelto/widgets/conversation_tile.h"

#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelto {

namespace {

constexpr int kTileAvatar = 44;
constexpr char32_t kTilePinGlyph = 0xe259;
constexpr char32_t kTileMuteGlyph = 0xe05a;
const QColor kTileSelected{0xDB, 0xEA, 0xFE};
const QColor kTileOpen{0xEF, 0xF6, 0xFF};
const QColor kTileHover{0xF8, 0xFA, 0xFC};
const QColor kTileAmber{0xF5, 0x9E, 0x0B};
const QColor kTileStoryRing{0xF9, 0x73, 0x16};

// Fonts made once (painting runs for every visible row of every frame); kept
// until the process ends so that none outlives the application's font database.
struct TileFonts {
    QFont boldName = kitFont(14, QFont::Bold), plainName = kitFont(14, QFont::DemiBold);
    QFont smallText = kitFont(11), preview = kitFont(13), chip = kitFont(10, QFont::Bold), badge = kitFont(11, QFont::Bold);
    QFont initials = kitFont(14, QFont::DemiBold), ringInitials = kitFont(13, QFont::DemiBold);
    QFont glyph = lucideFont(13);
    static const TileFonts &get() {
        static const TileFonts *fonts = new TileFonts;
        return *fonts;
    }
};

QString tileBadgeText(qint64 n) { return n > 99 ? QStringLiteral("99+") : QString::number(n); }

// A fully rounded chip with `text` at the right edge `right`; answers its left edge.
int drawTileChip(QPainter *p, int right, int centreY, const QString &text, const QColor &fg, const QColor &bg,
                 const QFont &font) {
    const QFontMetrics fm(font);
    const int w = std::max(fm.horizontalAdvance(text) + 12, fm.height() + 4);
    const QRect r(right - w, centreY - (fm.height() + 4) / 2, w, fm.height() + 4);
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setPen(fg);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, text);
    return r.left();
}

} // namespace

ConversationTileDelegate::ConversationTileDelegate(int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

QSize ConversationTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {240, rowHeight_};
}

void ConversationTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    const QVariant v = index.data(ConversationTileData::TileRole);
    if (!v.canConvert<ConversationTileData>()) return;
    paintTile(painter, option.rect, v.value<ConversationTileData>(), option.state & QStyle::State_MouseOver);
}

void ConversationTileDelegate::paintTile(QPainter *p, const QRect &rect, const ConversationTileData &t, bool hovered) {
    const TileFonts &f = TileFonts::get();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const QRect card = rect.adjusted(6, 2, -6, -2);
    const QColor ground = t.selected ? kTileSelected : t.open ? kTileOpen : hovered ? kTileHover : QColor(Qt::transparent);
    if (ground.alpha() > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(ground);
        p->drawRoundedRect(card, 10, 10);
    }
    if (t.attention > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(kTileAmber);
        p->drawRect(QRect(card.left(), card.top() + 6, 3, card.height() - 12));
    }

    // Avatar: initials on the seed's colour, a story ring around it.
    const int top = card.top() + std::min(10, std::max(0, (card.height() - kTileAvatar) / 2));
    const QRect avatar(card.left() + 10, top, kTileAvatar, kTileAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(Q::colorFor(t.avatarSeed));
    p->drawEllipse(t.storyRing ? avatar.adjusted(3, 3, -3, -3) : avatar);
    if (t.storyRing) {
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(kTileStoryRing, 2));
        p->drawEllipse(QRectF(avatar).adjusted(1, 1, -1, -1));
    }
    p->setPen(Qt::white);
    p->setFont(t.storyRing ? f.ringInitials : f.initials);
    p->drawText(t.storyRing ? avatar.adjusted(3, 3, -3, -3) : avatar, Qt::AlignCenter, initials(t.avatarName));

    const int left = avatar.right() + 12;
    int right = card.right() - 10;
    const QFont &nameFont = t.unread > 0 ? f.boldName : f.plainName;
    const QFont &smallFont = f.smallText, &previewFont = f.preview, &chipFont = f.chip, &badgeFont = f.badge, &pillFont = f.chip;
    const int nameY = top + 2;
    const int nameH = QFontMetrics(nameFont).height();

    // First line, from the right: time, mute and pin marks.
    p->setFont(smallFont);
    p->setPen(t.unread > 0 ? palette::kPrimary : palette::kMuted);
    const int timeW = QFontMetrics(smallFont).horizontalAdvance(t.time);
    p->drawText(QRect(right - timeW, nameY, timeW, nameH), Qt::AlignRight | Qt::AlignVCenter, t.time);
    right -= timeW + (timeW ? 6 : 0);
    p->setFont(f.glyph);
    p->setPen(palette::kMuted);
    for (const auto &[on, glyph] : {std::pair{t.muted, kTileMuteGlyph}, std::pair{t.pinned, kTilePinGlyph}}) {
        if (!on) continue;
        p->drawText(QRect(right - 14, nameY, 14, nameH), Qt::AlignCenter, lucideGlyph(glyph));
        right -= 18;
    }
    // The name, then its chip.
    int nameRight = right;
    const int chipW = t.chip.isEmpty() ? 0 : QFontMetrics(chipFont).horizontalAdvance(t.chip) + 12 + 6;
    const QFontMetrics nfm(nameFont);
    const QString name = nfm.elidedText(t.name, Qt::ElideRight, std::max(0, nameRight - left - chipW));
    p->setFont(nameFont);
    p->setPen(palette::kInk);
    p->drawText(QRect(left, nameY, nameRight - left, nameH), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (chipW) {
        const int chipLeft = left + nfm.horizontalAdvance(name) + 6;
        drawTileChip(p, chipLeft + chipW - 6, nameY + nameH / 2, t.chip, palette::kPrimary, palette::kBlueTint, chipFont);
    }

    // Second line: the preview or the typing line; the badge on the right.
    const int lineY = nameY + nameH + 4;
    const int lineH = QFontMetrics(previewFont).height();
    int lineRight = card.right() - 10;
    if (t.unread > 0) {
        lineRight = drawTileChip(p, lineRight, lineY + lineH / 2, tileBadgeText(t.unread), Qt::white, palette::kPrimaryBright,
                                 badgeFont) - 6;
    } else if (t.attention > 0) {
        lineRight = drawTileChip(p, lineRight, lineY + lineH / 2, QString::number(t.attention), QColor(0x92, 0x40, 0x0E),
                                 QColor(0xFE, 0xF3, 0xC7), badgeFont) - 6;
    }
    if (t.mention) {
        lineRight = drawTileChip(p, lineRight, lineY + lineH / 2, QStringLiteral("@"), Qt::white, palette::kDeepBlue,
                                 badgeFont) - 6;
    }
    p->setFont(previewFont);
    p->setPen(t.typing ? QColor(0x16, 0xA3, 0x4A) : palette::kSlateLight);
    p->drawText(QRect(left, lineY, lineRight - left, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(previewFont).elidedText(t.preview, Qt::ElideRight, std::max(0, lineRight - left)));

    // Website rows: the status pill and the assignee.
    if (t.website) {
        const int y = lineY + lineH + 6;
        const QFontMetrics pfm(pillFont);
        const int pillW = pfm.horizontalAdvance(t.statusLabel) + 12;
        const QRect pill(left, y, pillW, pfm.height() + 4);
        p->setPen(Qt::NoPen);
        p->setBrush(palette::kTint);
        p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p->setPen(palette::kSlate);
        p->setFont(pillFont);
        p->drawText(pill, Qt::AlignCenter, t.statusLabel);
        p->setFont(smallFont);
        p->setPen(palette::kMuted);
        const QRect who(pill.right() + 8, y, card.right() - 10 - pill.right() - 8, pill.height());
        p->drawText(who, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(smallFont).elidedText(t.assignee, Qt::ElideRight, std::max(0, who.width())));
    }
    p->restore();
}

} // namespace zelto
