/*
 * Reads the server's JSON into profile records and holds the text rules for postal codes and
 * individual numbers. ProfileData::fromJson finds the profile object, and the list helpers build
 * the nested records, with every lookup going through member. Absent or null members fall back to
 * defaults. A wrong kind throws ProfileTypeError for lists and for the status, while plain text
 * members accept any kind and flags ignore what is not a boolean.
 */
#include "orvane_profile/model.h"

#include <QRegularExpression>

#include <cmath>

namespace orvane_profile {

namespace {

// A missing key and a non-object both give the same static null, so callers need only one test.
// Otherwise the reference points into object and must not outlive it.
const Json &member(const Json &object, const char *key) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Only a JSON true counts; 1 and "true" read as false.
bool exactlyTrue(const Json &object, const char *key) {
    const Json &v = member(object, key);
    return v.is_boolean() && v.get<bool>();
}

[[noreturn]] void wrongKind(const char *key, const char *expected) {
    throw ProfileTypeError(std::string("\"") + key + "\" is not " + expected);
}

// The elements of a list member that are objects; empty when absent.
template <typename Record>
std::vector<Record> records(const Json &object, const char *key) {
    const Json &v = member(object, key);
    std::vector<Record> out;
    if (v.is_null()) return out;
    if (!v.is_array()) wrongKind(key, "a list");
    // Elements of other kinds are skipped: [{"key": "a"}, 5] gives one record.
    for (const Json &e : v)
        if (e.is_object()) out.push_back(Record::fromJson(e));
    return out;
}

// Every element of a list member as text; `fallback` when absent.
std::vector<QString> texts(const Json &object, const char *key, std::vector<QString> fallback = {}) {
    const Json &v = member(object, key);
    // The fallback stands in for an absent or null member only. An empty list stays empty, and
    // null elements become empty texts, so the count is kept.
    if (v.is_null()) return fallback;
    if (!v.is_array()) wrongKind(key, "a list");
    std::vector<QString> out;
    for (const Json &e : v) out.push_back(asText(e));
    return out;
}

// Stricter than _s: a number or boolean throws instead of being turned into text, and an empty
// string is kept.
std::optional<QString> optionalText(const Json &object, const char *key) {
    const Json &v = member(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) wrongKind(key, "a text");
    return QString::fromStdString(v.get<std::string>());
}

ProfileStatus statusOf(const Json &object) { return profileStatusFrom(optionalText(object, "status")); }

} // namespace

// what_ is made by toString, which reads code and message, so both must be declared before it in
// the class.
OrvaneProfileException::OrvaneProfileException(QString code_, std::optional<QString> message_)
    : code(std::move(code_)), message(std::move(message_)), what_(toString().toStdString()) {}

QString OrvaneProfileException::toString() const {
    QString out = QStringLiteral("OrvaneProfileException(") + code;
    if (message) out += QStringLiteral(": ") + *message;
    return out + QLatin1Char(')');
}

QString wireName(ProfileStatus status) {
    switch (status) {
    case ProfileStatus::incomplete: return QStringLiteral("incomplete");
    case ProfileStatus::inReview: return QStringLiteral("in_review");
    case ProfileStatus::approved: return QStringLiteral("approved");
    case ProfileStatus::expired: return QStringLiteral("expired");
    case ProfileStatus::rejected: return QStringLiteral("rejected");
    case ProfileStatus::missing: return QStringLiteral("missing");
    }
    return QStringLiteral("incomplete");
}

// Names match exactly, case included. "incomplete" is not in the list because it is also the
// answer for an absent or unknown name, so a status the code does not know raises no error.
ProfileStatus profileStatusFrom(const std::optional<QString> &name) {
    if (!name) return ProfileStatus::incomplete;
    for (const ProfileStatus s : {ProfileStatus::inReview, ProfileStatus::approved, ProfileStatus::expired,
                                  ProfileStatus::rejected, ProfileStatus::missing})
        if (*name == wireName(s)) return s;
    return ProfileStatus::incomplete;
}

// Strings come without quotes and other kinds as their JSON text: 12 gives "12", true gives
// "true", null gives an empty text.
QString asText(const Json &value) {
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<QString> _s(const Json &value) {
    const QString text = asText(value);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A value that is not an object gives an empty map without throwing. From {"a": null, "b": ""}
// only "b" stays, which for files means that DocumentForm counts side "b" as sent.
TextMap _strMap(const Json &value) {
    TextMap out;
    if (!value.is_object()) return out;
    for (const auto &[key, v] : value.items())
        if (!v.is_null()) out[QString::fromStdString(key)] = asText(v);
    return out;
}

PersonalField PersonalField::fromJson(const Json &j) {
    PersonalField f;
    f.key = asText(member(j, "key"));
    f.required = exactlyTrue(j, "required");
    const Json &editable = member(j, "editable");
    // The opposite default to required: only an explicit false locks the field, and an absent or
    // odd value leaves it editable.
    f.editable = !(editable.is_boolean() && !editable.get<bool>());
    return f;
}

PhotoRecord PhotoRecord::fromJson(const Json &j) {
    PhotoRecord p;
    p.kind = asText(member(j, "kind"));
    p.required = exactlyTrue(j, "required");
    p.url = _s(member(j, "url"));
    return p;
}

DocField DocField::fromJson(const Json &j) {
    DocField f;
    f.key = asText(member(j, "key"));
    if (const Json &kind = member(j, "kind"); !kind.is_null()) f.kind = asText(kind);
    f.options = texts(j, "options");
    return f;
}

DocRecord DocRecord::fromJson(const Json &j) {
    DocRecord d;
    d.type = asText(member(j, "type"));
    d.required = exactlyTrue(j, "required");
    // A missing "sides" means the front alone, but an explicit empty list gives a document without
    // sides.
    d.sides = texts(j, "sides", {QStringLiteral("front")});
    d.fields = records<DocField>(j, "fields");
    d.status = statusOf(j);
    d.values = _strMap(member(j, "values"));
    d.files = _strMap(member(j, "files"));
    d.expiresOn = _s(member(j, "expires_on"));
    const Json &days = member(j, "days_to_expire");
    // Fractions are cut toward zero: 12.9 gives 12 and -0.5 gives 0. A number sent as text is
    // ignored.
    if (days.is_number_integer()) d.daysLeft = int(days.get<long long>());
    else if (days.is_number_float()) d.daysLeft = int(std::trunc(days.get<double>()));
    d.reviewNote = _s(member(j, "review_note"));
    return d;
}

ProfileData ProfileData::fromJson(const Json &outer) {
    const Json &inner = member(outer, "profile");
    // Accepts the profile wrapped in "profile" or bare at the top level; when wrapped, members
    // beside the wrapper are not read.
    const Json &j = inner.is_object() ? inner : outer;
    ProfileData p;
    p.status = statusOf(j);
    p.schema = records<PersonalField>(j, "schema");
    p.personal = _strMap(member(j, "personal"));
    p.photos = records<PhotoRecord>(j, "photos");
    p.documents = records<DocRecord>(j, "documents");
    if (const Json &source = member(j, "source"); !source.is_null()) p.source = asText(source);
    p.readOnly = exactlyTrue(j, "read_only");
    p.purpose = _s(member(j, "purpose"));
    p.consented = exactlyTrue(j, "consented");
    p.missing = texts(j, "missing");
    p.canDecide = exactlyTrue(j, "can_decide");
    return p;
}

// Takes ASCII and full-width digits and drops everything else, wherever it stands. "123-4567"
// gives "1234567"; "123-45678" has eight digits and gives nothing.
std::optional<QString> normalizePostal(const QString &typed) {
    QString digits;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        // 65248 is the distance from the full-width digits to the ASCII ones: U+FF11 is 65297, and
        // 65297 - 65248 = 49, which is '1'.
        if (u >= 0xFF10 && u <= 0xFF19) digits += QChar(char16_t(u - 65248));
        else if (u >= '0' && u <= '9') digits += c;
    }
    if (digits.size() != 7) return std::nullopt;
    return digits;
}

// Hides the first eight digits of each run of exactly twelve, with at most one space or hyphen
// between digits. "1234-5678-9012" becomes eight circles and "9012", while an unbroken run of
// thirteen digits stays as it is. A single masked number has only four digits left, so masking it
// again changes nothing.
QString maskMyNumber(const QString &text) {
    // ASCII digits; white space as in the JavaScript class (the ideographic
    // space included), which PCRE2's \s leaves out without Unicode properties.
    static const QRegularExpression run(QStringLiteral(
        "(?<!\\d)(?:\\d[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
        "\\x{3000}\\x{FEFF}-]?){11}\\d(?!\\d)"));
    QString out;
    qsizetype last = 0;
    auto it = run.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        QString digits;
        for (const QChar c : m.capturedView())
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        // digits holds exactly twelve here, so mid(8) is the last four; separators inside the
        // match are lost.
        out += QString(8, QChar(0x25CF)) + digits.mid(8);
        last = m.capturedEnd();
    }
    // Adds the rest after the last match; without any match, last is still 0 and the whole text
    // comes back unchanged.
    out += QStringView(text).mid(last);
    return out;
}

} // namespace orvane_profile
