#include "orvane_whats_new/whats_new_strings.h"

#include <QHash>

namespace orvane_whats_new {

namespace {

// Key -> texts in the order ja, pt, en, tl, zh, vi, es.
const QHash<QString, QStringList> &table() {
    static const QHash<QString, QStringList> t = {
        {QStringLiteral("title"),
         {QStringLiteral("バージョン {v} のアップデート内容"), QStringLiteral("Novidades da versão {v}"),
          QStringLiteral("What's new in version {v}"), QStringLiteral("Mga bago sa bersyon {v}"),
          QStringLiteral("版本 {v} 的新功能"), QStringLiteral("Có gì mới trong phiên bản {v}"),
          QStringLiteral("Novedades de la versión {v}")}},
        {QStringLiteral("new"),
         {QStringLiteral("新機能"), QStringLiteral("Novo"), QStringLiteral("New"), QStringLiteral("Bago"),
          QStringLiteral("新增"), QStringLiteral("Mới"), QStringLiteral("Nuevo")}},
        {QStringLiteral("improved"),
         {QStringLiteral("改善"), QStringLiteral("Melhorado"), QStringLiteral("Improved"), QStringLiteral("Pinahusay"),
          QStringLiteral("改进"), QStringLiteral("Cải thiện"), QStringLiteral("Mejorado")}},
        {QStringLiteral("fixed"),
         {QStringLiteral("修正"), QStringLiteral("Corrigido"), QStringLiteral("Fixed"), QStringLiteral("Naayos"),
          QStringLiteral("修复"), QStringLiteral("Đã sửa"), QStringLiteral("Corregido")}},
        {QStringLiteral("got_it"),
         {QStringLiteral("わかりました"), QStringLiteral("Entendi"), QStringLiteral("Got it"), QStringLiteral("Sige"),
          QStringLiteral("知道了"), QStringLiteral("Đã hiểu"), QStringLiteral("Entendido")}},
        {QStringLiteral("version"),
         {QStringLiteral("バージョン {v}"), QStringLiteral("Versão {v}"), QStringLiteral("Version {v}"),
          QStringLiteral("Bersyon {v}"), QStringLiteral("版本 {v}"), QStringLiteral("Phiên bản {v}"),
          QStringLiteral("Versión {v}")}},
    };
    return t;
}

const QStringList kLanguages = {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("tl"),
                                QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};

} // namespace

QString whatsNewString(const QString &lang, const char *key, const QString &version) {
    const QStringList texts = table().value(QString::fromLatin1(key));
    if (texts.isEmpty()) return {};
    const qsizetype index = std::max<qsizetype>(kLanguages.indexOf(normalizeLang(lang)), 0);
    QString text = texts.value(index);
    return text.replace(QStringLiteral("{v}"), version);
}

QString typeLabel(const QString &lang, WhatsNewType type) {
    switch (type) {
    case WhatsNewType::Added:
        return whatsNewString(lang, "new");
    case WhatsNewType::Fixed:
        return whatsNewString(lang, "fixed");
    case WhatsNewType::Improved:
        break;
    }
    return whatsNewString(lang, "improved");
}

} // namespace orvane_whats_new
