#pragma once
// The state behind the partners screen: the card book loaded page by page
// with the filter, category, sort and search in force, the start data (chip
// counts, categories, whether the user may add cards), the customer
// companies, one company's page, and the load and error flags. The screen is
// in one of three modes: the card book, the customers list
// (showingCustomers) or a company page (companyMode). Every load of cards,
// customers or a company is tagged with one shared generation: only the
// newest one's reply is applied, and nothing once the book is gone. A change
// of PartnersApi::revision reloads what is shown once per revision.
//
// The screen lays this out; tests drive it without a window.

#include "zelto/api/partners_api.h"
#include "zelto/screens/partners/partner_widgets.h"

#include <QObject>

#include <functional>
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

// The card tiles of a company page: 4 columns from 720 pixels, 3 from 520, else 2.
struct CompanyGrid {
    static constexpr int kGap = 10;
    // The same tiles as the book's, with the same room under the card face:
    // 66 pixels cut the name, the company and the title short.
    static constexpr int kTextHeight = PartnersGrid::kTextHeight;
    static int columns(int width);
    static qreal tileWidth(int width);
    static qreal tileHeight(int width) { return tileWidth(width) / 1.58 + kTextHeight; }
};

// One fact line of a company page: its label key, the value and the link
// kind that a tap opens (empty: not a link).
struct CompanyFact {
    QString labelKey;
    QString value;
    QString linkKind;
    bool operator==(const CompanyFact &) const = default;
};
// The facts with a value, in the page's order.
QList<CompanyFact> companyFacts(const PartnerCompany &company);
// The address with its postal code: "〒" and the code before an address
// that does not hold it already.
QString companyAreaLine(const PartnerCompany &company);
// The line under a customer's name: its business, else its address, else empty.
QString customerSubtitle(const PartnerCustomer &customer);
// The company page's title: the short name when it is not blank, else the name.
QString companyTitle(const PartnerCompany &company);

class PartnersBook : public QObject {
    Q_OBJECT
public:
    // The distance to the end under which a scroll asks for the next page.
    static constexpr int kLoadMoreDistance = 700;

    explicit PartnersBook(QObject *parent = nullptr);

    // The screen's start: the bootstrap, then page 1, or the page of
    // `company` (trimmed) when it is not blank.
    void start(const QString &company = QString());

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
    const QList<PartnerCustomer> &customers() const { return customers_; }
    bool showingCustomers() const { return showingCustomers_; }
    bool companyMode() const { return companyMode_; }
    const std::optional<PartnerCompany> &companyData() const { return companyData_; }
    bool openedForCompany() const { return openedForCompany_; }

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

    // Switches to the customers list and loads it.
    void showCustomers();
    // (Re)loads the customers list with the query in force.
    QCoro::Task<void> loadCustomers();
    // Switches to the page of `name` and loads it.
    QCoro::Task<void> openCompany(QString name);
    // Leaves the company page: back to a fresh customers list with an empty
    // query, or, when the screen was opened for the company, asks to leave
    // the screen (leaveRequested).
    void closeCompany();
    // Loads the open company again without progress; failures keep the page.
    QCoro::Task<void> reloadCompanyQuietly();

    // The card scan: one at a time, with the reading engine the chip chose
    // (cascade at start, not remembered).
    bool scanning() const { return scanning_; }
    OcrEngine engine() const { return engine_; }
    // Switches between the two engines; nothing while a scan runs.
    void toggleEngine();
    // Sends a picked photo to the card reader. A draft with an id is handed
    // to draftScanned; a reply without one switches to the drafts. The
    // program's own copy of the photo is removed afterwards, whatever the
    // outcome and also when the book is gone by then.
    QCoro::Task<void> scan(CardPhoto photo);

    // The remembered view ("cards" or "list") of the signed-in user.
    static QString rememberedView();
    static void rememberView(const QString &view);

signals:
    void changed();
    // The list should move to its top (a new selection).
    void jumpTop();
    // The screen was opened for the company that is being closed: leave it.
    void leaveRequested();
    // The scan made the draft `id`: the screen opens it.
    void draftScanned(qint64 id);

private:
    // Awaits the reply of a load tagged `generation` and, unless the book is
    // gone or a newer load began, applies it or records the failure.
    template <typename T>
    QCoro::Task<void> settle(QCoro::Task<T> request, quint64 generation, bool keepForbidden,
                             std::function<void(T &)> apply);
    void reload();
    void reloadMode();
    // Sets the error of a failed load; 401 shows nothing. With
    // `keepForbidden` a failure other than 403 leaves `forbidden` as it is.
    void failed(const std::exception_ptr &error, bool keepForbidden);
    // The selection changes common to filters, sort and category.
    void leaveModes(bool clearCompany);

    // What a page of cards is asked with.
    struct Selection {
        QString category;
        QString company;
        PartnersFilter filter = PartnersFilter::all;
        QString query;
        PartnersSort sort = PartnersSort::recommended;
        bool operator==(const Selection &) const = default;
    };
    Selection selection() const { return {category_, company_, filter_, query_, sort_}; }

    QList<PartnerRow> items_;
    // The selection `items_` were loaded with: after a failed first page of
    // another selection the old cards stay shown, but are not continued.
    Selection itemsSelection_;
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
    QList<PartnerCustomer> customers_;
    bool showingCustomers_ = false;
    bool companyMode_ = false;
    std::optional<PartnerCompany> companyData_;
    bool openedForCompany_ = false;
    quint64 loadGeneration_ = 0;
    int seenRevision_ = 0;
    bool scanning_ = false;
    OcrEngine engine_ = OcrEngine::cascade;
    framework::Subscription revisionSub_;
};

} // namespace zelto
