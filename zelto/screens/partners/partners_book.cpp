/*
 * Turns the user's selections into card-service requests and folds the replies into one state that
 * changed() announces. The selection setters store their value first and then start a load,
 * because load and loadCustomers build their request from the members. These two and openCompany
 * raise loadGeneration_ and end in settle, which drops a reply whose number is no longer current.
 * The bootstrap, the quiet company reload and the scan carry no number, so a new load does not
 * cancel them. The coroutines are detached and can outlive the book, hence the QPointer checks
 * after each wait.
 */
#include "zelto/screens/partners/partners_book.h"

#include "zelto/core/api.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QPointer>

#include <cmath>

namespace zelto {

namespace {
const QString kViewKey = QStringLiteral("partners_view");
} // namespace

// Gives as many columns as keep tile plus gap at 280 pixels or more, but at least 2 and at most 8.
// A width of 1200 gives 1190 / 280 = 4.25, so 4 columns; 8 are reached at 2250.
int PartnersGrid::columns(int width) {
    if (width < 600) return 2;
    return std::clamp(int(std::floor((width - kGap) / 280.0)), 2, 8);
}

// The outer edges have a gap too, hence n + 1 gaps: a width of 1200 leaves (1200 - 50) / 4 =
// 287.5. The fraction is kept, and PartnersCardView rounds when it places the tiles.
qreal PartnersGrid::tileWidth(int width) {
    const int n = columns(width);
    return qreal(width - (n + 1) * kGap) / n;
}

int CompanyGrid::columns(int width) { return width >= 720 ? 4 : width >= 520 ? 3 : 2; }

qreal CompanyGrid::tileWidth(int width) {
    const int n = columns(width);
    return qreal(width - (n + 1) * kGap) / n;
}

// The mark is taken off the postal code first, so that it is not doubled and the code can be found
// inside the address. "〒150-0001" with "Tokyo" gives "〒150-0001 Tokyo"; an address already
// containing "150-0001" is returned unchanged.
QString companyAreaLine(const PartnerCompany &company) {
    QString postal = company.field(QStringLiteral("postal"));
    const int mark = postal.indexOf(u'〒');
    if (mark >= 0) postal.remove(mark, 1);
    postal = postal.trimmed();
    const QString address = company.field(QStringLiteral("address"));
    if (address.isEmpty()) return postal.isEmpty() ? QString() : QStringLiteral("〒") + postal;
    if (!postal.isEmpty() && !address.contains(postal)) return QStringLiteral("〒") + postal + u' ' + address;
    return address;
}

// The order of the table is the order on the page. The area line has no key of its own because
// companyAreaLine joins two fields; a fact with an empty value is left out.
QList<CompanyFact> companyFacts(const PartnerCompany &company) {
    const struct {
        const char *label;
        const char *key;  // nullptr: the area line
        const char *link;
    } table[] = {
        {"quenda_company_representative", "representative", ""},
        {"quenda_company_founded", "founded", ""},
        {"quenda_company_capital", "capital", ""},
        {"quenda_company_employees", "employees", ""},
        {"partners_field_business", "business", ""},
        {"partners_field_area", nullptr, "map"},
        {"partners_field_phone", "tel", "tel"},
        {"partners_field_fax", "fax", ""},
        {"partners_field_website", "website", "web"},
        {"quenda_company_description", "description", ""},
    };
    QList<CompanyFact> out;
    for (const auto &line : table) {
        const QString value =
            line.key ? company.field(QString::fromLatin1(line.key)) : companyAreaLine(company);
        if (!value.isEmpty())
            out << CompanyFact{QString::fromLatin1(line.label), value, QString::fromLatin1(line.link)};
    }
    return out;
}

QString customerSubtitle(const PartnerCustomer &customer) {
    for (const QString &text : {customer.business, customer.address})
        if (!text.trimmed().isEmpty()) return text.trimmed();
    return QString();
}

QString companyTitle(const PartnerCompany &company) {
    return company.shortName.trimmed().isEmpty() ? company.name : company.shortName.trimmed();
}

// The revision current at construction counts as seen, so only a later one reloads. The listener
// holds a bare `this` and must not outlive the book; revisionSub_ keeps its subscription.
PartnersBook::PartnersBook(QObject *parent) : QObject(parent), seenRevision_(PartnersApi::revision().value()) {
    revisionSub_ = PartnersApi::revision().listen([this](const int &revision) { onRevision(revision); });
}

// The bootstrap and the first page run side by side and may finish in either order.
// openedForCompany_ is set nowhere else and later makes closeCompany leave the screen.
void PartnersBook::start(const QString &company) {
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    const QString name = company.trimmed();
    if (name.isEmpty()) {
        reload();
        return;
    }
    openedForCompany_ = true;
    framework::detach(openCompany(name), QStringLiteral("partners company"));
}

QString PartnersBook::rememberedView() {
    return rememberedFilter(kViewKey, QStringLiteral("cards"), {QStringLiteral("cards"), QStringLiteral("list")});
}

void PartnersBook::rememberView(const QString &view) { rememberFilter(kViewKey, view); }

// `apply` runs inside the try, so an exception it throws is recorded like a failed request. It may
// use the book freely, since it is called only after the check that the book still exists.
template <typename T>
QCoro::Task<void> PartnersBook::settle(QCoro::Task<T> request, quint64 generation, bool keepForbidden,
                                      std::function<void(T &)> apply) {
    const QPointer<PartnersBook> self(this);
    std::exception_ptr failure;
    try {
        T result = co_await std::move(request);
        // `self` is tested first because loadGeneration_ is a member. If load 5 began while 4 was
        // waiting, the reply to 4 ends here and leaves the loading flags to 5.
        if (!self || generation != loadGeneration_) co_return;
        apply(result);
        loading_ = loadingMore_ = false;
        emit changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != loadGeneration_) co_return;
    loading_ = loadingMore_ = false;
    failed(failure, keepForbidden);
    emit changed();
}

// Sets exactly one of the two loading flags. `asked` files the cards under the selection they were
// requested with, which loadMore compares later. Nothing follows the final wait, as the book may
// be gone by then.
QCoro::Task<void> PartnersBook::load(qint64 page, bool reset) {
    const quint64 generation = ++loadGeneration_;
    loading_ = reset;
    loadingMore_ = !reset;
    error_.reset();
    forbidden_ = false;
    emit changed();
    const Selection asked = selection();
    co_await settle<PartnersPage>(PartnersApi::fetchPage(category_, company_, filter_, page, query_, sort_), generation,
                                  false, [this, reset, asked](PartnersPage &result) {
                                      if (reset) items_ = std::move(result.items);
                                      else items_ += result.items;
                                      itemsSelection_ = asked;
                                      page_ = result.page;
                                      total_ = result.total;
                                      hasMore_ = result.hasMore;
                                      // A page can grant the right to edit but not withdraw it;
                                      // only the bootstrap sets it to false again.
                                      canEdit_ = canEdit_ || result.canEdit;
                                  });
}

// Rethrows the stored exception to sort it by type. An authentication failure returns before
// either flag is touched. Status 403 sets forbidden_ as well as the error text; status 500 clears
// forbidden_ unless `keepForbidden` is set.
void PartnersBook::failed(const std::exception_ptr &error, bool keepForbidden) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 401 || e.authFailure) return;
        const bool refused = e.status == 403;
        if (!keepForbidden || refused) forbidden_ = refused;
        error_ = partnersError(error);
    } catch (...) {
        error_ = partnersError(error);
    }
}

// page_ changes only when a reply is applied, so after a failed page 4 it is still 3 and the next
// call asks for page 4 again.
void PartnersBook::loadMore() {
    if (loadingMore_ || loading_ || !hasMore_) return;
    // The cards shown are another selection's (its first page failed): the
    // selection in force starts again at its first page.
    if (itemsSelection_ != selection()) {
        reload();
        return;
    }
    framework::detach(load(page_ + 1, false), QStringLiteral("partners page"));
}

void PartnersBook::onScroll(int distanceToEnd) {
    if (showingCustomers_ || companyMode_) return;
    if (distanceToEnd < kLoadMoreDistance) loadMore();
}

// Leaves the loading flags alone, since they belong to the numbered loads. A failure here keeps a
// refusal that the page load may have recorded.
QCoro::Task<void> PartnersBook::loadBootstrap() {
    const QPointer<PartnersBook> self(this);
    std::exception_ptr failure;
    try {
        auto request = PartnersApi::fetchBootstrap();
        PartnersBootstrap boot = co_await std::move(request);
        if (!self) co_return;
        counts_ = std::move(boot.counts);
        categories_ = std::move(boot.categories);
        canEdit_ = boot.canEdit;
        emit changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    failed(failure, true);
    emit changed();
}

// The number is stored before the reloads start, so a repeated notice of the same revision does
// nothing. An open company page is refreshed without progress, whereas retry opens it afresh.
void PartnersBook::onRevision(int revision) {
    if (revision == seenRevision_) return;
    seenRevision_ = revision;
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    if (companyMode_ && !company_.isEmpty()) framework::detach(reloadCompanyQuietly(), QStringLiteral("partners company"));
    else reloadMode();
}

void PartnersBook::reload() { framework::detach(load(1, true), QStringLiteral("partners page")); }

// What is shown, loaded again: the customers list or page 1 of the cards.
void PartnersBook::reloadMode() {
    if (showingCustomers_) framework::detach(loadCustomers(), QStringLiteral("partners customers"));
    else reload();
}

void PartnersBook::retry() {
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    if (companyMode_ && !company_.isEmpty()) framework::detach(openCompany(company_), QStringLiteral("partners company"));
    else reloadMode();
}

// company_ stays set, so a search from a company page looks through that company's cards. In the
// customers list reloadMode searches the customers instead.
void PartnersBook::search(const QString &text) {
    query_ = text.trimmed();
    companyData_.reset();
    companyMode_ = false;
    reloadMode();
}

// A filter or category drops the company restriction; a new sort keeps it, as it only reorders the
// same selection.
void PartnersBook::leaveModes(bool clearCompany) {
    showingCustomers_ = false;
    companyMode_ = false;
    companyData_.reset();
    if (clearCompany) company_.clear();
}

// Locked during a scan so that engine() keeps naming the engine the running scan was started with.
void PartnersBook::toggleEngine() {
    if (scanning_) return;
    engine_ = engine_ == OcrEngine::tivraGpu ? OcrEngine::cascade : OcrEngine::tivraGpu;
    emit changed();
}

// scanning_ is the lock: a second photo is discarded at once, without a request. The photo is
// taken by value because the file's path is needed until the reader has answered.
QCoro::Task<void> PartnersBook::scan(CardPhoto photo) {
    if (scanning_) {
        deleteQuietly(photo);
        co_return;
    }
    scanning_ = true;
    error_.reset();
    emit changed();
    QPointer<PartnersBook> self(this);
    std::optional<PartnerOcrResult> result;
    std::exception_ptr failure;
    try {
        result = co_await PartnersApi::scanCard(photo.path, engine_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands before the check of `self` because it needs only the coroutine's own copy of the
    // photo. Any earlier, and the file could vanish while it is being sent.
    deleteQuietly(photo);
    if (!self) co_return;
    scanning_ = false;
    if (failure) {
        bool auth = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            auth = e.status == 401 || e.authFailure;
        } catch (...) {
        }
        if (!auth) error_ = partnersError(failure);
        emit changed();
        co_return;
    }
    toast(s(QStringLiteral("quenda_saved_as_draft")));
    emit changed();
    // An id below 1 names no draft to open: 57 is emitted through draftScanned, while 0 shows the
    // drafts filter from page 1.
    if (result->id < 1) selectFilter(PartnersFilter::draft);
    else emit draftScanned(result->id);
}

void PartnersBook::selectFilter(PartnersFilter filter) {
    filter_ = filter;
    leaveModes(true);
    customers_.clear();
    emit jumpTop();
    reload();
}

void PartnersBook::selectSort(PartnersSort sort) {
    sort_ = sort;
    leaveModes(false);
    emit jumpTop();
    reload();
}

void PartnersBook::selectCategory(const QString &category) {
    category_ = category;
    leaveModes(true);
    emit jumpTop();
    reload();
}

void PartnersBook::showCustomers() {
    showingCustomers_ = true;
    companyMode_ = false;
    companyData_.reset();
    company_.clear();
    customers_.clear();
    framework::detach(loadCustomers(), QStringLiteral("partners customers"));
}

// Taking a new generation also discards a page of cards still on its way. The old customers stay
// in place until the reply replaces them, unless the caller emptied the list first.
QCoro::Task<void> PartnersBook::loadCustomers() {
    const quint64 generation = ++loadGeneration_;
    loading_ = true;
    error_.reset();
    emit changed();
    co_await settle<QList<PartnerCustomer>>(PartnersApi::fetchCustomers(query_), generation, true,
                                            [this](QList<PartnerCustomer> &result) { customers_ = std::move(result); });
}

QCoro::Task<void> PartnersBook::openCompany(QString name) {
    const quint64 generation = ++loadGeneration_;
    query_.clear();
    company_ = name;
    showingCustomers_ = false;
    companyMode_ = true;
    companyData_.reset();
    filter_ = PartnersFilter::all;
    customers_.clear();
    loading_ = true;
    // A page append overtaken by this load is dropped in settle before it could clear its own
    // flag.
    loadingMore_ = false;
    error_.reset();
    forbidden_ = false;
    emit changed();
    co_await settle<PartnerCompany>(PartnersApi::fetchCompany(name), generation, true,
                                    [this](PartnerCompany &result) { companyData_ = std::move(result); });
}

// When the screen was opened for the company, the state is left untouched until the owner reacts.
// Otherwise query_ must be emptied before showCustomers, which requests the list with it.
void PartnersBook::closeCompany() {
    if (openedForCompany_) {
        emit leaveRequested();
        return;
    }
    companyMode_ = false;
    companyData_.reset();
    company_.clear();
    query_.clear();
    showCustomers();
}

// Without a generation, the reply is matched by mode and by the name copied before the wait, since
// company_ may change meanwhile.
QCoro::Task<void> PartnersBook::reloadCompanyQuietly() {
    const QPointer<PartnersBook> self(this);
    const QString name = company_;
    try {
        auto request = PartnersApi::fetchCompany(name);
        PartnerCompany result = co_await std::move(request);
        // Another company opened meanwhile keeps its own page.
        if (!self || !companyMode_ || company_ != name) co_return;
        companyData_ = std::move(result);
        emit changed();
    } catch (...) {
        // The page stays as it was.
    }
}

// forbidden_ stays as it is; only the text goes.
void PartnersBook::clearError() {
    error_.reset();
    emit changed();
}

} // namespace zelto
