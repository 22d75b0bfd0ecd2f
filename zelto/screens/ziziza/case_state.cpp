/*
 * Holds the data behind the case screen and answers which tabs there are, which of them are native
 * and where they lead on the web. A load fetches case and ticket side by side, stores them
 * together, emits changed and then starts one file request per product with files, each ending in
 * filesChanged. After each await the coroutine checks that the object still exists and that its
 * generation is current before it touches a member.
 */
#include "zelto/screens/ziziza/case_state.h"

#include "zelto/api/ziziza_api.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QPointer>

namespace zelto {

namespace {

// The reference points into the map, or to a static null when the key is missing.
const Json &caseField(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

const QStringList &defaultCaseTabs() {
    static const QStringList keys{"board", "quote", "basic", "spec", "purchase", "receiving", "money", "quotedoc", "delivbill"};
    return keys;
}

const QStringList &defaultQuoteTabs() {
    static const QStringList keys{"basic", "spec", "money", "quotedoc"};
    return keys;
}

} // namespace

ZizizaCaseState::ZizizaCaseState(qint64 caseId, std::optional<Json> listRow, std::optional<Json> quoteRow, Json labels,
                                 QObject *parent)
    : QObject(parent), caseId_(caseId), listRow_(std::move(listRow)), quoteRow_(std::move(quoteRow)),
      labels_(labels.is_object() ? std::move(labels) : Json::object()) {}

QCoro::Task<void> ZizizaCaseState::load() {
    const quint64 generation = ++generation_;
    // A refresh keeps showing the case it already has; the spinner is for the first load or a
    // retry after it failed.
    loading_ = !case_.has_value();
    error_ = nullptr;
    emit changed();
    QPointer<ZizizaCaseState> self(this);
    const qint64 id = caseId_;
    std::optional<Json> info, ticket;
    std::exception_ptr failure;
    // Both requests run at once; the second is awaited after the first.
    auto infoTask = ZizizaApi::caseInfo(id);
    auto ticketTask = ZizizaApi::ticket(id);
    // Each request has its own try, so the ticket is awaited even when the case has failed. The
    // first failure is the one reported.
    try {
        info = co_await std::move(infoTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        ticket = co_await std::move(ticketTask);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // If a refresh raises the generation from 1 to 2 while load 1 waits, load 1 stops here and
    // leaves the fields to load 2.
    if (!self || generation != generation_) co_return;
    loading_ = false;
    if (failure) {
        error_ = failure;
        emit changed();
        co_return;
    }
    case_ = std::move(*info);
    ticket_ = asMap(caseField(*ticket, "ticket"));
    emit changed();
    for (const Json &product : gyList(caseField(*case_, "products")))
        if (asInt(caseField(product, "file_count")) >= 1)
            framework::detach(loadFiles(asInt(caseField(product, "id")), generation));
}

// Stores either the list or the failure and removes the other. Until the reply comes, the result
// of the previous load stays visible.
QCoro::Task<void> ZizizaCaseState::loadFiles(qint64 productId, quint64 generation) {
    QPointer<ZizizaCaseState> self(this);
    try {
        QList<AttachmentEntry> files = co_await ModuleApi::fetchFiles(ModuleKind::tickets, productId);
        if (!self || generation != generation_) co_return;
        fileErrors_.remove(productId);
        files_.insert(productId, std::move(files));
    } catch (...) {
        if (!self || generation != generation_) co_return;
        files_.remove(productId);
        fileErrors_.insert(productId, std::current_exception());
    }
    emit filesChanged();
}

QStringList ZizizaCaseState::tabKeys() const {
    QStringList keys;
    if (case_)
        for (const Json &tab : gyList(caseField(*case_, "tabs")))
            if (const QString key = asStr(caseField(tab, "key")); !key.isEmpty()) keys << key;
    if (keys.isEmpty()) keys = quoteMode() ? defaultQuoteTabs() : defaultCaseTabs();
    return keys;
}

bool ZizizaCaseState::isNative(const QString &key) const {
    return key == u"board" || key == u"basic" || key == u"spec" || (quoteMode() && key == u"money");
}

// With the keys "quote" and "basic" this gives 1, as "quote" opens on the web.
int ZizizaCaseState::firstTab() const {
    const QStringList keys = tabKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (isNative(keys[i])) return i;
    return 0;
}

QString ZizizaCaseState::tabUrl(const QString &key) const {
    if (!case_) return {};
    for (const Json &tab : gyList(caseField(*case_, "tabs")))
        if (asStr(caseField(tab, "key")) == key) return asStr(caseField(tab, "web_url"));
    return asStr(caseField(*case_, "web_url"));
}

// The loaded case wins over the list rows, which supply the title while it loads. An empty value
// counts as missing.
QString ZizizaCaseState::pick(const char *key) const {
    for (const std::optional<Json> *source : {&case_, &quoteRow_, &listRow_})
        if (*source) {
            if (const QString value = asStr(caseField(**source, key)); !value.isEmpty()) return value;
        }
    return {};
}

QString ZizizaCaseState::title() const {
    const QString number = pick("case_no");
    const QString name = pick("title");
    return number.isEmpty() ? name : number + QStringLiteral("  ") + name;
}

} // namespace zelto
