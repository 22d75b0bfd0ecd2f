/*
 * Paints the small controls and badges that the board is put together from. The clickable ones
 * derive from BoardButton, which turns a click into the callback given at construction; what they
 * show is passed to their constructors, and the painting only reads it. Their size hints add up
 * the same paddings and text widths that paintEvent steps through, so the two must be changed
 * together or text gets cut. The functions in the paint namespace draw pills, badges and avatars
 * on any painter, and OutlinePill and ScopeBadge are thin widgets around them.
 */
#include "zelto/screens/tasks/task_board_views.h"

#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto::detail {

using namespace board_colors;
using namespace glyph;

namespace {


// Sets the alpha outright, whatever the colour had before.
QColor faded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Icons are characters of an icon font, so they are drawn as text. Saving and restoring the
// painter keeps that font and pen from leaking into the caller's next text.
void paintGlyph(QPainter &p, const QRectF &box, char32_t icon, int size, const QColor &color) {
    p.save();
    p.setFont(lucideFont(size));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, lucideGlyph(icon));
    p.restore();
}

int advance(const QFont &f, const QString &text) { return QFontMetrics(f).horizontalAdvance(text); }

void paintUnderline(QPainter &p, const QRect &r, const QColor &color) {
    // QRect::bottom() is the last pixel row, so in a tab 42 high the band runs from 41 - 1.5 =
    // 39.5 to exactly 42, the lower edge.
    p.fillRect(QRectF(r.left(), r.bottom() - 1.5, r.width(), 2.5), color);
}

} // namespace

// Without a callback the button becomes a mere picture: it takes no focus, and clicks pass through
// to the widget beneath it.
BoardButton::BoardButton(Tap onTap, QWidget *parent) : QAbstractButton(parent) {
    if (onTap) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
}

// ---- Card

Card::Card(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("board-card"));
    auto *layout = new QVBoxLayout(this);
    // A little room so the child stays inside the rounded corners, and below
    // them for the shadow.
    layout->setContentsMargins(1, 3, 1, 3);
    layout->setSpacing(0);
    // The layout makes the card the child's parent, so the child is deleted with it. The child may
    // be null, as BoardErrorBox does to fill the layout itself.
    if (child) layout->addWidget(child);
}

// The white area; the strip of kShadow pixels below it belongs to the shadow.
QRectF Card::face() const { return QRectF(rect()).adjusted(0, 0, 0, -kShadow); }

void Card::paintEvent(QPaintEvent *) {
    // The faint shadow is painted, not a graphics effect: an effect renders the
    // whole card (a list of hundreds of rows) into a pixmap and blurs it on
    // every paint.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = this->face();
    p.setPen(Qt::NoPen);
    // Two see-through shapes lie under the face, a wide faint one and a tighter darker one. The
    // white face drawn last covers their middle, so only a rim remains visible.
    p.setBrush(QColor(0, 0, 0, 6));
    p.drawRoundedRect(face.adjusted(-0.5, 0.5, 0.5, kShadow), 14.5, 14.5);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(face.translated(0, 1), 14, 14);
    QPainterPath path;
    path.addRoundedRect(face, 14, 14);
    p.fillPath(path, Qt::white);
}

// ---- BoardErrorBox

BoardErrorBox::BoardErrorBox(const QString &message, Tap retry, QWidget *parent) : Card(nullptr, parent) {
    // Replaces the name set by Card's constructor, which has already run.
    setObjectName(QStringLiteral("board-error"));
    // The cast relies on Card installing a QVBoxLayout. Reusing it is necessary, as a widget can
    // have only one layout; the margins become wider since the texts sit directly in the card.
    auto *column = qobject_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(10);
    auto *icon = new QLabel(lucideGlyph(kAlert));
    icon->setFont(lucideFont(26));
    icon->setStyleSheet(QStringLiteral("color: #DC2626;"));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("board-error-text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #334155;"));
    auto *button = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"));
    button->setObjectName(QStringLiteral("board-error-retry"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #94A3B8;"
                                         " border-radius: 8px; padding: 6px 14px; font-weight: 600; }"));
    connect(button, &QPushButton::clicked, this, [retry = std::move(retry)] {
        // An empty callback would throw when called, so it is tested at the click; the button is
        // shown either way.
        if (retry) retry();
    });
    column->addWidget(icon);
    column->addWidget(text);
    column->addWidget(button, 0, Qt::AlignHCenter);
}

// ---- TabItem

TabItem::TabItem(char32_t icon, QString label, qint64 count, bool active, Tap onTap, QWidget *parent)
    : BoardButton(std::move(onTap), parent), icon_(icon), label_(std::move(label)), count_(count), active_(active) {
    setObjectName(QStringLiteral("board-tab"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds up left padding 12, icon 14, gap 6, label, gap 6, badge and right padding 12. With a label
// of 60 and a badge of 18 that makes 128.
QSize TabItem::sizeHint() const {
    // The active tab uses a heavier font and so comes out wider; paintEvent has to choose the
    // weight by the same rule.
    const QFont f = kitFont(13, active_ ? QFont::ExtraBold : QFont::DemiBold);
    const int badge = advance(kitFont(10, QFont::Bold), countText()) + 10;
    return {12 + 14 + 6 + advance(f, label_) + 6 + badge + 12, 42};
}

void TabItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel above the middle, which balances the underline: 20 in a tab 42 high.
    const int mid = height() / 2 - 1;
    int x = 12;
    paintGlyph(p, QRectF(x, mid - 7, 14, 14), icon_, 14, active_ ? kInk : kSlate);
    // Icon 14 plus gap 6, the same numbers as in sizeHint.
    x += 20;
    const QFont f = kitFont(13, active_ ? QFont::ExtraBold : QFont::DemiBold);
    p.setFont(f);
    p.setPen(active_ ? kInk : kSlate);
    const int w = advance(f, label_);
    // The 2 spare pixels keep the last letter from being cut by rounding; the badge position still
    // uses the plain width.
    p.drawText(QRect(x, 0, w + 2, height() - 2), Qt::AlignVCenter | Qt::AlignLeft, label_);
    x += w + 6;
    const QFont bf = kitFont(10, QFont::Bold);
    const int bw = advance(bf, countText()) + 10;
    QPainterPath badge;
    badge.addRoundedRect(QRectF(x, mid - 8, bw, 16), 5, 5);
    p.fillPath(badge, active_ ? kActiveFill : kPage);
    p.setFont(bf);
    p.setPen(active_ ? kAccent : kSlate);
    p.drawText(QRectF(x, mid - 8, bw, 16), Qt::AlignCenter, countText());
    if (active_) paintUnderline(p, rect(), kAccent);
}

// ---- PeriodChip

PeriodChip::PeriodChip(QString label, bool selected, Tap onTap, QWidget *parent)
    : BoardButton(std::move(onTap), parent), label_(std::move(label)), selected_(selected) {
    setObjectName(QStringLiteral("board-chip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// 24 is the padding inside the chip, 4 an empty gap to its right that keeps neighbouring chips
// apart. The gap is still part of the button and takes clicks.
QSize PeriodChip::sizeHint() const { return {advance(kitFont(12, QFont::Bold), label_) + 24 + 4, 30}; }

void PeriodChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves out the 4 px gap, and the half-pixel inset puts the 1 px outline on whole pixels. A
    // chip 68 wide has a box from 0.5 to 63.5.
    const QRectF box(0.5, 0.5, width() - 4 - 1, height() - 1);
    if (selected_) {
        QPainterPath path;
        path.addRoundedRect(box, 7, 7);
        p.fillPath(path, kActiveFill);
        p.setPen(QPen(QColor(0xBF, 0xDB, 0xFE), 1));
        p.drawPath(path);
    }
    p.setFont(kitFont(12, QFont::Bold));
    p.setPen(selected_ ? kAccent : kText);
    p.drawText(box, Qt::AlignCenter, label_);
}

// ---- SelectBox

SelectBox::SelectBox(QString value, Tap onTap, int minWidth, QWidget *parent)
    : BoardButton(std::move(onTap), parent), value_(std::move(value)), minWidth_(minWidth) {
    setObjectName(QStringLiteral("board-select"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Text plus 44: padding 12, gap 8, chevron 14, padding 10. The inner std::min keeps the lower
// bound from exceeding the upper one, which std::clamp does not allow. Longer values stop at
// kMaxWidth and get shortened by shownText().
QSize SelectBox::sizeHint() const {
    const int wanted = advance(kitFont(13), value_) + 12 + 8 + 14 + 10;
    return {std::clamp(wanted, std::min(minWidth_, kMaxWidth), kMaxWidth), 32};
}

// The same 44 pixels taken off again: a box 160 wide leaves 116 for the text.
QRect SelectBox::textRect() const { return QRect(12, 0, width() - 12 - 8 - 14 - 10, height()); }

// Shortens by the current width, not the hint, so the result is right only once the box has its
// final size.
QString SelectBox::shownText() const {
    return QFontMetrics(kitFont(13)).elidedText(value_, Qt::ElideRight, textRect().width());
}

void SelectBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 7, 7);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE1), 1));
    p.drawPath(path);
    p.setFont(kitFont(13));
    p.setPen(kInk);
    p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    paintGlyph(p, QRectF(width() - 10 - 14, height() / 2.0 - 7, 14, 14), kChevronDown, 14, kSlate);
}

// ---- LabeledDropdown

LabeledDropdown::LabeledDropdown(char32_t icon, const QString &caption, const QString &value, Tap onTap, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("board-dropdown"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *glyph = new QLabel(lucideGlyph(icon));
    glyph->setFont(lucideFont(13));
    glyph->setStyleSheet(QStringLiteral("color: #64748B;"));
    auto *label = new QLabel(caption.toUpper());
    label->setFont(kitFont(10, QFont::Bold, 0.6));
    label->setStyleSheet(QStringLiteral("color: #64748B;"));
    // The minimum of 160 keeps boxes with short values at an equal width.
    box_ = new SelectBox(value, std::move(onTap), 160);
    row->addWidget(glyph);
    row->addWidget(label);
    row->addWidget(box_);
}

// ---- ViewTab

ViewTab::ViewTab(char32_t icon, QString label, bool active, Tap onTap, QWidget *parent)
    : BoardButton(std::move(onTap), parent), icon_(icon), label_(std::move(label)), active_(active) {
    setObjectName(QStringLiteral("board-view-tab"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The label starts at 10 + 13 + 6 = 29, the x that paintEvent uses.
QSize ViewTab::sizeHint() const { return {10 + 13 + 6 + advance(kitFont(13, QFont::Bold), label_) + 10, 40}; }

void ViewTab::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = active_ ? kAccent : kSlate;
    // In a tab 40 high the icon runs from 12.5 to 25.5, centred on 19, as is the label in its 38
    // px high box. Both sit a little high to leave room for the underline.
    paintGlyph(p, QRectF(10, height() / 2.0 - 7.5, 13, 13), icon_, 13, c);
    p.setFont(kitFont(13, QFont::Bold));
    p.setPen(c);
    p.drawText(QRect(29, 0, width() - 29, height() - 2), Qt::AlignVCenter | Qt::AlignLeft, label_);
    if (active_) paintUnderline(p, rect(), kAccent);
}

// ---- Kpi

Kpi::Kpi(char32_t icon, QColor accent, QString label, qint64 value, bool active, Tap onTap, QWidget *parent)
    : BoardButton(std::move(onTap), parent), icon_(icon), accent_(accent), label_(std::move(label)), value_(value),
      active_(active) {
    setObjectName(QStringLiteral("board-kpi"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width is only a starting point, as the expanding policy lets the cells grow into the
// header's free space.
QSize Kpi::sizeHint() const { return {140, 52}; }

void Kpi::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (active_) p.fillRect(rect(), faded(accent_, 0.06));
    const QRectF badge(12, height() / 2.0 - 12, 24, 24);
    QPainterPath path;
    path.addRoundedRect(badge, 7, 7);
    // An accent equal to kInk gets a solid badge with a white icon; other accents get a light tint
    // with the icon in the accent itself.
    const bool dark = accent_ == kInk;
    p.fillPath(path, dark ? kInk : faded(accent_, 0.12));
    paintGlyph(p, badge, icon_, 13, dark ? QColor(Qt::white) : accent_);
    const QFont vf = kitFont(16, QFont::ExtraBold);
    const QString value = QString::number(value_);
    // The number is measured first because the caption must make do with what remains.
    const int vw = advance(vf, value);
    p.setFont(vf);
    p.setPen(kInk);
    p.drawText(QRect(width() - 12 - vw, 0, vw, height()), Qt::AlignVCenter | Qt::AlignRight, value);
    // The caption in capitals, two lines at most.
    const QFont lf = kitFont(9, QFont::Bold, 0.5);
    // Starts at 44, after the badge (12 + 24) and a gap of 8, and ends 8 before the number. In a
    // cell 140 wide with a number of 20, that leaves 56.
    const QRect textBox(44, 6, width() - 44 - 12 - vw - 8, height() - 12);
    QFontMetrics fm(lf);
    QString caption = label_.toUpper();
    QStringList lines;
    QString rest = caption;
    // Breaks by hand into two lines at most. If "PRÓXIMOS 7 DIAS" is too wide, the cut moves from
    // 15 to the blank at 10, then to the one at 8 if needed, so the lines may read "PRÓXIMOS" and
    // "7 DIAS".
    while (!rest.isEmpty() && lines.size() < 2) {
        int cut = rest.size();
        // Stopping at 1 means that each line takes at least one character, so the outer loop also
        // ends in a very narrow cell.
        while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > textBox.width()) {
            const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
            // A word without a blank to break at is shortened letter by letter.
            cut = space > 0 ? int(space) : cut - 1;
        }
        // If the second line would still leave text over, all the remaining text is elided into
        // it, so the reader sees that something was dropped.
        if (lines.size() == 1 && cut < rest.size())
            lines << fm.elidedText(rest, Qt::ElideRight, textBox.width());
        else
            lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    p.setFont(lf);
    p.setPen(kSlateDark);
    const int lineHeight = fm.height();
    // Centres the block whether it has one line or two.
    const int top = textBox.top() + (textBox.height() - lineHeight * int(lines.size())) / 2;
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(textBox.left(), top + i * lineHeight, textBox.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   lines[i]);
}

// ---- buttons

FilledBtn::FilledBtn(char32_t icon, std::optional<QString> label, Tap onTap, QWidget *parent)
    : BoardButton(std::move(onTap), parent), icon_(icon), label_(std::move(label)) {
    setObjectName(QStringLiteral("board-filled-btn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The painting uses label_; the base class gets the text as well, since that is where Qt's
    // accessibility support looks for a button's name. An icon-only button has none from here.
    if (label_) setText(*label_);
}

// Its contents margins stand around the button as a gap, outside its face.
QSize FilledBtn::sizeHint() const {
    const QMargins m = contentsMargins();
    // The labelled face is padding 14, icon 14, gap 6, label and padding 14; without a label it is
    // a 34 px square. A left margin of 8 makes that square's hint 42 by 34.
    const QSize face = label_ ? QSize(14 + 14 + 6 + advance(kitFont(13, QFont::Bold), *label_) + 14, 34) : QSize(34, 34);
    return face.grownBy(m);
}

// Limits clicks to the face, so the gap formed by the margins does not react.
bool FilledBtn::hitButton(const QPoint &pos) const { return contentsRect().contains(pos); }

void FilledBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect face = contentsRect();
    QPainterPath path;
    path.addRoundedRect(QRectF(face), 8, 8);
    p.fillPath(path, isDown() ? QColor(0x1D, 0x4E, 0xD8) : QColor(0x25, 0x63, 0xEB));
    // Without a label the icon is centred: (34 - 14) / 2 = 10 from the face's left edge.
    const int iconX = face.left() + (label_ ? 14 : (face.width() - 14) / 2);
    paintGlyph(p, QRectF(iconX, face.top() + face.height() / 2.0 - 7, 14, 14), icon_, 14, Qt::white);
    if (label_) {
        p.setFont(kitFont(13, QFont::Bold));
        p.setPen(Qt::white);
        // The + 1 turns QRect::right(), the last pixel inside, into the outer edge, so the label
        // gets all the width after icon and gap.
        p.drawText(QRect(iconX + 20, face.top(), face.right() + 1 - iconX - 20, face.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   *label_);
    }
}

OutlineBtn::OutlineBtn(char32_t icon, std::optional<QString> label, Tap onTap, bool active, QWidget *parent)
    : BoardButton(std::move(onTap), parent), icon_(icon), label_(std::move(label)), active_(active) {
    setObjectName(QStringLiteral("board-outline-btn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (label_) setText(*label_);
}

QSize OutlineBtn::sizeHint() const {
    if (!label_) return {34, 34};
    // Ignores contents margins, unlike FilledBtn; paintEvent likewise draws over the whole widget.
    return {12 + 14 + 6 + advance(kitFont(13, QFont::DemiBold), *label_) + 12, 34};
}

void OutlineBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 8, 8);
    p.fillPath(path, active_ ? kActiveFill : QColor(Qt::white));
    p.setPen(QPen(active_ ? QColor(0x60, 0xA5, 0xFA) : QColor(0x94, 0xA3, 0xB8), 1));
    p.drawPath(path);
    const QColor c = active_ ? kAccent : kText;
    const int iconX = label_ ? 12 : (width() - 14) / 2;
    paintGlyph(p, QRectF(iconX, height() / 2.0 - 7, 14, 14), icon_, 14, c);
    if (label_) {
        p.setFont(kitFont(13, QFont::DemiBold));
        p.setPen(c);
        p.drawText(QRect(iconX + 20, 0, width() - iconX - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, *label_);
    }
}

// ---- pills

namespace paint {

namespace {
QFont pillFont() { return kitFont(10, QFont::Black, 0.7); }
QFont badgeFont() { return kitFont(10, QFont::Bold); }
} // namespace

// The letter spacing is not always in the measured advance: leave room for it.
static int spacedWidth(const QFont &f, const QString &text) {
    // Adds the spacing of every letter and 2 px on top: at 0.7, six letters add ceil(4.2) = 5,
    // plus 2. Where the measured advance already includes the spacing, the pill just turns out
    // slightly wider.
    return advance(f, text) + int(std::ceil(text.size() * f.letterSpacing())) + 2;
}

QSize outlinePillSize(const QString &label, int maxWidth) {
    // 16 is the padding, 8 on either side. Callers that place a pill before drawing it need the
    // same maxWidth here as in outlinePill, or the two widths differ.
    return {std::min(spacedWidth(pillFont(), label) + 16, maxWidth), 20};
}

// Draws the pill and returns the width it took, so the caller can go on to its right. The
// painter's state is restored before returning.
int outlinePill(QPainter &p, QPoint topLeft, const QString &label, const QColor &color, const QColor &background,
                bool rounded, int maxWidth) {
    const QSize size = outlinePillSize(label, maxWidth);
    const QRectF box(topLeft.x() + 0.5, topLeft.y() + 0.5, size.width() - 1, size.height() - 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half the height makes round ends: the box is 19 high, so the radius is 9.5.
    const qreal radius = rounded ? std::min<qreal>(99, box.height() / 2) : 6;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, background);
    p.setPen(QPen(faded(color, 0.7), 1));
    p.drawPath(path);
    p.setFont(pillFont());
    p.setPen(color);
    const QRectF textBox = box.adjusted(8, 0, -8, 0);
    // The box is 1 px narrower than the pill's size, hence the + 1. A text measured at 50 gives a
    // pill of 66, a box of 65 and a text area of 49, and must still count as fitting.
    const bool fits = spacedWidth(pillFont(), label) <= textBox.width() + 1;
    p.drawText(textBox, Qt::AlignCenter | Qt::TextDontClip,
               fits ? label : QFontMetrics(pillFont()).elidedText(label, Qt::ElideRight, int(textBox.width()) - 4));
    p.restore();
    return size.width();
}

QString scopeBadgeText(const WorkTask &task) {
    // The label that comes with the task wins; the app's own wording covers tasks without one.
    if (!task.scopeLabel().isEmpty()) return task.scopeLabel();
    return task.personal() ? zelto::tr("Pessoal", "個人", "Personal") : zelto::tr("Oficial", "公式", "Official");
}

// Padding 6, icon 11, gap 4, text and padding 6. scopeBadge takes its size from here, so a layout
// can reserve the space before anything is drawn.
QSize scopeBadgeSize(const WorkTask &task) { return {6 + 11 + 4 + advance(badgeFont(), scopeBadgeText(task)) + 6, 18}; }

int scopeBadge(QPainter &p, QPoint topLeft, const WorkTask &task) {
    const QColor color = task.personal() ? QColor(0x7C, 0x3A, 0xED) : QColor(0x0A, 0x58, 0xCA);
    const QSize size = scopeBadgeSize(task);
    const QRectF box(topLeft.x() + 0.5, topLeft.y() + 0.5, size.width() - 1, size.height() - 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    p.fillPath(path, faded(color, 0.07));
    p.setPen(QPen(faded(color, 0.35), 1));
    p.drawPath(path);
    paintGlyph(p, QRectF(box.left() + 5, box.top() + 3, 11, 11), task.personal() ? kUser : kLayers, 11, color);
    p.setFont(badgeFont());
    p.setPen(color);
    p.drawText(QRectF(box.left() + 20, box.top(), box.width() - 24, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               scopeBadgeText(task));
    p.restore();
    return size.width();
}

void avatar(QPainter &p, QRect circle, const QString &name, const QString &seed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The seed decides the colour, so people with the same name can differ; without a seed the
    // name itself does, and the colour stays the same from one paint to the next.
    p.setBrush(Q::colorFor(seed.isEmpty() ? name : seed));
    p.drawEllipse(circle);
    // The initials scale with the circle but stay at 7 or more: a height of 40 gives 13, while 18
    // would give 6 and is raised to 7.
    QFont f = kitFont(std::max(7, int(circle.height() * 0.34)), QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, initials(name));
    p.restore();
}

} // namespace paint

OutlinePill::OutlinePill(QString label, QColor color, QColor background, bool rounded, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), color_(color), background_(background), rounded_(rounded) {
    setObjectName(QStringLiteral("board-pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OutlinePill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Passing the widget's width as the limit makes the label elide when a layout gives the pill
    // less than it wants.
    paint::outlinePill(p, {0, 0}, label_, color_, background_, rounded_, width());
}

// Holds its own copy of the task, so the badge does not depend on the list it came from.
ScopeBadge::ScopeBadge(WorkTask task, QWidget *parent) : QWidget(parent), task_(std::move(task)) {
    setObjectName(QStringLiteral("board-scope-badge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScopeBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint::scopeBadge(p, {0, 0}, task_);
}

} // namespace zelto::detail
