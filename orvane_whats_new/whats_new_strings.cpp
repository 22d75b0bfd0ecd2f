/*
 * Looks up the texts of the release notes by key and language in one constant table and fills in
 * their placeholders. The table is turned into a hash of QStrings on first use; t() reads it, and
 * month() and type() work through t(). The constructor sets lang to one of the listed codes, which
 * t() relies on when it turns lang into a column number.
 */
#include "orvane_whats_new/whats_new_strings.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace orvane_whats_new {

namespace {

// A row with fewer than seven texts still compiles: the rest are null pointers, which fromUtf8
// turns into empty strings and t() replaces with the first column.
struct StringRow {
    const char *key;
    std::array<const char8_t *, 7> texts;  // in the order of kStringLanguages
};

// The position of a code here is its column in each row, so reordering this list alone would mix
// up the languages. The first one, "ja", also stands in for unknown codes and empty texts. A new
// language needs a code here, a text at the same place in each row and a larger array size
// wherever 7 is written.
const QStringList kStringLanguages = {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("tl"),
                                      QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};

// A placeholder keeps its name across a row, since callers fill it by name whatever the language;
// only its place in the sentence changes. "months" packs twelve names in calendar order, divided
// by "|", and month() depends on both the order and the divider.
const StringRow kStringRows[] = {
    {"title", {u8"バージョン {v} のアップデート内容", u8"Novidades da versão {v}", u8"What's new in version {v}", u8"Mga bago sa bersyon {v}", u8"版本 {v} 的新功能", u8"Có gì mới trong phiên bản {v}", u8"Novedades de la versión {v}"}},
    {"screen", {u8"アップデート情報", u8"Novidades", u8"What's new", u8"Mga bago", u8"新功能", u8"Có gì mới", u8"Novedades"}},
    {"new", {u8"新機能", u8"Novo", u8"New", u8"Bago", u8"新增", u8"Mới", u8"Nuevo"}},
    {"improved", {u8"改善", u8"Melhorado", u8"Improved", u8"Pinahusay", u8"改进", u8"Cải thiện", u8"Mejorado"}},
    {"fixed", {u8"修正", u8"Corrigido", u8"Fixed", u8"Naayos", u8"修复", u8"Đã sửa", u8"Corregido"}},
    {"dont_show", {u8"今後は表示しない", u8"Não mostrar mais", u8"Don't show again", u8"Huwag nang ipakita", u8"不再显示", u8"Không hiển thị lại", u8"No volver a mostrar"}},
    {"got_it", {u8"わかりました", u8"Entendi", u8"Got it", u8"Sige", u8"知道了", u8"Đã hiểu", u8"Entendido"}},
    {"next", {u8"次へ", u8"Próximo", u8"Next", u8"Susunod", u8"下一页", u8"Tiếp", u8"Siguiente"}},
    {"back", {u8"戻る", u8"Voltar", u8"Back", u8"Bumalik", u8"返回", u8"Quay lại", u8"Atrás"}},
    {"close", {u8"閉じる", u8"Fechar", u8"Close", u8"Isara", u8"关闭", u8"Đóng", u8"Cerrar"}},
    {"show_on_update", {u8"アップデート後にお知らせを表示する", u8"Mostrar as novidades depois de cada atualização", u8"Show what's new after each update", u8"Ipakita ang mga bago pagkatapos ng bawat update", u8"每次更新后显示新功能", u8"Hiển thị nội dung mới sau mỗi lần cập nhật", u8"Mostrar las novedades después de cada actualización"}},
    {"show_on_update_sub", {u8"オフにしても、この画面でいつでも確認できます。", u8"Desligado, as novidades continuam aqui nesta tela.", u8"When off, you can still find everything on this screen.", u8"Kahit naka-off, makikita mo pa rin ang lahat dito.", u8"关闭后，仍可在此页面查看所有内容。", u8"Khi tắt, bạn vẫn xem được mọi thứ tại màn hình này.", u8"Si lo desactivas, todo sigue disponible en esta pantalla."}},
    {"version", {u8"バージョン {v}", u8"Versão {v}", u8"Version {v}", u8"Bersyon {v}", u8"版本 {v}", u8"Phiên bản {v}", u8"Versión {v}"}},
    {"current", {u8"現在のバージョン：{v}", u8"Você está na versão {v}", u8"You're on version {v}", u8"Nasa bersyon {v} ka", u8"当前版本：{v}", u8"Bạn đang dùng phiên bản {v}", u8"Estás en la versión {v}"}},
    {"empty", {u8"まだ登録されたアップデート情報はありません。", u8"Ainda não há novidades registradas.", u8"Nothing recorded yet.", u8"Wala pang naitala.", u8"暂无更新记录。", u8"Chưa có nội dung nào.", u8"Todavía no hay novedades registradas."}},
    {"page", {u8"{i} / {n}", u8"{i} de {n}", u8"{i} of {n}", u8"{i} sa {n}", u8"{i} / {n}", u8"{i} / {n}", u8"{i} de {n}"}},
    {"more", {u8"さらに表示（残り {n} バージョン）", u8"Mostrar mais ({n} versões)", u8"Show more ({n} versions)", u8"Ipakita pa ({n} bersyon)", u8"显示更多（还有 {n} 个版本）", u8"Xem thêm ({n} phiên bản)", u8"Mostrar más ({n} versiones)"}},
    {"image_offline", {u8"画像はオンライン時に表示されます", u8"A imagem aparece quando houver internet", u8"The picture shows up when you are online", u8"Lalabas ang larawan kapag online ka", u8"联网后显示图片", u8"Hình ảnh sẽ hiện khi có mạng", u8"La imagen aparece cuando haya conexión"}},
    {"image_loading", {u8"画像を読み込み中…", u8"Carregando imagem…", u8"Loading picture…", u8"Nilo-load ang larawan…", u8"正在加载图片…", u8"Đang tải hình…", u8"Cargando imagen…"}},
    {"older", {u8"日付なし", u8"Sem data", u8"No date", u8"Walang petsa", u8"无日期", u8"Không có ngày", u8"Sin fecha"}},
    {"versions", {u8"{n} バージョン", u8"{n} versões", u8"{n} versions", u8"{n} bersyon", u8"{n} 个版本", u8"{n} phiên bản", u8"{n} versiones"}},
    {"month_fmt", {u8"{y}年{m}", u8"{m} de {y}", u8"{m} {y}", u8"{m} {y}", u8"{y}年{m}", u8"{m} năm {y}", u8"{m} de {y}"}},
    {"months", {u8"1月|2月|3月|4月|5月|6月|7月|8月|9月|10月|11月|12月", u8"janeiro|fevereiro|março|abril|maio|junho|julho|agosto|setembro|outubro|novembro|dezembro", u8"January|February|March|April|May|June|July|August|September|October|November|December", u8"Enero|Pebrero|Marso|Abril|Mayo|Hunyo|Hulyo|Agosto|Setyembre|Oktubre|Nobyembre|Disyembre", u8"1月|2月|3月|4月|5月|6月|7月|8月|9月|10月|11月|12月", u8"Tháng 1|Tháng 2|Tháng 3|Tháng 4|Tháng 5|Tháng 6|Tháng 7|Tháng 8|Tháng 9|Tháng 10|Tháng 11|Tháng 12", u8"enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|diciembre"}},
};

const QHash<QString, std::array<QString, 7>> &stringTable() {
    // A static local is initialized once, on the first call, even when several threads arrive
    // together. Were a key listed twice, the later row would replace the earlier one.
    static const QHash<QString, std::array<QString, 7>> table = [] {
        QHash<QString, std::array<QString, 7>> t;
        for (const StringRow &row : kStringRows) {
            std::array<QString, 7> texts;
            // The u8 literals are char8_t while fromUtf8 is given char; the cast changes the
            // pointer's type and leaves the UTF-8 bytes as they are.
            for (std::size_t i = 0; i < texts.size(); ++i)
                texts[i] = QString::fromUtf8(reinterpret_cast<const char *>(row.texts[i]));
            t.insert(QString::fromLatin1(row.key), texts);
        }
        return t;
    }();
    return table;
}

} // namespace

const QStringList &WhatsNewStrings::languages() { return kStringLanguages; }

// The code is normalized before the lookup, and one that is still not in the list becomes "ja".
WhatsNewStrings::WhatsNewStrings(const QString &code) {
    const QString normal = normalizeLang(code);
    lang = kStringLanguages.contains(normal) ? normal : QStringLiteral("ja");
}

// In Portuguese, "page" with i = 2 and n = 5 turns "{i} de {n}" into "2 de 5". An unknown key is
// returned as the text itself.
QString WhatsNewStrings::t(const QString &key, const QList<QPair<QString, QString>> &values) const {
    const auto row = stringTable().constFind(key);
    QString text = key;
    if (row != stringTable().constEnd()) {
        // indexOf would give -1 for an unlisted lang, which is no valid column; the constructor's
        // fallback rules that out.
        const QString own = (*row)[static_cast<std::size_t>(kStringLanguages.indexOf(lang))];
        text = own.isEmpty() ? (*row)[0] : own;
    }
    // Each pair replaces every occurrence of its name, in list order. A later pass also sees
    // values already put in, so a value containing a later name in braces is filled as well. Names
    // the text lacks change nothing.
    for (const auto &[name, value] : values) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

// Only the start of the date is matched, so "2024-03-15" and "2024-03" both give "March 2024" in
// English and "2024年3月" in Japanese.
QString WhatsNewStrings::month(const std::optional<QString> &date) const {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})"));
    const QRegularExpressionMatch m = pattern.match(date.value_or(QString()));
    const int number = m.hasMatch() ? m.captured(2).toInt() : 0;
    // Covers a missing date and one in another form, both with number 0, and a month such as 13,
    // which fits the pattern. All of them get the "older" text.
    if (number < 1 || number > 12) return t(QStringLiteral("older"));
    // Month 1 is the name at index 0. value() returns an empty string, instead of failing, if a
    // translation has too few names.
    const QString name = t(QStringLiteral("months")).split(QLatin1Char('|')).value(number - 1);
    return t(QStringLiteral("month_fmt"), {{QStringLiteral("y"), m.captured(1)}, {QStringLiteral("m"), name}});
}

QString WhatsNewStrings::type(WhatsNewType type) const {
    switch (type) {
    case WhatsNewType::Added:
        return t(QStringLiteral("new"));
    case WhatsNewType::Fixed:
        return t(QStringLiteral("fixed"));
    // Improved shares the last return, which also gives a result for a value outside the
    // enumerators. With no default branch, compilers can warn about an enumerator added later.
    case WhatsNewType::Improved:
        break;
    }
    return t(QStringLiteral("improved"));
}

} // namespace orvane_whats_new
