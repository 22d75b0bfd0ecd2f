#pragma once
// The signed-in user's reports by folder: folder chips with their counts,
// the type and status menus, a search, the rows page after page and the
// strip over kept data when a reload failed. A row opens the report; the
// list reloads when the report closes, when the page is shown again and
// every minute while it stays visible.
//
// Children for widget tests: "app-bar", "reports-search-btn",
// "reports-search" (QLineEdit), "reports-refresh", "reports-web",
// "reports-saved-warning", "reports-chips" (GyChipRow), "reports-type-menu",
// "reports-status-menu", "reports-clear", "reports-spinner",
// "reports-error", "reports-empty", "reports-list" (QScrollArea),
// "report-row-<id>" with "report-row-confirm" (only with `can_confirm`),
// "report-type-badge", "reports-footer".

#include "zelto/screens/reports/report_center_state.h"

#include <QToolButton>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class GySearch;
class IconBtn;
class QAppBar;
class RetainedRefresh;

// A report type's rounded badge in the colours of reportTypeTone ("report-type-badge").
QWidget *reportTypeBadge(const QString &label, const QString &type);

// A filter menu: a pill with the label (": " and the chosen entry's label
// when a value is chosen) that lists the server's entries.
class ReportFilterMenu : public QToolButton {
    Q_OBJECT
public:
    ReportFilterMenu(const QString &label, const QList<Json> &entries, const QString &current,
                     std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
    bool activeLook() const { return active_; }

private:
    bool active_ = false;
};

class ReportCenterScreen : public QWidget {
    Q_OBJECT
public:
    // A next page is asked for this close to the end.
    static constexpr int kNearEnd = 300;

    explicit ReportCenterScreen(const QString &label, QWidget *parent = nullptr);

    ReportCenterState *state() const { return state_; }
    QAppBar *appBar() const { return appBar_; }
    QScrollArea *list() const { return list_; }
    // Opens the report view; the list reloads when it closes.
    void open(qint64 reportId);

private:
    void refreshChrome();
    void rebuildFilters();
    void addRows(int first);
    QWidget *row(const Json &entry);

    QString label_;
    ReportCenterState *state_ = nullptr;
    RetainedRefresh *refresh_ = nullptr;
    QAppBar *appBar_ = nullptr;
    IconBtn *webBtn_ = nullptr;
    GySearch *search_ = nullptr;
    QWidget *warning_ = nullptr;
    QVBoxLayout *filters_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QScrollArea *list_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QWidget *status_ = nullptr;
    QWidget *footer_ = nullptr;
};

} // namespace zelto
