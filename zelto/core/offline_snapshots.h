#pragma once
// The cache of GET results that list screens show before the fresh result
// arrives: in memory (at most 100 entries for the whole process) and in the
// local store's key-value table, under keys that name the signed-in user.

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zelto {

// A result that outlived the session it was fetched for ("session_changed").
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OfflineSnapshots {
public:
    using Json = nlohmann::ordered_json;
    using Fetch = std::function<QCoro::Task<Json>()>;
    using OnCached = std::function<void(const Json &)>;
    static constexpr std::size_t kMaxInMemory = 100;

    OfflineSnapshots() = delete;

    // "snapshot:" + user id + ":" + SHA-256 of the path and the query sorted by name.
    static QString key(const QString &path, const Json &query);
    // Starts `fetch`, hands a stored copy of the same session to `onCached`
    // meanwhile, stores a result unless it holds "ok": false, and returns it.
    // Fails with StateError("session_changed") when the session changed.
    static QCoro::Task<Json> load(QString key, Fetch fetch, OnCached onCached = {});
    // The in-memory copy, else the stored one; none unless it is a map.
    static QCoro::Task<std::optional<Json>> read(QString key);
    // Forgets the key in memory and in the store.
    static QCoro::Task<void> discard(QString key);
    static void clearMemory();

    // Tests: the in-memory copy only.
    static std::optional<Json> memoryValue(const QString &key);
    static std::size_t memorySize();
};

} // namespace zelto
