// The hours chart and its painter.

#include "orvane_sales_design_tv/ai_office_v2/office_hours.h"

#include "framework/clock.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace orvane_sales_design_tv {

namespace {

// Goes into the table's style sheet, with families that cover Japanese names after Inter.
const QString kHoursFont = QStringLiteral("'Inter', 'Noto Sans JP', 'Noto Sans CJK JP', sans-serif");

int hoursTotal(const std::vector<int> &values) { return std::accumulate(values.begin(), values.end(), 0); }

// The canvas of the bars; the painter is replaced when the series or the hour change.
class V3HoursCanvas : public QWidget {
public:
    V3HoursCanvas(V3HoursPainter painter, QWidget *parent) : QWidget(parent), painter_(std::move(painter)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        painter_.paint(p, size());
    }

private:
    V3HoursPainter painter_;
};

} // namespace

const QColor V3HoursPainter::kColours[3] = {QColor(0xFF3987E5u), QColor(0xFFD95926u), QColor(0xFF199E70u)};

V3HoursPainter::V3HoursPainter(std::shared_ptr<const V3HourSeriesList> series, int hour)
    : series_(std::move(series)), hour_(hour) {}

// Stacks one row of kRowHeight per series and puts the hour labels in the strip beneath them,
// which is the layout that height() reserves room for. A null series list draws nothing.
void V3HoursPainter::paint(QPainter &p, QSizeF size) const {
    if (!series_)
        return;
    const V3HourSeriesList &series = *series_;
    // Each hour owns a slot with 3 pixels free on either side of its bar. At width 240 the slot is
    // 10 and the bar 4. At the canvas minimum of 120 the slot is 5, and the floor of 2 makes the
    // bar end exactly at the slot's edge.
    const double w = size.width(), slot = w / 24, bar = std::max(slot - 6, 2.0);
    // The largest value over all series, so bar heights compare between rows too. Starting at 1
    // keeps the division below valid when no value is positive.
    int top = 1;
    for (const auto &[name, values] : series)
        for (int v : values)
            top = std::max(top, v);
    QFont legendFont;
    legendFont.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans CJK JP")});
    legendFont.setPixelSize(11);
    legendFont.setWeight(QFont::DemiBold);
    for (std::size_t j = 0; j < series.size(); ++j) {
        const auto &[name, values] = series[j];
        // The fourth series reuses the first colour, the fifth the second, and so on.
        const QColor c = kColours[j % 3];
        const double rowTop = kRowHeight * double(j);
        // The legend: the square in the series colour, then name and total.
        p.setFont(legendFont);
        const QString square = QStringLiteral("■ ");
        const QFontMetricsF fm(legendFont);
        p.setPen(c);
        p.drawText(QRectF(0, rowTop, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, square);
        const double sw = fm.horizontalAdvance(square);
        p.setPen(QColor(0xFFE8E4F5u));
        // Only the width left after the square is available, so a long name is cut together with
        // the total that follows it.
        const QString rest = fm.elidedText(name + QStringLiteral(" · ") + QString::number(hoursTotal(values)), Qt::ElideRight,
                                           std::max(0.0, w - sw));
        p.drawText(QRectF(sw, rowTop, std::max(0.0, w - sw), fm.height()), Qt::AlignLeft | Qt::AlignTop, rest);
        // The baseline.
        const double base = rowTop + kBaseline;
        p.setPen(QPen(QColor(0xFF3A3150u), 1));
        p.drawLine(QPointF(0, base), QPointF(w, base));
        // The bars: square at the bottom, the top corners rounded by 2.
        p.setPen(Qt::NoPen);
        // The second bound keeps the painter within a list shorter than 24, since it can be built
        // without going through V3Hours::valid.
        for (int k = 0; k < 24 && k < int(values.size()); ++k) {
            const int v = values[std::size_t(k)];
            if (v <= 0)
                continue;
            // The busiest hour is 30 high. With a maximum of 60, a value of 1 would be 0.5 high
            // and is raised to 3, so a positive hour stays visible.
            const double t = std::max(3.0, double(v) / top * kTallest);
            const QRectF r(k * slot + 3, base - t, bar, t);
            QPainterPath path;
            // Limits the radius to half the bar, so the two corners of a bar 2 wide get 1 each and
            // do not cross.
            const double rad = std::min({2.0, r.width() / 2, r.height() / 2});
            path.moveTo(r.bottomLeft());
            path.lineTo(r.left(), r.top() + rad);
            path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
            path.lineTo(r.right() - rad, r.top());
            path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
            path.lineTo(r.bottomRight());
            path.closeSubpath();
            QColor fill = c;
            // The current hour itself keeps the full colour; fading starts with the next one.
            if (k > hour_)
                fill.setAlphaF(0.35f);
            p.fillPath(path, fill);
        }
    }
    // The current-hour marker.
    const double rows = kRowHeight * double(series.size());
    // The middle of the current slot: hour 14 at width 240 gives 145. Drawn after the bars, the
    // line lies on top of them.
    const double mx = hour_ * slot + slot / 2;
    p.setPen(QPen(QColor(0xFF, 0xD0, 0x8A, 0xB3), 1));
    // Dashes of 3 with gaps of 3 run through all rows and end above the label strip.
    for (double y = 0; y < rows; y += 6)
        p.drawLine(QPointF(mx, y), QPointF(mx, y + 3));
    // The hour labels.
    QFont labelFont;
    labelFont.setPixelSize(10);
    p.setFont(labelFont);
    p.setPen(QColor(0xFFA7A1BDu));
    // The last label is 23, the final slot. Each text is centred on its slot in a box 40 wide.
    for (int k : {0, 6, 12, 18, 23}) {
        const double cx = k * slot + slot / 2;
        p.drawText(QRectF(cx - 20, rows + 2, 40, 14), Qt::AlignHCenter | Qt::AlignTop, QString::number(k) + QLatin1Char('h'));
    }
}

// Copies the matching series in their given order. The table below indexes 24 values without a
// bounds check and depends on this filter.
V3HourSeriesList V3Hours::valid(const V3HourSeriesList &series) {
    V3HourSeriesList out;
    for (const V3HourSeries &s : series)
        if (s.second.size() == 24)
            out.push_back(s);
    return out;
}

int V3Hours::japanHour() {
    // Japan is nine hours ahead of UTC with no daylight saving, so a fixed shift is enough and the
    // machine's own time zone has no influence.
    return framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600).time().hour();
}

// Builds either the chart with its toggle and table, or the empty text, and then the optional
// caption below whichever was chosen. The hour is read once here, so the marker and the fading
// stay at that hour for the life of the widget.
V3Hours::V3Hours(V3HourSeriesList series, QString caption, QString emptyText, QString tableTitle, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("office-hours"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    // Shared with the painter, which keeps the data alive after this constructor returns.
    auto shown = std::make_shared<const V3HourSeriesList>(valid(series));
    int grand = 0;
    for (const auto &s : *shown)
        grand += hoursTotal(s.second);
    if (!shown->empty() && grand != 0) {
        auto *canvas = new V3HoursCanvas(V3HoursPainter(shown, japanHour()), this);
        canvas->setObjectName(QStringLiteral("office-hours-chart"));
        // One series gives 72 pixels, three give 180.
        canvas->setFixedHeight(int(V3HoursPainter::height(shown->size())));
        canvas->setMinimumWidth(120);
        QStringList names, label;
        for (const auto &[name, values] : *shown) {
            names << name;
            label << name + QStringLiteral(": ") + QString::number(hoursTotal(values));
        }
        // The bars exist only as painted pixels, so names and totals are also published as a
        // property and as text for assistive tools.
        canvas->setProperty("series", names);
        canvas->setAccessibleName(label.join(QStringLiteral(" · ")));
        column->addWidget(canvas);

        // The table of the same numbers, collapsed at first.
        auto *toggle = new QPushButton(QStringLiteral("▸ ") + tableTitle + QStringLiteral(" · 0–23h"), this);
        toggle->setObjectName(QStringLiteral("office-hours-toggle"));
        toggle->setFlat(true);
        toggle->setCheckable(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setStyleSheet(QStringLiteral("QPushButton { color: #A7A1BD; background: transparent; border: none;"
                                             " font-size: 12px; text-align: left; padding: 6px 0; }"));
        column->addWidget(toggle);
        // Row 0 holds the hours and column 0 the names, so series j sits in row j + 1 and hour k
        // in column k + 1. These cells replace the built-in headers, which are hidden.
        auto *table = new QTableWidget(int(shown->size()) + 1, 25, this);
        table->setObjectName(QStringLiteral("office-hours-table"));
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setFocusPolicy(Qt::NoFocus);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; color: #FFFFFF; gridline-color: #3A3150;"
                                            " border: 1px solid #3A3150; font-size: 11px; font-family: %1; }")
                                 .arg(kHoursFont));
        // Fills one cell; setItem hands the new item over to the table, which deletes it.
        const auto cell = [&](int row, int col, const QString &text, bool grey) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(col == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter));
            if (grey) {
                item->setForeground(QColor(0xFFA7A1BDu));
                QFont f = item->font();
                f.setPixelSize(10);
                item->setFont(f);
            }
            table->setItem(row, col, item);
        };
        cell(0, 0, QString(), true);
        for (int k = 0; k < 24; ++k)
            cell(0, k + 1, QString::number(k), true);
        for (std::size_t j = 0; j < shown->size(); ++j) {
            const auto &[name, values] = (*shown)[j];
            cell(int(j) + 1, 0, name, false);
            // An hour of 0 is left blank instead of showing a digit.
            for (int k = 0; k < 24; ++k)
                cell(int(j) + 1, k + 1, values[std::size_t(k)] == 0 ? QString() : QString::number(values[std::size_t(k)]),
                     false);
        }
        // Has to follow the filling of the cells, because the sizes come from their contents and
        // the fixed height below is summed from the resulting rows.
        table->resizeColumnsToContents();
        table->resizeRowsToContents();
        int h = 2;
        for (int r = 0; r < table->rowCount(); ++r)
            h += table->rowHeight(r);
        // With the vertical scroll bar switched off, the table must be tall enough for every row.
        // The extra height leaves room for the horizontal bar when 25 columns do not fit.
        table->setFixedHeight(h + table->horizontalScrollBar()->sizeHint().height());
        table->hide();
        column->addWidget(table);
        // The table is the context object, so the connection ends with it. The arrow in the
        // button's text follows the open state.
        connect(toggle, &QPushButton::toggled, table, [toggle, table, tableTitle](bool open) {
            table->setVisible(open);
            toggle->setText((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + tableTitle + QStringLiteral(" · 0–23h"));
        });
    } else {
        auto *empty = new QLabel(emptyText, this);
        empty->setObjectName(QStringLiteral("office-hours-empty"));
        // Plain text shows any markup characters in the caller's string literally.
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: #A7A1BD; font-size: 13px;"));
        column->addWidget(empty);
    }
    // An empty caption adds neither the label nor the gap above it.
    if (!caption.isEmpty()) {
        column->addSpacing(4);
        auto *c = new QLabel(caption, this);
        c->setObjectName(QStringLiteral("office-hours-caption"));
        c->setTextFormat(Qt::PlainText);
        c->setWordWrap(true);
        c->setStyleSheet(QStringLiteral("color: #A7A1BD; font-size: 12px;"));
        column->addWidget(c);
    }
}

} // namespace orvane_sales_design_tv
