/*
 * Turns each profile operation into one transport call and its reply into typed data or an
 * exception. The public members build the path and body, then hand them with a copy of the shared
 * transport to a free coroutine that does the waiting. JSON replies pass through _ok before
 * anything is read from them; raw image bytes do not. The client keeps nothing between calls.
 */
#include "orvane_profile/client.h"

namespace orvane_profile {

namespace {

using Transport = std::shared_ptr<OrvaneProfileTransport>;

Json textObject(const TextMap &map) {
    Json out = Json::object();
    for (const auto &[key, value] : map) out[key.toStdString()] = value.toStdString();
    return out;
}

// The requests hold their own reference to the transport: a screen that
// goes while one runs takes nothing with it.
QCoro::Task<ProfileData> loadFrom(Transport t, QString path) {
    TextMap noQuery;
    const Json reply = co_await t->getJson(path, std::move(noQuery));
    co_return ProfileData::fromJson(_ok(reply));
}

QCoro::Task<ProfileData> saveTo(Transport t, QString path, Json body) {
    const Json reply = co_await t->postJson(path, std::move(body));
    co_return ProfileData::fromJson(_ok(reply));
}

// An absent zip ends here with an empty list and no request. A reply whose "results" is missing or
// null gives the same empty list, any other non-list throws, and list elements that are not
// objects are skipped.
QCoro::Task<std::vector<TextMap>> postalFrom(Transport t, QString path, std::optional<QString> zip) {
    std::vector<TextMap> out;
    if (!zip) co_return out;
    TextMap query{{QStringLiteral("zip"), *zip}};
    const Json reply = co_await t->getJson(path, std::move(query));
    // _ok returns its own argument, so this reference is good only while reply lives in the
    // coroutine frame.
    const Json &checked = _ok(reply);
    const auto results = checked.find("results");
    if (results == checked.end() || results->is_null()) co_return out;
    if (!results->is_array()) throw ProfileTypeError("\"results\" is not a list");
    for (const Json &candidate : *results) {
        if (!candidate.is_object()) continue;
        TextMap entry;
        // A null value stays in the entry as empty text, unlike in _strMap, which drops it.
        for (const auto &[key, value] : candidate.items()) entry[QString::fromStdString(key)] = asText(value);
        out.push_back(std::move(entry));
    }
    co_return out;
}

QCoro::Task<void> postPhoto(Transport t, QString path, TextMap fields, QString filePath) {
    const Json reply = co_await t->postFile(path, std::move(fields), filePath);
    // Called only for its throw; the reply carries nothing else that is used.
    _ok(reply);
}

// Reads both {"ocr": {"fields": {...}}} and {"ocr": {...}}. Blank values are dropped, so an empty
// result means nothing legible was read; the others keep their surrounding spaces.
TextMap ocrFields(const Json &reply) {
    TextMap out;
    const auto ocr = reply.find("ocr");
    if (ocr == reply.end() || !ocr->is_object()) return out;
    const auto inner = ocr->find("fields");
    const Json &read = inner != ocr->end() && inner->is_object() ? *inner : *ocr;
    for (const auto &[key, value] : read.items()) {
        const QString text = asText(value);
        if (!text.trimmed().isEmpty()) out[QString::fromStdString(key)] = text;
    }
    return out;
}

QCoro::Task<TextMap> postDocument(Transport t, QString path, TextMap fields, QString filePath) {
    const Json reply = co_await t->postFile(path, std::move(fields), filePath);
    co_return ocrFields(_ok(reply));
}

QCoro::Task<void> postConfirm(Transport t, QString path, Json body) {
    const Json reply = co_await t->postJson(path, std::move(body));
    _ok(reply);
}

QCoro::Task<QByteArray> bytesOf(Transport t, QString path) {
    QByteArray bytes = co_await t->getBytes(path);
    co_return bytes;
}

} // namespace

// Replies that are not objects pass unchecked. "ok" refuses only as a boolean false, and "error"
// refuses even beside "ok": true. So {"ok": false} throws with the code "error", and {"ok": true,
// "error": "x"} throws with "x".
const Json &_ok(const Json &reply) {
    if (!reply.is_object()) return reply;
    const auto ok = reply.find("ok");
    const auto error = reply.find("error");
    const bool refused = ok != reply.end() && ok->is_boolean() && !ok->get<bool>();
    const bool hasError = error != reply.end() && !error->is_null();
    if (!refused && !hasError) return reply;
    const QString code = hasError ? asText(*error) : QStringLiteral("error");
    std::optional<QString> message;
    if (const auto m = reply.find("message"); m != reply.end() && !m->is_null()) {
        if (!m->is_string()) throw ProfileTypeError("\"message\" is not a text");
        message = QString::fromStdString(m->get<std::string>());
    }
    throw OrvaneProfileException(code, message);
}

QCoro::Task<ProfileData> OrvaneProfileClient::load() const { return loadFrom(transport_, basePath_); }

QCoro::Task<ProfileData> OrvaneProfileClient::save(TextMap personal) const {
    Json body = Json::object();
    body["personal"] = textObject(personal);
    // Constant in each save: calling this states the consent, so the caller must have it first.
    body["consent"] = true;
    return saveTo(transport_, basePath_ + QStringLiteral("/save"), std::move(body));
}

QCoro::Task<std::vector<TextMap>> OrvaneProfileClient::postal(QString typed) const {
    // The code is normalized before the coroutine starts: "123-4567" is asked as "1234567", while
    // "123-456" becomes an absent zip.
    return postalFrom(transport_, basePath_ + QStringLiteral("/postal"), normalizePostal(typed));
}

QCoro::Task<void> OrvaneProfileClient::uploadPhoto(QString kind, QString filePath) const {
    return postPhoto(transport_, basePath_ + QStringLiteral("/photo"), TextMap{{QStringLiteral("kind"), kind}},
                     std::move(filePath));
}

QCoro::Task<TextMap> OrvaneProfileClient::uploadDocument(QString type, QString side, QString filePath) const {
    return postDocument(transport_, basePath_ + QStringLiteral("/document"),
                        TextMap{{QStringLiteral("type"), type}, {QStringLiteral("side"), side}}, std::move(filePath));
}

QCoro::Task<void> OrvaneProfileClient::confirmDocument(QString type, TextMap values) const {
    // The form masks what is read from images but keeps typed text as it is, so this step covers
    // typed numbers. It runs over all values, on the by-value copy, and leaves the caller's map
    // alone.
    if (type == QLatin1String("my_number_card"))
        for (auto &[key, value] : values) value = maskMyNumber(value);
    Json body = Json::object();
    body["type"] = type.toStdString();
    body["values"] = textObject(values);
    return postConfirm(transport_, basePath_ + QStringLiteral("/document/confirm"), std::move(body));
}

QCoro::Task<QByteArray> OrvaneProfileClient::file(QString path) const { return bytesOf(transport_, std::move(path)); }

} // namespace orvane_profile
