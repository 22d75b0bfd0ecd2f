#pragma once
// The business modules of the back office (quotes, tickets, reports): their
// kinds, the records a list and a detail reply are read into, the requests of
// the module screens, and the money and failure texts they show. Every
// operation is one request through Api and lets ApiException through; the
// readers never fail on a missing or mistyped value.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace zelto {

enum class ModuleKind { quotes, tickets, reports };

class ModuleKinds {
public:
    ModuleKinds() = delete;
    // The kinds in the order fromKey tries them.
    static constexpr ModuleKind kAll[] = {ModuleKind::quotes, ModuleKind::tickets, ModuleKind::reports};

    // The kind whose key `key` is once trimmed, lower-cased and stripped of a
    // leading "screen:"; none for any other key.
    static std::optional<ModuleKind> fromKey(const QString &key);
    // "quotes", "tickets", "reports": the module key of navigation.
    static QString key(ModuleKind kind);
    // The path of the kind's list and detail requests.
    static QString endpoint(ModuleKind kind);
    // "quote", "ticket", "report": the record's key in a detail reply and the
    // `kind` of the file requests.
    static QString itemKey(ModuleKind kind);
    // The kind's title in the current language.
    static QString defaultTitle(ModuleKind kind);
    // "ModuleKind.quotes", ...
    static QString name(ModuleKind kind);
};

// The labelled fields of a detail record.
enum class ModuleFieldKey {
    code, type, priority, client, responsible, author, department, projectRef, workOrderRef, page, dueDate,
    quoteDate, deliveryDate, createdAt, updatedAt, resolvedAt, acceptedAt, contact, margin
};
// The key of the field's caption in the text tables ("field_code", ...).
QString moduleFieldLabelKey(ModuleFieldKey key);
// The field's caption in the current language.
QString moduleFieldLabel(ModuleFieldKey key);

// Foreground and background colours as the server sends them ("#RRGGBB",
// "#AARRGGBB"), or empty: the block showing them picks its own then.
struct Tone {
    QString fg;
    QString bg;
    bool operator==(const Tone &) const = default;
    static Tone fromJson(const Json &value);
};

struct ModuleTag {
    QString label;  // trimmed, never empty
    Tone tone;
    bool operator==(const ModuleTag &) const = default;
};

struct ModuleField {
    ModuleFieldKey key;
    QString value;  // trimmed, never empty
    bool operator==(const ModuleField &) const = default;
};

// One line of a module list.
struct ModuleRow {
    qint64 id = 0;
    QString title;
    QString subtitle;
    QString statusLabel;
    Tone statusTone;
    QString typeLabel;  // quotes only
    QString highlight;  // amount, due date or number
    QString person;
    QString date;       // at most 10 characters
    QList<ModuleTag> tags;
    qint64 fileCount = 0;
    bool operator==(const ModuleRow &) const = default;
};

struct ModuleListPage {
    QList<ModuleRow> items;
    qint64 page = 1;
    qint64 total = 0;
    bool hasMore = false;
    bool canManageAll = false;
    bool canCreate = false;
};

struct ModuleComment {
    QString body;
    QString author;
    QString createdAt;
    bool mine = false;
    bool operator==(const ModuleComment &) const = default;
    static ModuleComment fromJson(const Json &map, std::optional<bool> mine = std::nullopt);
};

// The amounts of a quote, in yen.
struct QuoteMoney {
    double material = 0;
    double marginTotal = 0;
    double labor = 0;
    double additional = 0;
    double subtotal = 0;
    double taxPercent = 0;
    double tax = 0;
    double total = 0;
    bool operator==(const QuoteMoney &) const = default;
    static QuoteMoney fromJson(const Json &map);
};

struct QuoteItemLine {
    QString name, sku, unit, dimensions, notes;
    double quantity = 0, unitPrice = 0, total = 0, minutes = 0;
    bool operator==(const QuoteItemLine &) const = default;
    static QuoteItemLine fromJson(const Json &map);
};

// One record.
struct ModuleDetail {
    qint64 id = 0;
    QString title;
    QString status;  // the raw code ("awaiting_confirmation", ...)
    QString statusLabel;
    Tone statusTone;
    QList<ModuleTag> tags;
    QList<ModuleField> fields;  // in the kind's fixed order
    QString description;
    QList<ModuleComment> comments;
    bool canEdit = false;
    QString webUrl;
    std::optional<QuoteMoney> money;  // quotes only
    QList<QuoteItemLine> items;       // quotes only

    ModuleDetail copyWith(QList<ModuleComment> comments, std::optional<bool> canEdit = std::nullopt,
                          std::optional<QString> webUrl = std::nullopt) const;
};

// One file of a record.
struct AttachmentEntry {
    qint64 index = 0;  // the file's number in attachmentUrl
    QString name;
    QString ext;
    QString mime;
    qint64 size = 0;   // 0: not known
    QString viewer = QStringLiteral("file");  // "pdf", "image", "file", ...
    QString group;
    bool operator==(const AttachmentEntry &) const = default;
};

// The defaults and rules of the new-quote form.
struct QuoteRuleRate {
    double hourRate = 0;  // yen per hour
    bool operator==(const QuoteRuleRate &) const = default;
};

struct QuoteFormDefaults {
    QString version;              // the quote rule's version name; empty when none
    double marginPercent = 0;     // the rule's markup on cost
    QList<QuoteRuleRate> ruleRates;
    double laborRate = 0;         // the company's labour rate, yen per hour
    bool rateEditable = false;    // the user may change the labour rate
    QStringList units;            // unit names offered for items
    bool operator==(const QuoteFormDefaults &) const = default;
};

// A registered client found by the search.
struct QuoteClient {
    qint64 id = 0;
    QString name;
    QString code;
    QString contact;
    bool operator==(const QuoteClient &) const = default;
};

// One line of a draft quote, every field the text as typed.
struct QuoteDraftItem {
    QString name;
    QString quantity = QStringLiteral("1");
    QString unit = QStringLiteral("un");
    QString unitPrice;
    QString minutes;  // work minutes
    QString notes;    // always empty in this client
    bool operator==(const QuoteDraftItem &) const = default;
    QuoteDraftItem copyWith(std::optional<QString> name = std::nullopt, std::optional<QString> quantity = std::nullopt,
                            std::optional<QString> unit = std::nullopt, std::optional<QString> unitPrice = std::nullopt,
                            std::optional<QString> minutes = std::nullopt) const;
};

// A quote the back office stored.
struct QuoteCreated {
    qint64 id = 0;
    QString title;
    qint64 itemCount = 0;
    QuoteMoney pricing;
    QString webUrl;  // may be empty
    bool operator==(const QuoteCreated &) const = default;
};

class ModuleApi {
public:
    ModuleApi() = delete;
    static constexpr int kPerPage = 20;
    static constexpr std::chrono::milliseconds kConfirmTimeout{30000};

    // One page of the kind's list; an empty scope or a blank query is not sent.
    static QCoro::Task<ModuleListPage> fetchList(ModuleKind kind, int page, QString query, QString scope);
    // One record, with the reply's comments, edit right and web address.
    static QCoro::Task<ModuleDetail> fetchDetail(ModuleKind kind, qint64 id);
    // The files of a record, in reply order.
    static QCoro::Task<QList<AttachmentEntry>> fetchFiles(ModuleKind kind, qint64 id);
    // The absolute address of one file of a record.
    static QString attachmentUrl(ModuleKind kind, qint64 id, qint64 index);
    // The comment just written, always marked as mine.
    static QCoro::Task<ModuleComment> postTicketComment(qint64 ticketId, QString body);
    // Confirms a report's resolution, or reopens it with a reason. A reply
    // holding "ok": false is a refusal (ApiException of status 200).
    static QCoro::Task<void> confirmReport(qint64 reportId, QString reason, bool reopen);

    // The new-quote form's defaults and rules.
    static QCoro::Task<QuoteFormDefaults> fetchQuoteForm();
    // Registered clients for `query` (the server's default list for a blank one).
    static QCoro::Task<QList<QuoteClient>> searchQuoteClients(QString query);
    // The money of a draft, computed by the server.
    static QCoro::Task<QuoteMoney> previewQuote(QString hourRate, QList<QuoteDraftItem> items, QString marginPercent);
    // Stores a new quote: the registered client when `clientId` is 1 or
    // more, else the typed name. A reply holding "ok": false is a refusal.
    static QCoro::Task<QuoteCreated> createQuote(qint64 clientId, QString clientName, QString deliveryDate, QString hourRate,
                                                 QList<QuoteDraftItem> items, QString marginPercent, QString notes,
                                                 QString title);
    static constexpr std::chrono::milliseconds kCreateQuoteTimeout{30000};
    // The body shared by preview and create: action, language, margin, hour
    // rate and the named items, every value the trimmed text as typed.
    static Json quotePayload(const QString &action, const QString &marginPercent, const QString &hourRate,
                             const QList<QuoteDraftItem> &items);
    static QuoteFormDefaults readQuoteForm(const Json &reply);

    // The readers of the replies, for the screens that hold a reply already.
    static ModuleListPage readList(ModuleKind kind, const Json &reply, int requestedPage);
    static ModuleRow readRow(ModuleKind kind, const Json &map);
    static ModuleDetail readDetail(ModuleKind kind, const Json &record);
    static QList<AttachmentEntry> readFiles(const Json &reply);
};

// The user text of a failure: the server's message in the interface language
// when an HTTP reply carried one, else the general failure text.
QString moduleErrorText(const std::exception &error);
QString moduleErrorText(const std::exception_ptr &error);

// "¥1,235": rounded half away from zero, grouped by three.
QString formatYen(double amount);
// 3 for 3.0; otherwise `maxDecimals` decimals without trailing zeros.
QString trimNumber(double value, int maxDecimals = 2);

} // namespace zelto
