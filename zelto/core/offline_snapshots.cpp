/*
 * Shows a stored copy of a request's result while the fresh one is on its way, then replaces it.
 * load starts the fetch, looks in memory and then in the local store, and waits for the fetch only
 * after that, so the cached copy is handed over before the result. Both waits can outlast the
 * session, hence the check after each. Memory is updated directly, the store by a detached write.
 */
#include "zelto/core/offline_snapshots.h"

#include "zelto/core/db.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <utility>
#include <vector>

namespace zelto {

Q_LOGGING_CATEGORY(lcSnapshots, "zelto-snapshots")

namespace {

using Json = OfflineSnapshots::Json;

// Insertion-ordered map; replacing a key keeps its place.
std::vector<std::pair<QString, Json>> &memory() {
    static std::vector<std::pair<QString, Json>> m;
    return m;
}

std::optional<Json> fromMemory(const QString &key) {
    for (const auto &e : memory())
        if (e.first == key) return e.second;
    return std::nullopt;
}

void storeInMemory(const QString &key, const Json &value) {
    auto &m = memory();
    for (auto &e : m)
        if (e.first == key) {
            e.second = value;
            return;
        }
    // Only a new key can push others out, from the front. Refreshing the oldest of 100 entries
    // leaves it in front, and the next new key drops it.
    m.emplace_back(key, value);
    while (m.size() > OfflineSnapshots::kMaxInMemory) m.erase(m.begin());
}

// Takes its arguments by value because it runs detached and may outlive the load that started it.
QCoro::Task<void> writeQuietly(QString key, Json value) {
    try {
        auto put = LocalDb::I().putKv(key, std::move(value));
        co_await std::move(put);
    } catch (const std::exception &e) {
        qCDebug(lcSnapshots) << "snapshot write failed:" << e.what();
    }
}

} // namespace

QString OfflineSnapshots::key(const QString &path, const Json &query) {
    nlohmann::json sorted = nlohmann::json::object();  // keys in text order
    // The query type keeps insertion order, so {"b":1,"a":2} and {"a":2,"b":1} would hash
    // differently. Dumping and parsing each value sorts nested maps as well. A query that is not a
    // map counts as empty.
    if (query.is_object())
        for (auto it = query.begin(); it != query.end(); ++it)
            sorted[it.key()] = nlohmann::json::parse(it.value().dump());
    const nlohmann::json pair = nlohmann::json::array({path.toStdString(), sorted});
    const std::string text = pair.dump();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256)
            .toHex();
    return QStringLiteral("snapshot:%1:%2").arg(Session::I().userId()).arg(QString::fromLatin1(digest));
}

QCoro::Task<Json> OfflineSnapshots::load(QString key, Fetch fetch, OnCached onCached) {
    const Session &session = Session::I();
    const QString token = session.token();
    const qint64 userId = session.userId();
    // Compares with the values copied at the start. A new token counts as a change even for the
    // same user.
    const auto same = [&] { return Session::I().token() == token && Session::I().userId() == userId; };

    auto running = fetch();  // starts at once
    if (onCached) {
        try {
            std::optional<Json> cached = fromMemory(key);
            if (!cached) {
                auto get = LocalDb::I().getKv(key);
                cached = co_await std::move(get);
            }
            // The session is checked again because the store lookup may have suspended. An
            // exception from onCached ends in the handlers below and does not disturb the fetch.
            if (same() && cached && cached->is_object()) onCached(*cached);
        } catch (const std::exception &e) {
            qCDebug(lcSnapshots) << "snapshot lookup failed:" << e.what();
        } catch (...) {
        }
    }
    // Held back so that the session check comes first: a request that fails after a sign-out
    // reports "session_changed", not its own error.
    std::exception_ptr failure;
    Json result;
    try {
        result = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!same()) throw StateError("session_changed");
    if (failure) std::rethrow_exception(failure);
    if (!result.is_object()) throw StateError("snapshot fetch returned " + result.dump());
    const auto ok = result.find("ok");
    // Only a boolean false keeps a result out of the cache; a missing "ok" or a 0 does not. The
    // refused result is still returned, and the older copy stays.
    if (!(ok != result.end() && ok->is_boolean() && !ok->get<bool>())) {
        storeInMemory(key, result);
        framework::detach(writeQuietly(key, result));
    }
    co_return result;
}

// The store is asked only when memory has no entry, and what it finds is not taken into memory.
QCoro::Task<std::optional<Json>> OfflineSnapshots::read(QString key) {
    if (auto m = fromMemory(key)) co_return m->is_object() ? m : std::nullopt;
    try {
        auto get = LocalDb::I().getKv(key);
        auto stored = co_await std::move(get);
        if (stored && stored->is_object()) co_return stored;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<void> OfflineSnapshots::discard(QString key) {
    // Done before the first wait, so no reader meets the in-memory copy while the store is still
    // deleting.
    std::erase_if(memory(), [&key](const auto &e) { return e.first == key; });
    try {
        auto del = LocalDb::I().deleteKv(key);
        co_await std::move(del);
    } catch (...) {
    }
}

// Stored copies stay, so a later load or read can still find them.
void OfflineSnapshots::clearMemory() { memory().clear(); }

std::optional<Json> OfflineSnapshots::memoryValue(const QString &key) { return fromMemory(key); }

std::size_t OfflineSnapshots::memorySize() { return memory().size(); }

} // namespace zelto
