#pragma once
// What the report centre shows, without the window: the folder (remembered
// per user), the type and status filters, the debounced search, the pages
// loaded so far and the failure of the last first-page load. The stored
// copy of a first page is shown until the server's reply comes. Every load
// carries a generation, so a reply (or stored copy) of an older load is
// dropped when it arrives.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace zelto {

// The (text, background) colours of a report type's badge.
std::pair<QColor, QColor> reportTypeTone(const QString &type);
// The folder chip's glyph for the server's icon name.
char32_t reportFolderIcon(const QString &name);

class ReportCenterState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{450};
    // The preference key of the folder (followed by "_" and the user id).
    static inline const QString kFolderKey = QStringLiteral("reports_folder");
    static const QStringList &folders();

    explicit ReportCenterState(QObject *parent = nullptr);

    // The first page, or with `more` the next one.
    QCoro::Task<void> load(bool more = false);
    // Remembers and applies a folder, then loads the first page.
    void setFolder(const QString &key);
    // A filter (an empty value removes it); each loads the first page.
    void setType(const QString &value);
    void setStatus(const QString &value);
    void clearFilters();
    // The search text: loads kSearchDelay after the last change, or at once with `now`.
    void setSearch(const QString &text, bool now = false);
    // Loads the next page when none is running and there is one.
    bool loadMoreIfAny();

    const std::optional<Json> &pageData() const { return page_; }
    const QList<Json> &rows() const { return rows_; }
    const std::exception_ptr &error() const { return error_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    // A first page (a reload keeps the rows it has) is on the way.
    bool firstPagePending() const { return firstPending_; }
    int page() const { return pageNo_; }
    int totalPages() const { return totalPages_; }
    qint64 total() const;
    const QString &folder() const { return folder_; }
    const QString &type() const { return type_; }
    const QString &status() const { return status_; }
    const QString &search() const { return search_; }
    // The page's label for `key` when not empty, else `fallback`; the
    // filter labels with `filters`.
    QString label(const char *key, const QString &fallback, bool filters = false) const;

signals:
    void changed();
    // The rows were replaced by a first page (or dropped), or appended from `first` on by a next page.
    void rowsReplaced();
    void rowsAppended(int first);

private:
    void takePage(const Json &map, bool append);

    std::optional<Json> page_;
    QList<Json> rows_;
    std::exception_ptr error_;
    bool loading_ = true;
    bool loadingMore_ = false;
    bool firstPending_ = false;
    int pageNo_ = 1, totalPages_ = 1;
    QString folder_;
    QString type_, status_, search_;
    framework::Timer debounce_;
    quint64 generation_ = 0;
};

} // namespace zelto
