#pragma once
// A minisign signing key made on the spot: signs files the way the minisign
// tool does (prehashed "ED" or legacy "Ed"), for the update tests and the
// devserver's demo installer.

#include <QByteArray>
#include <QString>

namespace testing_support {

class MinisignSigner {
public:
    // A fresh Ed25519 key pair with a random eight-byte key id.
    MinisignSigner();

    // "Ed" + key id + public key, in Base64 (56 characters).
    QString publicKey() const;
    const QByteArray &keyId() const { return keyId_; }

    // The four-line signature file of `file`: the untrusted comment, the
    // signature line, the trusted comment and the global signature.
    QString sign(const QByteArray &file, const QString &trustedComment, bool prehashed = true) const;
    // The same with another key id written into the signature line.
    QString signAs(const QByteArray &keyId, const QByteArray &file, const QString &trustedComment,
                   const QByteArray &algorithm = "ED") const;

private:
    QByteArray keyId_;
    QByteArray public_;
    QByteArray secret_;
};

} // namespace testing_support
