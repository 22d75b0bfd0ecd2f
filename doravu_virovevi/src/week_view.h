#pragma once
// The week and day view: a head per date, an all-day row when any shown date
// has items for it, and a scrolling time grid with timed items as blocks,
// side by side where they meet. The geometry is computed by the free
// functions below; the grid keeps its scroll offset across new parameters.

#include "doravu_virovevi/src/month_view.h"

#include <QWidget>

class QScrollArea;

namespace doravu_virovevi {

inline constexpr qreal kHourPx = 44;
inline constexpr qreal kGutter = 64;
inline constexpr qreal kAllDayMax = 88;

struct QCalHourRange {
    int first = 8;
    int last = 19;
    bool operator==(const QCalHourRange &) const = default;
    qreal height() const { return (last - first + 1) * kHourPx; }
};

// Timed, single-day items go to the grid; everything else to the all-day row.
bool qcalInGrid(const QCalItem &item);
QCalHourRange qcalHours(const QList<QCalItem> &items);
// The item as an all-day bar (multi-day timed items in the all-day row).
QCalItem qcalAsAllDay(const QCalItem &item);

struct QCalWeekRows {
    QHash<QString, QList<QCalItem>> allDay; // by day key, sorted
    QHash<QString, QList<QCalItem>> grid;   // by day key, sorted
};
QCalWeekRows qcalWeekRows(const QList<QDate> &days, const QList<QCalItem> &items);
// Height of the all-day row: its tallest column, at most kAllDayMax; 0 when absent.
qreal qcalAllDayHeight(const QList<QDate> &days, const QCalWeekRows &rows);

struct QCalBlock {
    int col = 0;
    qreal h = 0;
    QCalItem i;
    qreal top = 0;
};
struct QCalDayBlocks {
    QList<QCalBlock> blocks;
    int columns = 1;
};
QCalDayBlocks qcalDayBlocks(const QList<QCalItem> &sortedGridItems, int firstHour);
QRectF qcalBlockRect(const QCalBlock &block, qreal columnWidth, int columns);
// Top of the now line in the column of `day`, when it is drawn there.
std::optional<qreal> qcalNowTop(const QDateTime &now, QDate day, const QCalHourRange &hours);

struct QCalWeekParams {
    QList<QDate> days;
    QList<QCalItem> items;
    QCalLabels labels;
    QDate today;
    QDateTime now;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    QCalItemFn onItem;
    QCalDateFn onOpenDay; // empty: the heads do not react
    QCalDateFn onCreate;  // empty: no create gesture
};

class QCalWeekHead;
class QCalAllDayRow;
class QCalTimeGrid;

class QCalWeekView : public QWidget {
    Q_OBJECT
public:
    explicit QCalWeekView(QWidget *parent = nullptr);
    void setParams(QCalWeekParams params);
    const QCalWeekParams &params() const { return params_; }
    const QCalWeekRows &rows() const { return rows_; }
    const QCalHourRange &hours() const { return hours_; }
    const QList<QCalDayBlocks> &columns() const { return columns_; }

    QCalWeekHead *head() const { return head_; }
    QScrollArea *allDayArea() const { return allDayArea_; }
    QCalAllDayRow *allDayRow() const { return allDay_; }
    QScrollArea *scroll() const { return scroll_; }
    QCalTimeGrid *grid() const { return grid_; }
    // Width of one day column (head, all-day row and grid share it).
    qreal dayWidth() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();

    QCalWeekParams params_;
    QCalWeekRows rows_;
    QCalHourRange hours_;
    QList<QCalDayBlocks> columns_;
    QCalWeekHead *head_;
    QScrollArea *allDayArea_;
    QCalAllDayRow *allDay_;
    QScrollArea *scroll_;
    QCalTimeGrid *grid_;
};

class QCalWeekHead : public QWidget {
    Q_OBJECT
public:
    explicit QCalWeekHead(QCalWeekView *view);
    int wantedHeight() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QCalWeekView *view_;
};

class QCalAllDayRow : public QWidget {
    Q_OBJECT
public:
    explicit QCalAllDayRow(QCalWeekView *view);
    QRectF lineRect(int day, int index) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    std::optional<std::pair<int, int>> lineAt(QPointF pos) const;
    QCalWeekView *view_;
    QCalHover hover_;
};

class QCalTimeGrid : public QWidget {
    Q_OBJECT
public:
    explicit QCalTimeGrid(QCalWeekView *view);
    void rebuild();
    QRectF blockRect(int day, int index) const;
    QRectF columnRect(int day) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    int dayAt(QPointF pos) const;
    std::optional<std::pair<int, int>> blockAt(QPointF pos) const;
    QCalWeekView *view_;
    QCalHover hover_;
    QCalPress press_;
};

} // namespace doravu_virovevi
