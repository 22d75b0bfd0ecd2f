#include "zelto/core/kit_instances.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"

namespace zelto {

namespace {

// The names the wiki's articles use for the screens they point to, in pt, ja and en.
QMap<QString, QMap<QString, QString>> wikiScreenLabels() {
    struct Row {
        const char *id, *pt, *ja, *en;
    };
    static const Row rows[] = {
        {"login", "Entrar", "ログイン", "Sign in"},
        {"chats", "Chats", "チャット", "Chats"},
        {"chat_room", "Conversa", "トーク画面", "Conversation"},
        {"status", "Status", "ストーリー", "Status"},
        {"groups", "Grupos", "グループ", "Groups"},
        {"people", "Pessoas", "連絡先", "People"},
        {"calls", "Chamadas", "通話", "Calls"},
        {"context", "Fornecedores", "仕入れ先", "Suppliers"},
        {"site", "Clientes", "顧客", "Clients"},
        {"settings", "Configurações", "設定", "Settings"},
    };
    QMap<QString, QMap<QString, QString>> labels;
    for (const Row &r : rows)
        labels.insert(QString::fromUtf8(r.id), {{QStringLiteral("pt"), QString::fromUtf8(r.pt)},
                                                {QStringLiteral("ja"), QString::fromUtf8(r.ja)},
                                                {QStringLiteral("en"), QString::fromUtf8(r.en)}});
    return labels;
}

} // namespace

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
    static auto *instance = [] {
        orvane_wiki::Config config;
        config.product = QStringLiteral("zelto");
        config.endpoint = QUrl(AppConfig::revave(QStringLiteral("api/wiki/v1.php")));
        config.language = [] { return AppLang::chosen(); };
        config.screenLabels = wikiScreenLabels();
        config.timeout = framework::Duration(8000);
        config.prefetchLimit = 80;
        return new orvane_wiki::OrvaneWiki(std::move(config));
    }();
    return *instance;
}

} // namespace zelto
