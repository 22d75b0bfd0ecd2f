/*
 * Holds the state behind a paged, filtered list. A setter changes the query and starts load(), at
 * once or through the debounce timer, and the reply goes through takePage() into the rows and page
 * data that the getters read. Each load takes a new number from generation_, and after its wait it
 * goes on only while that number is still the latest. The row signals are emitted before
 * changed(), so listeners get the rows first and the settled flags after.
 */
#include "zelto/screens/reports/report_center_state.h"

#include "zelto/screens/reports/report_fields.h"
#include "zelto/api/reports_api.h"
#include "zelto/api/ziziza_api.h"
#include "zelto/core/api.h"
#include "zelto/core/remembered_filters.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

using namespace report_ui;

namespace {



// Rethrowing is how the stored exception's type is found; anything but an ApiException counts as
// an ordinary failure, which keeps the rows.
bool accessFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status == 401 || e.status == 403 || e.authFailure;
    } catch (...) {
        return false;
    }
}

} // namespace

std::pair<QColor, QColor> reportTypeTone(const QString &type) {
    if (type == u"bug" || type == u"translation") return {QColor(0xFFB91C1C), QColor(0xFFFEF2F2)};
    if (type == u"idea" || type == u"criativo" || type == u"suggestion") return {QColor(0xFFA16207), QColor(0xFFFFFBEB)};
    return {QColor(0xFF475569), QColor(0xFFF1F5F9)};
}

// Matches by substring in table order: "fa-solid fa-inbox" gives the inbox glyph, and a name
// holding two fragments takes the earlier entry.
char32_t reportFolderIcon(const QString &name) {
    static const std::pair<const char *, char32_t> table[] = {
        {"paper-plane", kPaperPlaneGlyph}, {"inbox", kInboxGlyph}, {"circle-check", kCircleCheckGlyph},
        {"clock", kClockGlyph},            {"archive", kArchiveGlyph},
    };
    for (const auto &[fragment, glyph] : table)
        if (name.contains(QLatin1String(fragment))) return glyph;
    return kFolderGlyph;
}

const QStringList &ReportCenterState::folders() {
    static const QStringList all{"sent", "received", "pending", "working", "done"};
    return all;
}

ReportCenterState::ReportCenterState(QObject *parent) : QObject(parent) {
    folder_ = rememberedFilter(kFolderKey, QStringLiteral("sent"), folders());
    debounce_.setCallback([this] { framework::detach(load()); });
}

qint64 ReportCenterState::total() const { return page_ ? asInt(field(*page_, "total")) : 0; }

QString ReportCenterState::label(const char *key, const QString &fallback, bool filters) const {
    if (!page_) return fallback;
    const Json &labels = filters ? field(field(*page_, "filters"), "labels") : field(*page_, "labels");
    const QString text = asStr(field(labels, key));
    return text.isEmpty() ? fallback : text;
}

void ReportCenterState::takePage(const Json &map, bool append) {
    // Where the new rows begin: with 40 rows loaded, a next page emits rowsAppended(40).
    const int first = append ? int(rows_.size()) : 0;
    // The page number comes from the reply, not from the request. A missing number reads as 1 and
    // a 0 is raised to 1, so an empty list is page 1 of 1.
    pageNo_ = int(std::max<qint64>(1, asInt(field(map, "page"), 1)));
    totalPages_ = int(std::max<qint64>(1, asInt(field(map, "total_pages"), 1)));
    if (!append) rows_.clear();
    rows_ << gyList(field(map, "items"));
    page_ = map;
    if (append) emit rowsAppended(first);
    else emit rowsReplaced();
}

QCoro::Task<void> ReportCenterState::load(bool more) {
    const quint64 generation = ++generation_;
    if (more) {
        loadingMore_ = true;
    } else {
        loading_ = !page_.has_value();
        firstPending_ = true;
        loadingMore_ = false;  // a next page of the old query is dropped when it comes
        error_ = nullptr;
    }
    emit changed();
    QPointer<ReportCenterState> self(this);
    ReportsApi::OnCached onCached;
    if (!more)
        onCached = [self, generation](const Json &snapshot) {
            // The stored copy fills only an empty state. firstPending_ stays true after it, so
            // loadMoreIfAny() asks for nothing until the server has answered.
            if (!self || generation != self->generation_ || self->page_) return;
            self->takePage(asMap(snapshot), false);
            self->loading_ = false;
            emit self->changed();
        };
    try {
        Json reply = co_await ReportsApi::list(folder_, type_, search_, status_, more ? pageNo_ + 1 : 1, std::move(onCached));
        // `self` is tested first, because generation_ belongs to an object that may be gone after
        // the wait.
        if (!self || generation != generation_) co_return;
        // The flags are still set while the row signals run, so a listener that calls
        // loadMoreIfAny() from them gets false.
        takePage(asMap(reply), more);
        loading_ = loadingMore_ = firstPending_ = false;
        emit changed();
    } catch (...) {
        if (!self || generation != generation_) co_return;
        const std::exception_ptr error = std::current_exception();
        // Rows fetched by a session that lost its rights are not shown; the
        // refusal then stays on screen even when it came for a next page.
        const bool access = accessFailure(error);
        if (access) {
            page_.reset();
            rows_.clear();
            emit rowsReplaced();
        }
        // A failed next page leaves error_ alone and pageNo_ unmoved, so the next loadMoreIfAny()
        // asks for the same page again.
        if (!more || access) error_ = error;
        loading_ = loadingMore_ = firstPending_ = false;
        emit changed();
    }
}

void ReportCenterState::setFolder(const QString &key) {
    rememberFilter(kFolderKey, key);
    folder_ = key;
    framework::detach(load());
}

void ReportCenterState::setType(const QString &value) {
    type_ = value;
    framework::detach(load());
}

void ReportCenterState::setStatus(const QString &value) {
    status_ = value;
    framework::detach(load());
}

void ReportCenterState::clearFilters() {
    type_.clear();
    status_.clear();
    framework::detach(load());
}

void ReportCenterState::setSearch(const QString &text, bool now) {
    search_ = text;
    if (now) framework::detach(load());  // a running timer may still send one more
    else debounce_.start(kSearchDelay);
}

bool ReportCenterState::loadMoreIfAny() {
    // A first-page load decides the pages; the next page waits for it.
    if (loadingMore_ || firstPending_ || !page_ || pageNo_ >= totalPages_) return false;
    // load() runs up to its first wait before it returns, so loadingMore_ already stops a second
    // call that follows at once.
    framework::detach(load(true));
    return true;
}

} // namespace zelto
