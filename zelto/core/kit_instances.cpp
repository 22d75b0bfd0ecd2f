#include "zelto/core/kit_instances.h"

#include "zelto/core/app_lang.h"
#include "zelto/core/config.h"

namespace zelto {

orvane_whats_new::OrvaneWhatsNew &whatsNew() {
    static auto *instance = new orvane_whats_new::OrvaneWhatsNew({
        QStringLiteral("zelto"),
        [] { return AppLang::chosen(); },
        QUrl(AppConfig::revave(QStringLiteral("api/whats_new"))),
        QStringLiteral("assets/whats_new/whats_new.json"),
        QStringLiteral("assets/whats_new/"),
        3,
        framework::Duration(4000),
    });
    return *instance;
}

orvane_wiki::OrvaneWiki &wiki() {
    static auto *instance = new orvane_wiki::OrvaneWiki({
        QStringLiteral("zelto"),
        QUrl(AppConfig::revave(QStringLiteral("api/wiki/v1.php"))),
        [] { return AppLang::chosen(); },
        {},
        framework::Duration(8000),
        80,
    });
    return *instance;
}

} // namespace zelto
