/*
 * Serves in-memory files at addresses that carry a signature and an end time, and issues fresh
 * ones on request. A request is looked up by path, then takes one of two ways: renewal returns a
 * newly signed address, download checks the signature or authorisation before sending the bytes.
 * Signing and checking share signatureFor() and the same clock, so a test that moves the clock
 * makes an issued address expire.
 */
#include "testing/fake_signed_files.h"

#include "framework/clock.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace testing_support {

void SignedFiles::add(const QString &path, const QByteArray &bytes, const QByteArray &contentType) {
    files_.insert(path, File{bytes, contentType});
}

QString SignedFiles::signatureFor(const QString &path, qint64 expires) {
    // The end is part of the hashed text, so changing expires in an address invalidates its
    // signature.
    const QByteArray text = path.toUtf8() + '|' + QByteArray::number(expires);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(24));
}

QString SignedFiles::signedUrl(const QString &base, const QString &path, qint64 expires, const QString &extraQuery) {
    QString out = base;
    while (out.endsWith(u'/')) out.chop(1);
    out += path + u'?';
    if (!extraQuery.isEmpty()) out += extraQuery + u'&';
    // The extra query stays outside arg(), so its percent escapes are not taken for place markers.
    return out + QStringLiteral("sig=%1&expires=%2").arg(signatureFor(path, expires)).arg(expires);
}

qint64 SignedFiles::nowSeconds() { return framework::Clock::I().wallMicros() / 1000000; }

std::optional<FakeResponse> SignedFiles::answer(const RecordedRequest &r, const QString &base) {
    const auto it = files_.constFind(r.path);
    if (it == files_.cend()) return std::nullopt;
    if (r.queryValue(QStringLiteral("json")) == u"1") {
        ++renewals;
        // Dropping json makes the new address download instead of renewing again; the other items
        // are encoded anew because r.query holds them decoded.
        QStringList extra;
        for (const auto &[name, value] : r.query)
            if (name != u"json" && name != u"sig" && name != u"expires")
                extra << QString::fromUtf8(QUrl::toPercentEncoding(name)) + u'=' + QString::fromUtf8(QUrl::toPercentEncoding(value));
        return FakeResponse::json(
            Json{{"url", signedUrl(base, r.path, nowSeconds() + renewedForSeconds, extra.join(u'&')).toStdString()}});
    }
    const QString sig = r.queryValue(QStringLiteral("sig"));
    if (sig.isEmpty()) {
        if (!r.hasHeader("Authorization")) return FakeResponse::json(Json{{"error", "sign in"}}, 401);
    } else {
        bool ok = false;
        const qint64 expires = r.queryValue(QStringLiteral("expires")).toLongLong(&ok);
        if (!ok || sig != signatureFor(r.path, expires)) return FakeResponse::json(Json{{"error", "bad signature"}}, 403);
        // The end itself is already too late: with expires 1000, second 999 is served and second
        // 1000 refused.
        if (expires <= nowSeconds()) return FakeResponse::json(Json{{"error", "expired"}}, 403);
    }
    ++downloads;
    return FakeResponse::text(it->bytes, 200, it->contentType);
}

} // namespace testing_support
