/*
 * Lets record parsers read server maps without checks of their own: a missing owner or a member
 * that is not a map ends as the shared empty map, a text not found as an empty string. The text
 * rules judge each value through candidate.
 */
#include "zelto/core/models/record_fields.h"

namespace zelto::fields {

const JsonPtr &emptyMap() {
    static const JsonPtr value = std::make_shared<const Json>(Json::object());
    return value;
}

JsonPtr share(Json m) {
    if (!m.is_object()) return emptyMap();
    return std::make_shared<const Json>(std::move(m));
}

JsonPtr member(const JsonPtr &owner, std::string_view key) {
    if (!owner || !owner->is_object()) return emptyMap();
    const auto it = owner->find(key);
    if (it == owner->end() || !it->is_object()) return emptyMap();
    // The result points into the owner's map but shares its reference count, so it stays valid
    // after the caller drops its own pointer.
    return JsonPtr(owner, &*it);
}

bool present(const Json &m, std::string_view key) { return !at(m, key).is_null(); }

QString candidate(const Json &v) { return asStr(v); }

QString firstText(const Json &m, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        QString s = candidate(at(m, key));
        if (!s.isEmpty()) return s;
    }
    return QString();
}

QString firstTrimmed(std::initializer_list<const Json *> values) {
    for (const Json *v : values) {
        if (!v) continue;
        QString s = candidate(*v).trimmed();
        if (!s.isEmpty()) return s;
    }
    return QString();
}

std::optional<qint64> firstInteger(const Json &m, std::initializer_list<std::string_view> keys) {
    // The first non-empty text decides alone: "abc" under the first key gives none, even if the
    // second holds 7.
    const QString s = firstText(m, keys);
    if (s.isEmpty()) return std::nullopt;
    return parseIntText(s);
}

Json optionalInt(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }

} // namespace zelto::fields
