#pragma once
// The state of the card book behind the partners screen: the cards loaded
// page by page, the filter, category, sort and search in force, the start
// data (chip counts, categories, whether the user may add cards), and the
// load and error flags. Every load is tagged with a generation: only the
// newest one's reply is applied, and nothing once the book is gone. A change
// of PartnersApi::revision reloads the book once per revision.
//
// The screen lays this out; tests drive it without a window.

#include "zelto/api/partners_api.h"

#include <QObject>

#include <optional>

namespace zelto {

// The card book's grid: columns and tile width for an available width.
struct PartnersGrid {
    static constexpr int kGap = 10;
    static constexpr int kTextHeight = 76;
    static int columns(int width);
    static qreal tileWidth(int width);
    static qreal tileHeight(int width) { return tileWidth(width) / 1.58 + kTextHeight; }
};

class PartnersBook : public QObject {
    Q_OBJECT
public:
    // The distance to the end under which a scroll asks for the next page.
    static constexpr int kLoadMoreDistance = 700;

    explicit PartnersBook(QObject *parent = nullptr);

    // The screen's start: the bootstrap, then page 1.
    void start();

    const QList<PartnerRow> &items() const { return items_; }
    qint64 page() const { return page_; }
    qint64 total() const { return total_; }
    bool hasMore() const { return hasMore_; }
    const QString &query() const { return query_; }
    PartnersFilter filter() const { return filter_; }
    const QString &category() const { return category_; }
    const QString &company() const { return company_; }
    PartnersSort sort() const { return sort_; }
    const QMap<QString, qint64> &counts() const { return counts_; }
    const QStringList &categories() const { return categories_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    bool canEdit() const { return canEdit_; }
    bool forbidden() const { return forbidden_; }
    const std::optional<QString> &error() const { return error_; }
    int seenRevision() const { return seenRevision_; }

    // Loads `page`; with `reset` it replaces the cards, else appends them.
    QCoro::Task<void> load(qint64 page, bool reset);
    // The next page, unless a load runs or there is none.
    void loadMore();
    // Called with the distance still to scroll below the visible part.
    void onScroll(int distanceToEnd);
    QCoro::Task<void> loadBootstrap();
    void onRevision(int revision);
    void retry();
    void search(const QString &text);
    void selectFilter(PartnersFilter filter);
    void selectSort(PartnersSort sort);
    void selectCategory(const QString &category);
    void clearError();

    // The remembered view ("cards" or "list") of the signed-in user.
    static QString rememberedView();
    static void rememberView(const QString &view);

signals:
    void changed();
    // The list should move to its top (a new selection).
    void jumpTop();

private:
    void reload();
    void failed(const std::exception_ptr &error, bool fromBootstrap);

    QList<PartnerRow> items_;
    qint64 page_ = 1;
    qint64 total_ = 0;
    bool hasMore_ = false;
    QString query_;
    PartnersFilter filter_ = PartnersFilter::all;
    QString category_;
    QString company_;
    PartnersSort sort_ = PartnersSort::recommended;
    QMap<QString, qint64> counts_;
    QStringList categories_;
    bool loading_ = false;
    bool loadingMore_ = false;
    bool canEdit_ = false;
    bool forbidden_ = false;
    std::optional<QString> error_;
    quint64 loadGeneration_ = 0;
    int seenRevision_ = 0;
    framework::Subscription revisionSub_;
};

} // namespace zelto
