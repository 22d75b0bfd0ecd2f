#include "orvane_login_kit/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sodium.h>

#include <stdexcept>

namespace orvane_login_kit {

namespace {

constexpr int kVerifierBytes = 32;
constexpr int kStateBytes = 24;

QString base64UrlBare(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

OrvanePkce OrvanePkce::create() { return OrvanePkce(random(kVerifierBytes), random(kStateBytes)); }

QString OrvanePkce::challenge() const {
    return base64UrlBare(QCryptographicHash::hash(verifier_.toLatin1(), QCryptographicHash::Sha256));
}

QString OrvanePkce::random(int count) {
    // sodium_init is safe to call again and from several threads.
    if (sodium_init() < 0) throw std::runtime_error("the secure random generator is unavailable");
    QByteArray bytes(qMax(0, count), Qt::Uninitialized);
    randombytes_buf(bytes.data(), std::size_t(bytes.size()));
    return base64UrlBare(bytes);
}

} // namespace orvane_login_kit
