/*
 * Loads the quotes page for the current search text and derives the visible rows from it.
 * setSearch() reaches load() through the debounce timer or directly, and each load takes a new
 * generation number so that the reply of an older one is dropped. The status filter works on the
 * stored page and sends no request, so toggling it only emits changed().
 */
#include "zelto/screens/ziziza/quotes_state.h"

#include "zelto/api/ziziza_api.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

ZizizaQuotesState::ZizizaQuotesState(QObject *parent) : QObject(parent) {
    debounce_.setCallback([this] { framework::detach(load()); });
}

QCoro::Task<void> ZizizaQuotesState::load() {
    const quint64 generation = ++generation_;
    // With a page already stored, a reload keeps it on show, and a failure leaves both the page
    // and the null error_ as they are.
    loading_ = !data_.has_value();
    error_ = nullptr;
    emit changed();
    QPointer<ZizizaQuotesState> self(this);
    try {
        Json reply = co_await ZizizaApi::quotesPage(search_);
        // The object may be gone after the wait, so self is tested before generation_ is read.
        if (!self || generation != generation_) co_return;
        data_ = std::move(reply);
        loading_ = false;
    } catch (...) {
        if (!self || generation != generation_) co_return;
        if (!data_) error_ = std::current_exception();
        loading_ = false;
    }
    emit changed();
}

void ZizizaQuotesState::setSearch(const QString &text, bool now) {
    search_ = text;
    if (now) {
        // Without the stop, a pending timer would send the same search again.
        debounce_.stop();
        framework::detach(load());
    } else {
        debounce_.start(kSearchDelay);
    }
}

void ZizizaQuotesState::toggleStatus(const QString &key) {
    statusKey_ = statusKey_ == key ? QString() : key;
    emit changed();
}

void ZizizaQuotesState::clearStatus() {
    statusKey_.clear();
    emit changed();
}

QList<Json> ZizizaQuotesState::allRows() const { return data_ ? gyList(asMap(*data_).value("items", Json())) : QList<Json>(); }

QList<Json> ZizizaQuotesState::shownRows() const {
    QList<Json> rows = allRows();
    if (statusKey_.isEmpty()) return rows;
    QList<Json> shown;
    for (const Json &r : rows)
        if (asStr(r.value("status", Json())) == statusKey_) shown << r;
    return shown;
}

QString ZizizaQuotesState::label(const char *key, const QString &fallback) const {
    if (!data_) return fallback;
    const Json &page = asMap(*data_);
    const auto at = page.find("labels");
    const Json &labels = at == page.end() ? asMap(Json()) : asMap(*at);
    const auto it = labels.find(key);
    if (it == labels.end() || it->is_null()) return fallback;
    return asStr(*it);
}

} // namespace zelto
