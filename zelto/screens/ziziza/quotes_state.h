#pragma once
// What the quotes list shows, without the window: the last quotes page, the
// status chosen among its chips (a filter of the rows already loaded) and
// the debounced search. Only the newest load may change what is shown.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace zelto {

class ZizizaQuotesState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{450};
    explicit ZizizaQuotesState(QObject *parent = nullptr);

    QCoro::Task<void> load();
    // The search text: loads kSearchDelay after the last change, or at once with `now`.
    void setSearch(const QString &text, bool now = false);
    // The chosen status; the chosen one again (or empty) shows all rows.
    void toggleStatus(const QString &key);
    void clearStatus();

    const std::optional<Json> &data() const { return data_; }
    const std::exception_ptr &error() const { return error_; }
    bool loading() const { return loading_; }
    const QString &statusKey() const { return statusKey_; }
    const QString &search() const { return search_; }
    // The page's rows, and those of the chosen status.
    QList<Json> allRows() const;
    QList<Json> shownRows() const;
    // The page's label of `key` when it gives the key (even empty), else `fallback`.
    QString label(const char *key, const QString &fallback) const;

signals:
    void changed();

private:
    std::optional<Json> data_;
    std::exception_ptr error_;
    bool loading_ = true;
    QString statusKey_;
    QString search_;
    framework::Timer debounce_;
    quint64 generation_ = 0;
};

} // namespace zelto
