/*
 * Measures, paints and hit-tests the extras of a message row: the note and automatic lines, the
 * tool panel, the reply chip, the link preview card and the strip of readers. The layout functions
 * write rectangles and prepared texts into BubbleLayout::acc, and painting and hit-testing read
 * them back, so a change of geometry starts in the layout step. Chip and link card are stored
 * relative to the bubble's frame, the other parts in the row's coordinates.
 * layoutBodyAccessories() enlarges the body it is given and has to add the chip before the link
 * card. What is expanded comes from BubbleExpansions through BubbleAccessoryParams.
 */
#include "zelto/widgets/bubble_accessories.h"

#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/link_media_card.h"  // media cards
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/video_card.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace zelto {
namespace {

// These colours carry no alpha byte. QColor's QRgb constructor ignores alpha and makes them
// opaque; QColor::fromRgba() would make them invisible.
constexpr QRgb kAccSlate = 0x64748B;
constexpr QRgb kAccGrey = 0x94A3B8;
constexpr QRgb kAccText = 0x475569;
constexpr QRgb kAccLine = 0xE2E8F0;
// Longer texts are cut before they are measured: no line shows more.
constexpr qsizetype kMeasuredChars = 2000;

QFont accFont(qreal px, qreal scale, QFont::Weight weight = QFont::Normal) {
    QFont f;
    // Qt wants a whole pixel size above 0, so fractions are rounded and tiny scales stop at 1:
    // 12.5 at scale 1 becomes 13, and 10 at scale 0.04 becomes 1.
    f.setPixelSize(std::max(1, qRound(px * scale)));
    f.setWeight(weight);
    return f;
}

// A map that is no object, a missing key and a value that is no string all give an empty string,
// so callers can chain fallbacks without the JSON library throwing.
QString textAt(const Json &map, const char *key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

QString oneLine(QString text) {
    text.truncate(kMeasuredChars);
    // The pair goes first, so that a Windows line end becomes one space and not two. The text is
    // cut before that, which bounds the work for a very long message.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

QString timeText(const Message &m) { return formatTime(Json(m.createdAt.toStdString())); }

// Takes a percentage and divides in whole numbers: 15 gives an alpha of 255 * 15 / 100 = 38.
QColor white(int percent) { return QColor(255, 255, 255, 255 * percent / 100); }

// Wraps `text` into at most `maxLines` lines `width` wide; the last one is cut
// with an ellipsis when text is left over.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines) {
    QStringList out;
    const QString t = text.left(kMeasuredChars);
    QTextLayout tl(t, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl.setTextOption(opt);
    tl.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = tl.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last permitted line takes all the text that is left, not just what the layout would
        // fit on it, and lets elidedText() cut it. Text that fits comes back without an ellipsis.
        // With maxLines 1 the whole text is handled here, and a text that ends earlier leaves the
        // loop through the invalid line.
        if (i == maxLines - 1) {
            out << QFontMetricsF(font).elidedText(t.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << t.mid(line.textStart(), line.textLength()).trimmed();
    }
    tl.endLayout();
    return out;
}

// Lays the text out at a fixed step per line instead of the font's own height, centring each line
// in its step, and returns the number of lines times the step: three lines at 14.85 give 44.55. It
// can be called again on the same layout, since beginLayout() discards the earlier lines;
// layoutSideLine() relies on that.
qreal wrapText(QTextLayout &tl, qreal width, qreal lineStep, Qt::Alignment align) {
    QTextOption opt(align);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl.setTextOption(opt);
    tl.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = tl.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineStep - line.height()) / 2));
        y += lineStep;
    }
    tl.endLayout();
    return y;
}

// Measures the text on the lines and not the width they were given, so a box can shrink to its
// content. The layout must have been wrapped before; with no lines the result is 0.
qreal widest(const QTextLayout &tl) {
    qreal w = 0;
    for (int i = 0; i < tl.lineCount(); ++i) w = std::max(w, tl.lineAt(i).naturalTextWidth());
    return w;
}

void drawChevron(QPainter &p, const QRectF &r, bool up, const QColor &c) {
    p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF m = r.center();
    const qreal dx = r.width() / 2 - 1, dy = r.height() / 4;
    if (up) p.drawPolyline(QPolygonF({m + QPointF(-dx, dy), m + QPointF(0, -dy), m + QPointF(dx, dy)}));
    else p.drawPolyline(QPolygonF({m + QPointF(-dx, -dy), m + QPointF(0, dy), m + QPointF(dx, -dy)}));
}

// A wrench (the generic tool) or, for connected tools, a plug.
void drawToolIcon(QPainter &p, const QRectF &r, bool plug, const QColor &c) {
    p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (plug) {
        p.drawLine(QPointF(r.left() + r.width() * 0.35, r.top()), QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.3));
        p.drawLine(QPointF(r.left() + r.width() * 0.65, r.top()), QPointF(r.left() + r.width() * 0.65, r.top() + r.height() * 0.3));
        p.drawRoundedRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.3, r.width() * 0.7, r.height() * 0.4), 1.5, 1.5);
        p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.7), QPointF(r.center().x(), r.bottom()));
        return;
    }
    p.drawEllipse(QRectF(r.right() - r.width() * 0.5, r.top(), r.width() * 0.5, r.height() * 0.5));
    p.drawLine(QPointF(r.right() - r.width() * 0.4, r.top() + r.height() * 0.4), QPointF(r.left() + 1, r.bottom() - 1));
}

// The mark is drawn 1.5 px inside its rectangle on each side, so that the round pen ends stay
// within it. Failed is a red cross, Running an amber clock face and Done a green tick.
void drawStatusMark(QPainter &p, const QRectF &r, ToolStatus status) {
    const QColor c = status == ToolStatus::Failed ? QColor(0xEF, 0x44, 0x44)
                     : status == ToolStatus::Running ? QColor(0xF5, 0x9E, 0x0B)
                                                     : QColor(0x10, 0xB9, 0x81);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF in = r.adjusted(1.5, 1.5, -1.5, -1.5);
    switch (status) {
    case ToolStatus::Failed:
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
        break;
    case ToolStatus::Running:
        p.drawEllipse(in);
        p.drawLine(in.center(), QPointF(in.center().x(), in.top() + 1.5));
        p.drawLine(in.center(), QPointF(in.right() - 1.5, in.center().y()));
        break;
    case ToolStatus::Done:
        p.drawPolyline(QPolygonF({QPointF(in.left(), in.center().y()), QPointF(in.left() + in.width() * 0.4, in.bottom() - 1),
                                  QPointF(in.right(), in.top() + 1)}));
        break;
    }
}

void drawNoteIcon(QPainter &p, const QRectF &r, const QColor &c) {
    p.setPen(QPen(c, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 0, -1, 0), 1.5, 1.5);
    p.drawLine(QPointF(r.left() + 3, r.top() + 3.5), QPointF(r.right() - 3, r.top() + 3.5));
    p.drawLine(QPointF(r.left() + 3, r.top() + 6.5), QPointF(r.right() - 3, r.top() + 6.5));
}

void drawAutoIcon(QPainter &p, const QRectF &r, const QColor &c) {
    // A paper plane.
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({r.topRight(), QPointF(r.left(), r.center().y() - 1), QPointF(r.center().x() - 1, r.center().y() + 1),
                             QPointF(r.center().x() + 1, r.bottom())}));
}

// The coloured circle is painted first and stays as the ground for the initials until the picture
// is ready. `images` may be null, and a picture in a state other than Shown also falls through to
// the initials, so a row can be painted before its pictures have arrived.
void drawAvatar(QPainter &p, const QRectF &r, const ReadReceipt &reader, BubbleImages *images) {
    p.setPen(Qt::NoPen);
    p.setBrush(Q::colorFor(reader.userId));
    p.drawEllipse(r);
    if (images && !reader.avatarUrl.isEmpty()) {
        const auto pic = images->picture(AppConfig::absChat(reader.avatarUrl), r.size().toSize(), ImageFit::Cover, false);
        if (pic.state == BubbleImages::State::Shown && !pic.image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(r);
            p.save();
            p.setClipPath(clip);
            p.drawImage(r, pic.image);
            p.restore();
            return;
        }
    }
    p.setPen(Qt::white);
    p.setFont(accFont(7, 1, QFont::DemiBold));
    p.drawText(r, Qt::AlignCenter, initials(reader.name));
}

} // namespace

void ReadPositionStrip::paint(QPainter &p, BubbleImages *images) const {
    if (box.isEmpty()) return;
    // Bounded by both lists, since avatars[i] is the place of shown[i].
    for (qsizetype i = 0; i < shown.size() && i < avatars.size(); ++i) {
        p.setPen(QPen(Qt::white, 1));
        drawAvatar(p, avatars[i], shown[i], images);
    }
    if (!moreText.isEmpty()) {
        p.setPen(QColor(kAccGrey));
        p.setFont(accFont(10, 1));
        p.drawText(more, Qt::AlignLeft | Qt::AlignVCenter, moreText);
    }
}

void ReadPositionStrip::paintHighlight(QPainter &p, bool pressed) const {
    if (box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A dark veil over the strip, about 12% opaque when pressed (31 of 255) and 6% otherwise.
    p.setBrush(pressed ? QColor(0x0F, 0x17, 0x2A, 31) : QColor(0x0F, 0x17, 0x2A, 15));
    p.drawRoundedRect(box, 12, 12);
    p.restore();
}

void ToolActivityPanel::paint(QPainter &p) const {
    const ToolActivityPanel &t = *this;
    if (t.box.isEmpty()) return;
    const QColor grey(kAccGrey);
    const QFont head = accFont(10, 1, QFont::Medium);
    const QFontMetricsF hm(head);
    // The places of icon, count and chevron are worked out again here from the header's left edge:
    // 10 for the icon, a gap of 4, the text, a gap of 2 and 8 for the chevron. layoutToolPanel()
    // adds up the same numbers for the header's width, so both must change together.
    const QRectF icon(t.header.left(), t.header.center().y() - 5, 10, 10);
    drawToolIcon(p, icon, true, grey);
    const QRectF count(icon.right() + 4, t.header.top(), hm.horizontalAdvance(t.countText), t.header.height());
    p.setPen(grey);
    p.setFont(head);
    p.drawText(count, Qt::AlignLeft | Qt::AlignVCenter, t.countText);
    drawChevron(p, QRectF(count.right() + 2, t.header.center().y() - 4, 8, 8), t.expanded, grey);
    if (!t.expanded) return;
    p.setPen(QPen(QColor(kAccLine), 1));
    // The guide has no width; it is a rectangle that just carries the two ends of the line beside
    // the items.
    p.drawLine(t.guide.topLeft(), t.guide.bottomLeft());
    const QFont itemFont = accFont(10, 1);
    for (const auto &it : t.items) {
        drawToolIcon(p, it.icon, it.mcp, grey);
        p.setPen(QColor(kAccText));
        p.setFont(itemFont);
        p.drawText(it.title, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(itemFont).elidedText(it.titleText, Qt::ElideRight, it.title.width()));
        drawStatusMark(p, it.mark, it.status);
    }
}

namespace {

void paintReplyChip(QPainter &p, const ReplyChipLayout &c, QPointF at, bool mine) {
    if (c.box.isEmpty()) return;
    const QRectF box = c.box.translated(at);
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? white(15) : QColor(0xF1, 0xF5, 0xF9));
    p.drawRoundedRect(box, 8, 8);
    // The paddings mirror layoutBodyAccessories(): 8 at each side, 6 above and below, then a bar 2
    // wide and a gap of 8 before the text. That is why the text is 10 narrower than the inner box.
    const QRectF inner = box.adjusted(8, 6, -8, -6);
    p.setBrush(mine ? white(60) : QColor(0x60, 0xA5, 0xFA));
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), 2, inner.height()), 1, 1);
    const QFont sf = accFont(11, 1, QFont::DemiBold), qf = accFont(12, 1);
    const QFontMetricsF sm(sf), qm(qf);
    const QRectF text(inner.left() + 2 + 8, inner.top(), inner.width() - 10, inner.height());
    p.setFont(sf);
    p.setPen(mine ? white(90) : QColor(0x0A, 0x58, 0xCA));
    p.drawText(QRectF(text.left(), text.top(), text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(c.text.sender, Qt::ElideRight, text.width()));
    p.setFont(qf);
    p.setPen(mine ? white(80) : QColor(kAccText));
    p.drawText(QRectF(text.left(), text.top() + sm.height(), text.width(), qm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               qm.elidedText(c.text.quote, Qt::ElideRight, text.width()));
}

QFont siteFont() {
    QFont f = accFont(10, 1, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    f.setCapitalization(QFont::AllUppercase);
    return f;
}

} // namespace

// `at` is the top left of the bubble's frame. The box is relative to it, and the rectangles of
// image, texts and audio are relative to the box, so they are translated by the box's corner after
// the box itself has been moved. Parts that the layout left empty are skipped, so an audio card
// shows the player's row without site or title.
void LinkPreviewCard::paint(QPainter &p, QPointF at, bool mine, BubbleImages *images) const {
    const LinkPreviewCard &c = *this;
    if (c.form == LinkPreviewForm::None || c.box.isEmpty()) return;
    const QRectF box = c.box.translated(at);
    if (c.mediaLook) {
        // media cards: the link media card, its poster through the list's pictures
        QImage thumb;
        if (images && !c.mediaLook->media.thumbnailUrl.isEmpty()) {
            const auto pic = images->picture(c.mediaLook->media.thumbnailUrl, c.mediaLook->picture.size().toSize(), ImageFit::Cover, false);
            // While the poster is not ready, the media card is painted with a null image.
            if (pic.state == BubbleImages::State::Shown) thumb = pic.image;
        }
        paintLinkMedia(p, *c.mediaLook, box.topLeft(), mine, thumb);
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    p.save();
    // The rounded clip also hides whatever goes past the card, whose height the layout caps at 84.
    // It has to end before the border is drawn, or half of the border's smooth edge would be cut
    // off.
    p.setClipPath(clip);
    p.fillRect(box, mine ? white(14) : QColor(0xF8, 0xFA, 0xFC));
    if (!c.image.isEmpty() && images) {
        const QRectF img = c.image.translated(box.topLeft());
        const auto pic = images->picture(c.imageUrl, img.size().toSize(), ImageFit::Cover, false);
        if (pic.state == BubbleImages::State::Shown && !pic.image.isNull()) {
            const QSizeF logical = pic.image.deviceIndependentSize();
            p.save();
            p.setClipRect(img, Qt::IntersectClip);
            // The picture is drawn at its logical size about the slot's centre and clipped to the
            // slot, so one larger than the slot loses its edges evenly instead of being squeezed.
            p.drawImage(QRectF(img.center().x() - logical.width() / 2, img.center().y() - logical.height() / 2, logical.width(),
                               logical.height()),
                        pic.image);
            p.restore();
        }
    }
    const QFont tf = accFont(12.5, 1, QFont::DemiBold);
    if (!c.site.isEmpty()) {
        const QFont sf = siteFont();
        const QRectF r = c.siteRect.translated(box.topLeft());
        p.setFont(sf);
        p.setPen(mine ? white(70) : QColor(kAccGrey));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(sf).elidedText(c.site.toUpper(), Qt::ElideRight, r.width()));
    }
    if (!c.title.isEmpty()) {
        const QRectF r = c.titleRect.translated(box.topLeft());
        p.setFont(tf);
        p.setPen(mine ? QColor(Qt::white) : QColor(0x1E, 0x29, 0x3B));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(tf).elidedText(c.title, Qt::ElideRight, r.width()));
    }
    if (!c.description.isEmpty()) {
        const QFont df = accFont(11.5, 1);
        const QFontMetricsF dm(df);
        QRectF r = c.descriptionRect.translated(box.topLeft());
        p.setFont(df);
        p.setPen(mine ? white(70) : QColor(kAccSlate));
        // The lines were wrapped and cut by the layout, so they are drawn as they are, one font
        // height apart.
        for (const QString &line : c.description) {
            p.drawText(QRectF(r.left(), r.top(), r.width(), dm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            r.translate(0, dm.height());
        }
    }
    if (!c.audio.isEmpty()) {
        // The audio player's place: a play button and a bar row until the player is hosted there.
        const QRectF a = c.audio.translated(box.topLeft());
        const QRectF play(a.left(), a.center().y() - 14, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(mine ? white(70) : QColor(0xDB, 0xEA, 0xFE));
        p.drawEllipse(play);
        p.setBrush(mine ? QColor(Qt::white) : QColor(0x0D, 0x6E, 0xFD));
        const QPointF m = play.center();
        p.drawPolygon(QPolygonF({m + QPointF(-4, -6), m + QPointF(-4, 6), m + QPointF(6, 0)}));
        p.setPen(QPen(mine ? white(60) : QColor(0x93, 0xC5, 0xFD), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 40; ++i) {
            const qreal x = play.right() + 8 + i * 6;
            if (x > a.right() - 4) break;
            // The bar heights are a fixed pattern between 4 and 16 and not taken from the sound:
            // the first bars are 4, 11 and 5 high. They stand 6 apart and stop 4 before the right
            // edge, or after 40.
            const qreal h = 4 + (i * 7 % 13);
            p.drawLine(QPointF(x, a.center().y() - h / 2), QPointF(x, a.center().y() + h / 2));
        }
    }
    p.restore();
    p.setPen(QPen(mine ? white(24) : QColor(kAccLine), 1));
    p.setBrush(Qt::NoBrush);
    // Moving the border in by half a pixel puts its one-pixel pen on whole pixels inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- texts and rules

ReplyChipText replyChipText(const Json &replyTo) {
    ReplyChipText t;
    // The quote is the body, else the attachment's name, else three dots, so the chip does not
    // come out blank when a message without text is quoted.
    QString quote = textAt(replyTo, "body");
    if (quote.isEmpty()) quote = textAt(replyTo, "attachment_name");
    t.quote = quote.isEmpty() ? QStringLiteral("...") : oneLine(quote);
    t.sender = textAt(replyTo, "sender_name");
    if (t.sender.isEmpty()) t.sender = zelto::tr("Mensagem", "メッセージ", "Message");
    return t;
}

// Keeps one entry for each user. A later entry replaces the earlier one but keeps its place in the
// order: positions of users 5, 7 and 5 give two readers, 5 with its second entry and then 7. Ids
// below 1 and the ids 79 and 80 are left out and so do not count as readers.
QList<ReadReceipt> distinctReaders(const QList<ReadReceipt> &positions) {
    QList<ReadReceipt> out;
    QHash<qint64, qsizetype> at;
    for (const ReadReceipt &r : positions) {
        if (r.userId < 1 || r.userId == 79 || r.userId == 80) continue;
        const auto it = at.constFind(r.userId);
        if (it != at.cend()) out[*it] = r;
        else {
            at.insert(r.userId, out.size());
            out << r;
        }
    }
    return out;
}

// The message's own count can exceed the positions that came with it, and the larger number wins:
// 3 readers with a count of 8 give 8, and 3 readers with a count of 0 give 3.
qint64 readersShown(qsizetype readers, qint64 positionCount) { return std::max<qint64>(positionCount, readers); }

QString readStripLabel(qint64 n) { return zelto::tr("Lida por", "既読", "Read by") + u' ' + QString::number(n); }

// Media comes before the check on texts, so a media link gets its card even with no title or
// description. A plain link needs one of the two; a site name or image alone does not make a card.
LinkPreviewForm linkPreviewForm(const std::optional<LinkPreview> &preview) {
    if (!preview) return LinkPreviewForm::None;
    if (preview->media) return LinkPreviewForm::Media;
    if (preview->title.isEmpty() && preview->description.isEmpty()) return LinkPreviewForm::None;
    return LinkPreviewForm::Card;
}

// A site name takes up one line of the card, so the description gives up one of its two.
int linkDescriptionLines(const LinkPreview &preview) { return preview.siteName.isEmpty() ? 2 : 1; }

// A label sent with the message wins; the built-in text stands in when none can be picked.
QString internalNoteLabel(const Message &m) {
    const QString label = pickServerLabel(m.displayLabels);
    return label.isEmpty() ? zelto::tr("Nota interna — só a equipe vê", "社内メモ — スタッフのみ表示", "Internal note — team only") : label;
}

QString autoClientLabel(const Message &m) {
    const QString label = pickServerLabel(m.displayLabels);
    return label.isEmpty() ? zelto::tr("Mensagem automática enviada ao cliente", "お客様へ自動送信されたメッセージ",
                                       "Automatic message sent to the client")
                           : label;
}

QString noteFirstLine(const QString &noteText) {
    const qsizetype lf = noteText.indexOf(u'\n');
    QString first = lf < 0 ? noteText : noteText.left(lf);
    // For a Windows line end the carriage return before the line feed goes too. A return at the
    // end of a text without a line feed is kept.
    if (lf >= 0 && first.endsWith(u'\r')) first.chop(1);
    return first.left(kMeasuredChars);
}

// Just the count 1 has the singular text; 0 is worded like the larger numbers.
QString toolCountText(qint64 count) {
    if (count == 1) return w(QStringLiteral("tool_activity_one"));
    return w(QStringLiteral("tool_activity_many"), {{QStringLiteral("n"), QString::number(count)}});
}

ToolStatus toolStatusOf(const QString &status) {
    if (status == u"failed") return ToolStatus::Failed;
    if (status == u"running") return ToolStatus::Running;
    // An unknown or empty status counts as done.
    return ToolStatus::Done;
}

QString toolItemTitle(const ToolActivityItem &item) { return item.label.isEmpty() ? item.name : item.label; }

// Title and summary are each cut to 2000 characters and joined by a dash; an empty one is left out
// together with the dash.
QString toolItemTooltip(const ToolActivityItem &item) {
    QStringList parts;
    const QString title = toolItemTitle(item);
    if (!title.isEmpty()) parts << title.left(kMeasuredChars);
    if (!item.summary.isEmpty()) parts << item.summary.left(kMeasuredChars);
    return parts.join(QStringLiteral(" — "));
}

// ---- layout

bool layoutSideLine(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, bool showPositions, qreal listWidth,
                    qreal scale) {
    // Fills the layout of a whole row for the two kinds that are shown as a centred line instead
    // of a bubble. For other kinds it returns false before touching anything, and the caller has
    // to lay the row out in another way.
    SideLineLayout &s = l.acc.line;
    if (l.kind == MessageItemKind::InternalNote) s.kind = SideLineLayout::Kind::Note;
    else if (l.kind == MessageItemKind::AutoClient) s.kind = SideLineLayout::Kind::AutoClient;
    else return false;
    const bool note = s.kind == SideLineLayout::Kind::Note;
    // The box keeps 8 px to each side of the list, is at most 560 wide and not below 40: a list of
    // 400 gives 384 with 360 for the content, a list of 800 gives 560 with 536.
    const qreal boxMax = std::max<qreal>(40, std::min<qreal>(560, listWidth - 16));
    const qreal padX = 12, padY = 6;
    const qreal inner = boxMax - 2 * padX;
    const QString text = m.body.trimmed();
    s.labelText = note ? internalNoteLabel(m) : autoClientLabel(m);
    s.timeText = timeText(m);
    l.cardText = s.labelText;

    const QFont labelFont = accFont(note ? 11 : 10.5, scale, QFont::DemiBold);
    const QFont timeFont = accFont(10, scale);
    const QFontMetricsF lm(labelFont), tm(timeFont);
    const qreal headerH = std::max(lm.height(), tm.height());
    const qreal iconW = 10 * scale, timeW = tm.horizontalAdvance(s.timeText);
    qreal labelW = lm.horizontalAdvance(oneLine(s.labelText));
    qreal headerW = 0, textW = 0, textH = 0;

    if (note) {
        // An empty note can be neither expanded nor clicked, whatever the stored state says.
        s.expanded = p.noteExpanded && !text.isEmpty();
        s.clickable = !text.isEmpty();
        const QString first = noteFirstLine(text);
        if (!s.expanded && !first.isEmpty()) s.firstLineText = QStringLiteral("· ") + first;
        const QFontMetricsF fm(accFont(11, scale));
        qreal firstW = s.firstLineText.isEmpty() ? 0 : fm.horizontalAdvance(s.firstLineText);
        // The parts that cannot shrink, in order: icon, 5, 4, the chevron's 8, 4 and the time,
        // with 4 more before a first line. The rectangles further down use the same gaps, so a
        // change here needs one there.
        const qreal fixed = iconW + 5 + 4 + 8 + 4 + timeW + (firstW > 0 ? 4 : 0);
        // The first line gives way first, then the label.
        firstW = std::min(firstW, std::max<qreal>(0, inner - fixed - labelW));
        // With 360 inside, 60 fixed, a label of 200 and a first line of 150, the first line
        // shrinks to 100 and the label stays whole. With a label of 320 the first line drops to 0
        // and the label is cut to 300. A first line of width 0 has an empty rectangle, which
        // paintSideLine() skips.
        labelW = std::min(labelW, std::max<qreal>(0, inner - fixed - firstW));
        headerW = fixed + labelW + firstW;
        if (s.expanded) {
            QString shown = text.left(20000);
            // QTextLayout does not break at a line feed; the line separator character is what
            // forces a new line inside one layout.
            shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator)).replace(u'\n', QChar::LineSeparator);
            s.text = std::make_shared<QTextLayout>(shown, accFont(11, scale));
            // The layout is kept with the row and drawn at each repaint, so the shaped glyphs are
            // cached.
            s.text->setCacheEnabled(true);
            textH = wrapText(*s.text, inner, 11 * scale * 1.35, Qt::AlignLeft);
            textW = widest(*s.text);
        }
        // The box is as wide as the wider of header and text, plus padding, and is then centred in
        // the list. While collapsed, s.text is null and adds no height.
        const qreal w = std::min(boxMax, std::max(headerW, textW) + 2 * padX);
        s.box = QRectF((listWidth - w) / 2, MessageBubble::kRowGap + 4, w, padY + headerH + (s.text ? 3 + textH : 0) + padY);
        qreal x = s.box.left() + padX;
        const qreal hy = s.box.top() + padY;
        s.icon = QRectF(x, hy + (headerH - iconW) / 2, iconW, iconW);
        x = s.icon.right() + 5;
        s.label = QRectF(x, hy, labelW, headerH);
        x = s.label.right();
        if (!s.firstLineText.isEmpty()) {
            s.firstLine = QRectF(x + 4, hy, firstW, headerH);
            x = s.firstLine.right();
        }
        s.chevron = QRectF(x + 4, hy + headerH / 2 - 4, 8, 8);
        s.time = QRectF(s.chevron.right() + 4, hy, timeW, headerH);
        s.textPos = QPointF(s.box.left() + padX, hy + headerH + 3);
    } else {
        // The automatic line has no chevron and no first line, so its label may take all that
        // icon, time and the two gaps of 5 leave. A longer one is cut when painted.
        labelW = std::min(labelW, std::max<qreal>(0, inner - iconW - 10 - timeW));
        headerW = iconW + 5 + labelW + 5 + timeW;
        if (!text.isEmpty()) {
            s.text = std::make_shared<QTextLayout>(text.left(20000), accFont(12, scale));
            s.text->setCacheEnabled(true);
            // This first pass just finds the widest line. Centring at the full inner width would
            // place the lines by the wide column instead of by the text. The second pass uses the
            // found width plus 1, so that rounding does not push a last word onto another line.
            wrapText(*s.text, inner, 12 * scale * 1.35, Qt::AlignLeft);
            textW = std::min(inner, widest(*s.text));
            // Centred lines within the text's own width.
            textH = wrapText(*s.text, textW + 1, 12 * scale * 1.35, Qt::AlignHCenter);
        }
        const qreal w = std::min(boxMax, std::max(headerW, textW) + 2 * padX);
        s.box = QRectF((listWidth - w) / 2, MessageBubble::kRowGap + 4, w, padY + headerH + (s.text ? 2 + textH : 0) + padY);
        const qreal hy = s.box.top() + padY;
        qreal x = s.box.center().x() - headerW / 2;
        s.icon = QRectF(x, hy + (headerH - iconW) / 2, iconW, iconW);
        s.label = QRectF(s.icon.right() + 5, hy, labelW, headerH);
        s.time = QRectF(s.label.right() + 5, hy, timeW, headerH);
        // Half of textW + 1 is taken off because that is the width the second pass wrapped to.
        s.textPos = QPointF(s.box.center().x() - (textW + 1) / 2, hy + headerH + 2);
    }
    // The line's box stands in as the bubble's frame, so code that works from the frame finds the
    // visible box here too.
    l.frame = s.box;
    l.shadow = false;
    qreal bottom = s.box.bottom() + 4;
    if (showPositions) {
        // Starts with no height; layoutReadStrip() stretches it down to the strip's end. Without
        // readers both it and `bottom` stay as they are.
        l.positions = QRectF(0, bottom, listWidth, 0);
        bottom = layoutReadStrip(l, m, bottom, scale);
    }
    l.size = QSizeF(listWidth, bottom + MessageBubble::kRowGap);
    return true;
}

qreal layoutToolPanel(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, qreal columnLeft, qreal listWidth,
                      qreal maxWidth, qreal y, qreal scale) {
    const auto activity = m.toolActivity();
    // Without tool activity the panel takes no room, and the caller goes on from the same y.
    if (!activity) return y;
    ToolActivityPanel &t = l.acc.tools;
    t.countText = toolCountText(activity->count);
    t.expanded = p.toolsExpanded;
    const QFontMetricsF hm(accFont(10, scale, QFont::Medium));
    const qreal headerH = std::max<qreal>(hm.height(), 12) + 2;
    const qreal headerW = 10 + 4 + hm.horizontalAdvance(t.countText) + 2 + 8;
    qreal panelW = headerW, panelH = headerH;
    const QFontMetricsF im(accFont(10, scale));
    const qreal rowH = std::max<qreal>(im.height(), 10) + 4;
    const qreal itemsLeft = 6 + 1 + 8;
    // Title room is what the indent of 15, the icon, the mark and the gaps leave, between 20 and
    // 220: a maximum width of 300 leaves 257 and is held to 220, one of 200 leaves 157.
    const qreal titleMax = std::max<qreal>(20, std::min<qreal>(220, maxWidth - itemsLeft - 10 - 4 - 4 - 10));
    if (t.expanded) {
        // Rows are first placed as if the panel stood at (0, 0). Its left edge depends on the
        // final width when the message is one's own, and that is known after the last row. Rows
        // are appended, so t.items must be empty when this starts.
        for (const ToolActivityItem &item : activity->items) {
            ToolActivityPanel::Item it;
            it.titleText = oneLine(toolItemTitle(item));
            it.tooltip = toolItemTooltip(item);
            it.mcp = item.kind == u"mcp";
            it.status = toolStatusOf(item.status);
            const qreal titleW = std::min(titleMax, im.horizontalAdvance(it.titleText));
            it.row = QRectF(itemsLeft, panelH, 10 + 4 + titleW + 4 + 10, rowH);
            it.icon = QRectF(it.row.left(), it.row.center().y() - 5, 10, 10);
            it.title = QRectF(it.icon.right() + 4, it.row.top() + 2, titleW, rowH - 4);
            it.mark = QRectF(it.title.right() + 4, it.row.center().y() - 5, 10, 10);
            panelW = std::max(panelW, it.row.right());
            panelH += rowH;
            t.items << it;
        }
        t.guide = QRectF(6, headerH, 0, panelH - headerH);
    }
    panelW = std::min(panelW, maxWidth);
    // One's own panel is set against the right edge of the list, another's starts at the column.
    const qreal left = m.isMine ? listWidth - panelW : columnLeft;
    const QPointF off(left, y);
    t.box = QRectF(off, QSizeF(panelW, panelH));
    t.header = QRectF(off, QSizeF(headerW, headerH));
    t.guide.translate(off);
    for (auto &it : t.items) {
        it.row.translate(off);
        it.icon.translate(off);
        it.title.translate(off);
        it.mark.translate(off);
    }
    // Leaves 2 px between the panel and what follows.
    return t.box.bottom() + 2;
}

// bodyW and bodyH come in as the measured body and go out enlarged. The chip goes on top and
// pushes the body's parts down; the link card goes below and takes its place from bodyH, which
// must already include the chip. Neither widens a text bubble beyond maxWidth.
void layoutBodyAccessories(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, const QString &firstLink,
                           qreal &bodyW, qreal &bodyH, qreal maxWidth, qreal scale) {
    const bool textBubble = l.body == BubbleBody::Text;
    // The reply chip.
    const bool chipBody = textBubble || l.body == BubbleBody::Photo || l.body == BubbleBody::Video ||
                          l.body == BubbleBody::Sticker || l.body == BubbleBody::Rich;
    if (chipBody && m.replyTo.is_object() && !m.replyTo.empty()) {
        ReplyChipLayout &c = l.acc.reply;
        c.text = replyChipText(m.replyTo);
        const QFontMetricsF sm(accFont(11, scale, QFont::DemiBold)), qm(accFont(12, scale));
        const qreal h = 6 + sm.height() + qm.height() + 6;
        // The width at which neither line is cut: padding 8, bar 2, gap 8, the longer text and
        // padding 8.
        const qreal natural = 8 + 2 + 8 + std::max(sm.horizontalAdvance(c.text.sender), qm.horizontalAdvance(c.text.quote)) + 8;
        QPointF at;
        qreal room = 0, shift = 0;
        switch (l.body) {
        case BubbleBody::Text:
            at = QPointF(12, 7);
            // A text bubble is the one body that grows for its chip. With maxWidth 300 the room is
            // 278: a natural width of 120 stays 120 and asks for a bubble of at least 142, while
            // one of 400 is cut to 278 and fills the 300.
            room = maxWidth - 22;
            shift = h + 6;
            break;
        case BubbleBody::Rich:
            at = QPointF(12, 10);
            room = bodyW - 24;
            shift = h + 8;
            break;
        // A sticker has no bubble padding, so its chip starts at the corner and has the sticker's
        // width.
        case BubbleBody::Sticker:
            room = bodyW;
            shift = h + 6;
            break;
        default:  // photo and video cards: 8 px around, except below
            at = QPointF(8, 8);
            room = bodyW - 16;
            shift = h + 8;
            break;
        }
        const bool fixedWidth = l.body != BubbleBody::Text;
        const qreal cw = fixedWidth ? room : std::min(room, natural);
        c.box = QRectF(at, QSizeF(std::max<qreal>(0, cw), h));
        // Everything else of the body moves down under the chip.
        if (l.text || l.richText) l.textPos.ry() += shift;
        for (QRectF *r : {&l.image, &l.attachment, &l.download, &l.overlay})
            if (!r->isNull()) r->translate(0, shift);
        bodyH += shift;
        if (!fixedWidth) bodyW = std::min(maxWidth, std::max(bodyW, cw + 22));
    }

    // The link preview card under the text bubble's column.
    if (!textBubble || firstLink.isEmpty()) return;
    LinkPreviewCard &c = l.acc.link;
    // Stored before the preview is looked up, so the layout carries the address even when no
    // preview is there yet and no card is made. The lookup uses this trimmed form, so previews
    // have to be filed under it.
    c.requestUrl = firstLink.trimmed();
    std::optional<LinkPreview> preview;
    if (p.linkPreviews) {
        const auto it = p.linkPreviews->constFind(c.requestUrl);
        if (it != p.linkPreviews->cend()) preview = *it;
    }
    c.form = linkPreviewForm(preview);
    if (c.form == LinkPreviewForm::None) return;
    c.openUrl = preview->url;
    const qreal cw = std::min<qreal>(520, maxWidth - 22);
    const QFontMetricsF tm(accFont(12.5, scale, QFont::DemiBold));
    qreal h = 0;
    if (c.form == LinkPreviewForm::Media && linkMediaForm(*preview->media) == LinkMediaForm::Audio) {
        // media cards: the audio player, 8 px in, with the link's title its own
        c.audio = QRectF(8, 8, std::min<qreal>(cw, AudioBubble::kWidth + 16) - 16, 40);
        c.audioParams = audioLinkParams(preview->media->playUrl, preview->title, l.mine);
        h = c.audio.bottom() + 8;
    } else if (c.form == LinkPreviewForm::Media) {
        // media cards: the inline video card or the poster, with the source, title and description
        auto look = std::make_shared<LinkMediaLook>(layoutLinkMedia(*preview, cw));
        h = look->size.height();
        c.mediaLook = std::move(look);
    } else {
        const bool image = !preview->imageUrl.isEmpty();
        if (image) {
            c.imageUrl = preview->imageUrl;
            c.image = QRectF(0, 0, 64, 64);
        }
        // Texts start 9 px after the image, or 9 px in without one. A card 278 wide with an image
        // leaves 278 - 73 - 10 = 195 for them.
        const qreal x = (image ? 64 : 0) + 9;
        const qreal colW = std::max<qreal>(10, cw - x - 10);
        qreal y = 6;
        if (!preview->siteName.isEmpty()) {
            c.site = oneLine(preview->siteName);
            const qreal sh = QFontMetricsF(siteFont()).height() * scale;
            c.siteRect = QRectF(x, y, colW, sh);
            y += sh + 1;
        }
        if (!preview->title.isEmpty()) {
            c.title = oneLine(preview->title);
            c.titleRect = QRectF(x, y, colW, tm.height());
            y += tm.height() + 1;
        }
        if (!preview->description.isEmpty()) {
            const QFont df = accFont(11.5, scale);
            c.description = wrapLines(oneLine(preview->description), df, colW, linkDescriptionLines(*preview));
            const qreal dh = QFontMetricsF(df).height() * c.description.size();
            c.descriptionRect = QRectF(x, y, colW, dh);
            y += dh;
        }
        // The card is as high as its texts, not below the image's 64 and at most 84. The image is
        // then centred in it: at a height of 84 it starts at 10, at 64 it starts at 0. That is why
        // its place is set again after the texts are measured.
        h = std::min<qreal>(84, std::max<qreal>(image ? 64 : 0, y + 6));
        if (image) c.image = QRectF(0, (h - 64) / 2, 64, 64);
    }
    // The column ends 14 + 6 px above the bubble's bottom (the time's room).
    const qreal top = bodyH - 20 + 6;
    c.box = QRectF(12, top, c.mediaLook ? c.mediaLook->size.width() : c.audio.isEmpty() ? cw : c.audio.right() + 8, h);
    bodyH += 6 + h;
    bodyW = std::min(maxWidth, std::max(bodyW, c.box.width() + 22));
}

// l.positions gives the strip its left and right limits and must be set before the call. It is
// stretched to the strip's bottom, and that bottom is returned as the next free y. Without a
// strip, y comes back unchanged.
qreal layoutReadStrip(BubbleLayout &l, const Message &m, qreal y, qreal scale) {
    const QRectF area = l.positions;
    l.acc.strip = ReadPositionStrip::layout(m, area, l.mine, y, scale);
    if (l.acc.strip.box.isEmpty()) return y;
    l.positions = QRectF(area.left(), area.top(), area.width(), l.acc.strip.box.bottom() - area.top());
    return l.acc.strip.box.bottom();
}

ReadPositionStrip ReadPositionStrip::layout(const Message &m, QRectF area, bool mine, qreal y, qreal scale) {
    ReadPositionStrip s;
    const QList<ReadReceipt> readers = distinctReaders(m.readPositions);
    // With no reader left after distinctReaders() there is no strip, even if the message gives a
    // count above 0. The empty box is what painting and hit-testing check.
    if (readers.isEmpty()) return s;
    const qint64 n = readersShown(readers.size(), m.readPositionCount);
    s.shown = readers.mid(0, 3);
    s.accessibleLabel = readStripLabel(n);
    const qreal av = 16;
    // Up to three avatars of 16 with gaps of 2, inside margins of 2. Five readers give 2 + 48 + 4
    // = 54, then 2 and the width of "+2", then the right margin of 2.
    qreal w = 2 + s.shown.size() * av + (s.shown.size() - 1) * 2;
    const QFontMetricsF fm(accFont(10, scale));
    if (n > 3) {
        s.moreText = u'+' + QString::number(n - 3);
        w += 2 + fm.horizontalAdvance(s.moreText);
    }
    w += 2;
    const qreal h = 3 + av + 3;
    const qreal left = mine ? area.right() - w : area.left();
    s.box = QRectF(left, y + 2, w, h);
    for (qsizetype i = 0; i < s.shown.size(); ++i) s.avatars << QRectF(left + 2 + i * (av + 2), s.box.top() + 3, av, av);
    // One pixel more than the measured text, so that rounding does not clip it.
    if (!s.moreText.isEmpty()) s.more = QRectF(s.avatars.back().right() + 2, s.box.top(), fm.horizontalAdvance(s.moreText) + 1, h);
    return s;
}

// ---- paint

bool paintSideLine(QPainter &p, const BubbleLayout &l, BubbleImages *images) {
    const SideLineLayout &s = l.acc.line;
    if (s.kind == SideLineLayout::Kind::None) {
        // False tells the caller that the row has no side line. The strip has been painted by
        // then.
        l.acc.strip.paint(p, images);  // under a card of another kind
        return false;
    }
    const bool note = s.kind == SideLineLayout::Kind::Note;
    p.setPen(QPen(note ? QColor(kAccLine) : QColor(0xE0, 0xF2, 0xFE), 1));
    p.setBrush(note ? QColor(0xF1, 0xF5, 0xF9) : QColor(0xF0, 0xF9, 0xFF));
    p.drawRoundedRect(s.box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor accent = note ? QColor(kAccSlate) : QColor(0x03, 0x69, 0xA1);
    if (note) drawNoteIcon(p, s.icon, QColor(kAccGrey));
    else drawAutoIcon(p, s.icon, accent);
    const QFont lf = accFont(note ? 11 : 10.5, 1, QFont::DemiBold);
    p.setFont(lf);
    p.setPen(accent);
    // The rectangle may be exactly as wide as the text, so half a pixel is added before cutting;
    // otherwise a rounding difference could put an ellipsis on a label that fits.
    p.drawText(s.label, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(lf).elidedText(oneLine(s.labelText), Qt::ElideRight, s.label.width() + 0.5));
    if (!s.firstLine.isEmpty()) {
        const QFont ff = accFont(11, 1);
        p.setFont(ff);
        p.setPen(QColor(kAccGrey));
        p.drawText(s.firstLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(ff).elidedText(s.firstLineText, Qt::ElideRight, s.firstLine.width() + 0.5));
    }
    if (note) drawChevron(p, s.chevron, s.expanded, QColor(kAccGrey));
    p.setFont(accFont(10, 1));
    p.setPen(note ? QColor(kAccGrey) : QColor(0x38, 0xBD, 0xF8));
    p.drawText(s.time, Qt::AlignLeft | Qt::AlignVCenter, s.timeText);
    if (s.text) {
        p.setPen(note ? QColor(kAccSlate) : QColor(kAccText));
        s.text->draw(&p, s.textPos);
    }
    l.acc.strip.paint(p, images);
    return true;
}

// The bubble's opacity applies to the reply chip and the link card, which lie in the bubble. Tool
// panel and strip stand outside it and keep the painter's own opacity. The offset is likewise
// passed for chip and card alone, since the others are already in row coordinates.
void paintAccessories(QPainter &p, const BubbleLayout &l, BubbleImages *images) {
    l.acc.tools.paint(p);
    p.save();
    p.setOpacity(l.opacity);
    paintReplyChip(p, l.acc.reply, l.frame.topLeft(), l.mine);
    l.acc.link.paint(p, l.frame.topLeft(), l.mine, images);
    p.restore();
    l.acc.strip.paint(p, images);
}

// ---- hits

std::optional<BubbleHit> accessoryHitAt(const BubbleLayout &l, QPointF pos) {
    const BubbleAccessories &a = l.acc;
    if (auto hit = a.strip.hitAt(pos)) return hit;
    if (a.line.kind != SideLineLayout::Kind::None) {
        if (!a.line.box.contains(pos)) return std::nullopt;
        BubbleHit hit;
        if (a.line.clickable) hit.part = BubbleHit::Part::NoteToggle;
        return hit;
    }
    if (!a.tools.box.isEmpty() && a.tools.box.contains(pos)) {
        BubbleHit hit;
        if (a.tools.header.contains(pos)) hit.part = BubbleHit::Part::ToolsToggle;
        // Item rows offer a tooltip but no action; the header alone toggles the panel.
        for (const auto &it : a.tools.items)
            if (it.row.contains(pos)) hit.tooltip = it.tooltip;
        return hit;
    }
    if (a.link.form != LinkPreviewForm::None && a.link.box.translated(l.frame.topLeft()).contains(pos)) {
        BubbleHit hit;
        hit.part = BubbleHit::Part::LinkPreview;
        hit.url = a.link.openUrl;
        if (const LinkMediaLook *m = a.link.mediaLook.get()) {
            // media cards: the video card's buttons start the inline player; the poster opens its media
            hit.url = m->openUrl;
            // The picture is relative to the card and the card to the frame, so both corners are
            // added. The video controls are then tested with the look made for that place.
            const QRectF picture = m->picture.translated(l.frame.topLeft() + a.link.box.topLeft());
            if (m->form == LinkMediaForm::Video && picture.contains(pos)) {
                const VideoCardHit vh = videoCardHitAt(linkVideoLook(*m, picture), pos);
                if (vh.part == VideoCardHit::Part::Play || vh.part == VideoCardHit::Part::FullScreen) {
                    // Play and full screen share one part and differ in the name, and the address
                    // becomes the media's own. A point elsewhere on the card keeps the LinkPreview
                    // part and the look's address.
                    hit.part = BubbleHit::Part::VideoPlay;
                    hit.url = m->media.playUrl;
                    hit.name = vh.part == VideoCardHit::Part::Play ? QStringLiteral("link-play") : QStringLiteral("link-fullscreen");
                }
            }
        }
        return hit;
    }
    return std::nullopt;
}

// The whole strip counts as one target; an avatar under the point just adds the reader's name as
// tooltip. avatars and shown have the same length from layout(), so one index serves both.
std::optional<BubbleHit> ReadPositionStrip::hitAt(QPointF pos) const {
    if (box.isEmpty() || !box.contains(pos)) return std::nullopt;
    BubbleHit hit;
    hit.part = BubbleHit::Part::ReadStrip;
    for (qsizetype i = 0; i < avatars.size(); ++i)
        if (avatars[i].contains(pos)) hit.tooltip = shown[i].name;
    return hit;
}

// ---- expansions

QString BubbleExpansions::tag(const QString &key, Line line) {
    // The prefix lets a note and a tool panel with the same message key be open or closed
    // independently in one set.
    return (line == Line::Note ? QStringLiteral("note|") : QStringLiteral("tools|")) + key;
}

void BubbleExpansions::toggle(const QString &key, Line line) {
    const QString t = tag(key, line);
    // remove() returns true when the tag was there, which closes the line; otherwise it is
    // inserted and the line opens.
    if (!open_.remove(t)) open_.insert(t);
}

// Copies the stored state into the parameters, so it has to run before the layout that reads them.
void BubbleExpansions::apply(BubbleAccessoryParams &p, const QString &key) const {
    p.noteExpanded = expanded(key, Line::Note);
    p.toolsExpanded = expanded(key, Line::Tools);
}

} // namespace zelto
