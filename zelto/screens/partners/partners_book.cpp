#include "zelto/screens/partners/partners_book.h"

#include "zelto/core/api.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/screens/partners/partner_widgets.h"

#include "framework/task.h"

#include <QPointer>

#include <cmath>

namespace zelto {

namespace {
const QString kViewKey = QStringLiteral("partners_view");
} // namespace

int PartnersGrid::columns(int width) {
    if (width < 600) return 2;
    return std::clamp(int(std::floor((width - kGap) / 280.0)), 2, 8);
}

qreal PartnersGrid::tileWidth(int width) {
    const int n = columns(width);
    return qreal(width - (n + 1) * kGap) / n;
}

PartnersBook::PartnersBook(QObject *parent) : QObject(parent), seenRevision_(PartnersApi::revision().value()) {
    revisionSub_ = PartnersApi::revision().listen([this](const int &revision) { onRevision(revision); });
}

void PartnersBook::start() {
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    framework::detach(load(1, true), QStringLiteral("partners page"));
}

QString PartnersBook::rememberedView() {
    return rememberedFilter(kViewKey, QStringLiteral("cards"), {QStringLiteral("cards"), QStringLiteral("list")});
}

void PartnersBook::rememberView(const QString &view) { rememberFilter(kViewKey, view); }

QCoro::Task<void> PartnersBook::load(qint64 page, bool reset) {
    const QPointer<PartnersBook> self(this);
    const quint64 generation = ++loadGeneration_;
    loading_ = reset;
    loadingMore_ = !reset;
    error_.reset();
    forbidden_ = false;
    emit changed();
    std::exception_ptr failure;
    try {
        auto request = PartnersApi::fetchPage(category_, company_, filter_, page, query_, sort_);
        PartnersPage result = co_await std::move(request);
        if (!self || generation != loadGeneration_) co_return;
        if (reset) items_ = std::move(result.items);
        else items_ += result.items;
        page_ = result.page;
        total_ = result.total;
        hasMore_ = result.hasMore;
        canEdit_ = canEdit_ || result.canEdit;
        loading_ = loadingMore_ = false;
        emit changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != loadGeneration_) co_return;
    loading_ = loadingMore_ = false;
    failed(failure, false);
    emit changed();
}

void PartnersBook::failed(const std::exception_ptr &error, bool fromBootstrap) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 401 || e.authFailure) return;
        const bool refused = e.status == 403;
        if (!fromBootstrap || refused) forbidden_ = refused;
        error_ = partnersError(error);
    } catch (...) {
        error_ = partnersError(error);
    }
}

void PartnersBook::loadMore() {
    if (loadingMore_ || loading_ || !hasMore_) return;
    framework::detach(load(page_ + 1, false), QStringLiteral("partners page"));
}

void PartnersBook::onScroll(int distanceToEnd) {
    if (distanceToEnd < kLoadMoreDistance) loadMore();
}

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

void PartnersBook::onRevision(int revision) {
    if (revision == seenRevision_) return;
    seenRevision_ = revision;
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    reload();
}

void PartnersBook::reload() { framework::detach(load(1, true), QStringLiteral("partners page")); }

void PartnersBook::retry() {
    framework::detach(loadBootstrap(), QStringLiteral("partners bootstrap"));
    reload();
}

void PartnersBook::search(const QString &text) {
    query_ = text.trimmed();
    reload();
}

void PartnersBook::selectFilter(PartnersFilter filter) {
    filter_ = filter;
    company_.clear();
    emit jumpTop();
    reload();
}

void PartnersBook::selectSort(PartnersSort sort) {
    sort_ = sort;
    emit jumpTop();
    reload();
}

void PartnersBook::selectCategory(const QString &category) {
    category_ = category;
    company_.clear();
    emit jumpTop();
    reload();
}

void PartnersBook::clearError() {
    error_.reset();
    emit changed();
}

} // namespace zelto
