#pragma once
// The texts of the notification-settings screen in Portuguese, Japanese,
// Filipino and English (any other language gets English).

#include <QString>

namespace orvane_push_kit {

class OrvanePushTexts {
public:
    // "ja" for ja* and jp, "pt" for pt*, "fil" for fil* and tl, else "en".
    static OrvanePushTexts of(const QString &code);
    // The code a save is sent with: the text language, Filipino as "en".
    QString sendLang() const { return lang == QLatin1String("fil") ? QStringLiteral("en") : lang; }

    QString title() const;
    QString deviceTitle() const;
    QString enable() const;
    QString deviceOff() const;
    QString deviceOn() const;
    QString deviceUnavailable() const;
    QString loadError() const;
    QString saveError() const;
    QString retry() const;

    QString lang;

private:
    explicit OrvanePushTexts(QString code) : lang(std::move(code)) {}
    QString pick(const char *pt, const char *ja, const char *fil, const char *en) const;
};

} // namespace orvane_push_kit
