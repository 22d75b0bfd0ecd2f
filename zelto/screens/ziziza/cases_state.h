#pragma once
// What the cases list shows, without the window: the pages of the cases
// page loaded so far, the remembered stage filter, the section and internal
// filters, the debounced search and the next-page load. Every load carries
// a generation, so a page asked for before a filter or search changed is
// dropped when it arrives.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace zelto {

class ZizizaCasesState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{450};
    // The preference key of the stage filter (followed by "_" and the user id).
    static inline const QString kFstateKey = QStringLiteral("gy_cases_fstate");
    static const QStringList &stages();

    explicit ZizizaCasesState(QObject *parent = nullptr);

    // The first page, or with `more` the next one.
    QCoro::Task<void> load(bool more = false);
    // Remembers and applies a stage filter, then loads the first page.
    void setFstate(const QString &value);
    // The section filter ("all" for none) and the internal cases; each loads the first page.
    void setSection(const QString &value);
    void setShowInternal(bool on);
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
    const QString &fstate() const { return fstate_; }
    const QString &section() const { return section_; }
    bool showInternal() const { return showInternal_; }
    const QString &search() const { return search_; }
    // "37 of 120" in the current language.
    QString countText() const;

signals:
    void changed();
    // The rows were replaced by a first page, or appended from `first` on by a next page.
    void rowsReplaced();
    void rowsAppended(int first);

private:
    std::optional<Json> page_;
    QList<Json> rows_;
    std::exception_ptr error_;
    bool loading_ = true;
    bool loadingMore_ = false;
    bool firstPending_ = false;
    int pageNo_ = 1, totalPages_ = 1;
    QString fstate_;
    QString section_ = QStringLiteral("all");
    bool showInternal_ = false;
    QString search_;
    framework::Timer debounce_;
    quint64 generation_ = 0;
};

// "n of t" in the current language: "n de t", "t件中 n件", "n of t".
QString gyCountText(qint64 shown, qint64 all);

} // namespace zelto
