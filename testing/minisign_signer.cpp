/*
 * Makes a throwaway Ed25519 key pair and writes minisign's text formats around it. The constructor
 * fills the key id and both keys, which every later call only reads. sign picks the algorithm tag
 * and hands over to signAs, which signs the file or its hash, then signs that signature together
 * with the trusted comment.
 */
#include "testing/minisign_signer.h"

#include <sodium.h>

#include <stdexcept>

namespace testing_support {

namespace {

const unsigned char *bytesOf(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

QByteArray detached(const QByteArray &message, const QByteArray &secret) {
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr, bytesOf(message),
                         static_cast<unsigned long long>(message.size()), bytesOf(secret));
    return sig;
}

} // namespace

MinisignSigner::MinisignSigner()
    : keyId_(8, Qt::Uninitialized), public_(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized),
      secret_(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized) {
    // sodium_init returns 1 when the library is already up, so only a negative result is a failure
    // and a second signer in one process works.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not initialise");
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(public_.data()),
                        reinterpret_cast<unsigned char *>(secret_.data()));
    randombytes_buf(keyId_.data(), static_cast<size_t>(keyId_.size()));
}

QString MinisignSigner::publicKey() const { return QString::fromLatin1((QByteArray("Ed") + keyId_ + public_).toBase64()); }

QString MinisignSigner::sign(const QByteArray &file, const QString &trustedComment, bool prehashed) const {
    return signAs(keyId_, file, trustedComment, prehashed ? QByteArray("ED") : QByteArray("Ed"));
}

QString MinisignSigner::signAs(const QByteArray &keyId, const QByteArray &file, const QString &trustedComment,
                               const QByteArray &algorithm) const {
    QByteArray message = file;
    // Only the exact tag "ED" signs the 64-byte BLAKE2b hash, made without a key (null, 0); with
    // another tag the raw file bytes are signed.
    if (algorithm == "ED") {
        message = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), static_cast<size_t>(message.size()),
                           bytesOf(file), static_cast<unsigned long long>(file.size()), nullptr, 0);
    }
    const QByteArray sig = detached(message, secret_);
    // Covers the raw signature bytes and the comment's UTF-8 text, without its "trusted comment: "
    // prefix or the newline. The key id is in neither signed message, so a foreign id changes the
    // signature line alone.
    const QByteArray global = detached(sig + trustedComment.toUtf8(), secret_);
    return QStringLiteral("untrusted comment: signature from minisign secret key\n") +
           QString::fromLatin1((algorithm + keyId + sig).toBase64()) + QStringLiteral("\ntrusted comment: ") +
           trustedComment + QLatin1Char('\n') + QString::fromLatin1(global.toBase64()) + QLatin1Char('\n');
}

} // namespace testing_support
