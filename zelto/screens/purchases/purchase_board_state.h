#pragma once
// What the purchase-request board shows, without the window: the last list
// answer of "api/mobile/v1/my_purchases.php", the tab, the stage, case and
// date filters, the debounced search, the page, the selected request and the
// error line. Two generations keep older answers away: a list answer applies
// only when no newer load started after it, a detail only when no newer open
// and no load with reset started after it.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

class PurchaseBoardState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{300};
    static constexpr int kPrecacheRows = 20;
    static inline const QString kPath = QStringLiteral("api/mobile/v1/my_purchases.php");

    explicit PurchaseBoardState(QObject *parent = nullptr);

    // The list for the current tab, filters and page; with `reset` from page 1
    // and without the selection (a detail on its way is then ignored).
    QCoro::Task<void> load(bool reset = false);
    // Loads one request; shows it as the selection when wide, else asks for it to be pushed.
    QCoro::Task<void> open(Json summary);

    // ---- changes that start a fresh load from page 1
    void setTab(const QString &tab);
    void setStage(const QString &stage);
    void setCaseFilter(const QString &value);
    void setFrom(const QString &date);
    void setTo(const QString &date);
    // Empties the four filters and the search.
    void clearFilters();
    // The search field's text: loads kSearchDelay after the last change.
    void setSearchText(const QString &text);
    // The pager: one page back or on, keeping the selection.
    void previousPage();
    void nextPage();
    // Set at every layout of the body; read when a detail answer comes.
    void setWide(bool wide) { wide_ = wide; }

    // The list query in its order: ui_lang, tab, q, stage, case, from, to, page.
    Json query() const;
    // The server's text for `key` when it is not empty and not the key itself, else the built-in one.
    QString label(const QString &key) const;
    bool requiresBadge() const;
    // False only when the server's capabilities say "team": false.
    bool team() const;
    QList<Json> items() const;
    QList<Json> stages() const;
    // The cases with an id of at least 1.
    QList<Json> cases() const;
    const Json &pagination() const;
    bool hasMore() const;
    qint64 total() const;
    int pages() const;
    bool canGoBack() const { return page_ >= 2 && !loading_; }
    bool canGoOn() const { return hasMore() && !loading_; }
    bool anyFilter() const;

    const Json &last() const { return last_; }
    const Json &labels() const;
    const std::optional<Json> &selected() const { return selected_; }
    const QString &tab() const { return tab_; }
    const QString &stage() const { return stage_; }
    const QString &caseFilter() const { return case_; }
    const QString &from() const { return from_; }
    const QString &to() const { return to_; }
    const QString &searchText() const { return search_; }
    int page() const { return page_; }
    bool loading() const { return loading_; }
    bool wide() const { return wide_; }
    const std::optional<QString> &error() const { return error_; }
    quint64 loadGeneration() const { return loadGen_; }
    quint64 openGeneration() const { return openGen_; }

signals:
    void changed();
    // A request to show on its own screen (the narrow layout).
    void pushDetail(const Json &item, const Json &labels);

private:
    void precachePhotos() const;
    QCoro::Task<Json> get(Json query) const;

    Json last_ = Json::object();
    std::optional<Json> selected_;
    QString tab_ = QStringLiteral("mine");
    QString stage_, case_, from_, to_, search_;
    int page_ = 1;
    quint64 loadGen_ = 0, openGen_ = 0;
    bool loading_ = false;
    bool wide_ = false;
    std::optional<QString> error_;
    framework::Timer debounce_;
};

// The failure's text: an ApiException's message (or "HTTP " and the status), else what() of the error.
QString purchaseFailureText(const std::exception_ptr &error);

} // namespace zelto
