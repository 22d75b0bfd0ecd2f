#pragma once
// Forgiving readers for the loosely typed JSON of the chat and back-office
// servers: a field may come as a number, a numeric text, a boolean, null or
// not at all. None of them throws; a value of the wrong type gives the
// fallback. Also the timestamp reader and three helpers that the message
// record and the image cache share.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zelto {

using Json = nlohmann::ordered_json;

class Message;

// The value's text form; null, a missing value and the text "null" give the
// fallback. Integers in decimal, reals in their shortest exact decimal form
// with at least one digit after the point, booleans as "true"/"false".
QString asStr(const Json &v, const QString &fallback = QString());
// The same rule giving UTF-8 bytes (no conversion to QString).
std::string asStdStr(const Json &v, const std::string &fallback = std::string());

// Integers unchanged, reals truncated toward zero, texts parsed (blanks
// around, optional sign, decimal or "0x" hexadecimal digits); anything else,
// or a value outside 64 bits, gives the fallback.
qint64 asInt(const Json &v, qint64 fallback = 0);

// Booleans unchanged, numbers true when not zero, texts "true"/"1" and
// "false"/"0"/"" (any letter case); anything else gives the fallback.
bool asBool(const Json &v, bool fallback = false);

// The map itself when `v` is a map, else a shared empty map. Copy the result
// to fill it.
const Json &asMap(const Json &v);
// The list itself when `v` is a list, else a shared empty list.
const Json &asList(const Json &v);

// The integer rule of asInt for a text: none when it does not parse or does
// not fit in 64 bits.
std::optional<qint64> parseIntText(QStringView text);

// A server timestamp as a local time: epoch seconds or milliseconds (as a
// number or a numeric text), the server's zone-less date-time (Japan time),
// a date alone (local midnight), or ISO 8601 with a zone. None for anything
// else, and for instants outside the range of a time.
std::optional<QDateTime> parseTs(const Json &v);
// An ISO 8601 date-time (extended or basic form, optional fraction and zone)
// as a local time; without a zone the text is local time. None otherwise.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// A signed image address without its "sig" and "expires" parameters, so a
// cached image is found again after the address was renewed.
QString stableImageCacheKey(const QString &url);

// Catalog media (stickers, gifs, emoji of the server's media pack) as
// opposed to a user's attachment.
bool isPackMediaRef(const QString &kind, const QString &url);

// Whether two messages carry the same rich payload (same revision and the
// same JSON text). Defined with the message record.
bool sameRich(const Message &a, const Message &b);

// A text as the UTF-8 string that JSON values hold.
inline std::string utf8(const QString &s) { return s.toStdString(); }

// JSON text of `v` that never throws: invalid UTF-8 in texts is replaced.
std::string safeDump(const Json &v);

// Appends the JSON text of `v`, byte for byte what `v.dump()` writes (or,
// with `replaceInvalid`, what safeDump writes), in a fraction of its time:
// for the stored lists and rows, whose encoding is most of a write. Invalid
// UTF-8 throws as dump does unless `replaceInvalid`.
void appendDump(std::string &out, const Json &v, bool replaceInvalid = false);
// The JSON text of one text value, quotes included, as dump writes it.
void appendDumpString(std::string &out, std::string_view text, bool replaceInvalid = false);
// The same for the UTF-8 form of `text` (as toStdString gives it).
void appendDumpString(std::string &out, const QString &text);

// Key access on a map that may be anything.
namespace json_fields {
// The value under `key`; a null value when `m` is no map or lacks the key.
const Json &at(const Json &m, std::string_view key);
// Whether the map holds `key`, whatever its value.
bool has(const Json &m, std::string_view key);
// The first of `keys` whose value is not null; a null value when none.
const Json &firstPresent(const Json &m, std::initializer_list<std::string_view> keys);
} // namespace json_fields

} // namespace zelto
