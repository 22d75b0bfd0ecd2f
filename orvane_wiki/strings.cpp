/*
 * Looks up interface texts in a constant table with one row per key and one column per language.
 * The constructor settles the language once, reducing any code to one that has a column, and t()
 * then picks row and column, falls back where a text is lacking and fills in the placeholders. The
 * column order is shared by the table and the language list, so the two must change together.
 * Nothing here changes after it is built, apart from the key lookup that is filled on first use.
 */
#include "orvane_wiki/strings.h"

#include "orvane_wiki/model.h"

#include <QHash>

namespace orvane_wiki {

namespace {

// One row per key; the columns follow wikiUiLanguages().
struct TextRow {
    const char *key;
    // A row written with fewer than seven texts has null pointers at its end; t() treats those
    // like empty texts and takes the first column.
    const char *texts[7];
};

// Names in braces are placeholders that t() fills from its values, so a translation may move them
// but must spell them as the caller does: {q}, {n}, {d} or {v} here. Keys are read as Latin-1 and
// texts as UTF-8.
const TextRow kTexts[] = {
    {"screen", {"ガイド・Wiki", "Wiki / Guia", "Wiki / Guide", "Wiki / Gabay", "Wiki / 指南", "Wiki / Hướng dẫn", "Wiki / Guía"}},
    {"tile_sub",
     {"使い方・よくある質問・トラブル解決", "Como usar, perguntas e soluções", "How to use, FAQ and fixes",
      "Paano gamitin, mga tanong at solusyon", "使用方法、常见问题与解决办法", "Cách dùng, câu hỏi và cách khắc phục",
      "Cómo usar, preguntas y soluciones"}},
    {"tab_start", {"はじめに", "Primeiros passos", "Getting started", "Pagsisimula", "入门", "Bắt đầu", "Primeros pasos"}},
    {"tab_screens",
     {"画面と機能", "Telas e funções", "Screens & features", "Mga screen at feature", "界面与功能", "Màn hình & chức năng",
      "Pantallas y funciones"}},
    {"tab_faq",
     {"よくある質問", "Perguntas frequentes", "FAQ", "Mga madalas itanong", "常见问题", "Câu hỏi thường gặp",
      "Preguntas frecuentes"}},
    {"tab_problems",
     {"トラブルと解決", "Problemas e soluções", "Problems & fixes", "Problema at solusyon", "问题与解决",
      "Sự cố & cách khắc phục", "Problemas y soluciones"}},
    {"tab_news", {"アップデート情報", "Novidades", "What's new", "Mga bago", "新功能", "Có gì mới", "Novedades"}},
    {"search",
     {"ガイドを検索", "Pesquisar no guia", "Search the guide", "Maghanap sa gabay", "搜索指南", "Tìm trong hướng dẫn",
      "Buscar en la guía"}},
    {"filter_screen", {"画面", "Tela", "Screen", "Screen", "界面", "Màn hình", "Pantalla"}},
    {"filter_role", {"役割", "Papel", "Role", "Tungkulin", "角色", "Vai trò", "Rol"}},
    {"filter_platform", {"プラットフォーム", "Plataforma", "Platform", "Platform", "平台", "Nền tảng", "Plataforma"}},
    {"all", {"すべて", "Todos", "All", "Lahat", "全部", "Tất cả", "Todos"}},
    {"clear",
     {"フィルターを解除", "Limpar filtros", "Clear filters", "I-clear ang filter", "清除筛选", "Bỏ bộ lọc", "Quitar filtros"}},
    {"role_operator", {"オペレーター", "Operador", "Operator", "Operator", "操作员", "Nhân viên", "Operador"}},
    {"role_manager", {"管理者", "Gestor", "Manager", "Manager", "主管", "Quản lý", "Responsable"}},
    {"role_admin", {"システム管理者", "Administrador", "Admin", "Admin", "系统管理员", "Quản trị viên", "Administrador"}},
    {"platform_android", {"Android", "Android", "Android", "Android", "Android", "Android", "Android"}},
    {"platform_ios", {"iOS", "iOS", "iOS", "iOS", "iOS", "iOS", "iOS"}},
    {"platform_desktop", {"デスクトップ", "Computador", "Desktop", "Desktop", "电脑", "Máy tính", "Ordenador"}},
    {"platform_web", {"Web", "Web", "Web", "Web", "Web", "Web", "Web"}},
    {"empty",
     {"ここにはまだ項目がありません。", "Ainda não há tópicos aqui.", "No topics here yet.", "Wala pang paksa dito.",
      "这里还没有内容。", "Chưa có mục nào ở đây.", "Todavía no hay temas aquí."}},
    {"no_results",
     {"「{q}」に一致する項目はありません。", "Nada encontrado para \"{q}\".", "Nothing found for \"{q}\".",
      "Walang nahanap para sa \"{q}\".", "没有找到\"{q}\"的相关内容。", "Không tìm thấy \"{q}\".",
      "No se encontró nada para \"{q}\"."}},
    {"results", {"{n} 件", "{n} resultado(s)", "{n} result(s)", "{n} resulta", "{n} 条结果", "{n} kết quả", "{n} resultado(s)"}},
    {"offline",
     {"オフラインです。保存済みの内容を表示しています。", "Sem internet — mostrando a cópia salva.",
      "Offline — showing the saved copy.", "Offline — ipinapakita ang naka-save na kopya.", "离线 — 显示已保存的内容。",
      "Ngoại tuyến — đang hiển thị bản đã lưu.", "Sin conexión: mostrando la copia guardada."}},
    {"error",
     {"ガイドを読み込めませんでした。", "Não foi possível carregar o guia.", "Could not load the guide.",
      "Hindi ma-load ang gabay.", "无法加载指南。", "Không tải được hướng dẫn.", "No se pudo cargar la guía."}},
    {"retry", {"再試行", "Tentar de novo", "Try again", "Subukan ulit", "重试", "Thử lại", "Reintentar"}},
    {"updated",
     {"更新日：{d}", "Atualizado em {d}", "Updated {d}", "Na-update noong {d}", "更新于 {d}", "Cập nhật {d}",
      "Actualizado el {d}"}},
    {"lang_fallback",
     {"このガイドはまだお使いの言語に翻訳されていないため、日本語で表示しています。",
      "Este guia ainda não está no seu idioma; mostrando em japonês.",
      "This guide is not in your language yet; showing it in Japanese.",
      "Wala pa sa iyong wika ang gabay na ito; ipinapakita sa Japanese.", "本指南还没有您的语言版本，以日语显示。",
      "Hướng dẫn này chưa có ngôn ngữ của bạn; đang hiển thị bằng tiếng Nhật.",
      "Esta guía aún no está en tu idioma; se muestra en japonés."}},
    {"close", {"閉じる", "Fechar", "Close", "Isara", "关闭", "Đóng", "Cerrar"}},
    {"news_new", {"新機能", "Novo", "New", "Bago", "新增", "Mới", "Nuevo"}},
    {"news_improved", {"改善", "Melhorado", "Improved", "Pinahusay", "改进", "Cải thiện", "Mejorado"}},
    {"news_fixed", {"修正", "Corrigido", "Fixed", "Naayos", "修复", "Đã sửa", "Corregido"}},
    {"version", {"バージョン {v}", "Versão {v}", "Version {v}", "Bersyon {v}", "版本 {v}", "Phiên bản {v}", "Versión {v}"}},
};

// Position is meaning here: "en" at index 2 selects the third text of each row. Japanese has to
// stay first because t() uses column 0 as its fallback. A new language needs an entry here, a
// wider texts array, a text in each row and a higher bound in columnOf().
const char *const kLanguages[] = {"ja", "pt", "en", "tl", "zh", "vi", "es"};

// Expects a code already reduced by normalizeLang(): "pt" gives 1, while "pt-BR" or "PT" gives -1.
int columnOf(const QString &lang) {
    for (int i = 0; i < 7; ++i)
        if (lang == QLatin1String(kLanguages[i])) return i;
    return -1;
}

// The hash is built on the first call and kept for the life of the program. It stores pointers
// into kTexts, which stay valid because that array is static. An unknown key gives null, and if a
// key stood twice, the later row would win.
const TextRow *rowOf(const QString &key) {
    static const QHash<QString, const TextRow *> rows = [] {
        QHash<QString, const TextRow *> h;
        for (const TextRow &r : kTexts) h.insert(QString::fromLatin1(r.key), &r);
        return h;
    }();
    return rows.value(key, nullptr);
}

} // namespace

QStringList wikiUiLanguages() {
    QStringList out;
    for (const char *l : kLanguages) out << QString::fromLatin1(l);
    return out;
}

WikiStrings::WikiStrings(const QString &code) {
    const QString lang = normalizeLang(code);
    // Storing a code that is sure to have a column is what lets t() index without a check. "pt-BR"
    // is kept as "pt"; "ko" has no column and becomes "ja".
    lang_ = columnOf(lang) >= 0 ? lang : QStringLiteral("ja");
}

// An unknown key is its own text and still goes through the replacement below.
QString WikiStrings::t(const QString &key, const QMap<QString, QString> &values) const {
    QString text = key;
    if (const TextRow *row = rowOf(key)) {
        // columnOf() cannot give -1 here, since lang_ is set by the constructor alone, and to a
        // listed code.
        const char *own = row->texts[columnOf(lang_)];
        text = QString::fromUtf8(own && *own ? own : row->texts[0]);
    }
    // With n = 12, "{n} result(s)" becomes "12 result(s)". Values are applied in key order, each
    // to the text the previous one left; a placeholder without a value stays visible.
    for (auto it = values.begin(); it != values.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}

} // namespace orvane_wiki
