/*
 * Paints the case rows and the footer after them, as table rows or as slim two-line rows. The
 * model keeps its own list of rows and reports one entry more than it holds; that last entry
 * carries the footer's text or busy flag. The delegate asks FooterRole first, and for a case it
 * reads the Json through the model's row(), not through data(). Both layouts share the helpers for
 * state, section and due date, so a change there shows in both. Row height depends on the wide
 * flag, so the view must lay out its items again after setWide.
 */
#include "zelto/screens/ziziza/cases_list.h"

#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/gy_paint.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QPainter>

namespace zelto {

namespace {

const QColor kCasesAmber(0xB4, 0x53, 0x09);
const QColor kCasesLine(0xE2, 0xE8, 0xF0);
const QColor kCasesGrey(0x64, 0x74, 0x8B);
const QColor kCasesDim(0xCB, 0xD5, 0xE1);
constexpr char32_t kCasesCalendarGlyph = 0xe063;

QString caseText(const Json &row, const char *key) { return asStr(row.value(key, Json())); }

// Dropping the empty parts before a join keeps separators from doubling or dangling: {"12", "",
// "Y"} joined by " · " gives "12 · Y".
QStringList nonEmpty(std::initializer_list<QString> parts) {
    QStringList out;
    for (const QString &p : parts)
        if (!p.isEmpty()) out << p;
    return out;
}

// The overdue flag counts only when there is a due text: without one the dash stays dim here and
// unbolded in caseDueFont. Keep the two conditions alike, or colour and weight will disagree.
QColor caseDueColor(const Json &row) {
    if (caseText(row, "due").isEmpty()) return kCasesDim;
    return asBool(row.value("overdue", Json())) ? QColor(0xDC, 0x26, 0x26) : QColor(0x33, 0x41, 0x55);
}

QString caseDue(const Json &row) {
    const QString due = caseText(row, "due");
    return due.isEmpty() ? QStringLiteral("—") : due;
}

QFont caseDueFont(const Json &row, int px) {
    QFont f = kitFont(px, asBool(row.value("overdue", Json())) && !caseText(row, "due").isEmpty() ? QFont::Bold : QFont::Normal);
    return f;
}

int paintCaseState(QPainter &p, QPoint at, int maxWidth, const Json &row) {
    return paintGyPill(p, at, maxWidth, caseText(row, "state_label"), gyColor(row.value("state_color", Json())), std::nullopt,
                       gyFaIcon(caseText(row, "state_icon")));
}

int paintCaseSection(QPainter &p, QPoint at, const Json &row) {
    return paintGyTag(p, at, caseText(row, "section_label"), gyColor(row.value("section_color", Json())));
}

// Must run before the row's other painting, since the white fill covers what is below it.
// QRect::bottom() is the last pixel row inside the rectangle, so a 56 px row at top 0 has its line
// at y 55, within its own area.
void paintCaseFrame(QPainter &p, const QRect &r, const Json &row) {
    p.fillRect(r, Qt::white);
    p.fillRect(QRect(r.left(), r.top(), ZizizaCaseColumns::kBar, r.height()), gyColor(row.value("state_color", Json()), kCasesDim));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kCasesLine);
}

} // namespace

QString gyCaseNo(const Json &row) {
    if (const QString no = caseText(row, "case_no"); !no.isEmpty()) return no;
    if (const QString code = caseText(row, "code"); !code.isEmpty()) return code;
    return QStringLiteral("#%1").arg(asInt(row.value("id", Json())));
}

QString gyCaseMeta(const Json &row) {
    const QString customer = nonEmpty({caseText(row, "client_no"), caseText(row, "client")}).join(QLatin1Char(' '));
    return nonEmpty({customer, caseText(row, "end_user"), caseText(row, "responsible")}).join(QStringLiteral(" · "));
}

ZizizaCaseColumns ZizizaCaseColumns::at(const QRect &row) {
    ZizizaCaseColumns c;
    const int top = row.top(), h = row.height();
    int x = row.left() + kBar + kPad;
    auto take = [&](QRect &col, int w) {
        col = QRect(x, top, std::max(0, w), h);
        x += std::max(0, w) + 8;
    };
    take(c.state, 196);
    take(c.number, 104);
    take(c.product, 64);
    // What is left for the three flexible columns after the due column, the right padding and
    // their three gaps. In a row from 0, 1000 px wide, x is 403 here, so rest = 999 - 12 - 92 -
    // 403 - 24 = 468, shared as 212, 127 and 127; rounding down leaves 2 px over. Too narrow a row
    // gives them zero width, though their gaps remain.
    const int rest = std::max(0, row.right() - kPad - 92 - x - 3 * 8);
    take(c.name, rest * 5 / 11);
    take(c.client, rest * 3 / 11);
    take(c.endUser, rest * 3 / 11);
    take(c.due, 92);
    return c;
}

// --- model ----------------------------------------------------------------

ZizizaCasesModel::ZizizaCasesModel(QObject *parent) : QAbstractListModel(parent) {}

void ZizizaCasesModel::setRows(const QList<Json> &rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// `rows` is the full list, not just the new page. With 50 held, `first` 50 and 80 given, entries
// 50 to 79 go in ahead of the footer, which moves from index 50 to 80. When the held count is not
// `first`, or the list is shorter than that, the model resets instead; when nothing was added, no
// signal goes out.
void ZizizaCasesModel::appendRows(const QList<Json> &rows, int first) {
    if (first != rows_.size() || rows.size() < first) return setRows(rows);
    if (rows.size() == first) return;
    beginInsertRows({}, first, int(rows.size()) - 1);
    rows_ << rows.mid(first);
    endInsertRows();
}

void ZizizaCasesModel::setFooter(const QString &text, bool busy) {
    if (footer_ == text && busy_ == busy) return;
    footer_ = text;
    busy_ = busy;
    const QModelIndex last = index(int(rows_.size()));
    emit dataChanged(last, last);
}

// The footer counts even when there are no cases, so the top level has at least one entry.
int ZizizaCasesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()) + 1; }

QVariant ZizizaCasesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const bool footer = index.row() >= rows_.size();
    if (role == FooterRole) return footer;
    if (footer) {
        if (role == Qt::DisplayRole) return busy_ ? QString() : footer_;
        if (role == Qt::UserRole) return busy_;
        return {};
    }
    if (role == Qt::DisplayRole) return gyCaseNo(rows_[index.row()]);
    return {};
}

// --- delegate -------------------------------------------------------------

ZizizaCaseRowDelegate::ZizizaCaseRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize ZizizaCaseRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (index.data(ZizizaCasesModel::FooterRole).toBool()) return {option.rect.width(), kFooterHeight};
    return {option.rect.width(), wide_ ? kWideHeight : kSlimHeight};
}

void ZizizaCaseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect r = option.rect;
    if (index.data(ZizizaCasesModel::FooterRole).toBool()) {
        const QRect band(r.left(), r.top(), r.width(), 40);
        if (index.data(Qt::UserRole).toBool()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x0A, 0x58, 0xCA), 2));
            // Qt counts arc angles in sixteenths of a degree: from twelve o'clock, 270 degrees
            // clockwise.
            p.drawArc(QRect(band.center().x() - 8, band.center().y() - 8, 16, 16), 90 * 16, -270 * 16);
        } else {
            paintGyText(p, band, index.data().toString(), kitFont(12), kCasesGrey, Qt::AlignCenter);
        }
        p.restore();
        return;
    }
    // The cast is unchecked, so the view needs this model directly, with no proxy between. The
    // footer has returned by now, which matters because its index is one past the last row that
    // row() can read.
    const auto *model = static_cast<const ZizizaCasesModel *>(index.model());
    const Json &row = model->row(index.row());
    paintCaseFrame(p, r, row);
    // Painted between frame and text, and inset so that the state bar and the bottom line stay
    // visible under the mouse.
    if (option.state & QStyle::State_MouseOver) p.fillRect(r.adjusted(ZizizaCaseColumns::kBar, 0, 0, -1), QColor(0xF8, 0xFA, 0xFC));
    if (wide_) paintWide(p, r, row);
    else paintSlim(p, r, row);
    p.restore();
}

void ZizizaCaseRowDelegate::paintWide(QPainter &p, const QRect &r, const Json &row) const {
    const ZizizaCaseColumns c = ZizizaCaseColumns::at(r);
    const int mid = r.center().y();
    paintCaseState(p, QPoint(c.state.left(), mid), c.state.width(), row);
    QFont bold = kitFont(13, QFont::Bold);
    const int noW = paintGyText(p, c.number, gyCaseNo(row), bold, kCasesAmber);
    paintCaseSection(p, QPoint(c.number.left() + noW + 6, mid), row);
    const QString product = caseText(row, "product_no");
    paintGyText(p, c.product, product.isEmpty() ? QStringLiteral("—") : product, kitFont(12), product.isEmpty() ? kCasesDim : QColor(0x33, 0x41, 0x55));
    paintGyCell2(p, c.name, caseText(row, "title"), caseText(row, "responsible"), kitFont(14, QFont::Bold), QColor(0x0F, 0x17, 0x2A));
    paintGyCell2(p, c.client, caseText(row, "client"), caseText(row, "client_no"));
    paintGyCell2(p, c.endUser, caseText(row, "end_user"), QString());
    paintGyText(p, c.due, caseDue(row), caseDueFont(row, 12), caseDueColor(row));
}

void ZizizaCaseRowDelegate::paintSlim(QPainter &p, const QRect &r, const Json &row) const {
    const int left = r.left() + ZizizaCaseColumns::kBar + 12, right = r.right() - 12;
    const QRect line1(left, r.top() + 8, right - left, 22), line2(left, r.top() + 31, right - left, 18);
    QString number = gyCaseNo(row);
    if (const QString product = caseText(row, "product_no"); !product.isEmpty()) number += QLatin1Char('-') + product;
    QFont bold = kitFont(13, QFont::Bold);
    const int noW = paintGyText(p, QRect(line1.left(), line1.top(), std::min(160, line1.width() / 3), line1.height()), number, bold, kCasesAmber);
    // The pill at the right end, the title in between.
    const QString state = caseText(row, "state_label");
    // Number and pill may each take up to a third of the line, so the title keeps some room. A 400
    // px row gives a 372 px line and a limit of 124 for both; a number 70 wide and a pill 100 wide
    // leave the title 372 - 70 - 16 - 100 = 186.
    const int pillMax = std::min(150, line1.width() / 3);
    int pillW = 0;
    if (!state.isEmpty()) {
        pillW = std::min(pillMax, gyPillWidth(state, true));
        paintCaseState(p, QPoint(line1.right() - pillW, line1.center().y()), pillW, row);
    }
    paintGyText(p, QRect(line1.left() + noW + 8, line1.top(), line1.width() - noW - 16 - pillW, line1.height()), caseText(row, "title"),
                kitFont(14, QFont::Bold), QColor(0x0F, 0x17, 0x2A));
    // Line 2: meta, then section tag, calendar and due at the right.
    const QFont dueFont = caseDueFont(row, 11);
    const int dueW = QFontMetrics(dueFont).horizontalAdvance(caseDue(row));
    const QString section = caseText(row, "section_label");
    const int tagW = section.isEmpty() ? 0 : QFontMetrics(kitFont(10, QFont::Bold)).horizontalAdvance(section) + 16;
    const int tail = dueW + 16 + tagW;
    paintGyText(p, QRect(line2.left(), line2.top(), line2.width() - tail - 8, line2.height()), gyCaseMeta(row), kitFont(12), kCasesGrey);
    int x = line2.right() - tail;
    if (tagW) paintCaseSection(p, QPoint(x, line2.center().y()), row);
    x += tagW;
    p.setFont(lucideFont(11));
    p.setPen(kCasesGrey);
    p.drawText(QRect(x, line2.top(), 14, line2.height()), Qt::AlignCenter, lucideGlyph(kCasesCalendarGlyph));
    paintGyText(p, QRect(x + 16, line2.top(), dueW + 1, line2.height()), caseDue(row), dueFont, caseDueColor(row));
}

} // namespace zelto
