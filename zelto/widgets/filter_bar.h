#pragma once
// The search-and-filter strip at the top of a list: a search field, a filter
// button that opens a panel of filter groups, the screen's own buttons, and a
// row of chips for the filters in force. The bar filters nothing itself: the
// screen describes each group (its options, current and default value, and the
// action that changes it), applies the values to its list, and gives the bar
// the new groups (setGroups) whenever a value changes.
//
// The panel is a popover under the filter button on a wide window and a bottom
// sheet on a narrow one; it stays open while the user picks, shows a pick at
// once, and follows the screen's values as they arrive.
//
// Object names, with the bar's key prefix P: P + "-open" (filter button),
// P + "-badge" (its count), P + "-attention" (the amber dot), P + "-chips" (the
// row of active-filter chips), P + "-chip-" + group id (one chip), and in the
// panel ("filter-panel") P + "-clear", P + "-done" (sheet only) and
// P + "-" + group id + "-" + option value (one option chip, checked when selected).

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QScrollArea;

namespace zelto {

class IconBtn;

// Group titles and option labels the screens share, in the current language.
QString fbFilters();
QString fbStatus();
QString fbCategory();
QString fbScope();
QString fbOrigin();
QString fbState();
QString fbClosed();
QString fbShow();

// One option of a filter group.
struct FilterOpt {
    QString value;
    QString label;
    // How many items the option would show; no count bubble without one.
    std::optional<int> count;
    // A non-zero count of this option needs attention (waiting visitor chats).
    bool highlight = false;
};

// One filter group, described by the screen.
struct FilterGroupSpec {
    QString id;      // unique within the bar: used in object names and the panel's picks
    QString title;   // shown above the options in the panel
    QList<FilterOpt> options;
    QString value;
    QString defaultValue;  // the value that filters nothing
    // Called when the user picks a value, clears the filters or removes the group's chip.
    std::function<void(const QString &value)> onChange;

    bool active() const { return value != defaultValue; }
};

// What the bar shows over its filter button, from the groups alone.
struct FilterBarState {
    int activeCount = 0;
    // Some active group has a highlighted option with a count above 0 that is
    // not its current value (the list hides items that need attention).
    bool attention = false;
    static FilterBarState of(const QList<FilterGroupSpec> &groups);
};

// A one-line text field with a leading magnifier; calls `onChanged` on every
// change. The screen reaches the text and the focus through lineEdit().
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(const QString &hint, std::function<void(const QString &)> onChanged = {},
                         QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return edit_; }

private:
    QLineEdit *edit_ = nullptr;
};

class CompactFilterBar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString hint;                                  // of the search field
        std::function<void(const QString &)> onChanged;  // every change of the search text
        QList<FilterGroupSpec> groups;                 // may be empty
        QList<QWidget *> trailing;                     // after the filter button; the bar takes them
        QString footer;                                // a note at the bottom of the panel
        QMargins inset;
        QString keyPrefix;                             // unique per screen, e.g. "aqui-filters"
    };
    // The state an open panel shares with the bar.
    struct Live;

    explicit CompactFilterBar(Fields fields, QWidget *parent = nullptr);
    ~CompactFilterBar() override;

    // The screen's new groups: the bar redraws now; an open panel follows after
    // the current event turn.
    void setGroups(QList<FilterGroupSpec> groups);
    const QList<FilterGroupSpec> &groups() const { return groups_; }
    SearchField *searchField() const { return search_; }
    // Opens the panel (what a tap on the filter button does).
    void openPanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void placeMarks();
    std::shared_ptr<Live> live();

    QString prefix_;
    QString footer_;
    QList<FilterGroupSpec> groups_;
    SearchField *search_ = nullptr;
    IconBtn *button_ = nullptr;
    QWidget *badge_ = nullptr;
    QWidget *dot_ = nullptr;
    QScrollArea *chipRow_ = nullptr;
    QHBoxLayout *chips_ = nullptr;
    std::shared_ptr<Live> live_;
    bool livePending_ = false;
};

// Layout of the filter panel's popover, in window coordinates.
struct FilterPopoverLayout {
    int left = 0;
    int top = 0;
    int width = 0;
    int maxHeight = 0;
    // Under the button whose rectangle is `anchor`, right edges aligned where it can.
    static FilterPopoverLayout place(QSize window, QRect anchor);
};

} // namespace zelto
