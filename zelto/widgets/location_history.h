#pragma once
// One user's connection-location history: records grouped by day and, inside
// a day, by place (the server groups them), with period, device and app
// filters, page-by-page loading as the list nears its end, a retention note
// and, from 900 pixels on, a map of the places beside the list.
//
// Children for widget tests: "loc-history" (the list), "history-map",
// "loc-p-today", "loc-p-7d", "loc-p-30d", "loc-d-<platform>", "loc-a-<app>"
// (the chips; "loc-d-" and "loc-a-" alone for "All"), "loc-group-<date>#<i>",
// "loc-history-error", "loc-history-empty", "loc-history-more",
// "loc-history-delete", "loc-history-refresh".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/map_scene.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class ZeltoMap;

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
    QScrollArea *list() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void onScroll();
    void loadMoreIfShort();
    QWidget *filters();
    QWidget *day(const Json &day);
    QWidget *group(const QString &date, int index, const Json &group);
    void runDelete();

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
    bool loading_ = false;
    bool loaded_ = false;
    QString error_;
    int retentionDays_ = 30;
    QSet<QString> expanded_;
    int generation_ = 0;
    std::optional<map::LatLng> focus_;
    bool wideShown_ = false;

    ZeltoMap *map_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
};

} // namespace zelto
