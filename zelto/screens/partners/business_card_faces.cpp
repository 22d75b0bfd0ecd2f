/*
 * Paints the two sides of a business card on a canvas of fixed size and wraps each in a widget
 * that scales the canvas to the space it gets. The card's data first goes through small helpers
 * that pick the contact rows, links and icons; the paint functions then place everything in canvas
 * units. BusinessCardFace loads one picture in the background and repaints when it arrives, so
 * both sides must also paint without it.
 */
#include "zelto/screens/partners/business_card_faces.h"

#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/qr_code.h"

#include "framework/task.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace zelto {

// Counts characters outside the blanks, by code point, so a character made of two UTF-16 units
// counts once. A name of 8 keeps the large type on the front; from 9 on it gets the smaller one.
bool BusinessCardData::compactName() const {
    int count = 0;
    for (const char32_t c : name.toUcs4())
        if (!QChar::isSpace(c) && c != 0x3000) ++count;
    return count > 8;
}

// Parts that are empty or blank are left out together with their separator: "Sales" and "Manager"
// give "Sales · Manager", a title alone gives just the title.
QString BusinessCardData::role() const {
    QStringList parts;
    if (!department.trimmed().isEmpty()) parts << department;
    if (!title.trimmed().isEmpty()) parts << title;
    return parts.join(QStringLiteral(" · "));
}

QList<CardContactRow> cardContactRows(const BusinessCardData &d) {
    QList<CardContactRow> rows;
    // Postal code and address share a row. "100-0001" with "Tokyo" reads "〒100-0001 Tokyo";
    // without a postal code the address stands alone.
    if (!d.postal.isEmpty() || !d.address.isEmpty())
        rows << CardContactRow{0xe111, (d.postal.isEmpty() ? QString() : QStringLiteral("〒") + d.postal + u' ') + d.address};
    if (!d.companyPhone.isEmpty())
        rows << CardContactRow{0xe133, d.companyPhone + (d.fax.isEmpty() ? QString() : QStringLiteral("　FAX ") + d.fax)};
    if (!d.personalPhone.isEmpty()) rows << CardContactRow{0xe163, d.personalPhone};
    if (!d.email.isEmpty()) rows << CardContactRow{0xe10f, d.email};
    if (!d.siteUrl.isEmpty()) {
        static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
        QString site = d.siteUrl;
        site.remove(scheme);
        rows << CardContactRow{0xe0e8, site};
    }
    return rows;
}

// The order here is the order of the QR codes on the front, from top to bottom.
QList<CardLink> cardLinks(const BusinessCardData &d) {
    QList<CardLink> links;
    if (!d.linkedinUrl.isEmpty()) links << CardLink{QStringLiteral("LinkedIn"), d.linkedinUrl};
    if (!d.siteUrl.isEmpty()) links << CardLink{QStringLiteral("Website"), d.siteUrl};
    if (!d.instagramUrl.isEmpty()) links << CardLink{QStringLiteral("Instagram"), d.instagramUrl};
    return links;
}

// The first match wins, so a key with both "gear" and "truck" gets the gear's icon. An unknown or
// empty key gets the last one; the front passes an empty key when it has fewer icons than
// divisions.
char32_t divisionIcon(const QString &key) {
    if (key.contains(u"gear") || key.contains(u"cog")) return 0xe30b;
    if (key.contains(u"truck")) return 0xe194;
    if (key.contains(u"bullhorn")) return 0xe235;
    if (key.contains(u"network")) return 0xe125;
    return 0xe44f;
}

namespace card_canvas {

// The smaller of the two ratios decides, so the whole card fits with its proportions kept, and the
// space left over is split evenly on both sides.
QRectF fit(const QRectF &box) {
    const double s = std::min(box.width() / kWidth, box.height() / kHeight);
    const QSizeF size(kWidth * s, kHeight * s);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The corners are measured from the top left of the emblem's box; the back moves them to where
// that box stands.
const QPolygonF &accentClip() {
    static const QPolygonF polygon{{49, 81}, {108, 125}, {108, 140}, {80, 140}, {50, 101}};
    return polygon;
}

// The width follows the picture's proportions up to 700. A picture of 600 by 100 at height 140
// would be 840 wide and is held at 700, with the height still 140. The check in front keeps the
// division from meeting a zero.
QSizeF emblemImageSize(const QImage &image, double height) {
    if (image.isNull() || image.height() == 0) return {};
    return QSizeF(std::min(700.0, height * image.width() / image.height()), height);
}

} // namespace card_canvas

namespace {

using card_canvas::kTextUnit;

// A card font: `px` CSS pixels of text in canvas units.
QFont cardFont(double px, int weight, double spacingPx = 0) {
    QFont font;
    // Font sizes are whole pixels and must be above zero, hence the rounding and the floor of 1.
    font.setPixelSize(std::max(1, int(std::lround(px * kTextUnit))));
    font.setWeight(QFont::Weight(weight));
    if (spacingPx != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacingPx * kTextUnit);
    return font;
}

// One line cut with an ellipsis at `width`, drawn with its top at `top`;
// gives the height it took (its line height times `lineHeight`).
double cardLine(QPainter &p, const QString &text, const QFont &font, const QColor &color, double x, double top,
                double width, double lineHeight = 0) {
    // The text is centred in its line: half of the spare height goes above it, and the ascent is
    // added because drawText takes the baseline. A font of 50 with `lineHeight` 1.42 takes 71;
    // with 0 the font's own height counts.
    const QFontMetricsF m(font);
    const double h = lineHeight > 0 ? font.pixelSize() * lineHeight : m.height();
    // A width of 0 draws the text uncut, as for rows that `twoCardLines` has already cut.
    const QString shown = width > 0 ? m.elidedText(text, Qt::ElideRight, width) : text;
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, top + (h - m.height()) / 2 + m.ascent()), shown);
    return h;
}

// At most two lines of `text` in `width`, the second cut with an ellipsis.
QStringList twoCardLines(const QString &text, const QFont &font, double width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line is given all of the remaining text, not just what the layout put there.
        // That way the cut notices that more follows and adds the ellipsis; a third line is never
        // made.
        if (lines.size() == 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// SourceIn puts white where the picture has cover and keeps its transparency, so the shape stays
// and the colours go. It needs a format with alpha; a picture without transparency comes out as a
// white rectangle. The caller's picture is not changed.
QImage whiteCopy(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), Qt::white);
    return out;
}

void paintQr(QPainter &p, const QString &text, const QRectF &box) {
    const QrMatrix matrix = QrMatrix::encode(text);
    if (matrix.isEmpty()) return;  // too long for a code: left out
    p.fillRect(box, Qt::white);
    // The whole box is shared out among the modules: a matrix of 21 in a box of 105 gives squares
    // of 5.
    const double m = box.width() / matrix.size();
    for (int y = 0; y < matrix.size(); ++y)
        for (int x = 0; x < matrix.size(); ++x)
            if (matrix.dark(x, y)) p.fillRect(QRectF(box.x() + x * m, box.y() + y * m, m, m), Qt::black);
}

// A square outline `side` across, its box at `topLeft`, turned 35 degrees about its centre.
void paintTurnedSquare(QPainter &p, QPointF topLeft, double side) {
    constexpr double kBorder = 2.6;
    // The ring is one path, the outer square minus the inner, filled once. Its half transparent
    // colour is therefore even, also at the corners, and the border lies inside `side`.
    QPainterPath outer, inner;
    outer.addRect(QRectF(-side / 2, -side / 2, side, side));
    inner.addRect(QRectF(-side / 2 + kBorder, -side / 2 + kBorder, side - 2 * kBorder, side - 2 * kBorder));
    p.save();
    // The origin moves to the square's centre before the turn, because rotation goes about the
    // origin.
    p.translate(topLeft + QPointF(side / 2, side / 2));
    p.rotate(35);
    QColor c(0x23, 0xAE, 0xDD);
    c.setAlphaF(0.5);
    p.fillPath(outer.subtracted(inner), c);
    p.restore();
}

const QColor kCardAccent{0x23, 0xAE, 0xDD};

} // namespace

// Expects a painter already in canvas units with the background laid down, as `paintEvent` leaves
// it. The blocks are placed on their own and do not push each other: the person block runs down
// from the top, while the company and division blocks grow up from the bottom.
void paintCardFront(QPainter &p, const BusinessCardData &d, const QStringList &icons, const QImage &logo) {
    using card_canvas::kHeight;
    using card_canvas::kWidth;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // 1. Logo block.
    const QRectF logoBox(65, 45, 340, 70);
    // While the picture is loading, or when it failed, the company name takes its place. A logo of
    // 400 by 100 is scaled by 0.7, the smaller of 0.85 and 0.7, to 280 by 70, and stands at the
    // left of the box.
    if (!d.logoUrl.isEmpty() && !logo.isNull()) {
        const QSizeF size = QSizeF(logo.size()).scaled(logoBox.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(logoBox.left(), logoBox.center().y() - size.height() / 2, size.width(), size.height()), logo);
    } else {
        const QFont font = cardFont(19, 800, d.logoUrl.isEmpty() ? -0.76 : 0);
        const QFontMetricsF m(font);
        cardLine(p, d.companyName, font, QColor(0x09, 0x66, 0xC7), logoBox.left(),
                 logoBox.center().y() - m.height() / 2, logoBox.width());
    }

    // 2. Person block.
    double y = 135;
    const QString role = d.role();
    // The role moves the name down by its height when there is one. The gap of 14 applies either
    // way, so without a role the name starts at 149.
    if (!role.isEmpty()) y += cardLine(p, role, cardFont(7.5, 800, 0.3), QColor(0x17, 0x2F, 0x50), 65, y, 460);
    y += 14;
    const QFont nameFont = d.compactName() ? cardFont(15, 900, -0.3) : cardFont(19, 900);
    y += cardLine(p, d.name, nameFont, QColor(0x0B, 0x35, 0x65), 65, y, 460, 1.08);
    if (!d.romanisedName.isEmpty()) {
        y += 10;
        cardLine(p, d.romanisedName, cardFont(10, 800, 0.4), QColor(0x20, 0x39, 0x55), 65, y, 460);
    }

    // 3. Company block, standing on its bottom line.
    {
        const QFont companyFont = cardFont(8, 800);
        const QFont rowFont = cardFont(6.1, 600);
        const double rowLine = rowFont.pixelSize() * 1.42;
        // The block's width less the icon column and the gap: 408, with the text starting at 107.
        const double textWidth = 450 - 28 - 14;
        const QList<CardContactRow> rows = cardContactRows(d);
        QList<QStringList> rowLines;
        // The height has to be known before anything is drawn, since the block ends 46 above the
        // lower edge and grows upwards. The lines cut here are the ones painted below, so measure
        // and drawing agree.
        double height = QFontMetricsF(companyFont).height() + 7;
        for (const CardContactRow &row : rows) {
            rowLines << twoCardLines(row.text, rowFont, textWidth);
            height += rowLine * rowLines.last().size();
        }
        double top = kHeight - 46 - height;
        top += cardLine(p, d.companyName, companyFont, QColor(0x0B, 0x35, 0x65), 65, top, 450) + 7;
        const QFont iconFont = [] {
            QFont f = lucideFont(5.6 * kTextUnit);
            return f;
        }();
        for (int i = 0; i < rows.size(); ++i) {
            // Set anew for each row, because `cardLine` leaves its own font and pen on the
            // painter. The icon is drawn before `top` moves on, so it stands beside the first line
            // of a row of two.
            p.setFont(iconFont);
            p.setPen(QColor(0x37, 0x7F, 0xB3));
            p.drawText(QRectF(65, top + 3, 28, rowLine), Qt::AlignLeft | Qt::AlignVCenter, lucideGlyph(rows[i].icon));
            for (const QString &line : rowLines[i])
                top += cardLine(p, line, rowFont, QColor(0x18, 0x3A, 0x64), 65 + 28 + 14, top, 0, 1.42);
        }
    }

    // 4. Divisions, with the rule on their right.
    if (!d.divisionLabels.isEmpty()) {
        const QFont labelFont = cardFont(8, 800);
        const QFont iconFont = lucideFont(11 * kTextUnit);
        const double rowHeight = std::max(QFontMetricsF(labelFont).height(), QFontMetricsF(iconFont).height());
        // One gap fewer than there are rows: three divisions take three row heights and 2 x 13 =
        // 26.
        const double height = rowHeight * d.divisionLabels.size() + 13 * (d.divisionLabels.size() - 1);
        const double left = kWidth - 190 - 210;
        const double top = kHeight - 90 - height;
        // Of the 210 units, 4.5 go to the rule and 25 to the space before it. That leaves 180.5,
        // and 122.5 for a label that starts at 58.
        const double rowsWidth = 210 - 4.5 - 25;
        p.fillRect(QRectF(left + 210 - 4.5, top, 4.5, height), QColor(0x17, 0x4B, 0x7A));
        for (int i = 0; i < d.divisionLabels.size(); ++i) {
            const double rowTop = top + i * (rowHeight + 13);
            p.setFont(iconFont);
            p.setPen(QColor(0x34, 0x81, 0xB8));
            p.drawText(QRectF(left, rowTop, 40, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       lucideGlyph(divisionIcon(i < icons.size() ? icons[i] : QString())));
            p.save();
            // A long label is cut off at the clip without an ellipsis. Save and restore keep the
            // clip to this one row.
            p.setClipRect(QRectF(left + 58, rowTop, rowsWidth - 58, rowHeight));
            const QFontMetricsF m(labelFont);
            p.setFont(labelFont);
            p.setPen(QColor(0x15, 0x3D, 0x69));
            p.drawText(QPointF(left + 58, rowTop + (rowHeight - m.height()) / 2 + m.ascent()), d.divisionLabels[i]);
            p.restore();
        }
    }

    // 5. Slogan, its right end 195 from the edge.
    if (!d.slogan.isEmpty()) {
        const QFont font = cardFont(5.4, 800, 0.378);
        const QFontMetricsF m(font);
        // Measured first, so that the text can end at a fixed place; a longer slogan reaches
        // further to the left.
        const double w = m.horizontalAdvance(d.slogan);
        cardLine(p, d.slogan, font, QColor(0x74, 0x80, 0x8B), kWidth - 195 - w, kHeight - 40 - m.height(), 0);
    }

    // 6. The QR codes of the links, centred in their column.
    const QList<CardLink> links = cardLinks(d);
    if (!links.isEmpty()) {
        const QFont labelFont = cardFont(5.2, 900);
        const double labelHeight = labelFont.pixelSize() * 1.1;
        // From top to bottom: padding, label, gap, the code of 105 and padding again. The loop
        // below must add up to the same sum or the column is no longer centred.
        const double itemHeight = 3.5 + labelHeight + 4 + 105 + 3.5;
        const QRectF column(kWidth - 38 - 140, 40, 140, kHeight - 40 - 40);
        double top = column.center().y() - itemHeight * links.size() / 2;
        for (const CardLink &link : links) {
            top += 3.5;
            const QFontMetricsF m(labelFont);
            p.setFont(labelFont);
            p.setPen(QColor(0x14, 0x2D, 0x4D));
            p.drawText(QRectF(column.left(), top, column.width(), labelHeight), Qt::AlignCenter, link.label);
            top += labelHeight + 4;
            // A text too long for a code leaves this place empty, but `top` still moves on, so the
            // codes below keep their places.
            paintQr(p, link.url, QRectF(column.center().x() - 52.5, top, 105, 105));
            top += 105 + 3.5;
        }
    }
}

// Everything here is white or the accent colour, so it relies on the background painted before it.
void paintCardBack(QPainter &p, const BusinessCardData &d, const QImage &wordmark) {
    using card_canvas::kHeight;
    using card_canvas::kWidth;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // Both squares reach beyond the canvas; the clip set in `paintEvent` cuts them at the card's
    // edge.
    paintTurnedSquare(p, QPointF(-300, -100), 750);
    paintTurnedSquare(p, QPointF(kWidth + 200 - 550, 0), 550);
    // The bar: white above 48 % of its height, the accent below, a hard edge.
    const QRectF bar(kWidth - 50 - 8, 140, 8, 260);
    p.fillRect(QRectF(bar.left(), bar.top(), bar.width(), bar.height() * 0.48), Qt::white);
    p.fillRect(QRectF(bar.left(), bar.top() + bar.height() * 0.48, bar.width(), bar.height() * 0.52), kCardAccent);

    // The same choice as in the constructor of BusinessCardBack, which decides what picture is
    // loaded. The two must stay alike, or the picture would not belong to this address.
    const QString address = d.wordmarkUrl.isEmpty() ? d.logoUrl : d.wordmarkUrl;
    // Without any address there will be no picture, so the company name fills the card and the
    // tagline is left out. With an address but no picture yet, the discs and the tagline are
    // painted all the same.
    if (address.isEmpty()) {
        const QFont font = cardFont(31, 900, 0.62);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, kWidth, kHeight), Qt::AlignCenter, d.companyName);
        return;
    }
    const QFont taglineFont = cardFont(11, 800, 1.32);
    const double taglineHeight = QFontMetricsF(taglineFont).height();
    // The height that goes with a width of 380: a wordmark of 760 by 200 gives 100. A missing
    // picture gives 0, which also skips its drawing further down.
    const double markHeight = wordmark.isNull() || wordmark.width() == 0 ? 0 : 380.0 * wordmark.height() / wordmark.width();
    const double height = 140 + 8 + markHeight + 22 + taglineHeight;
    double top = (kHeight - height) / 2;

    // a. The emblem: the left cut in white, the accent in the picture's own colours, two discs.
    const QRectF emblem(kWidth / 2 - 70, top, 140, 140);
    if (!wordmark.isNull()) {
        // The whole wordmark is scaled to the emblem's height, and the clip lets its left 108
        // units through. The second pass paints over part of the white with the same target, so
        // both layers line up exactly.
        const QSizeF size = card_canvas::emblemImageSize(wordmark, 140);
        const QRectF target(emblem.topLeft(), size);
        p.save();
        p.setClipRect(QRectF(emblem.topLeft(), QSizeF(108, 140)));
        p.drawImage(target, whiteCopy(wordmark));
        p.restore();
        p.save();
        QPainterPath accent;
        accent.addPolygon(card_canvas::accentClip().translated(emblem.topLeft()));
        accent.closeSubpath();
        p.setClipPath(accent);
        p.drawImage(target, wordmark);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(emblem.right() - 30, emblem.bottom() - 12 - 30, 30, 30));
    p.setBrush(kCardAccent);
    p.drawEllipse(QRectF(emblem.right() - 20 - 11, emblem.bottom() - 46 - 11, 11, 11));
    top += 140 + 8;
    // c. The wordmark in white, exactly 380 wide.
    if (markHeight > 0) p.drawImage(QRectF(kWidth / 2 - 190, top, 380, markHeight), whiteCopy(wordmark));
    top += markHeight + 22;
    // e. The tagline.
    p.setFont(taglineFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top, kWidth, taglineHeight), Qt::AlignHCenter | Qt::AlignTop, d.tagline);
}

// ---- the frame

BusinessCardFace::BusinessCardFace(BusinessCardData data, QString pictureUrl, int decodeWidth, QWidget *parent)
    : QWidget(parent), data_(std::move(data)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask `heightForWidth` when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0x0F, 0x24, 0x42, 0x2E));
    shadow->setOffset(0, 12);
    shadow->setBlurRadius(32);
    setGraphicsEffect(shadow);
    // The load runs on by itself and ends in a repaint. The constructor does not call
    // `paintCanvas`, which belongs to the derived class and is not ready at this point.
    if (!pictureUrl.isEmpty()) framework::detach(load(pictureUrl, decodeWidth), QStringLiteral("business card picture"));
}

int BusinessCardFace::heightForWidth(int width) const {
    return int(std::round(width * card_canvas::kHeight / card_canvas::kWidth));
}

QCoro::Task<void> BusinessCardFace::load(QString url, int decodeWidth) {
    // The widget may be deleted while the picture is on its way, so the guard is made before the
    // wait and checked before any member is touched. The decode width grows with the screen's
    // pixel ratio rounded up: 400 at 1.25 asks for 800.
    QPointer<BusinessCardFace> self(this);
    // Card pictures come from the company's own site: no API headers.
    QImage image = co_await NetImage::thumbnail(url, false, decodeWidth * int(std::ceil(devicePixelRatioF())));
    if (!self) co_return;
    picture_ = std::move(image);
    update();
}

void BusinessCardFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF card = card_canvas::fit(QRectF(rect()));
    // The clip is set while the painter still counts in widget pixels. After the move and the
    // scaling one unit is one canvas unit; one factor serves both directions because `fit` kept
    // the proportions.
    p.setClipRect(card);
    p.fillRect(card, background());
    p.translate(card.topLeft());
    p.scale(card_canvas::scale(card.width()), card_canvas::scale(card.width()));
    paintCanvas(p);
}

// `data` is copied into the base, not moved, because another argument of the same call reads it
// and the order of evaluation is not fixed.
BusinessCardFront::BusinessCardFront(BusinessCardData data, QStringList divisionIcons, QWidget *parent)
    : BusinessCardFace(data, data.logoUrl, 400, parent), icons_(std::move(divisionIcons)) {
    setObjectName(QStringLiteral("business-card-front"));
}

void BusinessCardFront::paintCanvas(QPainter &p) { paintCardFront(p, data(), icons_, picture()); }

BusinessCardBack::BusinessCardBack(BusinessCardData data, QWidget *parent)
    : BusinessCardFace(data, data.wordmarkUrl.isEmpty() ? data.logoUrl : data.wordmarkUrl, 800, parent) {
    setObjectName(QStringLiteral("business-card-back"));
}

// A picture not yet loaded is passed on as a null image, which `paintCardBack` checks for before
// it draws or divides.
void BusinessCardBack::paintCanvas(QPainter &p) { paintCardBack(p, data(), picture()); }

} // namespace zelto
