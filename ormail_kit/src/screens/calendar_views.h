#pragma once
// The mail calendar's three views, each one painted widget over the plain
// values of calendar_layout.h: the month grid with the selected day's
// agenda, the month list and the year overview. They keep no state of
// their own beyond what they were last given; taps, long presses (a held
// press or a right click) and tooltips go back through the callbacks.
//
// Children for widget tests: "ormail-cal-grid" (the month grid),
// "ormail-cal-agenda-title", "ormail-cal-agenda" (its rows),
// "ormail-cal-agenda-empty", "ormail-cal-agenda-new", "ormail-cal-list",
// "ormail-cal-year".

#include "ormail_kit/src/core/calendar_events.h"
#include "ormail_kit/src/screens/calendar_layout.h"

#include "framework/clock.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

struct QTokens;
class QSectionTitle;

namespace cal {

// The colours that carry a meaning in the calendar's views.
struct CalColors {
    QColor sundayText, saturdayText, sundayBg, saturdayBg;
    QColor heat[4];  // level 0 unused
    static CalColors of(bool dark);
};
inline constexpr QRgb kCalBlue = 0xFF1A73E8;
inline constexpr QRgb kCalNow = 0xFFEA4335;
// An event's colour, else `fallback`.
QColor eventColor(const Ev &e, const QColor &fallback);

// What the views draw and where their gestures go.
struct ViewInput {
    const std::vector<Ev> *events = nullptr;
    const DayIndex *index = nullptr;
    QDate day;
    bool loading = false;
    bool workdaysOnly = false;
};
struct ViewActions {
    std::function<void(QDate)> selectDay;          // and stay in the view
    std::function<void(QDate)> openDayInMonth;     // select and switch to the month view
    std::function<void(QDate)> newEvent;
    std::function<void(int)> open;                 // an event index
    std::function<void(int)> menu;
};

// Tells a tap from a long press (held 500 ms on the clock, or a right click).
class PressTracker {
public:
    static constexpr framework::Duration kLongPress{500};
    explicit PressTracker(std::function<void(QPoint)> onLong);
    void press(QPoint at, bool right);
    // True when the release is a tap (no long press fired, not moved away).
    bool release(QPoint at);

private:
    std::function<void(QPoint)> onLong_;
    std::unique_ptr<framework::Timer> timer_;
    QPoint at_;
    bool fired_ = false;
};

class MonthGridWidget : public QWidget {
    Q_OBJECT
public:
    MonthGridWidget(ViewActions actions, QWidget *parent = nullptr);
    void setGrid(MonthGrid grid, const std::vector<Ev> *events, const QDate &day);
    const MonthGrid &grid() const { return grid_; }
    int gridHeight() const;
    // The bar of a segment, in widget coordinates.
    QRectF barRect(int row, const BarSegment &s) const;
    QRect cellRect(int row, int column) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Hit {
        int row = -1, column = -1, ev = -1;
    };
    Hit hitAt(QPoint p) const;
    int rowTop(int row) const;
    void longPress(QPoint p);

    ViewActions actions_;
    MonthGrid grid_;
    const std::vector<Ev> *events_ = nullptr;
    QDate day_;
    PressTracker press_;
};

class AgendaWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kNowHeight = 26;
    AgendaWidget(ViewActions actions, QWidget *parent = nullptr);
    void setAgenda(DayAgenda agenda, const std::vector<Ev> *events);
    const DayAgenda &agenda() const { return agenda_; }
    // The top of row k (the now marker counted).
    int rowTop(int k) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    int rowAt(QPoint p) const;
    ViewActions actions_;
    DayAgenda agenda_;
    const std::vector<Ev> *events_ = nullptr;
    PressTracker press_;
};

// The grid, a divider and the agenda, in one scrolling column.
class MonthView : public QWidget {
    Q_OBJECT
public:
    MonthView(ViewActions actions, QWidget *parent = nullptr);
    void setInput(const ViewInput &in);
    MonthGridWidget *gridWidget() const { return grid_; }
    AgendaWidget *agendaWidget() const { return agenda_; }

private:
    ViewActions actions_;
    ViewInput in_;
    QWidget *header_ = nullptr;
    MonthGridWidget *grid_ = nullptr;
    QVBoxLayout *headingSlot_ = nullptr;
    AgendaWidget *agenda_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *emptyText_ = nullptr;
    QPushButton *emptyNew_ = nullptr;
};

class ListViewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    ListViewWidget(ViewActions actions, QWidget *parent = nullptr);
    void setInput(const ViewInput &in);
    const std::vector<ListBlock> &blocks() const { return blocks_; }
    // Top of each block.
    const std::vector<int> &tops() const { return tops_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Hit {
        int block = -1, ev = -1;  // ev -1: the day column
    };
    Hit hitAt(QPoint p) const;
    ViewActions actions_;
    ViewInput in_;
    std::vector<ListBlock> blocks_;
    std::vector<int> tops_;
    int total_ = 0;
    PressTracker press_;
};

class YearViewWidget : public QWidget {
    Q_OBJECT
public:
    YearViewWidget(ViewActions actions, QWidget *parent = nullptr);
    void setInput(const ViewInput &in);
    const YearCounts &counts() const { return counts_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Where a day's circle sits (invalid when it is not shown).
    QRectF dayRect(const QDate &d) const;
    QRectF monthTitleRect(int month) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct MonthBox {
        QRectF box;
        QRectF title;
        double daysTop = 0;
    };
    void relayout();
    double monthHeight() const;
    QDate dayAt(QPointF p) const;

    ViewActions actions_;
    ViewInput in_;
    YearCounts counts_;
    YearGeometry geo_;
    std::vector<MonthBox> months_;
    double legendTop_ = 0;
};

} // namespace cal
} // namespace ormail_kit
