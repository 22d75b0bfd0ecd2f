#pragma once
// The profile kit's texts in Japanese, Portuguese, English and Filipino.
// A key missing from the chosen language falls back to Japanese, then to
// the key itself.

#include <QString>

#include <map>

namespace orvane_profile {

class ProfileStrings {
public:
    // The texts of `_norm` of the code.
    static ProfileStrings of(const QString &code) { return ProfileStrings(_norm(code)); }
    // Lower case; "fil" and "tl" give "tl", "jp" gives "ja"; "ja", "pt", "en"
    // and "tl" stay; every other code (regional forms included) gives "ja".
    static QString _norm(const QString &code);

    const QString &lang() const { return lang_; }
    // The key's text with every "{name}" replaced by its parameter.
    QString t(const char *key, const std::map<QString, QString> &params = {}) const;
    QString t(const QString &key, const std::map<QString, QString> &params = {}) const;
    QString field(const QString &key) const { return t(QStringLiteral("f_") + key); }
    QString side(const QString &side) const { return t(QStringLiteral("side_") + side); }
    QString status(const QString &wireName) const { return t(QStringLiteral("st_") + wireName); }
    QString doc(const QString &type) const { return t(QStringLiteral("d_") + type); }
    QString photo(const QString &kind) const { return t(QStringLiteral("ph_") + kind); }

private:
    explicit ProfileStrings(QString lang) : lang_(std::move(lang)) {}
    QString lang_;
};

} // namespace orvane_profile
