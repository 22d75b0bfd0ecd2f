#pragma once
// The kit's texts: a key gives the text of the current language, else the
// English one, else the key itself. Named placeholders in braces ({n},
// {who}) are filled from the values given, in their order. The language
// follows the locale the host gives the kit (the `lang` of the embed view),
// never the kit's own language setting.

#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace ormail_kit {

// Placeholder values by name, applied in this order.
using TextValues = std::vector<std::pair<QString, QString>>;

class L {
public:
    // A locale name or tag: "pt_BR", "en-US", "zh-Hans-CN", "fil".
    explicit L(QString locale = QStringLiteral("en"));

    // The texts of the kit environment `context` belongs to (see KitEnvironment).
    static L of(const QWidget *context);

    // One of ja, pt, en, fil, zh, vi, es ("en" for a language the kit lacks).
    const QString &code() const { return code_; }
    const QString &locale() const { return locale_; }
    // The locale as ICU names it for dates ("zh_Hans_CN", "ja", "fil").
    QString icuLocale() const;

    QString t(const QString &key, const TextValues &values = {}) const;
    QString t(const char *key, const TextValues &values = {}) const { return t(QString::fromLatin1(key), values); }

    // Each of the seven codes with the language's own name, in order.
    static const std::vector<std::pair<QString, QString>> &names();

private:
    QString locale_;
    QString code_;
};

} // namespace ormail_kit
