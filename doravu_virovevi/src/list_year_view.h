#pragma once
// The agenda of a month (a lazily built list of the days that have items),
// the year overview tinted by per-day counts, and the small navigable month
// of a side panel. The grouping and the geometry are the free functions below.

#include "doravu_virovevi/src/month_view.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace doravu_virovevi {

// ---- Agenda

struct QCalAgendaDay {
    QDate date;
    QList<QCalItem> items; // in the host's order; sorted when the row is first built
};
// The dates of the anchor's month that have items (a multi-day item under
// each of its dates in the month), without Saturdays and Sundays in workdays-only mode.
QList<QCalAgendaDay> qcalAgenda(QDate anchor, const QList<QCalItem> &items, bool workdaysOnly);

struct QCalListParams {
    QDate anchor;
    QDate today;
    QList<QCalItem> items;
    QCalLabels labels;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    bool workdaysOnly = false;
    QCalItemFn onItem;
    QCalDateFn onOpenDay;
};

class QCalAgendaModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void reset(QList<QCalAgendaDay> days);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QDate date(int row) const { return days_.value(row).date; }
    // The row's items in list order (sorted on first use).
    const QList<QCalItem> &items(int row) const;
    // The row's items in any order (for its height).
    const QList<QCalItem> &rawItems(int row) const;
    int builtRows() const;

private:
    mutable QList<QCalAgendaDay> days_;
    mutable QList<bool> sorted_;
};

// Row geometry shared by the delegate and the hit test.
namespace agenda_row {
qreal dateWidth(bool narrow);
qreal lineHeight(const QCalItem &item);
qreal height(const QList<QCalItem> &items, bool narrow);
} // namespace agenda_row

class QCalAgendaList;

class QCalListView : public QWidget {
    Q_OBJECT
public:
    explicit QCalListView(QWidget *parent = nullptr);
    void setParams(QCalListParams params);
    const QCalListParams &params() const { return params_; }
    QCalAgendaModel *model() const { return model_; }
    QListView *list() const;
    QLabel *emptyLabel() const { return empty_; }
    bool narrow() const { return width() < 560; }

private:
    QCalListParams params_;
    QCalAgendaModel *model_;
    QCalAgendaList *list_;
    QLabel *empty_;
};

// ---- Year

struct QCalYearGrid {
    bool compact = false;
    qreal gap = 26;
    qreal vgap = 18;
    qreal cell = 28;
    int perLine = 1;
    qreal blockWidth = 0;
};
QCalYearGrid qcalYearGrid(qreal width);
// 0 none, 1, 2 (2-3), 3 (4 or more); counts of 0 or below have none.
int qcalHeatLevel(int count);
std::optional<QColor> qcalHeatColor(int count);
int qcalYearWeekRows(int year, int month);
// The sum of the month's own dates' counts (negative counts are left out).
int qcalMonthTotal(int year, int month, const QCalCounts &counts);
// The tooltip of a day of the year overview.
QString qcalYearDayTip(const QCalDayMark *mark, int count, const QCalLabels &labels);

struct QCalYearParams {
    int year = 0;
    QCalCounts counts;
    QCalLabels labels;
    QDate today;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    bool workdaysOnly = false;
    QCalDateFn onOpenDay;
    QCalDateFn onOpenMonth;
};

class QCalYearCanvas;

class QCalYearView : public QWidget {
    Q_OBJECT
public:
    explicit QCalYearView(QWidget *parent = nullptr);
    void setParams(QCalYearParams params);
    const QCalYearParams &params() const { return params_; }
    QCalYearCanvas *canvas() const { return canvas_; }
    QScrollArea *scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    qreal canvasWidth() const;
    QCalYearParams params_;
    QScrollArea *scroll_;
    QCalYearCanvas *canvas_;
};

class QCalYearCanvas : public QWidget {
    Q_OBJECT
public:
    explicit QCalYearCanvas(QCalYearView *view);
    void relayout(qreal width);
    QRectF blockRect(int month) const { return blocks_.value(month - 1); }
    QRectF titleRect(int month) const;
    // The circle of a date of the year (invalid when outside the shown columns).
    QRectF dayRect(QDate date) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    QList<int> columns() const;
    qreal blockHeight(int month) const;
    QDate dateAt(QPointF pos) const;
    QCalYearView *view_;
    QCalYearGrid grid_;
    QList<QRectF> blocks_;
    qreal legendTop_ = 0;
    QCalHover hover_;
};

// ---- Mini month

struct QCalMiniParams {
    QDate month;
    QDate today;
    std::optional<QDate> selected;
    std::optional<QDate> weekStart;
    QCalLabels labels;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    QCalDateFn onDay;
    QCalDateFn onMonth;
    std::function<void()> onYear;
};

class QCalMiniMonth : public QWidget {
    Q_OBJECT
public:
    explicit QCalMiniMonth(QWidget *parent = nullptr);
    void setParams(QCalMiniParams params);
    const QCalMiniParams &params() const { return params_; }
    QSize sizeHint() const override;
    qreal headerHeight() const;
    QRectF prevRect() const;
    QRectF nextRect() const;
    QRectF yearRect() const;
    QRectF cellRect(int row, int col) const;
    // The month's title, the room it has between the arrow and the year
    // button, and the font it is drawn in: 14 px bold, smaller where a long
    // month name would not fit a narrow panel.
    QString title() const;
    QRectF titleRect() const;
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QCalMiniParams params_;
};

} // namespace doravu_virovevi
