/*
 * Fetches the cases list page by page and keeps the rows, flags and error that a view reads after
 * the signals. Every change of filter or search ends in load(), at once or through the debounce
 * timer, and loadMoreIfAny() asks for the page after the last one. Since requests can overlap,
 * load() compares its own generation with generation_ after the wait and quietly ends when a newer
 * load has begun.
 */
#include "zelto/screens/ziziza/cases_state.h"

#include "zelto/api/ziziza_api.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

QString gyCountText(qint64 shown, qint64 all) {
    const QString n = QString::number(shown), t = QString::number(all);
    return zelto::tr(n + QStringLiteral(" de ") + t, t + QStringLiteral("件中 ") + n + QStringLiteral("件"),
                     n + QStringLiteral(" of ") + t);
}

const QStringList &ZizizaCasesState::stages() {
    static const QStringList all{"all", "todo", "purchasing", "receiving", "making", "delivery", "billing", "done"};
    return all;
}

// Construction sends no request; the caller starts the first load().
ZizizaCasesState::ZizizaCasesState(QObject *parent) : QObject(parent) {
    fstate_ = rememberedFilter(kFstateKey, QStringLiteral("all"), stages());
    debounce_.setCallback([this] { framework::detach(load()); });
}

qint64 ZizizaCasesState::total() const { return page_ ? asInt(page_->value("total", Json())) : 0; }

QString ZizizaCasesState::countText() const { return gyCountText(rows_.size(), total()); }

QCoro::Task<void> ZizizaCasesState::load(bool more) {
    const quint64 generation = ++generation_;
    if (more) {
        loadingMore_ = true;
    } else {
        // True only until a first page has arrived; a reload leaves page_ and the old rows in
        // place until its reply comes.
        loading_ = !page_.has_value();
        error_ = nullptr;
        firstPending_ = true;
        loadingMore_ = false;  // a page of the old filters is dropped when it comes
    }
    emit changed();
    QPointer<ZizizaCasesState> self(this);
    const int pageNo = more ? pageNo_ + 1 : 1;
    try {
        Json reply = co_await ZizizaApi::casesPage(fstate_, pageNo, search_, section_, showInternal_);
        // The object may be gone after the wait, so self is tested before any member is read.
        if (!self || generation != generation_) co_return;
        const Json &map = asMap(reply);
        pageNo_ = std::max<qint64>(1, asInt(map.value("page", Json()), 1));
        // A missing or zero count becomes 1, so pageNo_ >= totalPages_ holds and loadMoreIfAny()
        // asks for nothing more.
        totalPages_ = std::max<qint64>(1, asInt(map.value("total_pages", Json()), 1));
        const int first = more ? int(rows_.size()) : 0;
        if (!more) rows_.clear();
        rows_ << gyList(map.value("items", Json()));
        page_ = std::move(reply);
        loading_ = loadingMore_ = firstPending_ = false;
        if (more) emit rowsAppended(first);
        else emit rowsReplaced();
        emit changed();
    } catch (...) {
        if (!self || generation != generation_) co_return;
        // A failed next page sets no error: the rows stay and pageNo_ is unchanged, so a later
        // loadMoreIfAny() asks for the same page again.
        if (!page_ || !more) error_ = std::current_exception();
        loading_ = loadingMore_ = firstPending_ = false;
        emit changed();
    }
}

void ZizizaCasesState::setFstate(const QString &value) {
    rememberFilter(kFstateKey, value);
    fstate_ = value;
    framework::detach(load());
}

void ZizizaCasesState::setSection(const QString &value) {
    section_ = value;
    framework::detach(load());
}

void ZizizaCasesState::setShowInternal(bool on) {
    showInternal_ = on;
    framework::detach(load());
}

void ZizizaCasesState::setSearch(const QString &text, bool now) {
    search_ = text;
    if (now) {
        // Without this a pending timer would send the same search a second time.
        debounce_.stop();
        framework::detach(load());
    } else {
        debounce_.start(kSearchDelay);
    }
}

bool ZizizaCasesState::loadMoreIfAny() {
    // A first-page load decides the pages; the next page waits for it.
    if (loadingMore_ || firstPending_ || !page_ || pageNo_ >= totalPages_) return false;
    framework::detach(load(true));
    return true;
}

} // namespace zelto
