/*
 * Shows a user's location records as a scrolling list of days and place groups, with filter chips
 * and, when the view is wide and has positions, a map beside it. _load fetches one page,
 * _mergeDays joins it to the days already held, and rebuild turns the whole state into keyed rows
 * for the model. The delegate measures and paints the day, group and note rows, while the
 * remaining content rows hold real widgets owned by the view. Taps, filters and scrolling change
 * the state and lead back to rebuild or _load. A generation number decides which of several
 * overlapping loads may still write its result.
 */
#include "zelto/widgets/location_history.h"

#include "zelto/core/api.h"
#include "zelto/core/format.h"
#include "zelto/core/location.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/location_log.h"
#include "zelto/widgets/zelto_map.h"

#include "framework/keyed_list_model.h"
#include "framework/task.h"
#include "orvane_lang_picker/flags.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

using json_fields::at;
using json_fields::has;

// Country codes drawn as a flag picture by paintFlag; other codes become a small text badge.
const QStringList kHistFlagCodes = {"jp", "br", "us", "gb", "ph", "cn", "vn", "es", "mm", "bd"};
const QColor kHistRed(0xDC, 0x26, 0x26);

QString histRecordCount(qint64 n) {
    const QString c = QString::number(n);
    return zelto::tr(c + " registro(s)", c + "件", c + " record(s)");
}

// Reads a coordinate through its text form and gives 0 when that does not parse. Callers test
// histHasPosition first, since 0 is also a real coordinate.
double histCoord(const Json &v) {
    bool ok = false;
    const double d = asStr(v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

// A record marked ip_only counts as having no position even if it carries coordinates. Otherwise
// both lat and lng must be present and not null.
bool histHasPosition(const Json &g) {
    return !asBool(at(g, "ip_only")) && has(g, "lat") && !at(g, "lat").is_null() && has(g, "lng") &&
           !at(g, "lng").is_null();
}

// hours and minutes of a record time; "" when it does not parse.
QString histHm(const Json &v) {
    const auto t = parseLocationDateTime(asStr(v));
    return t ? t->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

// Makes one filter chip. The look follows `selected` at creation, so a changed selection needs new
// chips.
QPushButton *histChip(const QString &name, const QString &label, bool selected, std::function<void()> onTap) {
    auto *b = new QPushButton(label);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    const QFont font = kitFont(12, selected ? QFont::DemiBold : QFont::Normal);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet((selected ? QStringLiteral("QPushButton{background:#DBEAFE;color:#1D4ED8;border:1px solid #93C5FD;"
                                                "border-radius:14px;padding:4px 10px;%1}")
                               : QStringLiteral("QPushButton{background:white;color:#334155;border:1px solid #E2E8F0;"
                                                "border-radius:14px;padding:4px 10px;%1}"))
                         .arg(fontCss(font)));
    QObject::connect(b, &QPushButton::clicked, b, [b, onTap = std::move(onTap)] {
        // Qt has already toggled the checkable button when clicked arrives, so this puts it back.
        // Tapping the chip that is already selected leaves the filters as they are and the bar is
        // not rebuilt; without this line that chip would stay unchecked.
        b->setChecked(!b->isChecked());  // the view decides the selection on its rebuild
        onTap();
    });
    return b;
}

} // namespace

namespace history_rows {

namespace {

using json_fields::at;

const QColor kHistPanel(0xF8, 0xFA, 0xFC);
// Row geometry, in pixels.
constexpr int kSide = 12;            // the column's inset at both sides
constexpr int kRowPad = 10;          // a group row's padding above and below
constexpr int kCardRadius = 12;
constexpr int kFlagWidth = 22;
constexpr int kIconStep = 22;        // one platform icon and its gap
constexpr int kChevronWidth = 14;
constexpr int kItemLine = 20;        // one record line of an open group
constexpr int kItemPad = 6;
constexpr int kTimeColumn = 44;

// The title of a group: a fixed text for IP-only records, the place if there is one, else the text
// an empty LocationLogItem gives for its place.
QString groupTitle(const Json &g) {
    if (asBool(at(g, "ip_only")))
        return zelto::tr("Só pelo IP (sem posição aproximada)", "IP のみ（おおよその位置なし）", "IP only (no approximate position)");
    if (asStr(at(g, "place")).isEmpty()) return LocationLogItem(Json::object()).place();
    return asStr(at(g, "place"));
}

// Joins time span, country and count, as in "09:10–11:45 · Japan · 12 record(s)". When both ends
// fall in the same minute the time appears once, and a missing country is left out.
QString groupSubtitle(const Json &g) {
    QStringList sub;
    const QString from = histHm(at(g, "from"));
    const QString to = histHm(at(g, "to"));
    sub << (from == to ? from : from + "–" + to);
    if (!asStr(at(g, "country_name")).isEmpty()) sub << asStr(at(g, "country_name"));
    sub << histRecordCount(asInt(at(g, "count")));
    return sub.join(" · ");
}

QString itemText(const Json &it) {
    QString text = locPlatformLabel(asStr(at(it, "os"))) + " · " + locAppLabel(asStr(at(it, "app")));
    if (asStr(at(it, "policy")) == u"company") text += " · " + zelto::tr("política da empresa", "会社のポリシー", "company policy");
    return text;
}

// The first three platform values of a group.
QStringList groupPlatforms(const Json &g) {
    QStringList out;
    for (const Json &p : asList(at(g, "platforms"))) {
        if (out.size() >= 3) break;
        out << asStr(p);
    }
    return out;
}

// `text` broken into at most `maxLines` lines of `width`, the last one elided when more would follow.
QStringList clampLines(const QString &text, const QFont &font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(width, 1));
        if (lines.size() == maxLines - 1) {
            // The last permitted line takes the entire rest of the text and not just what the
            // layout put on it, so the ellipsis appears exactly when something is cut off. With
            // two lines allowed, a title that needs three shows its first line and then the
            // remainder, elided.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, std::max(width, 1));
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // At least one line comes back, so a row's height includes a title line even for empty text.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

} // namespace

// One row of the list. Day and group rows are painted; the others show one
// of the view's widgets.
struct Row {
    enum Kind { Widget, Day, Group, Retention, End };
    Kind kind = Widget;
    QString key;
    QString identity;  // a group's "<date>#<i>"
    Json group;        // a group's map
    QString text;      // a day's header, the retention note, a widget row's content mark
    QString side;      // a day's record count
    bool open = false;
    bool first = false;  // a group's place in its day's card
    bool last = false;
    bool operator==(const Row &) const = default;
};

// Holds the rows for the list. The key is available under UserRole, and DisplayRole gives a
// group's title or the row's text, though the delegate paints from the Row itself.
class RowModel : public framework::KeyedListModel<Row> {
public:
    explicit RowModel(QObject *parent)
        : KeyedListModel([](const Row &r) { return r.key; },
                         [](const Row &r, int role) -> QVariant {
                             if (role == Qt::UserRole) return r.key;
                             if (role != Qt::DisplayRole) return {};
                             return r.kind == Row::Group ? groupTitle(r.group) : r.text;
                         },
                         parent) {}
};

// The list view: a pointing hand over the group rows, the paging signals of its scroll bar.
class RowList : public QListView {
public:
    // Without mouse tracking, moves arrive only while a button is pressed and the cursor would not
    // follow the hover.
    explicit RowList(QWidget *parent) : QListView(parent) { setMouseTracking(true); }
    // Lays the rows out now, so the scroll range is that of the rows shown.
    void layoutNow() { executeDelayedItemsLayout(); }

protected:
    void mouseMoveEvent(QMouseEvent *e) override {
        const QModelIndex i = indexAt(e->position().toPoint());
        const auto *m = static_cast<const RowModel *>(model());
        viewport()->setCursor(i.isValid() && m->at(i.row()).kind == Row::Group ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QListView::mouseMoveEvent(e);
    }
};

// Measures and paints the rows. Size, painting and tooltip areas go through the same helpers below
// (headHeight, titleWidth, iconRect), so a change to the geometry belongs there; changing one user
// alone would move the text away from its row or the tooltip away from its icon.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(LocationHistoryView *view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const Row &r = row(index);
        // The width comes from the viewport and not from the style option, because heights depend
        // on how text wraps in the column that will be shown. The height of 10 in the next line is
        // a filler, as column uses it for nothing but the result's own height.
        const int width = view_->list_->viewport()->width();
        const QRect col = view_->column(QRect(0, 0, width, 10));
        switch (r.kind) {
        case Row::Widget: {
            QWidget *w = view_->rowWidget(r.key);
            if (!w) return {width, 0};
            // A wrapping widget may need more height than its size hint says at this width, so the
            // larger of the two counts.
            const int h = std::max(w->hasHeightForWidth() ? w->heightForWidth(col.width()) : 0, w->sizeHint().height());
            return {width, h + pad(r).top() + pad(r).bottom()};
        }
        case Row::Day: return {width, 34};
        case Row::Group: return {width, groupHeight(r, col.width())};
        case Row::Retention: {
            // Measures the wrapped note in a box tall enough for it. The extra 16 pixels are the 8
            // above and 8 below that paint leaves free.
            const QRect box = QFontMetrics(kitFont(11)).boundingRect(QRect(0, 0, col.width(), 1000), Qt::TextWordWrap, r.text);
            return {width, box.height() + 16};
        }
        case Row::End: return {width, 28};
        }
        return {width, 0};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Row &r = row(index);
        const QRect col = view_->column(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        switch (r.kind) {
        case Row::Day: paintDay(*p, col, r); break;
        case Row::Group: paintGroup(*p, col, r); break;
        case Row::Retention:
            p->setFont(kitFont(11));
            p->setPen(palette::kSlateLight);
            p->drawText(col.adjusted(0, 8, 0, -8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, r.text);
            break;
        default: break;
        }
        p->restore();
    }

    // Qt positions index widgets through this call. The margins removed here are those sizeHint
    // added, so the widget gets exactly the height it was measured for.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Row &r = row(index);
        editor->setGeometry(view_->column(option.rect).marginsRemoved(pad(r)));
    }

    // The view keeps its widget rows: a row leaving the list hides its widget.
    void destroyEditor(QWidget *editor, const QModelIndex &) const override {
        // The base implementation would delete the widget. Hiding and reparenting it keeps it for
        // the next time its row appears.
        editor->hide();
        editor->setParent(view_);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *itemView, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        const Row &r = row(index);
        // The icon areas are computed from the row's rectangle just as paintGroup does, so the
        // tooltip names the icon under the pointer. Elsewhere on the row the default handling
        // applies.
        if (event->type() == QEvent::ToolTip && r.kind == Row::Group) {
            const QStringList platforms = groupPlatforms(r.group);
            const QRect head = headRect(view_->column(option.rect), r);
            for (int i = 0; i < platforms.size(); ++i)
                if (iconRect(head, r, i).contains(event->pos())) {
                    QToolTip::showText(event->globalPos(), locPlatformLabel(platforms[i]), itemView);
                    return true;
                }
        }
        return QStyledItemDelegate::helpEvent(event, itemView, option, index);
    }

private:
    static const Row &row(const QModelIndex &index) {
        return static_cast<const RowModel *>(index.model())->at(index.row());
    }
    static QMargins pad(const Row &r) {
        if (r.key == u"filters") return {0, 8, 0, 4};
        if (r.key == u"header") return {0, 0, 0, 4};
        return {0, 4, 0, 4};
    }
    static QFont titleFont() { return kitFont(13, QFont::DemiBold); }
    // Space kept free at the right for icons and chevron. Three platforms and a count of 5 take 3
    // * 22 + 14 + 6 = 86 pixels; one platform with a single record takes 22.
    static int rightWidth(const Row &r) {
        return int(groupPlatforms(r.group).size()) * kIconStep + (asInt(at(r.group, "count")) > 1 ? kChevronWidth + 6 : 0);
    }
    // Inset, 26 pixels for the flag or code badge, and a gap: the text starts at 48.
    static int textLeft() { return kSide + 26 + 10; }
    // In a card 360 wide with 86 pixels used at the right, the title gets 360 - 48 - 12 - 86 - 4 =
    // 210.
    static int titleWidth(const Row &r, int cardWidth) { return cardWidth - textLeft() - kSide - rightWidth(r) - 4; }
    // Height of the closed part of a group: padding, one or two title lines, a gap of 2, the
    // subtitle line and padding again. It wraps the title with the same font, width and limit as
    // paintGroup.
    static int headHeight(const Row &r, int cardWidth) {
        const int lines = int(clampLines(groupTitle(r.group), titleFont(), titleWidth(r, cardWidth), 2).size());
        return kRowPad + lines * QFontMetrics(titleFont()).lineSpacing() + 2 + QFontMetrics(kitFont(11)).lineSpacing() + kRowPad;
    }
    // An open group adds its record lines and the panel's padding, so five records add 2 * 6 + 5 *
    // 20 = 112 pixels. paintGroup builds its panel from the same sum.
    static int groupHeight(const Row &r, int cardWidth) {
        int h = headHeight(r, cardWidth);
        if (r.open) h += 2 * kItemPad + int(asList(at(r.group, "items")).size()) * kItemLine;
        return h;
    }
    static QRect headRect(const QRect &card, const Row &r) {
        return QRect(card.left(), card.top(), card.width(), headHeight(r, card.width()));
    }
    // Icons are right-aligned before the chevron, counted from the left. With three of them, icon
    // 0 starts 62 pixels before `right` and icon 2 starts 18 before it, each 18 wide with a gap of
    // 4.
    static QRect iconRect(const QRect &head, const Row &r, int i) {
        const int right = head.right() - kSide - (asInt(at(r.group, "count")) > 1 ? kChevronWidth + 6 : 0);
        const int n = int(groupPlatforms(r.group).size());
        return QRect(right - (n - i) * kIconStep + 4, head.center().y() - 9, 18, 18);
    }

    void paintDay(QPainter &p, const QRect &col, const Row &r) const {
        const QRect line = col.adjusted(0, 12, 0, -4);
        p.setFont(kitFont(11));
        p.setPen(palette::kSlateLight);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, r.side);
        // The count is measured while its small font is still set on the painter; after the font
        // change below, the width would be that of the larger header font.
        const int sideWidth = QFontMetrics(p.font()).horizontalAdvance(r.side) + 8;
        p.setFont(kitFont(13, QFont::DemiBold));
        p.setPen(palette::kInk);
        p.drawText(line.adjusted(0, 0, -sideWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(r.text, Qt::ElideRight, line.width() - sideWidth));
    }

    void paintFlag(QPainter &p, QPoint at, const QString &countryCode) const {
        const QString code = countryCode.toLower();
        // A known code gets its flag on a shape one pixel larger, which shows as a thin outline.
        // Flag and outline together are 24 wide, within the 26 that textLeft reserves.
        if (kHistFlagCodes.contains(code)) {
            const QRectF box(QPointF(at) + QPointF(1, 1), QSizeF(kFlagWidth, orvane_lang_picker::OrvaneFlag::heightFor(kFlagWidth)));
            QPainterPath outline;
            outline.addRoundedRect(box.adjusted(-1, -1, 1, 1), 4, 4);
            p.fillPath(outline, QColor(0x0F, 0x17, 0x2A, 0x38));
            QPainterPath clip;
            clip.addRoundedRect(box, 3, 3);
            p.save();
            // Intersecting keeps the clip already set on the painter; replacing it would let the
            // flag draw outside the area being repainted.
            p.setClipPath(clip, Qt::IntersectClip);
            orvane_lang_picker::paintFlag(p, box, code);
            p.restore();
            return;
        }
        const QRect box(at, QSize(26, 18));
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        p.fillPath(path, palette::kBorder);
        p.setFont(kitFont(10, QFont::Bold));
        p.setPen(palette::kSlate);
        p.drawText(box, Qt::AlignCenter, code.isEmpty() ? QStringLiteral("?") : code.toUpper());
    }

    void paintGroup(QPainter &p, const QRect &card, const Row &r) const {
        // The day's card: rounded at its first and last group, one divider between groups.
        p.save();
        p.setClipRect(card.adjusted(-1, 0, 1, 0));
        // Sides that meet another group are pushed 24 pixels beyond the row, so their rounded
        // corners fall outside the clip and straight edges remain. A middle row from 100 to 150
        // draws a shape from 76 to 174, whose corners end at 88 and begin again at 162.
        const QRectF shape = QRectF(card).adjusted(0.5, r.first ? 0.5 : -kCardRadius * 2, -0.5, r.last ? -0.5 : kCardRadius * 2);
        QPainterPath path;
        path.addRoundedRect(shape, kCardRadius, kCardRadius);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(palette::kBorder, 1));
        p.drawPath(path);
        if (!r.first) p.drawLine(QPointF(card.left() + 0.5, card.top() + 0.5), QPointF(card.right() - 0.5, card.top() + 0.5));
        p.restore();

        const QRect head = headRect(card, r);
        paintFlag(p, QPoint(card.left() + kSide, head.top() + kRowPad + 1), asStr(at(r.group, "country_code")));
        const int x = card.left() + textLeft();
        const int tw = titleWidth(r, card.width());
        int y = head.top() + kRowPad;
        p.setFont(titleFont());
        p.setPen(palette::kInk);
        const QFontMetrics tm(p.font());
        // These are the lines headHeight counted, so the subtitle below them ends within the row.
        for (const QString &line : clampLines(groupTitle(r.group), p.font(), tw, 2)) {
            p.drawText(QRect(x, y, tw, tm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += tm.lineSpacing();
        }
        y += 2;
        p.setFont(kitFont(11));
        p.setPen(palette::kSlateLight);
        const QFontMetrics sm(p.font());
        p.drawText(QRect(x, y, tw, sm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(groupSubtitle(r.group), Qt::ElideRight, tw));

        const QStringList platforms = groupPlatforms(r.group);
        p.setFont(lucideFont(15));
        p.setPen(palette::kSlate);
        for (int i = 0; i < platforms.size(); ++i)
            p.drawText(iconRect(head, r, i), Qt::AlignCenter, lucideGlyph(locPlatformIcon(platforms[i])));
        // The chevron appears for groups with more than one record, the same condition under which
        // tapGroup opens a group.
        if (asInt(at(r.group, "count")) > 1) {
            const QRect chev(head.right() - kSide - kChevronWidth, head.center().y() - 9, kChevronWidth, 18);
            p.setFont(kitFont(12));
            p.drawText(chev, Qt::AlignCenter, r.open ? QStringLiteral("▴") : QStringLiteral("▾"));
        }
        if (!r.open) return;

        const Json &items = asList(at(r.group, "items"));
        // QRect::bottom() is the last row inside the rectangle, so the panel starts one pixel
        // below it. The panel is one pixel narrower at both sides to leave the card's border
        // visible.
        const QRect panel(card.left() + 1, head.bottom() + 1, card.width() - 2, 2 * kItemPad + int(items.size()) * kItemLine);
        p.save();
        QPainterPath panelPath;
        // In the day's last group the panel's radius is one less than the card's, so it follows
        // the rounded border from inside. In other groups it has square corners and runs past the
        // clip.
        panelPath.addRoundedRect(QRectF(panel).adjusted(0, 0, 0, r.last ? -0.5 : kCardRadius), r.last ? kCardRadius - 1 : 0,
                                 r.last ? kCardRadius - 1 : 0);
        p.setClipRect(panel);
        p.fillPath(panelPath, kHistPanel);
        p.restore();
        int line = panel.top() + kItemPad;
        for (const Json &it : items) {
            const QRect l(panel.left() + kSide - 1, line, panel.width() - 2 * kSide, kItemLine);
            p.setFont(kitFont(12));
            p.setPen(palette::kSlate);
            p.drawText(QRect(l.left(), l.top(), kTimeColumn, l.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       histHm(at(it, "created_at")));
            p.setFont(lucideFont(13));
            p.drawText(QRect(l.left() + kTimeColumn, l.top(), 18, l.height()), Qt::AlignCenter,
                       lucideGlyph(locPlatformIcon(asStr(at(it, "os")))));
            p.setFont(kitFont(12));
            p.setPen(palette::kInk);
            // Time column of 44, then 24 for the icon and its gap: the text starts 68 pixels into
            // the line and is elided at the line's end.
            const int tx = l.left() + kTimeColumn + 24;
            p.drawText(QRect(tx, l.top(), l.right() - tx, l.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(p.font()).elidedText(itemText(it), Qt::ElideRight, l.right() - tx));
            line += kItemLine;
        }
    }

    LocationHistoryView *view_;
};

} // namespace history_rows


// Builds the hidden map, the list and the reusable widget rows, then fills the list and starts the
// first load. The header, if given, becomes a child of this view, and without onDeleteAll there is
// no delete row.
LocationHistoryView::LocationHistoryView(std::optional<qint64> userId, std::function<QCoro::Task<void>()> onDeleteAll,
                                         QWidget *header, QWidget *parent)
    : QWidget(parent), userId_(userId), onDeleteAll_(std::move(onDeleteAll)), header_(header) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    map_ = new ZeltoMap(ZeltoMap::Inputs{});
    map_->setCornerRadius(14);
    map_->setObjectName(QStringLiteral("history-map"));
    map_->hide();
    auto *mapBox = new QWidget;
    auto *mapMargin = new QVBoxLayout(mapBox);
    mapMargin->setContentsMargins(12, 12, 12, 12);
    mapMargin->addWidget(map_);
    mapBox->hide();

    list_ = new history_rows::RowList(this);
    list_->setObjectName(QStringLiteral("loc-history"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(24);
    // Adjust lays the rows out again when the list is resized, which is needed because their
    // heights depend on the width.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // With uniform sizes Qt would give the rows one measured size, but these rows differ in
    // height.
    list_->setUniformItemSizes(false);
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(pal);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new history_rows::RowModel(this);
    delegate_ = new history_rows::RowDelegate(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid()) return;
        const history_rows::Row &r = model_->at(index.row());
        if (r.kind == history_rows::Row::Group) tapGroup(r.identity);
    });
    row->addWidget(mapBox, 1);
    row->addWidget(list_, 0);

    // The widget rows, made once; a row leaving the list hands its widget back to the view.
    if (header_) {
        header_->setParent(this);
        header_->hide();
    }
    filters_ = new QWidget(this);
    filters_->setObjectName(QStringLiteral("loc-history-filters"));
    filters_->setAutoFillBackground(true);
    QPalette band = filters_->palette();
    band.setColor(QPalette::Window, Qt::white);
    filters_->setPalette(band);
    auto *bandColumn = new QVBoxLayout(filters_);
    bandColumn->setContentsMargins(0, 0, 0, 0);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("loc-history-error"));
    errorLabel_->setFont(kitFont(13));
    errorLabel_->setWordWrap(true);
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, kHistRed);
    errorLabel_->setPalette(red);
    // Wraps a child in a box that centres it, as a widget row is stretched to the whole column.
    auto centred = [this](QWidget *child, const char *name) {
        auto *box = new QWidget(this);
        box->setObjectName(QString::fromLatin1(name));
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(child);
        h->addStretch(1);
        return box;
    };
    spinner_ = centred(new Spinner(22), "loc-history-spinner");
    more_ = centred(new Spinner(16), "loc-history-more");
    empty_ = new EmptyState(zelto::tr("Sem registros neste período.", "この期間の記録はありません。", "No records in this period."),
                            lucide::kPin, nullptr, this);
    empty_->setObjectName(QStringLiteral("loc-history-empty"));
    deleteRow_ = new QWidget(this);
    auto *delRow = new QHBoxLayout(deleteRow_);
    delRow->setContentsMargins(0, 0, 0, 0);
    auto *del = new QPushButton(lucideIcon(lucide::kTrash, kHistRed, 16),
                                zelto::tr("Apagar meu histórico", "自分の履歴を削除", "Delete my history"));
    del->setObjectName(QStringLiteral("loc-history-delete"));
    del->setCursor(Qt::PointingHandCursor);
    del->setStyleSheet(QStringLiteral("QPushButton{color:#DC2626;background:#FEF2F2;border:none;border-radius:10px;"
                                      "padding:8px 14px;}"));
    connect(del, &QPushButton::clicked, this, [this] { runDelete(); });
    delRow->addWidget(del);
    delRow->addStretch(1);
    for (QWidget *w : {filters_, static_cast<QWidget *>(errorLabel_), spinner_, more_, empty_, deleteRow_}) {
        w->hide();
        // The filter notices when a row widget's own layout changes, so that its row can be
        // measured again.
        w->installEventFilter(this);
    }
    if (header_) header_->installEventFilter(this);

    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    // The range changes when rows come or go or the view is resized, and then the shown rows may
    // no longer fill the view.
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreIfShort(); });
    rebuild();
    framework::detach(_load(), QStringLiteral("location history"));
}

LocationHistoryView::~LocationHistoryView() {
    // The list goes first: it must not hand its widget rows back to a view being destroyed.
    list_->setItemDelegate(nullptr);
    // Widgets sitting in rows are children of the list's viewport and are deleted along with it.
    // Those not shown at the time are children of this view and go with it.
    delete list_;
}

QListView *LocationHistoryView::list() const { return list_; }

// A LayoutRequest means a row widget wants another size. The size hint signal makes the list lay
// its rows out again, so naming row 0 is enough whichever widget changed.
bool LocationHistoryView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest && model_->count() > 0) emit delegate_->sizeHintChanged(model_->index(0));
    return QWidget::eventFilter(watched, event);
}

QStringList LocationHistoryView::rowKeys() const {
    QStringList keys;
    for (const history_rows::Row &r : model_->items()) keys << r.key;
    return keys;
}

// Maps a row key to its widget. Null means the row is painted by the delegate, or that no header
// was given.
QWidget *LocationHistoryView::rowWidget(const QString &key) const {
    if (key == u"header") return header_;
    if (key == u"filters") return filters_;
    if (key == u"error") return errorLabel_;
    if (key == u"spinner") return spinner_;
    if (key == u"empty") return empty_;
    if (key == u"more") return more_;
    if (key == u"delete") return deleteRow_;
    return nullptr;
}

// The part of a row that holds content. In centred mode it is at most 820 wide: a row of 1000
// gives a column starting at 90, and the inset of 12 at both sides leaves 796.
QRect LocationHistoryView::column(const QRect &row) const {
    QRect col = row;
    if (centred_ && col.width() > 820) col = QRect(row.left() + (row.width() - 820) / 2, row.top(), 820, row.height());
    return col.adjusted(history_rows::kSide, 0, -history_rows::kSide, 0);
}

// Appends a page to the days held, joining it where the page break cut a day or a group. Just the
// last held day is compared with an arriving one, so pages must arrive in list order. If the list
// ends with a day of 8 records whose last group has 3, and the page continues that day with 5
// records starting with 2 of the same group, the outcome is one day of 13 with that group at 5.
void LocationHistoryView::_mergeDays(Json &days, const Json &newDays) {
    if (!days.is_array()) days = Json::array();
    for (const Json &nd : asList(newDays)) {
        if (!nd.is_object()) continue;
        if (days.empty() || at(days.back(), "date") != at(nd, "date")) {
            days.push_back(nd);
            continue;
        }
        Json &last = days.back();
        Json oldGroups = asList(at(last, "groups"));
        Json newGroups = asList(at(nd, "groups"));
        // A group was split by the page break when the keys on both sides are equal. The
        // continuation is folded into the old group and removed from the new ones, so that it is
        // not appended a second time below.
        if (!oldGroups.empty() && !newGroups.empty() && at(oldGroups.back(), "key") == at(newGroups.front(), "key")) {
            Json &g = oldGroups.back();
            const Json cont = newGroups.front();
            newGroups.erase(newGroups.begin());
            g["count"] = asInt(at(g, "count")) + asInt(at(cont, "count"));
            // `from` is taken from the continuation while `to` stays, which relies on the list
            // running from newer to older records.
            g["from"] = at(cont, "from");
            Json items = asList(at(g, "items"));
            for (const Json &it : asList(at(cont, "items"))) items.push_back(it);
            g["items"] = items;
            Json platforms = Json::array();
            // Keeps each platform once in order of first appearance, so the icons of the earlier
            // page keep their places.
            auto addPlatform = [&platforms](const Json &p) {
                if (std::find(platforms.begin(), platforms.end(), p) == platforms.end()) platforms.push_back(p);
            };
            for (const Json &p : asList(at(g, "platforms"))) addPlatform(p);
            for (const Json &p : asList(at(cont, "platforms"))) addPlatform(p);
            g["platforms"] = platforms;
        }
        for (const Json &g : newGroups) oldGroups.push_back(g);
        const qint64 count = asInt(at(last, "count")) + asInt(at(nd, "count"));
        // The groups were edited as a copy, so they have to be written back to the day.
        last["groups"] = oldGroups;
        last["count"] = count;
    }
}

// Collects one pin per place key across the days. A place visited repeatedly takes its position
// and name from its first group in the list; groups without a position are skipped.
QList<MapPin> LocationHistoryView::_placePins(const Json &days) {
    QList<MapPin> pins;
    QSet<QString> seen;
    for (const Json &d : asList(days)) {
        for (const Json &g : asList(at(d, "groups"))) {
            if (!g.is_object() || !histHasPosition(g)) continue;
            const QString key = asStr(at(g, "key"));
            if (seen.contains(key)) continue;
            seen.insert(key);
            MapPin pin;
            pin.id = key;
            pin.point = map::LatLng{histCoord(at(g, "lat")), histCoord(at(g, "lng"))};
            pin.name = asStr(at(g, "place"));
            pin.active = true;
            pin.isPlace = true;
            pins << pin;
        }
    }
    return pins;
}

// Fetches the first page, or with `more` the page at the stored cursor. A QCoro task starts
// running at the call, so loading_ is set before the caller continues and a second request for
// more returns at once.
QCoro::Task<void> LocationHistoryView::_load(bool more) {
    // A first page may start while a load runs (a filter change): the generation drops the older one.
    if (more && (!next_ || loading_)) co_return;
    // After a failed first page under other filters, the cursor still belongs to the shown days:
    // continuing them would mix two lists, so those filters start from their first page.
    const QStringList filters{period_, platform_, app_};
    if (more && filters != shownFilters_) more = false;
    // Each load takes the next number. If load 4 is still waiting when a filter change starts load
    // 5, the reply to 4 finds the numbers unequal and is dropped, whichever arrives first.
    const int gen = ++generation_;
    loading_ = true;
    if (!more) error_.clear();
    rebuild();
    QPointer<LocationHistoryView> self(this);
    // The cursor is copied before the wait; without one, the request asks for the first page.
    std::optional<Json> cont = more ? next_ : std::nullopt;
    try {
        auto call = LocationApi::historyDays(app_, cont, period_, platform_, userId_);
        const Json reply = co_await std::move(call);
        // The view may be gone after the wait, so this test has to come before any member is used.
        if (!self || self->generation_ != gen) co_return;
        // The old days are dropped only once the new first page has arrived, so they stay visible
        // during the load and after a failure.
        if (!more) days_ = Json::array();
        Json newDays = Json::array();
        for (const Json &d : asList(at(reply, "days")))
            if (d.is_object()) newDays.push_back(d);
        _mergeDays(days_, newDays);
        const Json &facets = asMap(at(reply, "facets"));
        platformFacets_ = Json::array();
        for (const Json &f : asList(at(facets, "platforms")))
            if (f.is_object()) platformFacets_.push_back(f);
        appFacets_ = Json::array();
        for (const Json &f : asList(at(facets, "apps")))
            if (f.is_object()) appFacets_.push_back(f);
        const Json &nx = at(reply, "next");
        // A reply without a cursor object ends the list: the "more" row disappears and paging
        // stops.
        next_ = nx.is_object() ? std::optional<Json>(nx) : std::nullopt;
        retentionDays_ = static_cast<int>(asInt(at(reply, "retention_days"), 30));
        // Records the filters this request was made with, for the comparison at the start of the
        // next page load.
        shownFilters_ = filters;
        loaded_ = true;
    } catch (const ApiException &e) {
        if (!self || self->generation_ != gen) co_return;
        // The message in the server's reply is preferred; the exception's own text is used when
        // that is empty.
        const QString m = asStr(at(e.body, "message"));
        error_ = m.isEmpty() ? e.message : m;
    } catch (const std::exception &) {
        if (!self || self->generation_ != gen) co_return;
        error_ = zelto::tr("Não foi possível carregar.", "読み込めませんでした。", "Could not load.");
    }
    // Dropped loads have returned before this point, so an older one cannot clear the flag while a
    // newer one is running.
    loading_ = false;
    rebuild();
    loadMoreIfShort();
}

// Changes the filters that are given and reloads. nullopt leaves a filter as it is, while an empty
// string removes it.
void LocationHistoryView::_set(std::optional<QString> period, std::optional<QString> platform,
                               std::optional<QString> app) {
    if (period) period_ = *period;
    if (platform) platform_ = *platform;
    if (app) app_ = *app;
    // Open groups are remembered by date and position, and under other filters the same position
    // can be another group.
    expanded_.clear();
    rebuild();
    framework::detach(_load(), QStringLiteral("location history"));
}

// Starts the next page when the scroll position comes within kPageAhead of the end. loading_ keeps
// the many value changes of one scroll from starting several loads.
void LocationHistoryView::onScroll() {
    QScrollBar *bar = list_->verticalScrollBar();
    if (next_ && !loading_ && bar->value() > bar->maximum() - kPageAhead)
        framework::detach(_load(true), QStringLiteral("location history page"));
}

// A page that does not fill the view leaves nothing to scroll: load on until it does. Not after a
// failed load: that would retry at once, again and again; a scroll or a refresh tries again.
void LocationHistoryView::loadMoreIfShort() {
    if (!next_ || loading_ || !isVisible() || !error_.isEmpty()) return;
    // Item layout is delayed by Qt, so the scroll range would still describe the previous rows.
    list_->layoutNow();
    // Laying out can change the range and enter this method again. If that already started a load,
    // loading_ is set and the call here returns without a second request.
    if (list_->verticalScrollBar()->maximum() <= 0)
        framework::detach(_load(true), QStringLiteral("location history page"));
}

bool LocationHistoryView::mapShown() const { return wideShown_; }

bool LocationHistoryView::headerShown() const { return header_ && !wideShown_ && model_->rowOf(QStringLiteral("header")) >= 0; }

// The view has three layouts: map beside the list, a centred column when it is wide but has no
// pins, and a plain column. Crossing between them needs a rebuild. Within the map layout just the
// list's width follows, at 40 percent between 380 and 540: 1200 gives 480, and 1400 gives 540.
void LocationHistoryView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom && !_placePins(days_).isEmpty();
    const bool centred = !wide && width() >= kWideFrom;
    if (wide != wideShown_ || centred != centred_) rebuild();
    else if (wideShown_) list_->setFixedWidth(std::clamp(int(0.4 * width()), 380, 540));
}

// Handles a tap on a group. The identity is split at its last '#', so "<date>#2" means index 2 in
// that date's groups. A group of several records opens or closes, and a group with a position also
// moves the map's focus, even if it has a single record.
void LocationHistoryView::tapGroup(const QString &identity) {
    const int hash = identity.lastIndexOf(u'#');
    if (hash < 0) return;
    const QString date = identity.left(hash);
    const int index = identity.mid(hash + 1).toInt();
    for (const Json &d : asList(days_)) {
        if (asStr(at(d, "date")) != date) continue;
        const Json &groups = asList(at(d, "groups"));
        if (index < 0 || index >= int(groups.size())) return;
        const Json &g = groups[std::size_t(index)];
        if (asInt(at(g, "count")) > 1) {
            if (expanded_.contains(identity)) expanded_.remove(identity);
            else expanded_.insert(identity);
        }
        if (histHasPosition(g)) focus_ = map::LatLng{histCoord(at(g, "lat")), histCoord(at(g, "lng"))};
        // The identity may refer to a row of the model, whose rows rebuild replaces, so it must
        // not be read after this call.
        rebuild();
        return;
    }
}

void LocationHistoryView::rebuildFilters() {
    // The old chips go later: the tapped chip may be the one whose tap rebuilds.
    if (filterChips_) {
        // Hiding takes the old chips out of the layout at once; deletion waits for the event loop.
        filterChips_->hide();
        filterChips_->deleteLater();
    }
    filterChips_ = new QWidget;
    filters_->layout()->addWidget(filterChips_);
    auto *col = new QVBoxLayout(filterChips_);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    auto addRow = [col](QList<QWidget *> chips, QWidget *trailing = nullptr) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        for (QWidget *c : chips) row->addWidget(c);
        row->addStretch(1);
        if (trailing) row->addWidget(trailing);
        col->addLayout(row);
    };
    QList<QWidget *> periods;
    const QList<std::pair<QString, QString>> periodChips = {
        {QStringLiteral("today"), zelto::tr("Hoje", "今日", "Today")},
        {QStringLiteral("7d"), zelto::tr("7 dias", "7日間", "7 days")},
        {QStringLiteral("30d"), zelto::tr("30 dias", "30日間", "30 days")},
    };
    // The handler keeps its own copy of the value, as the list of chips ends with this call.
    for (const auto &[value, label] : periodChips)
        periods << histChip("loc-p-" + value, label, period_ == value, [this, v = value] { _set(v); });
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("loc-history-refresh"));
    refresh->setIcon(lucideIcon(lucide::kRotateCcw, palette::kSlate, 16));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this,
            [this] { framework::detach(_load(), QStringLiteral("location history")); });
    addRow(periods, refresh);

    // Adds one row of chips for platforms or apps; `platform` decides which filter a tap changes.
    auto facetRow = [&](const Json &facets, const QString &selected, const QString &prefix, const QString &allLabel,
                        QString (*label)(const QString &), bool platform) {
        // A single choice is not worth a row, but with a filter set the row stays. Otherwise the
        // user would have no chip to remove that filter.
        if (facets.size() < 2 && selected.isEmpty()) return;
        QList<QWidget *> chips;
        chips << histChip(prefix, allLabel, selected.isEmpty(), [this, platform] {
            if (platform) _set(std::nullopt, QString());
            else _set(std::nullopt, std::nullopt, QString());
        });
        for (const Json &f : facets) {
            const QString id = asStr(at(f, "id"));
            chips << histChip(prefix + id, label(id) + " · " + QString::number(asInt(at(f, "count"))), selected == id,
                              [this, id, platform] {
                                  if (platform) _set(std::nullopt, id);
                                  else _set(std::nullopt, std::nullopt, id);
                              });
        }
        addRow(chips);
    };
    facetRow(platformFacets_, platform_, QStringLiteral("loc-d-"),
             zelto::tr("Todos os aparelhos", "すべての端末", "All devices"), locPlatformLabel, true);
    facetRow(appFacets_, app_, QStringLiteral("loc-a-"), zelto::tr("Todos os apps", "すべてのアプリ", "All apps"), locAppLabel,
             false);
}

// Derives the rows, the widgets' content and the layout mode from the current state. It is called
// after each change and keeps no history of its own, so new state that affects the display has to
// be read here.
void LocationHistoryView::rebuild() {
    // Pins are gathered only when the view is wide enough for a map, and the map appears only if
    // there are some.
    const QList<MapPin> pins = width() >= kWideFrom ? _placePins(days_) : QList<MapPin>{};
    wideShown_ = !pins.isEmpty();
    centred_ = !wideShown_ && width() >= kWideFrom;

    // The filter bar is rebuilt only when what it shows changed.
    const QString filterMark = period_ + "|" + platform_ + "|" + app_ + "|" +
                               QString::fromStdString(platformFacets_.dump() + appFacets_.dump());
    const bool filtersChanged = !filterChips_ || filters_->property("mark").toString() != filterMark;
    if (filtersChanged) {
        rebuildFilters();
        filters_->setProperty("mark", filterMark);
    }
    errorLabel_->setText(error_);
    const QString n = QString::number(retentionDays_);

    QList<history_rows::Row> rows;
    // The mark goes into the row's text, which makes the row compare unequal to its earlier self
    // when the widget's content has changed.
    auto widgetRow = [&rows](const char *key, const QString &mark = {}) {
        history_rows::Row r;
        r.key = QString::fromLatin1(key);
        r.text = mark;
        rows << r;
    };
    if (header_ && !wideShown_) widgetRow("header");
    widgetRow("filters", filterMark);
    if (!error_.isEmpty()) widgetRow("error", error_);
    // The spinner stands for the time before the first successful load. Later loads leave the
    // present days in place, and an error takes the spinner's place.
    if (!loaded_ && error_.isEmpty()) widgetRow("spinner");
    if (loaded_ && days_.empty() && error_.isEmpty()) widgetRow("empty");
    QSet<QString> used;
    for (const Json &d : asList(days_)) {
        const QString dateText = asStr(at(d, "date"));
        if (used.contains("day:" + dateText)) continue;  // a date the server sent twice: its first day stands
        used.insert("day:" + dateText);
        history_rows::Row day;
        day.kind = history_rows::Row::Day;
        day.key = "day:" + dateText;
        const auto parsed = parseLocationDateTime(dateText);
        day.text = parsed ? dayHeader(*parsed) : dateText;
        day.side = histRecordCount(asInt(at(d, "count")));
        rows << day;
        QList<history_rows::Row> groups;
        int i = 0;
        for (const Json &g : asList(at(d, "groups"))) {
            if (!g.is_object()) continue;
            history_rows::Row r;
            r.kind = history_rows::Row::Group;
            // Further pages only extend a day's last group or append after it, so an identity
            // keeps naming the same group and open groups stay open while paging.
            r.identity = dateText + "#" + QString::number(i++);
            r.key = "group:" + r.identity;
            r.group = g;
            r.open = expanded_.contains(r.identity);
            groups << r;
        }
        // The only group of a day is both first and last, which gives it four rounded corners.
        if (!groups.isEmpty()) {
            groups.first().first = true;
            groups.last().last = true;
        }
        rows << groups;
    }
    if (next_) widgetRow("more");
    if (loaded_) {
        history_rows::Row note;
        note.kind = history_rows::Row::Retention;
        note.key = QStringLiteral("retention");
        note.text = zelto::tr("Os registros são apagados sozinhos depois de " + n + " dias.",
                              "記録は" + n + "日後に自動で削除されます。",
                              "Records are deleted automatically after " + n + " days.");
        rows << note;
    }
    if (onDeleteAll_ && !days_.empty()) widgetRow("delete");
    // An empty row that leaves 28 pixels free below the content.
    history_rows::Row end;
    end.kind = history_rows::Row::End;
    end.key = QStringLiteral("end");
    rows << end;

    model_->setItems(rows);
    for (int r = 0; r < model_->count(); ++r) {
        QWidget *w = rowWidget(model_->at(r).key);
        if (!w) continue;
        const QModelIndex index = model_->index(r);
        // Qt deletes an index widget when another call replaces it, so a row that already holds
        // its widget must be left alone.
        if (list_->indexWidget(index) != w) list_->setIndexWidget(index, w);
    }
    // Heights of rows kept in place may have changed (a group opened, the filter bar grew).
    emit delegate_->sizeHintChanged(model_->index(0));

    auto *mapBox = map_->parentWidget();
    if (wideShown_) {
        // The focus set by the last tapped group is passed along, including one tapped while the
        // map was not shown.
        map_->setInputs(ZeltoMap::Inputs{pins, true, std::nullopt,
                                         zelto::tr("Histórico de localização", "位置情報の履歴", "Location history"), focus_});
        map_->show();
        mapBox->show();
        list_->setFixedWidth(std::clamp(int(0.4 * width()), 380, 540));
    } else {
        map_->hide();
        mapBox->hide();
        // Undoes setFixedWidth, which sets both the minimum and the maximum; otherwise the list
        // would keep its narrow width without the map.
        list_->setMinimumWidth(0);
        list_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void LocationHistoryView::runDelete() {
    if (!onDeleteAll_) return;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame while captures would end with the lambda object.
    auto run = [](QPointer<LocationHistoryView> self, std::function<QCoro::Task<void>()> del) -> QCoro::Task<void> {
        auto deleting = del();
        co_await std::move(deleting);
        // The view may have been closed during the deletion. If the deletion throws, this reload
        // is skipped and the present days stay.
        if (self) co_await self->_load();
    };
    framework::detach(run(QPointer<LocationHistoryView>(this), onDeleteAll_), QStringLiteral("location history delete"));
}

} // namespace zelto
