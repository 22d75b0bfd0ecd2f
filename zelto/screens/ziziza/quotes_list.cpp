/*
 * Turns quote rows held as JSON into list rows. The model keeps the rows and an optional head at
 * index 0, the delegate's sizeHint fixes each height, and paint then draws the head, the wide
 * table row or the slim row. Head and wide rows share ZizizaQuoteColumns::at, which keeps their
 * columns aligned. Heights in sizeHint and offsets in the paint methods depend on each other and
 * must change together.
 */
#include "zelto/screens/ziziza/quotes_list.h"

#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/gy_paint.h"
#include "zelto/widgets/common.h"

#include <QFontMetrics>
#include <QPainter>

namespace zelto {

namespace {

// Amber colours the case number and the draft tag and stands in for a missing status colour; the
// dim grey is for cells that show only a dash.
const QColor kQuoteAmber(0xB4, 0x53, 0x09);
const QColor kQuoteSlate(0x33, 0x41, 0x55);
const QColor kQuoteGrey(0x64, 0x74, 0x8B);
const QColor kQuoteDim(0xCB, 0xD5, 0xE1);
const QColor kQuoteLine(0xE2, 0xE8, 0xF0);

QString quoteText(const Json &row, const char *key) { return asStr(row.value(key, Json())); }

// Skips empty parts, so a missing value leaves no stray separator: "A", "" and "B" joined with " ·
// " give "A · B".
QString quoteJoin(std::initializer_list<QString> parts, const QString &sep) {
    QStringList out;
    for (const QString &p : parts)
        if (!p.isEmpty()) out << p;
    return out.join(sep);
}

QFont quoteFigures(int px, QFont::Weight weight) {
    QFont f = kitFont(px, weight);
    return f;
}

int paintQuoteStatus(QPainter &p, QPoint at, int maxWidth, const Json &row) {
    const QColor color = gyQuoteStatusColor(row);
    // The invalid default colour serves as the mark for "no background given"; it becomes nullopt
    // below, which makes paintGyPill tint the status colour instead.
    const QColor bg = gyColor(row.value("status_bg", Json()), QColor());
    return paintGyPill(p, at, maxWidth, quoteText(row, "status_label"), color, bg.isValid() ? std::optional<QColor>(bg) : std::nullopt,
                       gyFaIcon(quoteText(row, "status_icon")));
}

// Decides both the row height in sizeHint and whether paintSlim goes on to line three, so the two
// cannot disagree.
bool quoteHasThirdLine(const Json &row) { return !quoteText(row, "blocked").isEmpty() || row.value("review", Json()).is_object(); }

} // namespace

QString gyQuoteMargin(const Json &row, bool twoLines) {
    const QString margin = quoteText(row, "margin");
    if (margin.isEmpty()) return QStringLiteral("—");
    const QString rate = quoteText(row, "margin_rate");
    if (rate.isEmpty()) return margin;
    return twoLines ? margin + QLatin1Char('\n') + rate : margin + QStringLiteral(" (") + rate + QLatin1Char(')');
}

QStringList gyQuoteReview(const Json &row) {
    const Json review = row.value("review", Json());
    if (!review.is_object()) return {};
    QStringList out;
    for (const char *key : {"ka2", "ka3"}) {
        // Only a JSON true counts as done; a missing key, null or the text "true" gives the open
        // circle. The first character matters beyond the text, since paintReview picks the badge
        // colour by it.
        const bool done = review.value(key, Json()) == Json(true);
        out << (done ? QStringLiteral("✓ ") : QStringLiteral("○ ")) + (key == std::string_view("ka2") ? QStringLiteral("2課") : QStringLiteral("3課"));
    }
    return out;
}

// A null value is treated like a missing key, while an empty string that is present stays empty
// and gets no dash.
QString gyQuoteCell(const Json &row, const char *key) { return row.contains(key) && !row[key].is_null() ? quoteText(row, key) : QStringLiteral("—"); }

QColor gyQuoteStatusColor(const Json &row) { return gyColor(row.value("status_color", Json()), kQuoteAmber); }
QColor gyQuoteMarginColor(const Json &row) { return gyColor(row.value("margin_color", Json()), kQuoteSlate); }

ZizizaQuoteColumns ZizizaQuoteColumns::at(const QRect &row) {
    ZizizaQuoteColumns c;
    const int top = row.top(), h = row.height();
    int x = row.left() + kBar + kPad;
    // Places one column at x and moves x past it and an 8 px gap. A column of no width still uses
    // its gap, as the nine gaps counted in `fixed` expect.
    auto take = [&](QRect &col, int w) {
        col = QRect(x, top, std::max(0, w), h);
        x += std::max(0, w) + 8;
    };
    // The fixed columns and gaps add up to 742, and bar and padding take 27 more. A row 1099 wide
    // leaves 330, split 5:3:3 into 150, 90 and 90. At 769 or less the three flexible columns get
    // width 0 and paintGyText skips their texts.
    const int fixed = 150 + 64 + 88 + 94 * 3 + 86 + 9 * 8;
    const int rest = std::max(0, row.width() - kBar - 2 * kPad - fixed);
    take(c.status, 150);
    take(c.number, 64);
    take(c.name, rest * 5 / 11);
    take(c.client, rest * 3 / 11);
    take(c.endUser, rest * 3 / 11);
    take(c.due, 88);
    take(c.amount, 94);
    take(c.margin, 94);
    take(c.subtotal, 94);
    take(c.created, 86);
    return c;
}

ZizizaQuotesModel::ZizizaQuotesModel(QObject *parent) : QAbstractListModel(parent) {}

void ZizizaQuotesModel::setRows(const QList<Json> &rows, bool withHead, const QStringList &heads) {
    // The head flag shifts the index of the rows behind it, so rows, flag and heads change
    // together inside one reset, after which the view asks for rows and sizes anew.
    beginResetModel();
    rows_ = rows;
    withHead_ = withHead;
    heads_ = heads;
    endResetModel();
}

int ZizizaQuotesModel::rowCount(const QModelIndex &parent) const {
    // The head counts as a row: five quotes with a head give 6. A valid parent has no children, as
    // the list is flat.
    return parent.isValid() ? 0 : int(rows_.size()) + (withHead_ ? 1 : 0);
}

QVariant ZizizaQuotesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const bool head = withHead_ && index.row() == 0;
    if (role == HeadRole) return head;
    // The head test must come before row(), which subtracts one for the head and would index -1 at
    // model row 0.
    if (role == Qt::DisplayRole && !head) return quoteText(row(index.row()), "case_no");
    return {};
}

ZizizaQuoteRowDelegate::ZizizaQuoteRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize ZizizaQuoteRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (index.data(ZizizaQuotesModel::HeadRole).toBool()) return {option.rect.width(), kHeadHeight};
    // The cast is unchecked, so the delegate may only serve a view set directly on a
    // ZizizaQuotesModel, with no proxy between. The same holds in paint.
    const auto *model = static_cast<const ZizizaQuotesModel *>(index.model());
    // The last row leaves room under it for the floating button.
    const int room = index.row() == model->rowCount() - 1 ? kEndRoom : 0;
    // A wide row is 62 high, or 62 + 88 = 150 when it is the last.
    if (wide_) return {option.rect.width(), kWideHeight + room};
    return {option.rect.width(), (quoteHasThirdLine(model->row(index.row())) ? kSlimThreeLines : kSlimHeight) + room};
}

void ZizizaQuoteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QPainter &p = *painter;
    p.save();
    const auto *model = static_cast<const ZizizaQuotesModel *>(index.model());
    if (index.data(ZizizaQuotesModel::HeadRole).toBool()) {
        paintHead(p, option.rect, model->heads());
        p.restore();
        return;
    }
    const Json &row = model->row(index.row());
    // Takes off the room that sizeHint added to the last row, so the background, bar and bottom
    // line end where the row's content does.
    const QRect r = index.row() == model->rowCount() - 1 ? option.rect.adjusted(0, 0, 0, -kEndRoom) : option.rect;
    p.fillRect(r, (option.state & QStyle::State_MouseOver) ? QColor(0xF8, 0xFA, 0xFC) : QColor(Qt::white));
    p.fillRect(QRect(r.left(), r.top(), ZizizaQuoteColumns::kBar, r.height()), gyQuoteStatusColor(row));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kQuoteLine);
    if (wide_) paintWide(p, r, row);
    else paintSlim(p, r, row);
    p.restore();
}

void ZizizaQuoteRowDelegate::paintHead(QPainter &p, const QRect &r, const QStringList &heads) const {
    p.fillRect(r, QColor(0xF1, 0xF5, 0xF9));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kQuoteLine);
    const ZizizaQuoteColumns c = ZizizaQuoteColumns::at(r);
    // Same order as the head texts given to setRows. From index 6 on (amount, margin, subtotal,
    // created) the heads are right-aligned, like the cells under them in paintWide. A shorter list
    // of heads leaves the remaining columns blank.
    const QRect cols[] = {c.status, c.number, c.name, c.client, c.endUser, c.due, c.amount, c.margin, c.subtotal, c.created};
    QFont font = kitFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    for (int i = 0; i < 10 && i < heads.size(); ++i)
        paintGyText(p, cols[i], heads[i], font, kQuoteGrey, (i >= 6 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

int ZizizaQuoteRowDelegate::paintReview(QPainter &p, QPoint at, const Json &row) const {
    const QStringList badges = gyQuoteReview(row);
    const QFont font = kitFont(10, QFont::Bold);
    int x = at.x();
    for (const QString &b : badges) {
        const QColor color = b.startsWith(QStringLiteral("✓")) ? QColor(0x15, 0x80, 0x3D) : QColor(0x94, 0xA3, 0xB8);
        // paintGyTag returns the width it drew, so the next badge starts 4 px after this one.
        x += paintGyTag(p, QPoint(x, at.y()), b, color) + 4;
    }
    return x - at.x();
}

int ZizizaQuoteRowDelegate::paintDraft(QPainter &p, QPoint at, const Json &row) const {
    if (!asBool(row.value("draft_kept", Json()))) return 0;
    return paintGyTag(p, at, draft_, kQuoteAmber);
}

void ZizizaQuoteRowDelegate::paintWide(QPainter &p, const QRect &r, const Json &row) const {
    const ZizizaQuoteColumns c = ZizizaQuoteColumns::at(r);
    const bool review = row.value("review", Json()).is_object();
    // With a review the pill moves up to make room for the badges: its centre is at 18 and theirs
    // at 40, so the 22 px pill covers 7 to 29 and the 16 px tags 32 to 48 of the row. Without one
    // the pill is centred.
    const int top = r.top() + (review ? 18 : r.height() / 2);
    paintQuoteStatus(p, QPoint(c.status.left(), top), c.status.width(), row);
    if (review) paintReview(p, QPoint(c.status.left(), top + 22), row);
    paintGyText(p, c.number, quoteText(row, "case_no"), quoteFigures(12, QFont::Bold), kQuoteAmber);
    // Name: title and draft tag over responsible · blocked.
    const QFont titleFont = kitFont(13, QFont::Bold);
    const int y1 = r.top() + 12, y2 = r.top() + 34;
    // Room kept for the draft tag: the label's width plus paintGyTag's 10 px of padding and the 6
    // px gap before it. Font and padding must follow paintGyTag, or a long title would run into
    // the tag.
    const int draftW = asBool(row.value("draft_kept", Json())) ? QFontMetrics(kitFont(10, QFont::Bold)).horizontalAdvance(draft_) + 16 : 0;
    const int titleW = paintGyText(p, QRect(c.name.left(), y1, c.name.width() - draftW, 18), quoteText(row, "title"), titleFont, QColor(0x0F, 0x17, 0x2A));
    // Placed after the title as drawn, not at the column's edge, so the tag stays next to a short
    // title.
    paintDraft(p, QPoint(c.name.left() + titleW + 6, y1 + 9), row);
    paintGyText(p, QRect(c.name.left(), y2, c.name.width(), 16), quoteJoin({quoteText(row, "responsible"), quoteText(row, "blocked")}, QStringLiteral(" · ")),
                kitFont(11), kQuoteGrey);
    paintGyCell2(p, c.client, quoteText(row, "client"), quoteText(row, "client_no"));
    paintGyCell2(p, c.endUser, quoteText(row, "end_user"), quoteText(row, "end_user_no"));
    const QString due = gyQuoteCell(row, "due");
    paintGyText(p, c.due, due, kitFont(12), due == u"—" ? kQuoteDim : kQuoteSlate);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    paintGyText(p, c.amount, gyQuoteCell(row, "amount"), quoteFigures(12, QFont::Normal), kQuoteSlate, right);
    const QString margin = quoteText(row, "margin");
    if (margin.isEmpty()) {
        paintGyText(p, c.margin, QStringLiteral("—"), kitFont(12), kQuoteDim, right);
    } else {
        const QColor mc = gyQuoteMarginColor(row);
        const QString rate = quoteText(row, "margin_rate");
        const int mid = r.center().y();
        // With a rate, an 18 px line and a 15 px line meet at mid + 1 and are centred as a pair; a
        // margin alone gets an 18 px line around the middle.
        paintGyText(p, QRect(c.margin.left(), rate.isEmpty() ? mid - 9 : mid - 17, c.margin.width(), 18), margin, quoteFigures(12, QFont::Bold), mc, right);
        if (!rate.isEmpty()) paintGyText(p, QRect(c.margin.left(), mid + 1, c.margin.width(), 15), rate, quoteFigures(10, QFont::Normal), mc, right);
    }
    paintGyText(p, c.subtotal, gyQuoteCell(row, "subtotal"), quoteFigures(12, QFont::Normal), kQuoteSlate, right);
    paintGyText(p, c.created, quoteText(row, "created"), kitFont(11), kQuoteGrey, right);
}

void ZizizaQuoteRowDelegate::paintSlim(QPainter &p, const QRect &r, const Json &row) const {
    const int left = r.left() + ZizizaQuoteColumns::kBar + 12, right = r.right() - 12, width = right - left;
    // The lines cover 8 to 30, 32 to 50 and 52 to 70. With 8 px below, that gives the heights 58
    // for two lines and 78 for three.
    const QRect l1(left, r.top() + 8, width, 22), l2(left, r.top() + 32, width, 18), l3(left, r.top() + 52, width, 18);
    const int noW = paintGyText(p, QRect(l1.left(), l1.top(), std::min(120, width / 4), l1.height()), quoteText(row, "case_no"),
                                quoteFigures(13, QFont::Bold), kQuoteAmber);
    const QString status = quoteText(row, "status_label");
    // The pill is measured before the title is drawn, because the title gets what is left. It may
    // take a third of the line at most.
    const int pillW = status.isEmpty() ? 0 : std::min(width / 3, gyPillWidth(status, true));
    if (pillW) paintQuoteStatus(p, QPoint(l1.right() - pillW, l1.center().y()), pillW, row);
    const int draftW = asBool(row.value("draft_kept", Json())) ? QFontMetrics(kitFont(10, QFont::Bold)).horizontalAdvance(draft_) + 16 : 0;
    const int titleLeft = l1.left() + noW + 8;
    // The title gets the line less its neighbours: with width 360, a number 70 wide, a pill of 80
    // and no draft tag, 359 - 80 - 8 - 78 = 193 px remain.
    const int titleW = paintGyText(p, QRect(titleLeft, l1.top(), l1.right() - pillW - 8 - draftW - titleLeft, l1.height()), quoteText(row, "title"),
                                   kitFont(14, QFont::Bold), QColor(0x0F, 0x17, 0x2A));
    paintDraft(p, QPoint(titleLeft + titleW + 6, l1.center().y()), row);
    // Line 2: meta, then amount and margin at the right.
    const QString amount = quoteText(row, "amount");
    // Width taken at the right of line two. It stays 0 without an amount, and then the margin is
    // not shown either and the meta text may use the line.
    int tail = 0;
    if (!amount.isEmpty()) {
        const QFont af = quoteFigures(12, QFont::Bold);
        const QString margin = gyQuoteMargin(row, false);
        const QFont mf = quoteFigures(11, QFont::Bold);
        const int mw = QFontMetrics(mf).horizontalAdvance(margin) + 1;
        const int aw = QFontMetrics(af).horizontalAdvance(amount) + 1;
        // An amount of 60 and a margin of 90 give a tail of 158; the meta text then ends 8 px
        // before it.
        tail = aw + 8 + mw;
        paintGyText(p, QRect(l2.right() - tail, l2.top(), aw, l2.height()), amount, af, kQuoteSlate);
        paintGyText(p, QRect(l2.right() - mw, l2.top(), mw, l2.height()), margin, mf,
                    quoteText(row, "margin").isEmpty() ? kQuoteDim : gyQuoteMarginColor(row));
    }
    const QString customer = quoteJoin({quoteText(row, "client_no"), quoteText(row, "client")}, QStringLiteral(" "));
    paintGyText(p, QRect(l2.left(), l2.top(), width - tail - 8, l2.height()),
                quoteJoin({customer, quoteText(row, "responsible"), quoteText(row, "created")}, QStringLiteral(" · ")), kitFont(12), kQuoteGrey);
    if (!quoteHasThirdLine(row)) return;
    // A fixed reserve for the two badges, not measured from their labels; the blocked text is
    // elided before it.
    const int reviewW = gyQuoteReview(row).isEmpty() ? 0 : 110;
    paintGyText(p, QRect(l3.left(), l3.top(), width - reviewW - 8, l3.height()), quoteText(row, "blocked"), kitFont(11), kQuoteGrey);
    if (reviewW) paintReview(p, QPoint(l3.right() - reviewW + 8, l3.center().y()), row);
}

} // namespace zelto
