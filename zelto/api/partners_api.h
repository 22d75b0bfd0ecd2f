#pragma once
// The one client of the business-card service ("api/mobile.php" on the
// card server, the operation in the query's "action"): the company's card
// book with its pages, start data, customers and company pages, one card in
// full, changes to cards and their images, the scan of a card photo into a
// draft, and the user's own card. Reads are GETs, changes JSON POSTs, images
// and scans multipart. Failures reach the caller as ApiException; nothing is
// caught here. Every successful change raises `revision` by one, so that the
// screens showing cards reload once.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <optional>

namespace zelto {

enum class PartnersFilter { all, favorite, mine, private_, draft };
enum class PartnersSort { recommended, newest, oldest, name, company, favorite };
enum class OcrEngine { cascade, tivraGpu };

// The wire text of each member ("" for the recommended order: no sort sent).
QString partnersFilterValue(PartnersFilter filter);
QString partnersSortValue(PartnersSort sort);
QString ocrEngineValue(OcrEngine engine);
inline constexpr std::array kPartnersFilters{PartnersFilter::all, PartnersFilter::favorite, PartnersFilter::mine,
                                             PartnersFilter::private_, PartnersFilter::draft};
inline constexpr std::array kPartnersSorts{PartnersSort::recommended, PartnersSort::newest, PartnersSort::oldest,
                                           PartnersSort::name,        PartnersSort::company, PartnersSort::favorite};

// One card of the card book (also the card part of a detail and the cards of
// a company page).
struct PartnerRow {
    qint64 id = 0;
    QString name;
    QString nameKana;
    QString company;
    QString title;
    QString business;
    QString category;
    QString tags;
    QString color;    // the card's own colour text, may be empty
    QString initial = QStringLiteral("?");
    bool hasCard = false;
    bool hasBack = false;
    bool favorite = false;
    QString visibilityState = QStringLiteral("team");
    QString status = QStringLiteral("published");
    QString ownerName;
    bool isOwner = false;
    qint64 sourceCardId = 0;
    QString updatedAt;  // the image version
    QString frontUrl;   // the front image's media address; empty without one

    // Missing values take the defaults above.
    static PartnerRow fromJson(const Json &json);
    // The trimmed company, else the trimmed name.
    QString colorSeed() const;
    bool isDraft() const { return status == u"draft"; }
    bool operator==(const PartnerRow &) const = default;
};

struct RevaveLinkItem {
    QString label;
    QString date;
    QString status;
    QString url;
    bool operator==(const RevaveLinkItem &) const = default;
};

// A group of a card's history links into the back office.
struct RevaveLinkGroup {
    QString title;
    QList<RevaveLinkItem> items;
    bool operator==(const RevaveLinkGroup &) const = default;
    // Groups of a "revave_links" value: empty and non-map elements skipped.
    static QList<RevaveLinkGroup> listFromJson(const Json &value);
};

struct PartnerDetail {
    PartnerRow row;
    QString name, nameKana, department, tel, mobile, fax, email, website, address, postal, linkedin, instagram;
    QString metAt;
    QString createdAt;
    QString note;
    bool hasBack = false;
    QString updatedAt;
    bool canEdit = false;
    bool canManageImage = false;
    QString webUrl;  // the card's page on the service's web site
    qint64 companyCount = 0;
    qint64 privateCopyId = 0;
    bool canCopyPrivate = false;
    QString publicProfileUrl;
    QString vcard;
    QString visibilityUntil;
    QList<RevaveLinkGroup> revaveLinks;

    // `card` is the reply's "card" object; `id` the requested one.
    static PartnerDetail fromJson(const Json &card, qint64 id);
};

// A company's page.
struct PartnerCompany {
    QString name;
    QString shortName;
    QString color;
    QString initial = QStringLiteral("?");
    QString logoUrl;
    qint64 cardCount = 0;
    QMap<QString, QString> info;
    QList<PartnerRow> cards;

    static PartnerCompany fromJson(const Json &company);
    // The trimmed fact under `key`; empty when missing.
    QString field(const QString &key) const;
    bool operator==(const PartnerCompany &) const = default;
};

struct PartnerCustomer {
    QString company;
    QString address;
    QString business;
    qint64 cardCount = 0;
    qint64 favoriteCount = 0;
    static PartnerCustomer fromJson(const Json &json);
    bool operator==(const PartnerCustomer &) const = default;
};

struct PartnersPage {
    QList<PartnerRow> items;
    qint64 page = 1;
    qint64 total = 0;
    bool hasMore = false;
    bool canEdit = false;
    static PartnersPage fromJson(const Json &reply, qint64 requestedPage);
};

struct PartnersBootstrap {
    QMap<QString, qint64> counts;  // by filter key, and "customers"
    QStringList categories;        // trimmed, blanks dropped, order kept
    bool canEdit = false;
    static PartnersBootstrap fromJson(const Json &reply);
};

struct PartnerOcrResult {
    qint64 id = 0;  // the draft the scan made; 0 for none
};

struct MyCard {
    qint64 id = 0;
    QString name;
    QString company;
    QString department;
    QString jobTitle;
    QString email;
    QString phone;
    QString vcard;
    QString publicProfileUrl;
    static MyCard fromJson(const Json &reply);
    // A name and a vCard text.
    bool isUsable() const;
};

// The card palette colour of a seed, by a hash of its UTF-8 bytes (opaque ARGB).
QRgb quendaColorValue(const QString &seed);

class PartnersApi {
public:
    PartnersApi() = delete;

    static constexpr int kPerPage = 30;
    static constexpr framework::Duration kImageUploadTimeout{45000};
    static constexpr framework::Duration kScanTimeout{120000};
    static constexpr framework::Duration kImageDownloadTimeout{30000};

    // Raised by one after each successful change; starts at 0.
    static framework::Observable<int> &revision();

    static QCoro::Task<PartnersPage> fetchPage(QString category, QString company, PartnersFilter filter, qint64 page,
                                               QString query, PartnersSort sort);
    // A 2xx reply without a "card" object fails with status 404, "card".
    static QCoro::Task<PartnerDetail> fetchDetail(qint64 id);
    // A 2xx reply without a "company" object fails with status 404, "company".
    static QCoro::Task<PartnerCompany> fetchCompany(QString company);
    static QCoro::Task<PartnersBootstrap> fetchBootstrap();
    static QCoro::Task<QList<PartnerCustomer>> fetchCustomers(QString query);
    static QCoro::Task<MyCard> fetchMyCard();

    // Sends `fields` (form key to text, in order) under the service's keys;
    // an id of 0 or less creates a card. Returns the saved card's id.
    using Fields = QList<QPair<QString, QString>>;
    static QCoro::Task<qint64> save(Fields fields, qint64 id, std::optional<QString> status = std::nullopt,
                                    std::optional<QString> visibility = std::nullopt);
    static QCoro::Task<void> remove(qint64 id);  // the action "delete"
    static QCoro::Task<void> publish(qint64 id);
    // The id of the new private copy.
    static QCoro::Task<qint64> copyPrivate(qint64 id);
    // The new favourite state.
    static QCoro::Task<bool> toggleFavorite(qint64 id);
    // Uploads a JPEG file as the card's front or back; returns its address.
    static QCoro::Task<QString> uploadImage(qint64 id, QString filePath, bool back);
    static QCoro::Task<void> deleteImage(qint64 id, bool back);
    static QCoro::Task<PartnerOcrResult> scanCard(QString filePath, OcrEngine engine);

    // The media address of a card side; a non-empty version makes a changed
    // image a new address.
    static QString cardPhotoUrl(qint64 id, bool back = false, const QString &version = QString());
    // The front image's bytes (no version), read as they come.
    static QCoro::Task<QByteArray> downloadCardImage(qint64 id);

private:
    static QCoro::Task<Json> get(Json query);
    static QCoro::Task<Json> post(QString action, Json fields);
    static QCoro::Task<Json> changed(QCoro::Task<Json> request);
};

} // namespace zelto
