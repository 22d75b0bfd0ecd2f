#include "zelto/core/kit_instances.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"

namespace zelto {

namespace {

// The names the wiki's articles use for the screens they point to.
QMap<QString, orvane_wiki::ScreenName> wikiScreenNames() {
    return {
        {QStringLiteral("login"), {QStringLiteral("Entrar"), QStringLiteral("ログイン"), QStringLiteral("Sign in")}},
        {QStringLiteral("chats"), {QStringLiteral("Chats"), QStringLiteral("チャット"), QStringLiteral("Chats")}},
        {QStringLiteral("chat_room"), {QStringLiteral("Conversa"), QStringLiteral("トーク画面"), QStringLiteral("Conversation")}},
        {QStringLiteral("status"), {QStringLiteral("Status"), QStringLiteral("ストーリー"), QStringLiteral("Status")}},
        {QStringLiteral("groups"), {QStringLiteral("Grupos"), QStringLiteral("グループ"), QStringLiteral("Groups")}},
        {QStringLiteral("people"), {QStringLiteral("Pessoas"), QStringLiteral("連絡先"), QStringLiteral("People")}},
        {QStringLiteral("calls"), {QStringLiteral("Chamadas"), QStringLiteral("通話"), QStringLiteral("Calls")}},
        {QStringLiteral("context"), {QStringLiteral("Fornecedores"), QStringLiteral("仕入れ先"), QStringLiteral("Suppliers")}},
        {QStringLiteral("site"), {QStringLiteral("Clientes"), QStringLiteral("顧客"), QStringLiteral("Clients")}},
        {QStringLiteral("settings"), {QStringLiteral("Configurações"), QStringLiteral("設定"), QStringLiteral("Settings")}},
    };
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
    static auto *instance = new orvane_wiki::OrvaneWiki({
        QStringLiteral("zelto"),
        QUrl(AppConfig::revave(QStringLiteral("api/wiki/v1.php"))),
        [] { return AppLang::chosen(); },
        wikiScreenNames(),
        framework::Duration(8000),
        80,
    });
    return *instance;
}

} // namespace zelto
