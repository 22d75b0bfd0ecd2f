/*
 * Builds and paints a list row for one partner out of child widgets, created in the constructor
 * from a copied PartnerRow. The wide flag picks between a two-line stack and a set of table cells;
 * both start with the card face and share nameLine(). Column widths come from layout stretch
 * factors, not text lengths, which keeps wide rows in line with one another and with
 * PartnerSlimHeader. Nothing here updates the children later, so changed partner data needs a new
 * row. A left release inside the row runs the stored callback.
 */
#include "zelto/screens/partners/partner_slim_row.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

// These are private-use code points: they show the intended picture only in the font from
// materialFont(), as slimGlyph() sets it.
constexpr char32_t kPartnerStarGlyph = 0xe838;          // Material "star"
constexpr char32_t kPartnerLockGlyph = 0xe897;          // Material "lock"
constexpr char32_t kPartnerChevronGlyph = 0xe5cc;       // Material "chevron_right"
const QColor kStarAmber{0xF5, 0x9E, 0x0B};
const QColor kDraftViolet{0x7C, 0x3A, 0xED};
const QColor kDraftTint{0xED, 0xE9, 0xFE};
const QColor kDividerGrey{0xE2, 0xE8, 0xF0};

QLabel *slimGlyph(char32_t glyph, int size, const QColor &color, const char *name, QWidget *parent) {
    // The pointer leads to a single code point with no terminator after it, so the length 1 is
    // required.
    auto *label = new QLabel(QString::fromUcs4(&glyph, 1), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(materialFont(size));
    // The app's style sheet sets label colours: a palette alone would not hold.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// The Ignored width policy keeps a long text from widening its column: the label takes what the
// layout gives it. nameLine() replaces this policy for the name.
ElidedLabel *slimText(const QString &text, int size, QFont::Weight weight, const QColor &color, const char *name,
                      QWidget *parent) {
    auto *label = new ElidedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(kitFont(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A cell of the wide layout: a text takes its whole width, a badge its own.
QWidget *slimColumn(QWidget *content, QWidget *parent, bool badge = false) {
    auto *cell = new QWidget(parent);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 8, 0);
    // Null content still yields a cell holding only a stretch, so a missing badge does not shift
    // the columns after it.
    if (content && badge) layout->addWidget(content, 0, Qt::AlignVCenter | Qt::AlignLeft);
    else if (content) layout->addWidget(content, 1);
    if (badge || !content) layout->addStretch(1);
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return cell;
}

} // namespace

// Trimming serves only the test: "  " becomes the dash, while " Ana " comes back with its spaces.
QString PartnerSlimRow::orDash(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

// A blank company keeps its place as a dash but a blank title drops its separator too: no company
// with title "Director" gives "—  ·  Director", and neither gives "—".
QString PartnerSlimRow::subtitle(const PartnerRow &row) {
    QString out = orDash(row.company);
    if (!row.title.trimmed().isEmpty()) out += QStringLiteral("  ·  ") + row.title;
    return out;
}

PartnerSlimRow::PartnerSlimRow(const PartnerRow &row, std::function<void()> onTap, bool wide, bool showCategory,
                               QWidget *parent)
    : QWidget(parent), row_(row), onTap_(std::move(onTap)), wide_(wide) {
    setObjectName(QStringLiteral("partner-slim-row"));
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    // The extra pixel at the bottom leaves room for the divider that paintEvent() draws on the
    // last line.
    layout->setContentsMargins(16, 8, 16, 9);
    layout->setSpacing(0);

    auto *face = new PartnerCardFace(row_, 15, 120, this);
    // 60 / 1.58 is 37.97, rounded up to a face 60 by 38 pixels.
    face->setFixedSize(kFaceWidth, int(std::ceil(kFaceWidth / kCardAspect)));
    face->setCornerRadius(4);
    layout->addWidget(face, 0, Qt::AlignVCenter);
    // In the wide layout 60 for the face plus 12 here make the 72 pixels that PartnerSlimHeader
    // skips before its first heading; change them together.
    layout->addSpacing(wide_ ? 12 : 10);

    // The two-line layout ends in this branch, so showCategory has no effect on it.
    if (!wide_) {
        auto *column = new QWidget(this);
        auto *lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(nameLine());
        auto *second = slimText(subtitle(row_), 13, QFont::Normal, palette::kSlate, "partner-row-subtitle", column);
        lines->addWidget(second);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(column, 1);
        layout->addSpacing(8);
        layout->addWidget(slimGlyph(kPartnerChevronGlyph, 20, palette::kMuted, "partner-row-chevron", this), 0,
                          Qt::AlignVCenter);
        return;
    }

    auto *nameCell = new QWidget(this);
    auto *nameLines = new QVBoxLayout(nameCell);
    nameLines->setContentsMargins(0, 0, 8, 0);
    nameLines->setSpacing(1);
    nameLines->addWidget(nameLine());
    if (!row_.nameKana.trimmed().isEmpty())
        nameLines->addWidget(slimText(row_.nameKana, 11, QFont::Normal, palette::kMuted, "partner-row-kana", nameCell));
    nameCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretch factors 4, 4, 3, 2 (category, if shown) and 2 must equal those in
    // PartnerSlimHeader, or the headings drift away from their columns.
    layout->addWidget(nameCell, 4);

    layout->addWidget(slimColumn(slimText(orDash(row_.company), 13, QFont::Normal, palette::kInk,
                                          "partner-row-company", this),
                                 this),
                      4);
    // A blank title leaves this null and the cell empty; unlike name and company it gets no dash.
    QWidget *titleBadge = nullptr;
    if (!row_.title.trimmed().isEmpty()) {
        auto *pill = new Pill(row_.title, palette::kSlate, palette::kTint, false, {}, this);
        pill->setObjectName(QStringLiteral("partner-row-title"));
        titleBadge = pill;
    }
    layout->addWidget(slimColumn(titleBadge, this, true), 3);
    // The header above the list needs the same showCategory value, since the extra 2 changes the
    // share of every column.
    if (showCategory)
        layout->addWidget(slimColumn(slimText(row_.category, 12, QFont::Normal, palette::kSlate,
                                              "partner-row-category", this),
                                     this),
                          2);
    layout->addWidget(slimColumn(slimText(row_.ownerName, 11, QFont::Normal, palette::kMuted, "partner-row-owner",
                                          this),
                                 this),
                      2);
}

// Reads row_, so it may run only once that member is set. The line starts as a child of the row
// and moves to the parent of whichever layout the constructor adds it to.
QWidget *PartnerSlimRow::nameLine() {
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *name = slimText(orDash(row_.name), 14, QFont::Bold, palette::kInk, "partner-row-name", line);
    // With Maximum the name grows no wider than its text, so the star, badge or lock follows it
    // directly; in a narrow row it can still shrink.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    if (row_.favorite) layout->addWidget(slimGlyph(kPartnerStarGlyph, 15, kStarAmber, "partner-row-star", line), 0, Qt::AlignVCenter);
    // The draft test comes first: a draft that is also not shared with the team shows the badge
    // and no lock.
    if (row_.isDraft()) {
        auto *badge = new Pill(s(QStringLiteral("quenda_filter_drafts")), kDraftViolet, kDraftTint, false, {}, line);
        badge->setObjectName(QStringLiteral("partner-row-draft"));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    } else if (row_.visibilityState != u"team") {
        layout->addWidget(slimGlyph(kPartnerLockGlyph, 13, palette::kSlateLight, "partner-row-lock", line), 0,
                          Qt::AlignVCenter);
    }
    // The stretch takes the remaining width and holds the name and its markers at the left.
    layout->addStretch(1);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return line;
}

void PartnerSlimRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Drawn after the white fill, which would otherwise cover it; in a row 54 pixels high the
    // divider lies at y = 53.
    p.fillRect(QRect(0, height() - 1, width(), 1), kDividerGrey);
}

// Qt sends the release to the widget where the press began, so the position test lets the user
// cancel by dragging off the row. An empty callback is allowed.
void PartnerSlimRow::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

} // namespace zelto
