/*
 * Turns loosely typed JSON values into texts, integers, booleans and local times, writes JSON text
 * quickly, and derives cache keys from image addresses. The readers switch on the stored type and
 * share a few steps: textForm for texts, parseIntText for integers, utcMs for calendar fields.
 * Inside, a failure travels as an empty optional or false, and the public readers turn it into the
 * caller's fallback or pass on the empty optional. The writers append to a string the caller owns.
 * The only shared state is constant: function-local statics for patterns and empty values, some of
 * which are handed out by reference.
 */
#include "zelto/core/models/json_read.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zelto {

namespace {

// The widest instant a time holds: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

// Static, because callers receive a reference that must stay valid after the call.
const Json &emptyObject() {
    static const Json value = Json::object();
    return value;
}

const Json &emptyArray() {
    static const Json value = Json::array();
    return value;
}

void appendReal(std::string &out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Fixed notation needs at most about 330 characters for a double: some 309 digits for the
    // largest, and a little more for the tiniest with their leading zeros.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (res.ec != std::errc()) {
        out += std::to_string(d);
        return;
    }
    const std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
    out += digits;
    // A whole number comes out of to_chars without a point, so 5.0 gives "5" and becomes "5.0"
    // here, which keeps reals distinct from integers in text form.
    if (digits.find('.') == std::string_view::npos) out += ".0";
}

// The text form of a present value; false for null (and a missing value).
bool textForm(const Json &v, std::string &out) {
    // On false, out is left untouched. Lists and maps do have a text form, their compact JSON, so
    // asStr on a list gives that text and not the fallback.
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::string:
        out = v.get_ref<const std::string &>();
        return true;
    case Json::value_t::number_integer:
        out = std::to_string(v.get<std::int64_t>());
        return true;
    case Json::value_t::number_unsigned:
        out = std::to_string(v.get<std::uint64_t>());
        return true;
    case Json::value_t::number_float:
        out.clear();
        appendReal(out, v.get<double>());
        return true;
    case Json::value_t::boolean:
        out = v.get<bool>() ? "true" : "false";
        return true;
    default:
        out = safeDump(v);
        return true;
    }
}

std::optional<qint64> truncateReal(double d) {
    // NaN and infinities must go first: the range test below is false for NaN, and casting it to
    // an integer would be undefined.
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<qint64>(t);
}

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool validMs(qint64 ms) { return ms >= -kMaxEpochMs && ms <= kMaxEpochMs; }

std::optional<QDateTime> localFromMs(qint64 ms) {
    if (!validMs(ms)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// Milliseconds since the epoch of the given fields read as UTC, letting
// out-of-range fields roll over into the next unit.
std::optional<qint64> utcMs(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                            qint64 ms) {
    // A coarse bound that keeps the sums below far from overflow. It is wider than the range of
    // validMs, which ends near the year 275760 and makes the exact decision.
    if (year < -300000 || year > 300000) return std::nullopt;
    // QDate has no year 0: the proleptic year 0 is 1 BC.
    const int y = static_cast<int>(year <= 0 ? year - 1 : year);
    QDate date(y, 1, 1);
    if (!date.isValid()) return std::nullopt;
    // Starting from 1 January, months are added before days, so no day is clamped to a shorter
    // month. Month 2, day 31 of 2023 goes to 1 February and then 30 days on, to 3 March; month 13
    // lands in January of the next year.
    date = date.addMonths(static_cast<int>(month - 1)).addDays(day - 1);
    if (!date.isValid()) return std::nullopt;
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    // Hour, minute and second are simply summed, so values past their range, or the negative
    // minutes isoDateTime passes in, carry into the neighbouring units.
    const qint64 total = days * 86'400'000LL + hour * 3'600'000LL + minute * 60'000LL + second * 1000LL + ms;
    if (!validMs(total)) return std::nullopt;
    return total;
}

int capInt(const QRegularExpressionMatch &m, int n) {
    // A group that took no part in the match has an empty view and counts as 0, so an absent
    // minute or second needs no special case.
    const QStringView s = m.capturedView(n);
    return s.isEmpty() ? 0 : s.toInt();
}

std::optional<QDateTime> isoDateTime(const QString &s) {
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?\\z"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return std::nullopt;
    const qint64 year = m.capturedView(1).toLongLong();
    qint64 micros = 0;
    const QStringView frac = m.capturedView(7);
    // Reads exactly six fraction digits, padding with zeros and ignoring the rest: ".5" gives
    // 500000 and ".1239" gives 123900, which the later division by 1000 cuts to 123 ms.
    for (int i = 0; i < 6; ++i) micros = micros * 10 + (i < frac.size() ? frac[i].unicode() - '0' : 0);
    qint64 minute = capInt(m, 5);
    // Group 8 is the whole zone and group 9 only the sign of a numeric offset. A "Z" therefore
    // counts as zoned but shifts nothing.
    const bool zoned = m.capturedLength(8) > 0;
    if (zoned && m.capturedLength(9) > 0) {
        const int sign = m.capturedView(9) == u"-" ? -1 : 1;
        // Subtracting the offset gives UTC: 10:00+09:00 has minute 0 - 540, and 600 - 540 minutes
        // is 01:00 UTC.
        minute -= sign * (capInt(m, 10) * 60 + capInt(m, 11));
    }
    const auto ms = utcMs(year, capInt(m, 2), capInt(m, 3), capInt(m, 4), minute, capInt(m, 6), micros / 1000);
    if (!ms) return std::nullopt;
    if (zoned) return localFromMs(*ms);
    // No zone: the fields are local time (after the roll-over above).
    const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    // The UTC value served only to normalise the fields; its date and clock reading are now taken
    // over unchanged as local time.
    QDateTime local(asUtc.date(), asUtc.time(), Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return local;
}

void appendFormEncoded(QString &out, const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        // Plain char may be signed; without the cast a byte of 0x80 or more could be negative and
        // index outside hex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += QLatin1Char(c);
        } else if (u == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        }
    }
}

QString decodeQueryComponent(QStringView part) {
    QByteArray bytes = part.toUtf8();
    // Plus signs are replaced before the percent escapes are decoded. The other way round, an
    // escaped plus, "%2B", would end up as a space.
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

} // namespace

std::string safeDump(const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

// The length of the well-formed UTF-8 sequence at `p` (shortest form, no
// surrogates, at most U+10FFFF), or 0.
std::size_t utf8SequenceAt(const unsigned char *p, const unsigned char *end) {
    const unsigned char b = p[0];
    // Checks the bound before reading, so a sequence cut off at the end of the text counts as
    // ill-formed. The caller must ensure p < end for the first byte.
    const auto cont = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, so the range starts at 0xC2. A
    // stray continuation byte, or 0xF5 and above, reaches the final return 0.
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (b == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (b == 0xED && p[1] > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (b == 0xF4 && p[1] > 0x8F) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

// The escape dump writes for a quote, a backslash or a control character.
void appendEscaped(std::string &out, unsigned char b) {
    switch (b) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case 0x08: out += "\\b"; break;
    case 0x09: out += "\\t"; break;
    case 0x0A: out += "\\n"; break;
    case 0x0C: out += "\\f"; break;
    case 0x0D: out += "\\r"; break;
    default: {
        static const char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xF]};
        out.append(escaped, sizeof escaped);
    }
    }
}

} // namespace

void appendDumpString(std::string &out, const QString &text) {
    // Plain ASCII, the usual case, is written from the UTF-16 units at once.
    const QChar *units = text.constData();
    const qsizetype n = text.size();
    const std::size_t start = out.size();
    out += '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i].unicode();
        if (u >= 0x80) {
            // The first unit outside ASCII discards the partial output, opening quote included,
            // and the whole text is written again from its UTF-8 bytes.
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            appendDumpString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
            return;
        }
        if (u >= 0x20 && u != u'"' && u != u'\\') out += char(u);
        else appendEscaped(out, static_cast<unsigned char>(u));
    }
    out += '"';
}

void appendDumpString(std::string &out, std::string_view text, bool replaceInvalid) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    const std::size_t start = out.size();
    out += '"';
    const unsigned char *run = p;  // start of the bytes copied as they are
    // Bytes that need no escape, well-formed multi-byte sequences included, only extend the
    // current run. The run is copied when an escape interrupts it or the text ends: for a"b, "a"
    // is copied, the quote escaped, and a new run starts at "b".
    while (p < end) {
        const unsigned char b = *p;
        if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
            ++p;
            continue;
        }
        if (b >= 0x80) {
            if (const std::size_t n = utf8SequenceAt(p, end)) {
                p += n;
                continue;
            }
            // Ill-formed: dump's own rules (its error, or its replacement).
            out.resize(start);
            // Out has been cut back to its length on entry, so if dump throws, no half-written
            // string remains; what appendDump wrote before this string does.
            const Json whole = Json(std::string(text));  // not braces: that would be a list
            out += replaceInvalid ? whole.dump(-1, ' ', false, Json::error_handler_t::replace) : whole.dump();
            return;
        }
        out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
        appendEscaped(out, b);
        run = ++p;
    }
    out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
    out += '"';
}

// Recurses into maps and lists and adds no blanks, as compact dump does. Keys follow the map's
// insertion order, since Json is an ordered_json.
void appendDump(std::string &out, const Json &v, bool replaceInvalid) {
    switch (v.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            appendDumpString(out, it.key(), replaceInvalid);
            out += ':';
            appendDump(out, it.value(), replaceInvalid);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : v) {
            if (!first) out += ',';
            first = false;
            appendDump(out, item, replaceInvalid);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        appendDumpString(out, v.get_ref<const std::string &>(), replaceInvalid);
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
        // cannot run out of room.
        char digits[24];
        const auto r = v.is_number_unsigned() ? std::to_chars(digits, digits + sizeof digits, v.get<std::uint64_t>())
                                              : std::to_chars(digits, digits + sizeof digits, v.get<std::int64_t>());
        out.append(digits, r.ptr);
        return;
    }
    default:
        // Reals (dump's own shortest form), binary values, discarded values.
        out += v.dump();
        return;
    }
}

std::string asStdStr(const Json &v, const std::string &fallback) {
    std::string out;
    if (!textForm(v, out) || out == "null") return fallback;
    return out;
}

QString asStr(const Json &v, const QString &fallback) {
    // Texts skip textForm, which would copy them into a std::string first. The length is passed
    // along, so a zero byte inside does not end the text.
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        if (s == "null") return fallback;
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    std::string out;
    if (!textForm(v, out) || out == "null") return fallback;
    return QString::fromStdString(out);
}

std::optional<qint64> parseIntText(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    // The sign comes off before the base prefix is looked for, so "-0x10" is -16. A second sign is
    // not a digit and fails in the loop.
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and is refused at the
    // "x".
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty()) return std::nullopt;
    // Accumulate the magnitude; 2^63 is allowed only for a negative value.
    constexpr quint64 limit = 9223372036854775808ULL;
    quint64 value = 0;
    for (const QChar ch : text) {
        const int d = base == 16 ? hexDigit(ch.unicode()) : (ch >= u'0' && ch <= u'9' ? ch.unicode() - '0' : -1);
        if (d < 0) return std::nullopt;
        // Tests value * base + d <= 2^63 without computing the product, which could overflow. With
        // value 922337203685477580 in base 10, digit 8 is accepted and gives exactly 2^63, while
        // digit 9 is refused.
        if (value > (limit - static_cast<quint64>(d)) / static_cast<quint64>(base)) return std::nullopt;
        value = value * static_cast<quint64>(base) + static_cast<quint64>(d);
    }
    // A magnitude of 2^63 has no positive qint64 to negate, so the minimum is returned directly.
    if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(value);
    if (value == limit) return std::nullopt;
    return static_cast<qint64>(value);
}

qint64 asInt(const Json &v, qint64 fallback) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    case Json::value_t::number_integer:
        return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        // An unsigned value of 2^63 or more gives the fallback instead of wrapping to a negative
        // number.
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? fallback : static_cast<qint64>(u);
    }
    case Json::value_t::number_float:
        return truncateReal(v.get<double>()).value_or(fallback);
    case Json::value_t::string: {
        const auto &s = v.get_ref<const std::string &>();
        // Only integer texts parse: "3.5" stops at the point and gives the fallback, although the
        // number 3.5 gives 3.
        return parseIntText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))).value_or(fallback);
    }
    default:
        // Booleans, lists and maps have no integer text form.
        return fallback;
    }
}

bool asBool(const Json &v, bool fallback) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return v.get<double>() != 0.0;
    case Json::value_t::string: {
        // With "null" as the fallback, the text "null" stays "null" and reaches the final return.
        // With asStr's default it would become empty and be taken for false. Blanks are not
        // trimmed, so " true" gives the fallback too.
        const QString s = asStr(v, QStringLiteral("null")).toLower();
        if (s == u"true" || s == u"1") return true;
        if (s == u"false" || s == u"0" || s.isEmpty()) return false;
        return fallback;
    }
    default:
        return fallback;
    }
}

// The result refers to v itself or to a static, so v must outlive its use; asList works the same
// way.
const Json &asMap(const Json &v) { return v.is_object() ? v : emptyObject(); }

const Json &asList(const Json &v) { return v.is_array() ? v : emptyArray(); }

std::optional<QDateTime> parseTs(const Json &v) {
    const QString s = asStr(v).trimmed();
    if (s.isEmpty()) return std::nullopt;

    // Bare digits are tried as an epoch value first, so "20240115" is read as seconds here, while
    // parseIsoDateTime takes it as a date.
    if (const auto n = parseIntText(s)) {
        // Values from 10,000,000,000 are milliseconds, smaller ones seconds: 1700000000 and
        // 1700000000000 name the same instant. Negative values are therefore taken as seconds.
        if (*n >= 10'000'000'000LL) return localFromMs(*n);
        // Keeps the multiplication by 1000 within 64 bits. It matters for large negative values,
        // since large positive ones have already returned.
        if (*n > kMaxEpochMs / 1000 || *n < -kMaxEpochMs / 1000) return std::nullopt;
        return localFromMs(*n * 1000);
    }

    // There is no anchor at the end, so a fraction after the seconds still matches; for a text
    // without a zone it is ignored.
    static const QRegularExpression server(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?"));
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})\\z"));
    const auto m = server.match(s);
    if (m.hasMatch()) {
        const int year = capInt(m, 1);
        if (!m.hasCaptured(4)) {
            // A date alone: local midnight of that calendar date.
            const auto ms = utcMs(year, capInt(m, 2), capInt(m, 3), 0, 0, 0, 0);
            if (!ms) return std::nullopt;
            // The date is read back in UTC, the zone it was computed in; reading it in local time
            // could shift it by a day.
            const QDate date = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).date();
            QDateTime local(date, QTime(0, 0), Qt::LocalTime);
            if (!local.isValid()) return std::nullopt;
            return local;
        }
        if (!zone.match(s).hasMatch()) {
            // The server's own clock: Japan time, UTC+9 all year.
            const auto ms = utcMs(year, capInt(m, 2), capInt(m, 3), capInt(m, 4), capInt(m, 5), capInt(m, 6), 0);
            if (!ms) return std::nullopt;
            // 32,400,000 ms is nine hours: "2024-01-15 10:00:00" becomes 01:00 UTC and is then
            // shown in local time.
            return localFromMs(*ms - 32'400'000LL);
        }
    }
    // Reached by date-times that carry a zone and by texts the server pattern does not match, such
    // as "20240115T100000Z".
    return isoDateTime(s);
}

std::optional<QDateTime> parseIsoDateTime(const QString &text) { return isoDateTime(text); }

QString stableImageCacheKey(const QString &url) {
    if (!QUrl(url, QUrl::StrictMode).isValid()) return url;
    const qsizetype hash = url.indexOf(u'#');
    const qsizetype q = url.indexOf(u'?');
    // A question mark after the "#" belongs to the fragment, so such an address has no query to
    // strip.
    if (q < 0 || (hash >= 0 && q > hash)) return url;
    const qsizetype queryEnd = hash >= 0 ? hash : url.size();
    const QStringView query = QStringView(url).mid(q + 1, queryEnd - q - 1);

    // Decoded parameters, one value per name (the last one), in the order in
    // which the names first appear.
    std::vector<std::pair<QString, QString>> params;
    bool signedUrl = false;
    for (const QStringView part : query.split(u'&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        QString name = decodeQueryComponent(eq < 0 ? part : part.left(eq));
        QString value = eq < 0 ? QString() : decodeQueryComponent(part.mid(eq + 1));
        // Names are compared after decoding, so a percent-encoded spelling of "sig" or "expires"
        // is dropped as well.
        if (name == u"sig" || name == u"expires") {
            signedUrl = true;
            continue;
        }
        // A repeated name keeps its first place but takes the last value: "a=1&b=2&a=3" becomes
        // "a=3&b=2".
        auto it = std::find_if(params.begin(), params.end(), [&](const auto &p) { return p.first == name; });
        if (it != params.end())
            it->second = std::move(value);
        else
            params.emplace_back(std::move(name), std::move(value));
    }
    // An address without either parameter is returned as it came, since rebuilding could change
    // its encoding or turn "a" into "a=".
    if (!signedUrl) return url;

    // Rebuilds the address from the remaining parameters: "p.png?sig=x&w=2#f" becomes
    // "p.png?w=2#f". If none remain, the loop does not run and no question mark is written.
    QString out = url.left(q);
    for (std::size_t i = 0; i < params.size(); ++i) {
        out += i == 0 ? u'?' : u'&';
        appendFormEncoded(out, params[i].first);
        out += u'=';
        appendFormEncoded(out, params[i].second);
    }
    out += QStringView(url).mid(queryEnd);
    return out;
}

bool isPackMediaRef(const QString &kind, const QString &url) {
    const QString k = kind.toLower();
    // Either sign is enough: one of these kinds in any letter case, or the media path anywhere in
    // the address, matched case-sensitively.
    if (k == u"sticker" || k == u"gif" || k == u"emoji") return true;
    return url.contains(QLatin1String("/assets/chat-media/"));
}

namespace json_fields {

const Json &at(const Json &m, std::string_view key) {
    // One shared null stands for every miss, so callers can pass the result straight to asInt or
    // asStr and get their fallback. On a hit the reference points into m and is valid only while m
    // is unchanged.
    static const Json none;
    if (!m.is_object()) return none;
    const auto it = m.find(key);
    return it == m.end() ? none : *it;
}

bool has(const Json &m, std::string_view key) { return m.is_object() && m.find(key) != m.end(); }

const Json &firstPresent(const Json &m, std::initializer_list<std::string_view> keys) {
    static const Json none;
    if (!m.is_object()) return none;
    for (const auto key : keys) {
        const auto it = m.find(key);
        // Only null is passed over; an empty text, 0 or false ends the search and is returned.
        if (it != m.end() && !it->is_null()) return *it;
    }
    return none;
}

} // namespace json_fields

} // namespace zelto
