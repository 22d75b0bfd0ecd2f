/*
 * Reads loosely typed JSON values without throwing over a wrong type, and builds the texts of
 * ApiError on the same readers.
 */
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/api_error.h"

namespace ormail_kit {

bool _b(const Json &v) { return v.is_boolean() && v.get<bool>(); }

QString _s(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

qint64 _i(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    bool ok = false;
    // The text "12" gives 12, while 3.5, true and null give 0, since their texts are no whole
    // decimal number.
    const qint64 n = _s(v).toLongLong(&ok, 10);
    return ok ? n : 0;
}

const Json &member(const Json &map, const char *key) {
    // A static null lets a missing member be returned by reference; a found one points into `map`
    // and must not outlive it.
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

ApiError::ApiError(int status_, QString code_, QString message_, Json extra_)
    : status(status_), code(std::move(code_)), message(std::move(message_)), extra(std::move(extra_)),
      what_(text().toStdString()) {
    if (!extra.is_object()) extra = Json::object();
}

QString ApiError::ref() const { return _s(member(extra, "_ref")); }

QString ApiError::text() const { return message.isEmpty() ? code : message; }

} // namespace ormail_kit
