/*
 * Lays out, paints and hit-tests one message row. layout() turns the message and its parameters
 * into a BubbleLayout with row coordinates, measured texts, colours and picture addresses; paint()
 * and hitAt() then work from that struct, so a rectangle changed in one has to suit the other two.
 * Within layout() a running y moves down the row, while text, picture and attachment places start
 * from the body's own corner and are shifted once the body's width is known. Albums, side lines,
 * social posts and simple cards return early on their own paths. Derived texts can outlive a
 * layout in BubbleKept, which is reused without comparing it to the parameters, so its owner must
 * reset it when the inputs change.
 */
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/social_post_card.h"

#include "zelto/widgets/icon_font.h"

#include "zelto/screens/memory/memory_refs.h"

#include "zelto/widgets/album_bubble.h"  // albums, notification and legacy cards
#include "zelto/widgets/album_paint.h"
#include "zelto/widgets/attachment_card.h"  // media cards
#include "zelto/widgets/cad_card.h"
#include "zelto/widgets/location_card.h"  // location messages
#include "zelto/core/cad.h"
#include "zelto/widgets/video_card.h"
#include "zelto/widgets/conversation_tile.h"  // the ring of a list avatar
#include "zelto/widgets/notification_card.h"  // notification photos

#include "zelto/core/attachment_download.h"
#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/rich_spans.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"  // rich messages
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/message_text.h"
#include "zelto/widgets/paint_stamps.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/ring_paint.h"
#include "zelto/widgets/voice_player.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelto {
namespace {

// These colours carry no alpha byte. QColor's constructor from a QRgb ignores alpha and makes them
// opaque; passing them to QColor::fromRgba instead would make them fully transparent.
constexpr QRgb kMineBlue = 0x0D6EFD;
constexpr QRgb kOtherText = 0x1E293B;
constexpr QRgb kSlate = 0x64748B;
constexpr QRgb kGrey = 0x94A3B8;
constexpr qreal kRadius = 16;
constexpr qreal kTailRadius = 6;
// Used twice in the reactions: between neighbouring chips and between wrapped lines of chips.
constexpr qreal kChipGap = 4;

// The name of a stamp: what it is and what its look depends on besides its size.
QByteArray stampKey(char what, bool a, qint64 b, QRgb color) {
    // The values go in as raw bytes of fixed size, one for the letter and 24 for the three
    // numbers, so two different sets of values cannot run together into the same key. A caller
    // that appends text, as the avatar does, adds it after this fixed part.
    QByteArray key(1, what);
    const qint64 parts[] = {a, b, qint64(color)};
    key.append(reinterpret_cast<const char *>(parts), sizeof parts);
    return key;
}

// The size is rounded to whole pixels and held at 1 or more, because QFont ignores a pixel size of
// 0 or less. So 13.5 at scale 1 gives a 14 px font, while the line height handed to layoutText is
// still computed from 13.5.
QFont pxFont(qreal px, qreal scale, QFont::Weight weight = QFont::Normal, bool italic = false) {
    QFont f;
    f.setPixelSize(std::max(1, qRound(px * scale)));
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

// Breaks the text into lines; callers use the result as the text's height. It has to run before
// naturalWidth or a draw, since a QTextLayout has no lines until it is laid out.
qreal layoutText(QTextLayout &tl, qreal width, qreal px, qreal lineHeight, int maxLines = 0) {
    return albumLayoutText(tl, width, px, lineHeight, maxLines);
}

// The width of the widest line after wrapping, not the width that was offered, which lets a box
// shrink to its text. A layout without lines gives 0.
qreal naturalWidth(const QTextLayout &tl) {
    qreal w = 0;
    for (int i = 0; i < tl.lineCount(); ++i) w = std::max(w, tl.lineAt(i).naturalTextWidth());
    return w;
}

// With the cache on, QTextLayout keeps its shaped glyphs after layout, so repeated paints of the
// row need not shape the text again.
std::shared_ptr<QTextLayout> makeText(const QString &text, const QFont &font) {
    auto tl = std::make_shared<QTextLayout>(text, font);
    tl->setCacheEnabled(true);
    return tl;
}

// The corners of a bubble: 16, but 6 at the bottom corner on the sender's side.
QPainterPath bubblePath(const QRectF &r, bool mine) {
    // Runs clockwise from the top left. Qt's arc angles grow anticlockwise from three o'clock,
    // hence the sweeps of -90, and an arc's box is twice its radius. The radii are not fitted to
    // the rectangle: the side opposite the small corner needs 32 px of height (16 + 16) before its
    // two arcs would overlap.
    const qreal tl = kRadius, tr = kRadius, bl = mine ? kRadius : kTailRadius, br = mine ? kTailRadius : kRadius;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// The body's text part: the whole body drawn from its rich spans, 14 px with a
// line height of 1.35; `trailing` is the room kept after the last line.
std::shared_ptr<MessageText> bodyText(const BubbleParams &params, BubbleKept &kept, const QFont &font, qreal width,
                                      qreal scale, QSizeF trailing = {}) {
    // These parameters are rebuilt at each call, so a new width, font or scale takes effect even
    // when the spans come from `kept`. The result is stored in kept.text as well as returned.
    MessageText::Params tp;
    tp.font = font;
    tp.lineHeight = 1.35;
    tp.maxWidth = width;
    tp.scale = scale;
    tp.trailing = trailing;
    // Spans already parsed are used as they are: the search words, mention names and colours
    // further down are not looked at again. A change in one of them shows after kept.spans has
    // been reset. The previous text layout is handed along as well.
    if (kept.spans) return kept.text = MessageText::layout(*kept.spans, tp, kept.text);
    const bool mine = params.message.isMine;
    RichSpanOptions o;
    o.linkColor = mine ? QColor(Qt::white) : QColor(0x0A, 0x58, 0xCA);
    o.highlight = params.searchQuery;
    o.meId = params.meId;
    o.mentionColor = o.linkColor;
    // On a blue bubble the mention's colour and the plain text are both white, so a translucent
    // white background sets the mention apart. On a received bubble the blue of the letters does
    // that.
    if (mine) o.mentionBackground = QColor(255, 255, 255, 51);
    o.mentionNames = params.mentionNames;
    o.imageTaps = true;
    o.mentionTaps = true;
    kept.spans = richSpans(params.message.body, o);
    return kept.text = MessageText::layout(*kept.spans, tp);
}

// An external sender may bring its own "initials", which win over the name. The type is tested
// before get, because the JSON library throws when a value is not a string. Missing, non-string
// and empty values fall through to the sender's name; the caller passes the result through
// initials() in either case.
QString avatarNameOf(const Message &m) {
    if (m.isExternalSender()) {
        const auto it = m.externalSender.find("initials");
        if (it != m.externalSender.end() && it->is_string() && !it->get<std::string>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    return m.senderName;
}

// A non-empty "role_labels" object of the sender wins over the message's own displayLabels. A
// sender who is not external gets an empty role, and layout() then makes no badge.
QString externalRoleOf(const Message &m) {
    if (!m.isExternalSender()) return {};
    const auto it = m.externalSender.find("role_labels");
    if (it != m.externalSender.end() && it->is_object() && !it->empty()) return pickServerLabel(*it);
    return pickServerLabel(m.displayLabels);
}

// Chooses the text of rows that are not bubbles. A social post shows its caption and falls back to
// the body when the caption is missing, empty or not a string; other kinds show the body and fall
// back to the attachment's name.
QString cardTextOf(const Message &m, MessageItemKind kind) {
    switch (kind) {
    case MessageItemKind::SocialPost: {
        const auto it = m.socialPost.find("caption");
        const QString caption = it != m.socialPost.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        return caption.isEmpty() ? m.body : caption;
    }
    default:
        return m.body.isEmpty() ? m.attachmentName : m.body;
    }
}

// formatTime takes a JSON value, so the stored string is wrapped in one. layout() keeps the result
// in BubbleKept instead of formatting it again.
QString timeOf(const Message &m) { return formatTime(Json(m.createdAt.toStdString())); }

// An empty address has to stay empty: layout() tests isEmpty on the result to choose between the
// server's address, the local path and no picture at all.
QString absolute(const QString &url) { return url.isEmpty() ? url : AppConfig::absChat(url); }

// The voice player's height: the button and the bars with the time line,
// and the title line under them when the player shows one.
qreal audioCardHeight(const Message &m) {
    // The title line needs a name that does not start with "audio-" and a known duration. A file
    // "song.mp3" of 3000 ms gets 62 px; "audio-1.ogg", or the same song without a duration, gets
    // 46.
    const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
    const bool title = !m.attachmentName.isEmpty() && !m.attachmentName.startsWith(QLatin1String("audio-")) && media &&
                       media->durationMs > 0;
    return title ? 62 : 46;
}

// The upload overlay as the params' upload phase has it (the list's own overlay widget follows the progress).
UploadOverlayState overlayStateOf(const BubbleParams &params) {
    // uploadOverlayStateOf looks phases up in a map, so the single phase of this row is put in one
    // under the client's message id. An empty phase leaves the map empty.
    QMap<QString, QString> phases;
    if (!params.uploadPhase.isEmpty()) phases.insert(params.message.clientMsgId, params.uploadPhase);
    return uploadOverlayStateOf(params.message, phases, {});
}

// Scales the picture's proportions to kPhotoWidth and keeps the height between 80 and 260; without
// usable dimensions it is 180. The height does not depend on the width the row finally gives, so
// on a narrow list the box gets slimmer but not lower.
qreal photoBoxHeight(const Message &m) {
    const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
    if (media && media->width > 0 && media->height > 0)
        return std::clamp(MessageBubble::kPhotoWidth * media->height / media->width, 80.0, 260.0);
    return 180;
}

} // namespace

// True for text with neither an attachment nor a link. layout() repeats the same three conditions
// with its remembered link to decide whether the time shares the text's last line, so both tests
// have to change together.
bool isPlainTextMessage(const Message &m) {
    return !m.body.trimmed().isEmpty() && !m.hasAttachment() && firstLink(m.body).isEmpty();
}

// The alternative text wins, then the file name, then a translated phrase, so a picture that fails
// to load still has words to paint in its box.
QString MessageBubble::mediaFallbackText(const Message &m) {
    if (!m.mediaAlt.isEmpty()) return m.mediaAlt;
    if (!m.attachmentName.isEmpty()) return m.attachmentName;
    return zelto::tr("Mídia indisponível", "メディアを表示できません", "Media unavailable");
}

QString MessageBubble::deletedText(bool mine) {
    return mine ? zelto::tr("Você apagou esta mensagem", "このメッセージを削除しました", "You deleted this message")
                : zelto::tr("Esta mensagem foi apagada", "このメッセージは削除されました", "This message was deleted");
}

namespace {

constexpr char32_t kTranslateGlyph = 0xe0fe;  // Lucide "languages"

// message translation: a rounded card under the message, light blue under mine,
// light grey under others, with the translation (or its state) and a small
// line saying where it comes from and what a tap does; or, without a panel,
// only a small link. `rightEdge` is the list's width for mine, else -1.
// The footer's action ("See original", "Retry") of a translation panel, with a little room around it.
QRectF translationActionRect(const BubbleLayout &l) {
    // Without an action the rectangle is null, and a null QRectF contains no point, so hitAt() can
    // test it without a check of its own. The start is the footer's position plus
    // translationActionOffset, the same sum the painting uses.
    if (!l.translationAction) return {};
    const QPointF at = l.translationFooterPos + QPointF(l.translationActionOffset, 0);
    return QRectF(at, QSizeF(naturalWidth(*l.translationAction), l.translationAction->boundingRect().height())).adjusted(-4, -3, 4, 3);
}

// Wraps the text at the widest allowed size first and then shrinks the box to what was used. With
// maxW 300, no link and a widest line of 120, the text is wrapped at 280 and the box is 140 wide;
// at a right edge of 400 it starts at 260. A rightEdge of 0 or more also selects the light blue
// fill. Returns the panel's bottom, from which the row continues.
qreal layoutTranslationPanel(BubbleLayout &l, const BubbleTranslation &t, qreal y, qreal maxW, qreal rightEdge,
                             qreal columnLeft, qreal scale) {
    const bool link = t.state == BubbleTranslation::State::Link;
    const qreal pad = link ? 2 : 10;
    const bool grey = t.state == BubbleTranslation::State::Same || t.state == BubbleTranslation::State::Loading;
    l.translationColor = link                                        ? QColor(0x0D, 0x6E, 0xFD)
                         : t.state == BubbleTranslation::State::Failed ? QColor(0xDC, 0x26, 0x26)
                         : grey                                        ? QColor(0x64, 0x74, 0x8B)
                                                                       : QColor(0x1E, 0x29, 0x3B);
    l.translationFill = link ? QColor(Qt::transparent) : rightEdge >= 0 ? QColor(0xEF, 0xF6, 0xFF) : QColor(0xF1, 0xF5, 0xF9);
    // The room reserved to the left of a text for the icon. At scale 1 it is 15: an icon of 12 and
    // a gap of 3, which paintTranslationPanel steps back from the text's start.
    const qreal glyph = 15 * scale;  // the translate icon before the link and the footer
    l.translationIsLink = link;
    l.translationGlyphSize = glyph - 3 * scale;
    l.translationText = makeText(t.text, pxFont(link ? 12 : 13, scale, link ? QFont::DemiBold : QFont::Normal));
    const qreal textH = layoutText(*l.translationText, maxW - 2 * pad - (link ? glyph : 0), (link ? 12 : 13) * scale, 1.35);
    qreal w = naturalWidth(*l.translationText) + (link ? glyph : 0);
    qreal footH = 0;
    // The separating dot is added when both parts exist. With one of them missing, `footer` is
    // just the other, and its being empty decides below whether there is a footer row.
    const QString footer = t.footer.isEmpty() ? t.action : t.action.isEmpty() ? t.footer : t.footer + QStringLiteral(" · ");
    l.translationFooter.reset();
    l.translationAction.reset();
    if (!footer.isEmpty()) {
        // With an action and no footer text, an empty text is still laid out: it supplies the
        // row's height, and its presence makes the painting draw the icon in front of the action.
        l.translationFooter = makeText(t.footer.isEmpty() ? QString() : footer, pxFont(11, scale));
        const qreal fh = layoutText(*l.translationFooter, maxW - 2 * pad - glyph, 11 * scale, 1.3);
        qreal fw = glyph + (t.footer.isEmpty() ? 0 : naturalWidth(*l.translationFooter));
        if (!t.action.isEmpty()) {
            l.translationAction = makeText(t.action, pxFont(11, scale, QFont::DemiBold));
            layoutText(*l.translationAction, maxW - 2 * pad, 11 * scale, 1.3);
            // fw counts the icon's room, but translationFooterPos already lies behind the icon, so
            // that room is taken off again. A footer text of 80 with a 15 px icon room gives fw 95
            // and an offset of 80.
            l.translationActionOffset = fw - glyph;
            fw += naturalWidth(*l.translationAction);
        }
        // The added 4 is the gap between text and footer, and it must match the 4 in
        // translationFooterPos below.
        footH = fh + 4;
        w = std::max(w, fw);
    }
    const qreal boxW = std::min(maxW, w + 2 * pad);
    const qreal left = rightEdge >= 0 ? rightEdge - boxW : columnLeft;
    // Starts 4 px under whatever precedes it. A panel pads 8 above and below, a link 2: a panel's
    // text of 36 with a footer row of 18 (14 + 4) gives a height of 70.
    l.translationBox = QRectF(left, y + 4, boxW, (link ? 2 : 8) + textH + footH + (link ? 2 : 8));
    l.translationTextPos = l.translationBox.topLeft() + QPointF(pad + (link ? glyph : 0), link ? 2 : 8);
    l.translationFooterPos = l.translationTextPos + QPointF(glyph, textH + 4);
    return l.translationBox.bottom();
}

void paintTranslationPanel(QPainter &p, const BubbleLayout &l) {
    p.setPen(Qt::NoPen);
    p.setBrush(l.translationFill);
    p.drawRoundedRect(l.translationBox, 10, 10);
    p.setPen(l.translationColor);
    l.translationText->draw(&p, l.translationTextPos);
    // Changes the painter's font and pen, so the footer's pen is set again after the icon is
    // drawn.
    const auto translateGlyph = [&](QPointF topLeft, QColor color, qreal lineHeight) {
        p.setFont(lucideFont(l.translationGlyphSize));
        p.setPen(color);
        p.drawText(QRectF(topLeft, QSizeF(l.translationGlyphSize + 2, lineHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                   lucideGlyph(kTranslateGlyph));
    };
    const qreal glyphGap = l.translationGlyphSize + 3;
    // The icon's box is about one line high, not as high as the text, so beside a wrapped link the
    // icon stays centred on the first line.
    if (l.translationIsLink) translateGlyph(l.translationTextPos - QPointF(glyphGap, 0), l.translationColor, l.translationGlyphSize * 1.4);
    if (l.translationFooter) {
        translateGlyph(l.translationFooterPos - QPointF(glyphGap, 0), QColor(0x64, 0x74, 0x8B), l.translationGlyphSize * 1.3);
        p.setPen(QColor(0x64, 0x74, 0x8B));
        l.translationFooter->draw(&p, l.translationFooterPos);
    }
    if (l.translationAction) {
        p.setPen(QColor(0x0D, 0x6E, 0xFD));
        l.translationAction->draw(&p, l.translationFooterPos + QPointF(l.translationActionOffset, 0));
    }
}

} // namespace

BubbleLayout MessageBubble::layout(const BubbleParams &params, qreal width, qreal windowWidth, qreal scale,
                                   BubbleKept *kept) {
    // albums, notification and legacy cards
    if (auto own = albumCardsLayout(params, width, windowWidth, scale)) return std::move(*own);
    const Message &m = params.message;
    // Without a store from the caller, this local one takes its place, so the code below can fill
    // and read `k` the same way in both cases. It ends with the call; what the layout needs from
    // it is copied or shared out.
    BubbleKept fresh;
    BubbleKept &k = kept ? *kept : fresh;
    // Formats the time at its first use. The reference points into `k`, so it must not be kept
    // beyond this call. `link` works the same way and spares a repeated search of the body.
    const auto time = [&]() -> const QString & {
        if (!k.time) k.time = timeOf(m);
        return *k.time;
    };
    const auto link = [&]() -> const QString & {
        if (!k.link) k.link = firstLink(m.body);
        return *k.link;
    };
    BubbleLayout l;
    l.kind = messageItemKind(m);
    l.mine = m.isMine;
    // A width that is infinite, NaN, zero or negative falls back to the window's, since right
    // alignment and wrapping need a finite number.
    const qreal listWidth = std::isfinite(width) && width > 0 ? width : windowWidth;

    if (l.kind != MessageItemKind::BubbleRow) {
        // side lines: internal notes and automatic messages to the client
        if (layoutSideLine(l, m, params.accessories, params.showPositions, listWidth, scale)) return l;
        // social posts: the row keeps the card's height; the card lies over it while shown
        if (l.kind == MessageItemKind::SocialPost) {
            // Held by value, so the state does not depend on the temporary SocialPostStates that
            // stands in when the row has no shared states.
            const SocialCardState card = params.socialStates ? params.socialStates->stateOf(m) : SocialPostStates().stateOf(m);
            const int w = int(std::min<qreal>(listWidth, SocialPostCard::kMaxWidth));
            l.cardText = cardTextOf(m, l.kind);
            // The height follows from the card's state, so a change of that state needs a new
            // layout of the row.
            l.socialBox = QRectF(0, kRowGap, w, socialCardHeight(card, w));
            l.frame = l.socialBox;
            l.fill = Qt::white;
            l.border = {1, QColor(0xE2, 0xE8, 0xF0)};
            qreal bottom = l.frame.bottom();
            if (params.showPositions) {
                // Left and width are set here with a height of 0, before layoutReadStrip is given
                // the layout; the row continues at the bottom it returns.
                l.positions = QRectF(l.frame.left(), bottom, l.frame.width(), 0);
                bottom = layoutReadStrip(l, m, bottom, scale);  // read positions
            }
            l.size = QSizeF(listWidth, bottom + kRowGap);
            return l;
        }
        // A card or line of its own kind, aligned to the sender's side.
        l.cardText = cardTextOf(m, l.kind);
        if (l.kind == MessageItemKind::InternalNote || l.kind == MessageItemKind::AutoClient)
            l.cardText += QStringLiteral("  ") + time();
        const qreal cardWidth = std::min(listWidth, bubbleMaxWidth(listWidth));
        l.text = makeText(l.cardText, pxFont(13, scale));
        const qreal h = layoutText(*l.text, cardWidth - 24, 13 * scale, 1.35);
        // 24 is the padding of 12 on both sides, so a text 100 wide makes a card of 124, up to the
        // card's maximum. The 16 added to the height below is 8 above and 8 below.
        const qreal w = std::min(cardWidth, naturalWidth(*l.text) + 24);
        l.frame = QRectF(m.isMine ? listWidth - w : 0, kRowGap, w, h + 16);
        l.textPos = l.frame.topLeft() + QPointF(12, 8);
        l.fill = l.kind == MessageItemKind::InternalNote ? QColor(0xFF, 0xFB, 0xEB) : QColor(0xF8, 0xFA, 0xFC);
        l.border = {1, QColor(0xE2, 0xE8, 0xF0)};
        l.textColor = QColor(0x33, 0x41, 0x55);
        l.shadow = false;
        qreal bottom = l.frame.bottom();
        if (params.showPositions) {
            l.positions = QRectF(l.frame.left(), bottom + 2, l.frame.width(), 0);
            bottom = layoutReadStrip(l, m, l.positions.top(), scale);  // read positions
        }
        l.size = QSizeF(listWidth, bottom + kRowGap);
        return l;
    }

    l.body = bubbleBody(m);
    l.maxWidth = bubbleRowMaxWidth(m, width, windowWidth);
    const bool others = !m.isMine;
    // Received rows keep the avatar's column free even when no sender is shown, so consecutive
    // bubbles of one sender line up. The column is then taken off the width left for the body.
    const qreal columnLeft = others ? kAvatarColumn : 0;
    const qreal maxW = std::min(l.maxWidth, listWidth - columnLeft);
    qreal y = kRowGap;

    // 1. Sender line.
    if (others && params.showSender && !m.senderName.isEmpty()) {
        const QFont f = pxFont(11, scale);
        const QFontMetricsF fm(f);
        l.senderText = m.senderName;
        const QString role = externalRoleOf(m);
        qreal w = fm.horizontalAdvance(l.senderText);
        // The name's rectangle is cut at the body's maximum width; the painting shortens the name
        // to fit it.
        l.senderLine = QRectF(columnLeft + 2, y, std::min(w, maxW), fm.height());
        // A role equal to the name is dropped, otherwise the same words would stand twice side by
        // side.
        if (!role.isEmpty() && role != m.senderName) {
            l.roleText = role;
            const QFontMetricsF bm(pxFont(10, scale, QFont::Medium));
            // The badge starts 6 px after the name and pads its text by 5 on both sides.
            l.roleBadge = QRectF(l.senderLine.right() + 6, y, bm.horizontalAdvance(role) + 10, fm.height());
        }
        y += fm.height() + 2;
    }

    // 2. tool activity
    y = layoutToolPanel(l, m, params.accessories, columnLeft, listWidth, maxW, y, scale);

    // 3. The body.
    const qreal bodyTop = y;
    l.mediaFallback = mediaFallbackText(m);
    const bool mine = m.isMine;
    l.textColor = mine ? QColor(Qt::white) : QColor(kOtherText);
    l.fill = mine ? QColor(kMineBlue) : QColor(Qt::white);
    l.border = frameBorder(m, l.body, params.isSearchHit);
    l.opacity = bodyOpacity(m, l.body);
    // A is the server's address, L the file on this device. Where both can serve, A is taken first
    // and L stands in while there is no server address.
    const QString A = absolute(m.attachmentUrl);
    const QString L = m.localAttachmentPath;
    const QString body = m.body;
    const bool hasText = !body.trimmed().isEmpty();
    const QFont bodyFont = pxFont(14, scale);
    // Whether this message's media may load by itself. If not, photos and videos are marked
    // heldBack, and the painting shows a gate instead of requesting the real picture.
    const bool allowed = MediaAutoDownload::I().allows(m);
    qreal bodyW = 0, bodyH = 0;

    // Lays the caption out under a picture and returns the height it adds: a text of 40 gives 56,
    // with 8 above and 8 below. It also sets richText and textPos, so it must run at most once per
    // layout. A body of blanks adds 0 and sets neither.
    auto captionBelow = [&](qreal top, qreal w) -> qreal {
        if (!hasText) return 0;
        l.richText = bodyText(params, k, bodyFont, w - 28, scale);
        l.textPos = QPointF(14, top + 8);
        return l.richText->size().height() + 16;
    };

    // Each case has to leave bodyW and bodyH set. Text, image, attachment, download and overlay
    // places are given from the body's top left corner here and moved into the row after the
    // switch; adding the row's offset inside a case would shift them twice.
    switch (l.body) {
    case BubbleBody::Deleted: {
        l.deletedText = deletedText(mine);
        l.fill = mine ? QColor(0xEF, 0xF6, 0xFF) : QColor(Qt::white);
        l.border = {1, mine ? QColor(0xBF, 0xDB, 0xFE) : QColor(0xE2, 0xE8, 0xF0)};
        if (params.isSearchHit) l.border = {2, QColor(0xFB, 0xBF, 0x24)};
        l.textColor = QColor(kSlate);
        l.text = makeText(l.deletedText, pxFont(13.5, scale, QFont::Normal, true));
        // Despite its name, textW receives the height that layoutText returns, and bodyH below is
        // that height plus 7 above and 7 below. The text wraps in a width that already leaves room
        // for the time.
        const qreal textW = layoutText(*l.text, maxW - 46 - QFontMetricsF(pxFont(10, scale)).horizontalAdvance(time()), 13.5 * scale, 1.3);
        const qreal timeW = QFontMetricsF(pxFont(10, scale)).horizontalAdvance(time());
        bodyW = std::min(maxW, 12 + 14 + 6 + naturalWidth(*l.text) + 8 + timeW + 12);
        bodyH = textW + 14;
        // 32 px from the left: 12 of padding, the 14 px mark that paint() draws, and a gap of 6.
        l.textPos = QPointF(12 + 14 + 6, 7);
        l.inner = layoutMetaItems({[&] {
            MetaItem it;
            it.part = MetaPart::Time;
            it.text = time();
            it.color = QColor(kGrey);
            it.pixelSize = 10 * scale;
            return it;
        }()});
        break;
    }
    case BubbleBody::Rich: {
        // rich messages: the blocks' column, laid out here and drawn by the row's RichBlocks widget
        const rich::RichPalette &pal = rich::RichPalette::of(nullptr);
        // The palette's background replaces the blue fill on own messages too, so the time below
        // takes its colour from the palette rather than from the bubble's side.
        l.fill = pal.background;
        l.border = params.isSearchHit ? FrameBorder{2, QColor(0xFB, 0xBF, 0x24)} : FrameBorder{1, pal.border};
        l.textColor = pal.textPrimary;
        bodyW = maxW;
        rich::RichContext ctx;
        // Held at 1 or more, so a very narrow row does not hand the blocks a zero or negative
        // width.
        ctx.width = std::max<qreal>(1, bodyW - 24);
        ctx.palette = &pal;
        ctx.scale = scale;
        ctx.states = params.richStates;
        // richRaw is dereferenced without a test, so bubbleBody may choose Rich for nothing but
        // messages that carry it.
        auto look = std::make_shared<rich::RichLook>(rich::RichBlocks::layout(ctx, m.id, *m.richRaw));
        l.cardText = look->texts.join(u'\n');
        l.richBox = QRectF(12, 10, ctx.width, look->height);
        l.richLook = std::move(look);
        MetaItem it;
        it.part = MetaPart::Time;
        it.text = time();
        it.color = pal.textMuted;
        it.pixelSize = 10 * scale;
        l.inner = layoutMetaItems({it});
        // From top to bottom: 10 of padding, the blocks, a gap of 4, the time's row and 8 of
        // padding. Blocks of 100 with a time row of 12 make 134.
        bodyH = 10 + l.richBox.height() + 4 + metaRowSize(l.inner).height() + 8;
        break;
    }
    case BubbleBody::Location: {
        // the location card: its own layout, painted and hit-tested inside the image box
        auto card = std::make_shared<LocationCardLook>(LocationCard::layout(m));
        LocationCardHub::I().feed(card->messageKey, m.locationRaw);
        bodyW = card->size.width();
        l.image = QRectF(QPointF(0, 0), card->size);
        // The title and size are read before the card is moved into the layout; afterwards `card`
        // is empty.
        l.cardText = card->model.title;
        l.locationCard = std::move(card);
        // the card draws its own white body and border (a search hit keeps its amber frame)
        l.fill = QColor(Qt::transparent);
        if (!params.isSearchHit) l.border = {};
        l.shadow = false;
        bodyH = l.image.height();
        break;
    }
    case BubbleBody::Photo: {
        bodyW = std::min(kPhotoWidth, maxW);
        const qreal boxH = photoBoxHeight(m);
        // A photo that is held back gets a fixed height of 200 for its gate instead of the height
        // from its proportions, so the row changes height once loading is allowed and the layout
        // runs again.
        l.image = QRectF(0, 0, bodyW, allowed || l.body == BubbleBody::Location ? boxH : 200);
        // notification photos: the access's own address, the only one loaded with the chat headers
        const auto access = l.body == BubbleBody::Photo ? notificationPhotoAccess(m, params.meId) : std::nullopt;
        const QString S = access ? access->thumbnailUrl : !A.isEmpty() ? A : L;
        const QString preview = access ? QString() : absolute(m.attachmentPreviewUrl());
        // The smaller preview is preferred. The full address is kept beside it for paintPicture to
        // try when the preview fails, and is left empty when both are the same, so a failed
        // address is not asked for a second time.
        l.imageUrl = l.body == BubbleBody::Location ? QString() : (!preview.isEmpty() ? preview : S);
        l.imageFullUrl = l.imageUrl == S ? QString() : S;
        l.imageAuth = access.has_value();
        // A GIF is shown whole, with empty margins where its proportions differ; other photos fill
        // the box and lose their edges.
        l.imageFit = m.isGif() ? ImageFit::Contain : ImageFit::Cover;
        l.heldBack = l.body == BubbleBody::Photo && !allowed;
        if (l.heldBack) {
            // The tiny preview is requested without authorisation, so a photo that needs its
            // access gets none and its gate is painted without a blurred picture.
            l.gateTinyUrl = access ? QString() : tinyPreviewUrl(l.imageUrl);
            l.gateLabel = mediaGateLabel(m.attachmentSize, {});
            l.gateIcon = kGlyphImage;
        }
        const PhotoTarget open = notificationPhotoTarget(
            access, S, !m.attachmentName.isEmpty() ? m.attachmentName : !m.mediaAlt.isEmpty() ? m.mediaAlt : QStringLiteral("imagem"));
        l.openUrl = open.url;
        l.openName = open.name;
        if (l.body == BubbleBody::Location) l.cardText = m.body.isEmpty() ? m.mediaAlt : m.body;
        bodyH = l.image.height() + (l.body == BubbleBody::Location ? 0 : captionBelow(l.image.height(), bodyW));
        // A 30 px button, 6 from the top and right edges of the picture.
        if (l.body == BubbleBody::Photo && canDownload(m)) l.download = QRectF(bodyW - 6 - 30, 6, 30, 30);
        if (uploadOverlayShows(m)) {
            // A square of 54 centred on the picture, hence half of it, 27, taken off both centre
            // coordinates. The caption below does not move it, because the picture's own height is
            // used.
            l.overlay = QRectF(bodyW / 2 - 27, l.image.height() / 2 - 27, 54, 54);
            l.overlayFailed = m.isFailed();
            l.overlayState = overlayStateOf(params);
        }
        break;
    }
    case BubbleBody::Sticker: {
        bodyW = std::min(kStickerWidth, maxW);
        l.image = QRectF(0, 0, bodyW, bodyW);
        const QString preview = absolute(m.attachmentPreviewUrl());
        l.imageUrl = !preview.isEmpty() ? preview : (!A.isEmpty() ? A : L);
        l.imageFit = ImageFit::Contain;
        l.openUrl = l.imageUrl;
        l.openName = !m.attachmentName.isEmpty() ? m.attachmentName : QStringLiteral("imagem");
        l.shadow = false;
        l.border = {};
        bodyH = bodyW;
        if (hasText) {
            l.richText = bodyText(params, k, bodyFont, bodyW, scale);
            bodyH += 4 + l.richText->size().height();
            l.textPos = QPointF(0, bodyW + 4);
            // A sticker has no bubble behind it, so its text needs the dark colour even on own
            // messages, where textColor was set to white above.
            l.textColor = QColor(kOtherText);
        }
        break;
    }
    case BubbleBody::Video: {
        bodyW = std::min<qreal>(videoCardWidth(m), maxW);
        const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
        // A message without a positive id that is pending or failed counts as uploading: the card
        // then shows no play or full-screen button and no "preparing" text.
        const bool uploading = (m.isPending() || m.isFailed()) && m.id < 1;
        l.image = QRectF(0, 0, bodyW,
                         videoCardHeight(bodyW, media ? media->width : 0, media ? media->height : 0, 0, uploading, scale));
        l.imageUrl = media ? absolute(media->posterUrl) : QString();
        l.heldBack = !allowed;
        l.openUrl = !A.isEmpty() ? A : L;
        l.openName = m.attachmentName.isEmpty() ? QStringLiteral("video.mp4") : m.attachmentName;
        // The length label also goes into the gate's label and the card's look below, so it has to
        // be set before both.
        if (media && media->durationMs >= 1) l.imageLabel = formatMediaDuration(media->durationMs);
        if (l.heldBack) {
            l.gateTinyUrl = tinyPreviewUrl(l.imageUrl);
            l.gateLabel = mediaGateLabel(m.attachmentSize, l.imageLabel);
            l.gateIcon = kGlyphVideo;
        }
        {
            // media cards: the layers over the poster, as the video card shows them without a player
            auto look = std::make_shared<VideoCardLook>();
            // paintPicture draws the poster itself and then paints this look over it, so the card
            // is told that the picture is already there.
            look->pictureDrawn = true;
            look->uploading = uploading;
            look->playButton = !uploading;
            look->lengthText = l.imageLabel;
            // Progress below 1 shows an ellipsis instead of a number: 0 gives "Preparing…", 40
            // gives "Preparing 40%".
            if (media && media->preparing() && !uploading)
                look->preparingText = zelto::tr("Preparando", "準備中", "Preparing") +
                                      (media->progress < 1 ? QStringLiteral("…") : QStringLiteral(" %1%").arg(media->progress));
            look->fullScreenButton = !uploading;
            l.videoCard = std::move(look);
        }
        bodyH = l.image.height() + captionBelow(l.image.height(), bodyW);
        if (canDownload(m)) l.download = QRectF(bodyW - 44 - 30, 6, 30, 30);
        if (uploadOverlayShows(m)) {
            l.overlay = QRectF(bodyW / 2 - 27, l.image.height() / 2 - 27, 54, 54);
            l.overlayFailed = m.isFailed();
            l.overlayState = overlayStateOf(params);
        }
        break;
    }
    case BubbleBody::LegacyAttachment:
    case BubbleBody::Text: {
        // Padding 12 left, 7 top, 10 right, 6 bottom.
        const qreal innerMax = maxW - 22;
        qreal colW = 0, colH = 0;
        const bool plain = hasText && !m.hasAttachment() && link().isEmpty();  // isPlainTextMessage
        // The kept items stay in coordinates of their own. The layout takes a copy, and that copy
        // is moved into the row later, so the kept one can serve the next layout unchanged.
        if (!k.inner) k.inner = layoutMetaItems(innerMetaItems(m));
        l.inner = *k.inner;
        const QSizeF metaSize = metaRowSize(l.inner);
        if (hasText) {
            // A plain text keeps an invisible box after its last span for the time.
            const QSizeF spacer = plain ? QSizeF(timeSpacer(mine) * scale, 10 * scale) : QSizeF();
            l.richText = bodyText(params, k, bodyFont, innerMax, scale, spacer);
            l.textPos = QPointF(12, 7);
            colW = l.richText->size().width();
            colH = l.richText->size().height();
        }
        if (l.body == BubbleBody::LegacyAttachment || (m.isAudio() && hasMediaSource(m)) || m.hasAttachment()) {
            const qreal gap = hasText ? 8 : 0;
            l.card = l.body == BubbleBody::LegacyAttachment ? BubbleLayout::Card::File
                     : (m.isAudio() && hasMediaSource(m))   ? BubbleLayout::Card::Audio
                                                            : BubbleLayout::Card::File;
            const QString name = m.attachmentName.isEmpty() ? QStringLiteral("arquivo") : m.attachmentName;
            l.cardTitle = name;
            l.cardSubtitle = m.attachmentSize > 0 ? formatBytes(m.attachmentSize) : QString();
            if (l.body == BubbleBody::LegacyAttachment) l.cardSubtitle = mediaFallbackText(m);
            // The voice player's row: its player, then the download button 6 px after it.
            const bool audio = l.card == BubbleLayout::Card::Audio;
            const bool audioDownload = audio && canDownload(m);
            // The 34 taken off for a downloadable voice message is its 28 px button and the 6 px
            // gap before it: of an inner width of 220, the player may use 186.
            const qreal cw = std::min(audio ? innerMax - (audioDownload ? 34 : 0) : innerMax,
                                      audio ? qreal(AudioBubble::kWidth) : l.body == BubbleBody::LegacyAttachment ? 260.0 : kAttachmentCardWidth);
            qreal cardH = audio ? audioCardHeight(m) : 52;
            // media cards: a drawing or a model with the server's preview is the CAD card
            const QString cad = audio || l.body == BubbleBody::LegacyAttachment
                                    ? QString()
                                    : cadKind(!m.attachmentName.isEmpty() ? m.attachmentName : m.attachmentUrl, m.attachmentMime);
            // The CAD card needs the server's thumbnail and a server address. Once its preview has
            // failed, cadPreviewFailed sends the same message to the file card in the next branch.
            if (!cad.isEmpty() && !m.attachmentThumbnailUrl.isEmpty() && !A.isEmpty() && !params.cadPreviewFailed) {
                auto card = std::make_shared<CadCardLook>();
                l.card = BubbleLayout::Card::Cad;
                // The box gets its width first because the card's height is computed from the card
                // itself; the height is filled in afterwards. The file card below follows the same
                // two steps.
                card->box = QRectF(0, 0, std::min(innerMax, kCadCardWidth), 0);
                card->kind = cad;
                card->fileName = AttachmentFacts::fileName(m.attachmentName);
                card->meta = AttachmentFacts::metaLine(cad, m.attachmentSize);
                card->previewUrl = absolute(m.attachmentThumbnailUrl);
                card->isMine = mine;
                card->scan = AttachmentScan::fromJson(m.attachmentScanRaw);
                cardH = cadCardHeight(*card);
                card->box.setHeight(cardH);
                l.cadCard = std::move(card);
            } else if (!audio && l.body != BubbleBody::LegacyAttachment) {
                // media cards: the file card with its kind, meta line and scan chip
                auto card = std::make_shared<AttachmentCardLook>();
                const QString url = !A.isEmpty() ? A : L;
                card->box = QRectF(0, 0, cw, 0);
                card->isMine = mine;
                card->fileName = AttachmentFacts::fileName(m.attachmentName);
                card->ext = AttachmentFacts::ext(m.attachmentName, url);
                card->meta = AttachmentFacts::metaLine(card->ext, m.attachmentSize);
                card->kind = AttachmentFacts::kindOf(card->ext, m.attachmentMime);
                card->scan = AttachmentScan::fromJson(m.attachmentScanRaw);
                card->previewable = AttachmentFacts::previewable(allowed || params.cadPreviewFailed, card->scan, card->ext, m.attachmentMime, url, m.attachmentSize);
                card->canDownload = !A.isEmpty();
                cardH = attachmentCardHeight(*card);
                card->box.setHeight(cardH);
                l.fileCard = std::move(card);
            }
            // Placed under the text measured so far: with a text of 40 and the gap of 8 the card
            // starts at 55 (7 + 40 + 8). colH must therefore grow after this line and not before.
            l.attachment = QRectF(12, 7 + colH + gap, l.cadCard ? l.cadCard->box.width() : cw, cardH);
            colW = std::max(colW, l.attachment.width() + (audioDownload ? 34 : 0));
            colH += gap + l.attachment.height();
            // Files and drawings open from the server's address alone, so until the upload has
            // one, openUrl stays empty and a click on the card counts as the body. Audio, below,
            // may also use the local file.
            if ((l.card == BubbleLayout::Card::File || l.card == BubbleLayout::Card::Cad) && !A.isEmpty()) {
                l.openUrl = A;
                l.openName = name;
            }
            if (l.card == BubbleLayout::Card::Audio) l.openUrl = !A.isEmpty() ? A : L;
            if (uploadOverlayShows(m)) {
                l.overlay = QRectF(l.attachment.center().x() - 24, l.attachment.center().y() - 24, 48, 48);
                l.overlayFailed = m.isFailed();
                l.overlayState = overlayStateOf(params);
            }
            if (audioDownload) l.download = QRectF(l.attachment.right() + 6, l.attachment.center().y() - 14, 28, 28);
        }
        // With neither text nor attachment the bubble would collapse to its padding, so it takes
        // the width reserved for the time.
        if (colW == 0 && colH == 0) colW = timeSpacer(mine) * scale;
        colW = std::max(colW, metaSize.width());
        bodyW = std::min(maxW, colW + 22);
        // A plain text keeps the time inside its last line through the spacer; other content gets
        // 14 px for it underneath. A content height of 40 gives 53 when plain and 67 otherwise.
        // The next line makes sure the time's row fits even where the content is lower than the
        // time.
        bodyH = 7 + colH + (plain ? 0 : 14) + 6;
        bodyH = std::max(bodyH, 7 + metaSize.height() + 6);
        break;
    }
    }

    // reply chip and link preview
    layoutBodyAccessories(l, m, params.accessories, hasText ? link() : QString(), bodyW, bodyH, maxW, scale);

    // The width has to be final here, since an own bubble is placed by its right edge: in a list
    // 400 wide, a body of 150 starts at 250.
    const qreal left = mine ? listWidth - bodyW : columnLeft;
    l.frame = QRectF(left, bodyTop, bodyW, bodyH);
    // Body-relative positions become row positions.
    const QPointF off = l.frame.topLeft();
    l.textPos += off;
    // Places a case did not set are empty and must stay so: the painting and the hit test use
    // isEmpty to tell whether the part exists.
    if (!l.image.isEmpty()) l.image.translate(off);
    if (!l.attachment.isEmpty()) l.attachment.translate(off);
    if (!l.download.isEmpty()) l.download.translate(off);
    if (!l.overlay.isEmpty()) l.overlay.translate(off);
    if (!l.inner.isEmpty()) {
        // The time's row is anchored to the bubble's lower right corner, 10 in from the right and
        // 5 up from the bottom, so it needs the finished frame.
        const QSizeF ms = metaRowSize(l.inner);
        const QPointF at(l.frame.right() - 10 - ms.width(), l.frame.bottom() - 5 - ms.height());
        for (auto &pl : l.inner) pl.rect.translate(at);
    }
    if (l.body == BubbleBody::Sticker) l.frame = QRectF(left, bodyTop, bodyW, bodyH);
    y = l.frame.bottom();

    // 4. Reactions.
    if (!m.reactions.isEmpty()) {
        y += 4;
        const QFontMetricsF fm(pxFont(12, scale));
        const qreal rowMax = maxW;
        qreal x = 0, rowTop = y, rowH = 0;
        QList<BubbleChip> row;
        // Chips are collected with x counted from 0, and flush moves a finished line into place,
        // because the shift of an own line is known when its last chip is. Chips of 40 and 50 with
        // the gap of 4 end at 94, so in a list 400 wide they move by 306.
        auto flush = [&](bool last) {
            // Mine: the row aligned to the right.
            qreal used = row.isEmpty() ? 0 : row.back().rect.right();
            const qreal shift = mine ? listWidth - used : columnLeft;
            for (auto &c : row) {
                c.rect.translate(shift, 0);
                l.chips << c;
            }
            row.clear();
            if (!last) {
                rowTop += rowH + kChipGap;
                x = 0;
            }
        };
        for (const Reaction &r : m.reactions) {
            BubbleChip c;
            c.emoji = r.emoji;
            c.label = r.emoji + u' ' + QString::number(r.count);
            c.mine = r.mine;
            const qreal w = fm.horizontalAdvance(c.label) + 16;
            const qreal h = fm.height() + 6;
            // The test for x > 0 lets a chip wider than the whole row stand alone on its line;
            // without it an empty line would be flushed before it.
            if (x > 0 && x + w > rowMax) flush(false);
            c.rect = QRectF(x, rowTop, w, h);
            rowH = std::max(rowH, h);
            x += w + kChipGap;
            row << c;
        }
        // The last flush leaves rowTop where it is, so that rowTop + rowH is the bottom of the
        // last line and no empty line is added.
        flush(true);
        y = rowTop + rowH;
    }

    // memory references: the notes a received reply consulted
    if (others)
        if ((l.memoryRefs = MemoryRefsRow::layout(memoryRefsOf(m), columnLeft, y, maxW, scale))) y = l.memoryRefs->box.bottom();

    // 5. Footer.
    if (showsFooter(m) && l.body != BubbleBody::Deleted) {
        // Items are scaled before they are placed, as their sizes decide the positions. The kept
        // row depends on the upload phase and the scale, so its owner has to reset it when either
        // changes. An empty list is kept too, which saves asking again.
        if (!k.footer) {
            QList<MetaItem> items = footerItems(m, params.uploadPhase);
            for (auto &it : items) it.pixelSize *= scale;
            k.footer = items.isEmpty() ? QList<PlacedMetaItem>() : layoutMetaItems(items);
        }
        if (!k.footer->isEmpty()) {
            // A copy is moved into the row. Shifting the kept items themselves would add the
            // offset again at the next layout.
            auto placed = *k.footer;
            const QSizeF s = metaRowSize(placed);
            const QPointF at(mine ? listWidth - s.width() - 2 : columnLeft + 2, y + kFooterTopGap);
            for (auto &pl : placed) pl.rect.translate(at);
            l.footer = placed;
            y += kFooterTopGap + s.height();
        }
    }

    // message translation: the panel under the message
    if (params.translation) y = layoutTranslationPanel(l, *params.translation, y, maxW, mine ? listWidth : -1, columnLeft, scale);

    // 7. Send error line.
    const QString err = sendErrorText(m);
    if (!err.isEmpty()) {
        l.error = makeText(err, pxFont(kSendErrorPixelSize, scale));
        QTextOption opt(Qt::AlignRight);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const qreal h = layoutText(*l.error, maxW, kSendErrorPixelSize * scale, 1.3, kSendErrorMaxLines);
        l.errorRect = QRectF(listWidth - maxW, y + kSendErrorTopGap, maxW, h);
        y = l.errorRect.bottom();
    }

    // 8. Read positions (the strip is drawn by its own view).
    if (params.showPositions) l.positions = QRectF(mine ? listWidth - maxW : columnLeft, y, maxW, 0);
    if (params.showPositions) y = layoutReadStrip(l, m, y, scale);  // read positions

    if (others && params.showSender) {
        // The avatar stands at the top of the row, beside the sender's line, and does not follow
        // the bubble's height.
        l.avatar = QRectF(2, kRowGap, 28, 28);
        l.avatarInitials = initials(avatarNameOf(m));
        l.avatarUrl = absolute(m.senderAvatarUrl);
        l.avatarSeed = m.senderId;
        l.avatarUser = m.senderId;
    }
    l.size = QSizeF(listWidth, y + kRowGap);
    return l;
}

namespace {

// Must be painted before the fill: the bubble covers the shadow except for the line that sticks
// out 1 px below. The painter's state is restored, so the caller's pen and brush survive.
void paintShadow(QPainter &p, const QPainterPath &path) {
    p.save();
    p.translate(0, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, 18));
    p.drawPath(path);
    p.restore();
}

// Takes the first case that applies: location card, gate, text when there is no picture source,
// then the picture itself. For a video the card's layers come last, over the poster or over the
// text that replaces it.
void paintPicture(QPainter &p, const BubbleLayout &l, BubbleImages *images, bool mine) {
    const QRectF box = l.image;
    if (box.isEmpty()) return;
    if (l.locationCard) {
        // texts are derived again at every paint so relative times stay true
        const LocationCardLook fresh = LocationCard::layout(l.locationCard->message);
        p.save();
        p.translate(box.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), box.size()));
        LocationCard::paint(p, fresh);
        p.restore();
        return;
    }
    // The grey shows while the picture loads and in the margins of one that is shown whole.
    // Stickers skip it, because their transparent parts should let the list show through.
    if (l.body != BubbleBody::Sticker) p.fillRect(box, QColor(0xF1, 0xF5, 0xF9));
    auto fallback = [&] {
        const QColor bg = mine ? QColor(0xEF, 0xF6, 0xFF) : QColor(0xF8, 0xFA, 0xFC);
        const QColor fg = mine ? QColor(0x1D, 0x4E, 0xD8) : QColor(0x47, 0x55, 0x69);
        p.fillRect(box, bg);
        p.setPen(fg);
        p.setFont(pxFont(12, 1));
        if (l.body == BubbleBody::Video) {
            // Under the play button, which stays in the middle of the card.
            const QRectF below(box.left() + 8, box.center().y() + 22 + 8, box.width() - 16, box.bottom() - box.center().y() - 22 - 16);
            p.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, l.mediaFallback);
            return;
        }
        p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, l.mediaFallback);
    };
    // This path returns before the real picture is requested, so a held-back message asks for its
    // tiny preview at the most. Until that one has arrived, the gate is painted with a null image.
    if (l.heldBack) {
        QImage blurred;
        if (images && !l.gateTinyUrl.isEmpty()) {
            // The tiny picture is requested in the box's proportions, with a height of at least 1
            // px; the inner max keeps an empty width from being a divisor.
            const QSize tiny(kMediaGatePreviewDecodeWidth,
                             std::max(1, qRound(kMediaGatePreviewDecodeWidth * box.height() / std::max<qreal>(1, box.width()))));
            const auto pic = images->picture(l.gateTinyUrl, tiny, ImageFit::Cover, false);
            if (pic.state == BubbleImages::State::Shown) blurred = blurredMediaPreview(l.gateTinyUrl, pic.image, box.size().toSize());
        }
        paintMediaGate(p, box, blurred, l.gateIcon ? l.gateIcon : kGlyphImage, l.gateLabel);
        return;
    }
    if (!images) return fallback();
    BubbleImages::Picture pic = images->picture(l.imageUrl, box.size().toSize(), l.imageFit, l.imageAuth);
    if (pic.state == BubbleImages::State::Failed && !l.imageFullUrl.isEmpty())
        pic = images->picture(l.imageFullUrl, box.size().toSize(), l.imageFit, l.imageAuth);
    if (pic.state == BubbleImages::State::Shown && !pic.image.isNull()) {
        // Centred by the logical size, since a picture for a screen with ratio 2 holds twice the
        // pixels: 520 pixels across are drawn 260 wide. The clip below cuts off what sticks out of
        // the box.
        const QSizeF logical = pic.image.deviceIndependentSize();
        const QRectF target(box.center().x() - logical.width() / 2, box.center().y() - logical.height() / 2,
                            logical.width(), logical.height());
        p.save();
        p.setClipRect(box);
        p.drawImage(target, pic.image);
        p.restore();
    } else if (pic.state == BubbleImages::State::Failed) {
        fallback();
    }
    if (l.body == BubbleBody::Video && l.videoCard) {
        // media cards: the video card's layers over the poster
        VideoCardLook look = *l.videoCard;
        look.box = box;
        paintVideoCard(p, look);
    }
}

// media cards: the drawing card's preview picture as the list's image source has it
BubbleImages::Picture cadPicture(const CadCardLook &card, const QRectF &box, BubbleImages *images) {
    // Shared by the painting and cadPreviewFailed, so that both ask for the picture with the same
    // address, size and fit and see the same state. Without a source the result is a default
    // Picture.
    if (!images) return {};
    CadCardLook placed = card;
    placed.box = box;
    return images->picture(card.previewUrl, cadPreviewRect(placed).size().toSize(), ImageFit::Contain, false);
}

void paintCard(QPainter &p, const BubbleLayout &l, BubbleImages *images) {
    if (l.cadCard) {
        // The card inside the layout still has its box at 0, 0; l.attachment was moved into the
        // row. A copy with the moved box is painted, and hitAt() does the same before asking for
        // the buttons.
        CadCardLook card = *l.cadCard;
        card.box = l.attachment;
        const BubbleImages::Picture pic = cadPicture(card, l.attachment, images);
        // Without a picture source the card shows its loading state and not a failure.
        const CadPreviewState state = !images || pic.state == BubbleImages::State::Loading ? CadPreviewState::Loading
                                      : pic.state == BubbleImages::State::Shown            ? CadPreviewState::Shown
                                                                                            : CadPreviewState::Failed;
        paintCadCard(p, card, state, pic.image);
        return;
    }
    if (l.fileCard) {
        // media cards: the file card, with the PDF's first page once the cache has it
        AttachmentCardLook card = *l.fileCard;
        card.box = l.attachment;
        if (card.previewable) card.thumb = attachmentThumbFor(l.openUrl, card.fileName, 0);
        paintAttachmentCard(p, card);
        return;
    }
    const QRectF r = l.attachment;
    const bool mine = l.mine;
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? QColor(255, 255, 255, 40) : QColor(0xF1, 0xF5, 0xF9));
    p.drawRoundedRect(r, 10, 10);
    const QRectF icon(r.left() + 8, r.center().y() - 14, 28, 28);
    p.setBrush(mine ? QColor(255, 255, 255, 70) : QColor(0xDB, 0xEA, 0xFE));
    p.drawEllipse(icon);
    p.setPen(QPen(mine ? QColor(Qt::white) : QColor(kMineBlue), 2));
    if (l.card == BubbleLayout::Card::Audio) {
        // In a list the voice player (AudioBubble) lies over this place; this is its stand-in elsewhere.
        p.setBrush(mine ? QColor(Qt::white) : QColor(kMineBlue));
        const QPointF c = icon.center();
        p.drawPolygon(QPolygonF({c + QPointF(-4, -6), c + QPointF(-4, 6), c + QPointF(6, 0)}));
        p.setPen(QPen(mine ? QColor(255, 255, 255, 160) : QColor(0x93, 0xC5, 0xFD), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 24; ++i) {
            const qreal x = icon.right() + 8 + i * 6;
            // Stops the bars 8 px before the card's right edge when the card is too narrow for all
            // 24.
            if (x > r.right() - 8) break;
            // The bars are a fixed pattern, not the recording's loudness, and look the same at
            // each paint. Bar 1 is 11.3 high (4 + 7.3) and bar 2 is 4.6, since 14.6 wraps round at
            // 14.
            const qreal h = 4 + std::fmod(i * 7.3, 14.0);
            p.drawLine(QPointF(x, r.center().y() - h / 2), QPointF(x, r.center().y() + h / 2));
        }
        return;
    }
    p.setBrush(Qt::NoBrush);
    // Shrinks the 28 px disc's square to a sheet of 10 by 14 in its middle.
    p.drawRect(icon.adjusted(9, 7, -9, -7));
    const QColor fg = mine ? QColor(Qt::white) : QColor(kOtherText);
    const QFont title = pxFont(13, 1, QFont::Medium);
    const QRectF textBox(icon.right() + 8, r.top() + 7, r.right() - icon.right() - 16, 20);
    p.setFont(title);
    p.setPen(fg);
    // Shortened in the middle, so the end of a long file name, with its extension, stays readable.
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(title).elidedText(l.cardTitle, Qt::ElideMiddle, textBox.width()));
    p.setFont(pxFont(11, 1));
    p.setPen(mine ? QColor(255, 255, 255, 190) : QColor(kSlate));
    p.drawText(textBox.translated(0, 20), Qt::AlignLeft | Qt::AlignVCenter, l.cardSubtitle);
}

} // namespace

void MessageBubble::paint(QPainter &p, const BubbleLayout &l0, BubbleImages *images, bool hostsWidgets) {
    BubbleLayout const &l = l0;
    // albums, notification and legacy cards
    if (albumCardsPaint(p, l, images)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (l.kind != MessageItemKind::BubbleRow) {
        // side lines, and the read strip under a card
        if (paintSideLine(p, l, images)) return p.restore();
        p.setPen(QPen(l.border.color, l.border.width));
        p.setBrush(l.fill);
        p.drawRoundedRect(l.frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(l.textColor);
        if (l.text) l.text->draw(&p, l.textPos);
        p.restore();
        return;
    }

    paintBubbleAvatar(p, l, images, pxFont(11, 1, QFont::DemiBold));
    if (!l.senderLine.isEmpty()) {
        p.setPen(QColor(kSlate));
        const QFont f = pxFont(11, 1);
        p.setFont(f);
        p.drawText(l.senderLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(l.senderText, Qt::ElideRight, l.senderLine.width()));
        if (!l.roleBadge.isEmpty()) {
            p.setPen(QColor(0xFD, 0xE6, 0x8A));
            p.setBrush(QColor(0xFF, 0xFB, 0xEB));
            p.drawRoundedRect(l.roleBadge.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            p.setPen(QColor(0xB4, 0x53, 0x09));
            p.setFont(pxFont(10, 1, QFont::Medium));
            p.drawText(l.roleBadge, Qt::AlignCenter, l.roleText);
        }
    }

    p.save();
    // Holds up to the matching restore after the border, so a faded body does not fade the reply
    // chip, time, reactions, footer or error line painted later.
    p.setOpacity(l.opacity);
    const bool framed = l.body != BubbleBody::Sticker;
    if (framed) {
        // The same few bubble shapes on every row: drawn from stamps of their
        // ends and sides, which rows of every height share.
        const QByteArray key = stampKey('f', l.mine, l.shadow, l.fill.rgba());
        paint_stamps::drawBanded(p, l.frame, 2, kRadius + 2, std::max(kRadius, kTailRadius) + 2, key, [&](QPainter &sp) {
            const QPainterPath path = bubblePath(l.frame, l.mine);
            if (l.shadow) paintShadow(sp, path);
            sp.setPen(Qt::NoPen);
            sp.setBrush(l.fill);
            sp.drawPath(path);
        });
    }
    if (!l.image.isEmpty()) {
        p.save();
        // Gives the picture the bubble's rounded corners. A sticker has no frame and is drawn
        // without this clip.
        if (framed) p.setClipPath(bubblePath(l.frame, l.mine));
        paintPicture(p, l, images, l.mine);
        p.restore();
    }
    if (l.body == BubbleBody::Deleted) {
        // The deleted mark: a circle with a bar.
        const QRectF icon(l.frame.left() + 12, l.frame.center().y() - 7, 14, 14);
        p.setPen(QPen(QColor(kSlate), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(icon);
        p.drawLine(icon.topLeft() + QPointF(3, 3), icon.bottomRight() - QPointF(3, 3));
    }
    if (l.text) {
        p.setPen(l.textColor);
        l.text->draw(&p, l.textPos);
    }
    if (l.richText) l.richText->paint(p, l.textPos, l.textColor, images);
    if (l.richLook && !hostsWidgets) {
        // rich messages: without a widget over the row, the column is painted here
        p.save();
        p.translate(l.richBox.topLeft());
        rich::paintRichLook(p, *l.richLook, images);
        p.restore();
    }
    if (!l.attachment.isEmpty() && !(hostsWidgets && l.card == BubbleLayout::Card::Audio)) paintCard(p, l, images);
    // Light on a received voice or audio bubble, dark over media.
    if (!l.download.isEmpty()) paintMediaDownloadButton(p, l.download, l.body == BubbleBody::Text && !l.mine, false);
    if (!l.overlay.isEmpty() && !hostsWidgets) paintUploadOverlay(p, l.overlay, l.overlayState);
    if (framed && l.border.width > 0) {
        // The width is stored in 64ths of a pixel, so widths with fractions keep keys of their
        // own: 1 becomes 64 and 1.5 becomes 96.
        const QByteArray key = stampKey('b', l.mine, qRound64(l.border.width * 64), l.border.color.rgba());
        paint_stamps::drawBanded(p, l.frame, 1, kRadius + 2, std::max(kRadius, kTailRadius) + 2, key, [&](QPainter &sp) {
            sp.setPen(QPen(l.border.color, l.border.width));
            sp.setBrush(Qt::NoBrush);
            // The path is drawn in by half the pen's width, so the stroke stays inside the frame.
            // The border comes after the picture and the card, which would otherwise cover its
            // inner edge.
            const qreal in = l.border.width / 2;
            sp.drawPath(bubblePath(l.frame.adjusted(in, in, -in, -in), l.mine));
        });
    }
    p.restore();
    paintAccessories(p, l, images);  // tool panel, reply chip, link preview, read strip

    if (!l.inner.isEmpty()) paintMetaItems(p, l.inner);
    for (const BubbleChip &c : l.chips) {
        p.setPen(QPen(c.mine ? QColor(0xBF, 0xDB, 0xFE) : QColor(0xE2, 0xE8, 0xF0), 1));
        p.setBrush(c.mine ? QColor(0xEF, 0xF6, 0xFF) : QColor(Qt::white));
        // Half the height as radius gives round ends; the inset of half a pixel puts the 1 px line
        // on whole pixels.
        p.drawRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), c.rect.height() / 2, c.rect.height() / 2);
        p.setPen(c.mine ? QColor(0x1D, 0x4E, 0xD8) : QColor(0x33, 0x41, 0x55));
        p.setFont(pxFont(12, 1));
        p.drawText(c.rect, Qt::AlignCenter, c.label);
    }
    if (l.memoryRefs) l.memoryRefs->paint(p);  // memory references
    if (!l.footer.isEmpty()) paintMetaItems(p, l.footer);
    if (!l.translationBox.isEmpty()) paintTranslationPanel(p, l);  // message translation
    if (l.error) {
        p.setPen(sendErrorColor());
        // Right-aligned lines.
        for (int i = 0; i < l.error->lineCount(); ++i) {
            const QTextLine line = l.error->lineAt(i);
            const qreal shift = l.errorRect.width() - line.naturalTextWidth();
            line.draw(&p, l.errorRect.topLeft() + QPointF(shift, 0));
        }
    }
    p.restore();
}

void paintBubbleAvatar(QPainter &p, const BubbleLayout &l, BubbleImages *images, const QFont &initialsFont) {
    if (l.avatar.isEmpty()) return;
    const QColor disc = Q::colorFor(l.avatarSeed);
    bool photo = false;
    BubbleImages::Picture pic;
    if (images && !l.avatarUrl.isEmpty()) {
        pic = images->picture(l.avatarUrl, l.avatar.size().toSize(), ImageFit::Cover, false);
        // Until the picture is shown, and also when it fails, the initials stand in for it.
        photo = pic.state == BubbleImages::State::Shown && !pic.image.isNull();
    }
    // The disc with its initials, the same on every row of a sender: from a stamp.
    QByteArray key = stampKey('a', photo, disc.rgba(), 0);
    // The initials and their font are part of the stamp when they are drawn, with a zero byte so
    // that the two texts cannot run together. Under a photo the disc is plain, and senders of the
    // same colour share it.
    if (!photo) key += initialsFont.key().toUtf8() + '\0' + l.avatarInitials.toUtf8();
    paint_stamps::draw(p, l.avatar, 1, key, [&](QPainter &sp) {
        sp.setPen(Qt::NoPen);
        sp.setBrush(disc);
        sp.drawEllipse(l.avatar);
        if (!photo) {
            sp.setPen(Qt::white);
            sp.setFont(initialsFont);
            sp.drawText(l.avatar, Qt::AlignCenter, l.avatarInitials);
        }
    });
    if (photo) {
        QPainterPath clip;
        clip.addEllipse(l.avatar);
        // The clip applies to the photo alone; it is undone before the ring and the presence dot,
        // which reach beyond the disc.
        p.save();
        p.setClipPath(clip);
        p.drawImage(l.avatar, pic.image);
        p.restore();
    }
    paintTileRing(p, l.avatar, l.avatarUser);
    // The small avatar's dot: 10 across, one pixel past its lower right edge.
    if (const auto presence = groupSenderPresence(l.avatarUser))
        ring_paint::presence(p, QRectF(l.avatar.right() - 9, l.avatar.bottom() - 9, 10, 10), *presence, Qt::white);
}

// The tests run in order of priority: a part lying over another must be asked first, and the first
// match wins. What is left inside the bubble counts as the body, and a point outside gives a hit
// without a part.
BubbleHit MessageBubble::hitAt(const BubbleLayout &l, QPointF pos) {
    // Dereferenced without a test, so albumCardsHit has to return a value whenever the layout
    // holds an album, also for a point that meets none of its parts.
    if (l.album) return *albumCardsHit(l, pos);  // albums: their strip names the message read
    if (auto accessory = accessoryHitAt(l, pos)) return *accessory;  // bubble accessories
    if (l.translationBox.contains(pos)) {  // message translation
        // A panel's text is there to be read: only the link and the footer's action act.
        if (l.translationIsLink || translationActionRect(l).contains(pos)) return {BubbleHit::Part::Translation, {}, {}, {}, {}};
        // Ends the search inside the panel, so a click on the translated text does not reach other
        // parts.
        return {};
    }
    // albums, notification and legacy cards
    if (auto own = albumCardsHit(l, pos)) return *own;
    if (const MemoryRefsRow::Chip *ref = l.memoryRefs ? l.memoryRefs->chipAt(pos) : nullptr)  // memory references
        return {BubbleHit::Part::MemoryRef, {}, ref->stub.ref(), ref->stub.title, {}};
    BubbleHit hit;
    // An item that retries wins at once. For others the tooltip is remembered, and further down it
    // is returned as a hit without a part: something to show but nothing to do.
    for (const PlacedMetaItem &pl : l.footer)
        if (pl.rect.contains(pos)) {
            if (pl.item.retries) hit.part = BubbleHit::Part::Retry;
            hit.tooltip = pl.item.tooltip;
            if (hit.part == BubbleHit::Part::Retry) return hit;
        }
    if (metaRetryHit(l.footer, pos)) {
        hit.part = BubbleHit::Part::Retry;
        return hit;
    }
    if (!hit.tooltip.isEmpty()) return hit;
    for (const BubbleChip &c : l.chips)
        if (c.rect.contains(pos)) return {BubbleHit::Part::Reaction, c.emoji, {}, {}, {}};
    // Rows that are not bubbles stop here, so a click on a simple card's frame does not report the
    // body.
    if (l.kind != MessageItemKind::BubbleRow) return hit;
    if (l.richText) {
        // The text takes positions from its own corner. A negative index means that no span was
        // met, and a span without `tap` is passed over, so plain words fall through to the body.
        const int at = l.richText->spanAt(pos - l.textPos);
        if (at >= 0 && l.richText->spans()[at].tap) {
            const RichSpan &s = l.richText->spans()[at];
            BubbleHit h;
            switch (s.role) {
            case RichSpan::Role::Link: h.part = BubbleHit::Part::Link; break;
            case RichSpan::Role::Mention: h.part = BubbleHit::Part::Mention; break;
            case RichSpan::Role::Image: h.part = BubbleHit::Part::InlineImage; break;
            case RichSpan::Role::Button: h.part = BubbleHit::Part::DrawingButton; break;
            case RichSpan::Role::Text: break;
            }
            h.url = s.target;
            h.userId = s.userId;
            if (s.role == RichSpan::Role::Image) h.name = QStringLiteral("imagem");
            // A tappable span with the plain text role leaves the part at None and the search goes
            // on.
            if (h.part != BubbleHit::Part::None) return h;
        }
    }
    // Asked before the download button and the picture, since the overlay lies in the middle of
    // the picture and would otherwise open it.
    if (!l.overlay.isEmpty() && l.overlay.contains(pos)) {
        BubbleHit h{BubbleHit::Part::UploadOverlay, {}, {}, {}, l.overlayState.tooltip};
        return h;
    }
    if (!l.download.isEmpty() && l.download.contains(pos) && !l.openUrl.isEmpty())
        return {BubbleHit::Part::Download, {}, l.openUrl, l.openName, mediaDownloadWord()};
    if (l.locationCard && l.image.contains(pos)) {
        // Derived afresh as in the painting, so the buttons tested are those of the card's present
        // state. The action travels in the hit's name, and a click elsewhere on the card counts as
        // the body.
        const LocationCardLook fresh = LocationCard::layout(l.locationCard->message);
        switch (LocationCard::hitAt(fresh, pos - l.image.topLeft())) {
        case LocationCardLook::Action::Directions: return {BubbleHit::Part::LocationCard, {}, {}, QStringLiteral("directions"), {}};
        case LocationCardLook::Action::Stop: return {BubbleHit::Part::LocationCard, {}, {}, QStringLiteral("stop"), {}};
        case LocationCardLook::Action::ViewMap: return {BubbleHit::Part::LocationCard, {}, {}, QStringLiteral("map"), {}};
        case LocationCardLook::Action::Preview: return {BubbleHit::Part::LocationCard, {}, {}, QStringLiteral("preview"), {}};
        case LocationCardLook::Action::None: break;
        }
        return {BubbleHit::Part::Body, {}, {}, {}, {}};
    }
    if (!l.image.isEmpty() && l.image.contains(pos)) {
        // While the media is held back the whole picture is one target, so neither the video
        // buttons nor opening the image can be reached through the gate.
        if (l.heldBack) return {BubbleHit::Part::Placeholder, {}, {}, {}, {}};
        if (l.videoCard) {
            // media cards: the card's play and full-screen buttons start the inline player
            VideoCardLook look = *l.videoCard;
            // A point on neither button leaves this block and is reported as the image, with the
            // video's address.
            look.box = l.image;
            const VideoCardHit vh = videoCardHitAt(look, pos);
            if (vh.part == VideoCardHit::Part::Play) return {BubbleHit::Part::VideoPlay, {}, l.openUrl, QStringLiteral("play"), {}};
            if (vh.part == VideoCardHit::Part::FullScreen)
                return {BubbleHit::Part::VideoPlay, {}, l.openUrl, QStringLiteral("fullscreen"),
                        zelto::tr("Tela cheia", "全画面", "Full screen")};
        }
        return {BubbleHit::Part::Image, {}, l.openUrl, l.openName, {}};
    }
    if (l.cadCard && l.attachment.contains(pos)) {
        // media cards: the drawing card's preview and open button open it; its download button saves it
        CadCardLook card = *l.cadCard;
        card.box = l.attachment;
        if (cadDownloadRect(card).contains(pos))
            return {BubbleHit::Part::Download, {}, l.openUrl, l.openName, mediaDownloadWord()};
        if (cadPreviewRect(card).contains(pos) || cadOpenRect(card).contains(pos))
            return {BubbleHit::Part::Attachment, {}, l.openUrl, l.openName, {}};
        // The parts of the drawing card outside its preview and buttons do not open the file,
        // unlike the file card below, whose whole area does.
        hit.part = BubbleHit::Part::Body;
        return hit;
    }
    if (l.fileCard && l.attachment.contains(pos)) {
        // media cards: the file card's download button
        AttachmentCardLook card = *l.fileCard;
        card.box = l.attachment;
        if (card.canDownload && attachmentDownloadRect(card).contains(pos))
            return {BubbleHit::Part::Download, {}, l.openUrl, l.openName, mediaDownloadWord()};
    }
    // Without an address to open, the card is not a target and the point goes on to the frame's
    // test, which reports the body.
    if (!l.attachment.isEmpty() && l.attachment.contains(pos) && !l.openUrl.isEmpty())
        return {BubbleHit::Part::Attachment, {}, l.openUrl, l.openName, {}};
    if (l.frame.contains(pos)) hit.part = BubbleHit::Part::Body;
    return hit;
}

bool MessageBubble::cadPreviewFailed(const BubbleLayout &l, BubbleImages *images) {
    // A preview still loading does not count as failed, nor does a missing picture source. When
    // this is true, a layout with BubbleParams::cadPreviewFailed set gives the message the file
    // card instead.
    return l.cadCard && images && cadPicture(*l.cadCard, l.attachment, images).state == BubbleImages::State::Failed;
}

} // namespace zelto
