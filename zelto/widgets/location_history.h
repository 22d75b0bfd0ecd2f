#pragma once
// One user's connection-location history: records grouped by day and, inside
// a day, by place (the server groups them), with period, device and app
// filters, page-by-page loading as the list nears its end, a retention note
// and, from 900 pixels on, a map of the places beside the list.
//
// The list grows with every page, so it is a virtualised view: a keyed model
// of rows (the day headers and the place groups, painted by a delegate, and a
// few widget rows: the header, the filter bar, the spinners, the empty state
// and the delete button).
//
// Children for widget tests: "loc-history" (the QListView), "history-map",
// "loc-p-today", "loc-p-7d", "loc-p-30d", "loc-d-<platform>", "loc-a-<app>"
// (the chips; "loc-d-" and "loc-a-" alone for "All"), "loc-history-error",
// "loc-history-empty", "loc-history-more", "loc-history-delete",
// "loc-history-refresh". A group's row has the key "group:<date>#<i>".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/map_scene.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelto {

class ZeltoMap;

namespace history_rows {
class RowModel;
class RowDelegate;
class RowList;
}

class LocationHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr int kPageAhead = 400;  // a further page loads this near the end

    // `userId` none: the signed-in user's own history. `onDeleteAll` (own
    // history only) ends the list with a delete button. `header` stands above
    // the filters whenever the map is not beside the list (the view owns it).
    explicit LocationHistoryView(std::optional<qint64> userId = std::nullopt,
                                 std::function<QCoro::Task<void>()> onDeleteAll = {}, QWidget *header = nullptr,
                                 QWidget *parent = nullptr);
    ~LocationHistoryView() override;

    // Loads a first page with the current filters; `more` a further page.
    QCoro::Task<void> _load(bool more = false);
    // Stores the given filters and loads a first page.
    void _set(std::optional<QString> period, std::optional<QString> platform = std::nullopt,
              std::optional<QString> app = std::nullopt);
    // Taps a group row (expand or collapse, focus the map).
    void tapGroup(const QString &identity);

    // Appends a page's days, joining a day and a place group cut by the page boundary.
    static void _mergeDays(Json &days, const Json &newDays);
    // One pin per distinct place key with a position, in order.
    static QList<MapPin> _placePins(const Json &days);

    const Json &days() const { return days_; }
    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    QString error() const { return error_; }
    bool hasNext() const { return next_.has_value(); }
    const QString &period() const { return period_; }
    bool mapShown() const;
    bool headerShown() const;
    const QSet<QString> &expanded() const { return expanded_; }
    std::optional<map::LatLng> focus() const { return focus_; }
    QListView *list() const;
    // The keys of the list's rows, top to bottom ("header", "filters", "day:<date>", "group:<date>#<i>", ...).
    QStringList rowKeys() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A widget row whose content grew or shrank (the header's map came in) gets its new height.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class history_rows::RowDelegate;
    void rebuild();
    void onScroll();
    void loadMoreIfShort();
    void rebuildFilters();
    void runDelete();
    // The widget a widget row shows, by row key; none for a painted row.
    QWidget *rowWidget(const QString &key) const;
    // The centred column the rows stand in, inside a row's rectangle.
    QRect column(const QRect &row) const;

    std::optional<qint64> userId_;
    std::function<QCoro::Task<void>()> onDeleteAll_;
    QPointer<QWidget> header_;
    QString period_ = QStringLiteral("7d");
    QString platform_;
    QString app_;
    Json days_ = Json::array();
    Json platformFacets_ = Json::array();
    Json appFacets_ = Json::array();
    std::optional<Json> next_;
    // The filters (period, platform, app) the shown days and the cursor came from.
    QStringList shownFilters_;
    bool loading_ = false;
    bool loaded_ = false;
    QString error_;
    int retentionDays_ = 30;
    QSet<QString> expanded_;
    int generation_ = 0;
    std::optional<map::LatLng> focus_;
    bool wideShown_ = false;
    bool centred_ = false;

    ZeltoMap *map_ = nullptr;
    history_rows::RowList *list_ = nullptr;
    history_rows::RowModel *model_ = nullptr;
    history_rows::RowDelegate *delegate_ = nullptr;
    // The widget rows; kept by the view while their row is out of the list.
    QWidget *filters_ = nullptr;
    QWidget *filterChips_ = nullptr;
    QLabel *errorLabel_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *empty_ = nullptr;
    QWidget *more_ = nullptr;
    QWidget *deleteRow_ = nullptr;
};

} // namespace zelto
