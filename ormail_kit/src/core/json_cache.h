#pragma once
// The last good answer of selected GET requests, kept on disk so that lists
// show without a connection: one file per request and scope under
// "ormail_json_cache/<sha1>.json" in the application-support folder. No size
// limit and no expiry; the whole folder goes at every sign-out and wipe.
// Files are replaced whole (QSaveFile); a file that cannot be read as a map
// counts as no copy and is removed.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

class JsonCache {
public:
    static inline const QString kFolder = QStringLiteral("ormail_json_cache");

    // The cached map of `key` under `scope`, or none.
    std::optional<Json> read(const QString &key, const QString &scope);
    // Replaces the copy of `key` under `scope`; a failure is ignored.
    void write(const QString &key, const QString &scope, const Json &map);
    // Deletes every copy; a failure is ignored.
    void clear();
    // Raised by every clear, so an answer asked for before it is not written after it.
    quint64 clears() const { return clears_; }

    // The file name of `key` under `scope`: 40 hexadecimal digits of SHA-1.
    static QString _name(const QString &key, const QString &scope);
    // The folder, made when missing; empty when it cannot be made.
    QString _root();

private:
    QString root_;
    quint64 clears_ = 0;
};

} // namespace ormail_kit
