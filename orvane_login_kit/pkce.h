#pragma once
// The PKCE pair of one browser sign-in (RFC 7636): a secret verifier, the
// state value that ties the browser's return to this attempt, and the S256
// challenge sent ahead of the verifier.

#include <QString>

namespace orvane_login_kit {

class OrvanePkce {
public:
    // A new pair from the system's secure random generator.
    static OrvanePkce create();
    // A pair of given values (tests, or a pair kept across a return).
    OrvanePkce(QString verifier, QString state) : verifier_(std::move(verifier)), state_(std::move(state)) {}

    // 32 random bytes in base64url without "=": 43 characters.
    const QString &verifier() const { return verifier_; }
    // 24 random bytes in base64url: 32 characters.
    const QString &state() const { return state_; }
    // base64url of SHA-256 over the verifier's ASCII bytes, without "=".
    QString challenge() const;

    // `count` secure random bytes in base64url without "=".
    static QString random(int count);

private:
    QString verifier_;
    QString state_;
};

} // namespace orvane_login_kit
