#pragma once
// The work calendar: the back office's events, meetings, absences, tasks and
// demands of the shown period, drawn by the calendar kit in its five views.
// The screen owns the view, the anchor date and the filters (saved in the
// preferences), loads the period (or the year) through WorkApi with the
// stored copy painted first into an empty screen, and draws the side panel
// (wide) or offers the filters sheet (narrow). Only the newest load applies;
// an access failure clears the data for the error view, any other failure
// keeps it under the saved-data strip. "Today" is the back office's date.
// Kept alive as a retained page, it reloads when shown again and every 60 s.
//
// Children for widget tests: "calendar-toolbar" (QCalToolbar),
// "calendar-body" (OrvaneCalendarBody), "calendar-spinner",
// "calendar-error" (with "calendar-error-retry"), "saved-data-warning",
// "calendar-filters", "calendar-new-event", "calendar-web" (IconBtn),
// "calendar-panel" (the side panel, with "calendar-panel-new",
// "calendar-mini", "calendar-all", "calendar-toggle-all",
// "calendar-group-<key>", "calendar-source-<type>", "calendar-hide-closed",
// "calendar-legend-<type>"); the item sheet holds "item-sheet-type",
// "item-sheet-status", "item-sheet-title", "item-sheet-when",
// "item-sheet-person", "item-sheet-place", "item-sheet-description",
// "item-sheet-open", "item-sheet-web".

#include "zelto/api/work_api.h"
#include "zelto/screens/calendar/calendar_model.h"

#include "framework/subscription.h"
#include "framework/tween.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace doravu_virovevi {
class OrvaneCalendarBody;
class QCalToolbar;
} // namespace doravu_virovevi

namespace zelto {

class CalendarDimVeil;
class RetainedRefresh;

class RevaveCalendarScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1000;
    static constexpr int kPanelWidth = 236;
    // The body fades to this while a load runs, and back, over kDimDuration.
    static constexpr double kDimmedOpacity = 0.55;
    static constexpr framework::Duration kDimDuration{150};

    explicit RevaveCalendarScreen(QWidget *parent = nullptr);
    ~RevaveCalendarScreen() override;

    // Where an opened item goes (tests replace them): the task's detail, the event's detail.
    using OpenFn = std::function<QCoro::Task<void>(QWidget *context, QString id)>;
    static inline OpenFn openTaskHook;
    static inline OpenFn openEventHook;
    static inline std::function<QCoro::Task<void>(QWidget *context, QString dayKey)> addEventHook;

    QCalView view() const { return view_; }
    QDate anchor() const { return anchor_; }
    QDate miniMonth() const { return miniMonth_; }
    const QSet<QString> &hidden() const { return hidden_; }
    bool hideClosed() const { return hideClosed_; }
    bool workdaysOnly() const { return workdaysOnly_; }
    const std::optional<CalendarRange> &range() const { return range_; }
    const std::optional<Json> &yearData() const { return yearData_; }
    bool loading() const { return loading_; }
    // The body's opacity now (it moves towards the loading state's).
    double bodyOpacity() const { return dim_.value(); }
    const std::optional<QString> &error() const { return error_; }
    const QString &loadedKey() const { return loadedKey_; }
    bool wide() const { return width() >= kWideWidth; }
    // The kit items of the visible items (rebuilt on payload and filter changes).
    const QList<QCalItem> &kitItems() const { return kitItems_; }
    QCalMarks marks() const;
    QCalCounts yearCounts() const;

    // The back office's label for `key`, else the text of the app language.
    QString l(const QString &key, const char *pt, const char *ja, const char *en) const;

    QCoro::Task<void> load(bool force = false);
    void setView(QCalView view);
    void go(int delta);
    void today();
    void openDay(QDate date);
    void openMonth(QDate date);
    void setWorkdays(bool on);
    QCoro::Task<void> openItem(CalItem item);
    QCoro::Task<void> newEvent(std::optional<QDate> date = std::nullopt);
    QCoro::Task<void> openFiltersSheet();

    // The filter controls of the panel (each saves the preferences and redraws).
    void showAll();
    void toggleAllGroups();
    void toggleGroup(const QString &key);
    void toggleType(const QString &type);
    void toggleHideClosed();
    void setMiniMonth(QDate month);

    // A source's colour and label by type (slate and the type itself when none).
    QColor sourceColor(const QString &type) const;
    QString sourceLabel(const QString &type) const;

    class ItemSheet;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct SourceGroup {
        const char *key;
        const char *labelKey;
        const char *pt;
        const char *ja;
        const char *en;
        QStringList types;
    };
    static const QList<SourceGroup> &groups();
    bool groupOn(const SourceGroup &group) const;

    void startLoad(bool force = true);
    void setHiddenTypes(QStringList order);
    void savePrefs() const;
    void filtersChanged();
    void recompute();
    void rebuild();
    QWidget *sidebar(bool sheet);
    QList<QWidget *> toolbarActions();

    QCalView view_ = QCalView::month;
    QDate anchor_;
    QDate miniMonth_;
    QSet<QString> hidden_;
    QStringList hiddenOrder_;
    bool hideClosed_ = true;
    bool workdaysOnly_ = false;
    std::optional<CalendarRange> range_;
    std::optional<Json> yearData_;
    QString loadedKey_;
    bool loading_ = true;
    std::optional<QString> error_;
    int gen_ = 0;
    QList<QCalItem> kitItems_;
    bool wideShown_ = false;
    bool bodyShown_ = false;
    framework::Tween dim_;
    QPointer<CalendarDimVeil> dimVeil_;
    // The body and its veil in one cell, moved into each rebuilt layout.
    QPointer<QWidget> bodyCell_;
    QPointer<doravu_virovevi::OrvaneCalendarBody> body_;

    QVBoxLayout *root_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> sheetPanelHost_;
    std::function<void()> refreshSheet_;
    RetainedRefresh *refresh_ = nullptr;
    framework::Subscription langSub_;
};

} // namespace zelto
