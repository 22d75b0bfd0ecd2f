/*
 * Holds the filters, the page number and the last server answer of the purchase board. A changed
 * filter ends in load(true), at once or, for typed search, after a pause; load builds its request
 * from the current fields with query() and keeps the answer whole in last_. The getters below read
 * rows, labels, paging and rights out of last_ on demand. Two counters, loadGen_ and openGen_,
 * number the requests so that a late answer to an older one is dropped. changed() announces new
 * content, while pushDetail() hands a single request over when the layout is narrow.
 */
#include "zelto/screens/purchases/purchase_board_state.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/purchases/purchase_format.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QPointer>
#include <QUrl>

#include <map>

namespace zelto {

namespace {

struct BoardTexts {
    const char *pt, *ja, *en;
};

// Built-in fallback texts, keyed like the server's labels; label() comes here only when the server
// gives no usable text. Each entry is in the field order of BoardTexts: pt, ja, en.
const std::map<QString, BoardTexts> &boardTexts() {
    static const std::map<QString, BoardTexts> table{
        {QStringLiteral("title"), {"Minhas compras", "購入依頼", "My purchases"}},
        {QStringLiteral("sub"), {"Escolha um pedido para ver os detalhes.", "依頼を選択すると詳細が表示されます。",
                                 "Choose a request to see its details."}},
        {QStringLiteral("tab_mine"), {"Meus pedidos", "自分の依頼", "My requests"}},
        {QStringLiteral("tab_team"), {"Da equipe", "チームの依頼", "Team requests"}},
        {QStringLiteral("search"), {"Buscar item ou nº", "品名・番号で検索", "Search item or number"}},
        {QStringLiteral("all"), {"Todas", "すべて", "All"}},
        {QStringLiteral("status"), {"Etapa", "状況", "Stage"}},
        {QStringLiteral("case"), {"Caso", "案件", "Case"}},
        {QStringLiteral("from"), {"De", "開始", "From"}},
        {QStringLiteral("to"), {"Até", "終了", "To"}},
        {QStringLiteral("clear"), {"Limpar", "クリア", "Clear"}},
        {QStringLiteral("item"), {"Item", "品目", "Item"}},
        {QStringLiteral("expected"), {"Previsão", "到着予定", "Expected"}},
        {QStringLiteral("empty"), {"Nenhum pedido com esses filtros.", "条件に一致する依頼はありません。",
                                   "No requests match these filters."}},
        {QStringLiteral("load_error"), {"Não foi possível carregar.", "読み込めませんでした。", "Unable to load."}},
    };
    return table;
}

void put(Json &query, const char *key, const QString &value) { query[key] = value.toStdString(); }

} // namespace

// Yields an empty string for a null pointer or a thrown type that neither handler knows, so
// callers can append the result without a check.
QString purchaseFailureText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

PurchaseBoardState::PurchaseBoardState(QObject *parent) : QObject(parent) {
    debounce_.setCallback([this] { framework::detach(load(true)); });
}

// Takes the query by value so that the coroutine owns it while it is suspended.
QCoro::Task<Json> PurchaseBoardState::get(Json query) const {
    Api::GetOptions options;
    options.query = std::move(query);
    co_return co_await Api::I().revaveGet(kPath, std::move(options));
}

// Filters that are not set still go out, as empty strings. Only the sent search text is trimmed: "
// pump " is sent as "pump" while search_ keeps its spaces.
Json PurchaseBoardState::query() const {
    Json q = Json::object();
    put(q, "ui_lang", asStr(Api::I().langQuery().value("ui_lang", Json())));
    put(q, "tab", tab_);
    put(q, "q", search_.trimmed());
    put(q, "stage", stage_);
    put(q, "case", purchaseCaseQuery(case_));
    put(q, "from", from_);
    put(q, "to", to_);
    q["page"] = page_;
    return q;
}

QCoro::Task<void> PurchaseBoardState::load(bool reset) {
    if (reset) {
        page_ = 1;
        selected_.reset();
        // Outdates a detail request still under way, which would otherwise bring back a selection
        // just cleared.
        ++openGen_;
    }
    // Example: a load numbered 4 is waiting when a filter change starts number 5. When 4 answers,
    // it differs from loadGen_ and returns without touching loading_, which number 5 will clear.
    const quint64 generation = ++loadGen_;
    loading_ = true;
    error_.reset();
    emit changed();
    QPointer<PurchaseBoardState> self(this);
    try {
        Json answer = co_await get(query());
        // The object may be destroyed during the wait, so self has to be tested before loadGen_ is
        // read.
        if (!self || generation != loadGen_) co_return;
        // Anything but an object is stored as an empty one, because the getters call value(),
        // which throws on other JSON types.
        last_ = answer.is_object() ? std::move(answer) : Json::object();
        // The server's page replaces the requested one, with 1 as the lowest. pagination() reads
        // last_, so this must follow the assignment above.
        page_ = int(std::max<qint64>(1, asInt(pagination().value("page", Json()), 1)));
        loading_ = false;
        if (requiresBadge()) {
            selected_.reset();
            ++openGen_;
        } else {
            precachePhotos();
        }
        emit changed();
    } catch (...) {
        if (!self || generation != loadGen_) co_return;
        // A failed request leaves last_ alone, so the earlier rows and labels stay readable beside
        // the error.
        error_ = label(QStringLiteral("load_error")) + u' ' + purchaseFailureText(std::current_exception());
        loading_ = false;
        emit changed();
    }
}

// Starts thumbnail downloads for the first kPrecacheRows rows without waiting for them. The limit
// counts rows, not photos, so a row skipped for a repeated or unusable address still uses up a
// place.
void PurchaseBoardState::precachePhotos() const {
    QStringList seen;
    const QList<Json> rows = items();
    for (int i = 0; i < std::min<int>(kPrecacheRows, rows.size()); ++i) {
        const QString photo = asStr(rows[i].value("photo", Json())).trimmed();
        const QUrl url(photo, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || seen.contains(photo)) continue;
        seen << photo;
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) continue;
        // Without the app's headers: a photo that needs them is fetched again by its row.
        framework::detach([](QString address) -> QCoro::Task<void> {
            // The address is a parameter, not a capture: captures live in the temporary lambda,
            // which is gone once the coroutine has suspended. A failed download is ignored here.
            try {
                co_await NetImage::thumbnail(address, false, 96);
            } catch (...) {
            }
        }(photo));
    }
}

// Fetches the full request behind a list row. Opening a second row before the first answers raises
// openGen_, so only the later one is shown.
QCoro::Task<void> PurchaseBoardState::open(Json summary) {
    const quint64 generation = ++openGen_;
    Json q = Json::object();
    put(q, "ui_lang", asStr(Api::I().langQuery().value("ui_lang", Json())));
    put(q, "tab", tab_);
    q["id"] = asInt(summary.value("id", Json()));
    QPointer<PurchaseBoardState> self(this);
    try {
        Json answer = co_await get(std::move(q));
        if (!self || generation != openGen_) co_return;
        const Json &item = asMap(purchaseAt(answer, "item"));
        // Lands in the handler below, so an answer without an item is reported like a failed
        // request.
        if (item.empty()) throw ApiException(0, label(QStringLiteral("load_error")));
        // Read after the wait, so the layout at the time of the answer decides where the detail
        // appears.
        if (wide_) {
            selected_ = item;
            emit changed();
        } else {
            emit pushDetail(item, asMap(purchaseAt(answer, "labels")));
        }
    } catch (...) {
        if (!self || generation != openGen_) co_return;
        toast(label(QStringLiteral("load_error")) + u' ' + purchaseFailureText(std::current_exception()));
    }
}

void PurchaseBoardState::setTab(const QString &tab) {
    tab_ = tab;
    framework::detach(load(true));
}

void PurchaseBoardState::setStage(const QString &stage) {
    stage_ = stage;
    framework::detach(load(true));
}

void PurchaseBoardState::setCaseFilter(const QString &value) {
    case_ = value;
    framework::detach(load(true));
}

void PurchaseBoardState::setFrom(const QString &date) {
    from_ = date;
    framework::detach(load(true));
}

void PurchaseBoardState::setTo(const QString &date) {
    to_ = date;
    framework::detach(load(true));
}

void PurchaseBoardState::clearFilters() {
    stage_.clear();
    case_.clear();
    from_.clear();
    to_.clear();
    search_.clear();
    // Without this, a search typed just before would trigger a second load after the one below.
    debounce_.stop();
    framework::detach(load(true));
}

void PurchaseBoardState::setSearchText(const QString &text) {
    // Text equal to the current search neither starts nor restarts the delay.
    if (text == search_) return;
    search_ = text;
    debounce_.start(kSearchDelay);
}

void PurchaseBoardState::previousPage() {
    if (!canGoBack()) return;
    --page_;
    framework::detach(load());
}

void PurchaseBoardState::nextPage() {
    if (!canGoOn()) return;
    ++page_;
    framework::detach(load());
}

// Tries the server's label, then the built-in texts, and finally returns the key itself. A server
// label equal to its key counts as untranslated: "tab_mine" answered with "tab_mine" falls through
// to the table.
QString PurchaseBoardState::label(const QString &key) const {
    const QString server = asStr(labels().value(key.toStdString(), Json()));
    if (!server.isEmpty() && server != key) return server;
    if (key == QLatin1String("no_case")) return purchaseNoCase();
    const auto &table = boardTexts();
    const auto it = table.find(key);
    return it == table.end() ? key : zelto::tr(it->second.pt, it->second.ja, it->second.en);
}

// Refers to data inside last_, so don't keep the reference across a load, which replaces it.
const Json &PurchaseBoardState::labels() const { return asMap(purchaseAt(last_, "labels")); }
bool PurchaseBoardState::requiresBadge() const { return asBool(last_.value("requires_badge", Json())); }

// Only an explicit false turns the team tab off; a missing or non-boolean value counts as allowed.
bool PurchaseBoardState::team() const {
    const Json &team = purchaseAt(purchaseAt(last_, "capabilities"), "team");
    return !(team.is_boolean() && !team.get<bool>());
}

QList<Json> PurchaseBoardState::items() const { return purchaseMaps(last_.value("items", Json())); }
QList<Json> PurchaseBoardState::stages() const { return purchaseMaps(last_.value("stages", Json())); }

// Drops entries whose id is below 1, such as 0.
QList<Json> PurchaseBoardState::cases() const {
    QList<Json> out;
    for (const Json &c : purchaseMaps(last_.value("cases", Json())))
        if (asInt(c.value("id", Json())) >= 1) out << c;
    return out;
}

const Json &PurchaseBoardState::pagination() const { return asMap(purchaseAt(last_, "pagination")); }
bool PurchaseBoardState::hasMore() const { return asBool(pagination().value("has_more", Json())); }
qint64 PurchaseBoardState::total() const { return asInt(pagination().value("total", Json())); }
int PurchaseBoardState::pages() const { return int(asInt(pagination().value("pages", Json()), 1)); }

// The tab is not counted as a filter. The search is tested untrimmed, so spaces alone count
// although query() sends an empty text.
bool PurchaseBoardState::anyFilter() const {
    return !stage_.isEmpty() || !case_.isEmpty() || !from_.isEmpty() || !to_.isEmpty() || !search_.isEmpty();
}

} // namespace zelto
