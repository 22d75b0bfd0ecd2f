#pragma once
// The kit's entry view, which shows the view the host asks for with the
// host's data, and the toolbar above it. Neither keeps state of its own: the
// host rebuilds both from its parameters and receives presses and taps back.

#include "doravu_virovevi/src/list_year_view.h"
#include "doravu_virovevi/src/week_view.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace doravu_virovevi {

// The dates the body's time grid shows as columns for the day and week views.
QList<QDate> qcalBodyDays(QCalView view, QDate anchor, bool workdaysOnly);
// The toolbar's title for a view and anchor.
QString qcalToolbarTitle(QCalView view, QDate anchor, const QCalLabels &labels);

struct QCalBodyParams {
    QCalView view = QCalView::month;
    QDate anchor;
    QDate today;
    QDateTime now;
    QList<QCalItem> items;
    QCalLabels labels;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    bool workdaysOnly = false;
    QCalCounts counts;
    QCalItemFn onItem;
    QCalDateFn onOpenDay;
    QCalDateFn onCreate; // empty: no create gesture
    QCalDateFn onOpenMonth;
};

class OrvaneCalendarBody : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneCalendarBody(QWidget *parent = nullptr);
    void setParams(QCalBodyParams params);
    const QCalBodyParams &params() const { return params_; }
    // The view shown (one of QCalMonthView, QCalWeekView, QCalListView, QCalYearView).
    QWidget *current() const { return current_; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    template <class V> V *viewOf();

    QCalBodyParams params_;
    QPointer<QWidget> current_;
};

struct QCalToolbarParams {
    QCalView view = QCalView::month;
    QDate anchor;
    QCalLabels labels;
    std::function<void(QCalView)> onView;
    std::function<void()> onToday;
    std::function<void()> onPrev;
    std::function<void()> onNext;
    bool workdaysOnly = false;
    std::function<void(bool)> onWorkdays;
    // Placed before the Today button and after the workdays toggle. The
    // toolbar takes them over; controls left out of a later call are deleted.
    QList<QWidget *> leading;
    QList<QWidget *> actions;
};

class QCalToolbar : public QWidget {
    Q_OBJECT
public:
    explicit QCalToolbar(QWidget *parent = nullptr);
    void setParams(QCalToolbarParams params);
    const QCalToolbarParams &params() const { return params_; }
    bool oneRow() const { return oneRow_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QWidget *leftGroup() const { return left_; }
    QWidget *rightGroup() const { return right_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void arrange();
    void applyStyle();
    void placeControls(QHBoxLayout *box, int at, QList<QPointer<QWidget>> &held, const QList<QWidget *> &fresh);

    QCalToolbarParams params_;
    bool oneRow_ = true;
    QGridLayout *grid_;
    QScrollArea *leftArea_;
    QScrollArea *rightArea_;
    QWidget *left_;
    QWidget *right_;
    QHBoxLayout *leftBox_;
    QHBoxLayout *rightBox_;
    QPushButton *today_;
    QToolButton *prev_;
    QToolButton *next_;
    QLabel *title_;
    QList<QPushButton *> segments_;
    QPushButton *workdays_;
    QWidget *actionGap_;
    QList<QPointer<QWidget>> leading_;
    QList<QPointer<QWidget>> actions_;
};

} // namespace doravu_virovevi
