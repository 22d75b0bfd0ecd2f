/*
 * Turns raw user and answer data into what the detail screens show: labels, dates and info rows.
 * The text helpers read a language map with a fixed order of fallbacks, and userInfoRows()
 * combines them into plain row data, which userInfoLines() then turns into widgets. Labels from
 * the server follow the API language, while dates follow the app's current language.
 */
#include "zelto/screens/details/detail_helpers.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QRegularExpression>

namespace zelto {

namespace {

// The Lucide phone glyph.
constexpr char32_t kHelpersPhoneGlyph = 0xe133;

std::string helpersServerLang() { return AppLang::apiLang().toStdString(); }

// A trimmed text of `value` (asStr).
QString helpersTrimmed(const Json &value) { return asStr(value).trimmed(); }

} // namespace

const Json &requireOk(const Json &answer) {
    return checkRefusal(answer, {.ok = RefusalReading::Ok::onlyTrueAccepts,
                                 .first = "error",
                                 .second = "message",
                                 .text = RefusalReading::Text::firstPresent,
                                 .fallback = [] { return QStringLiteral("error"); }});
}

QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString message, QString confirm, bool danger) {
    // The title goes last here but second in confirmAction(). Title, message and button label are
    // all strings, so the compiler would not notice if two of them were swapped.
    return confirmDialog(context, std::move(message), std::move(confirm), danger, std::move(title));
}

QString absAttachmentUrl(const QString &url) { return AppConfig::absChat(url.trimmed()); }

QString presenceLabel(const QString &presence) {
    if (presence == u"online") return zelto::tr("Disponível", "オンライン", "Available");
    if (presence == u"away") return zelto::tr("Ausente", "離席中", "Away");
    if (presence == u"busy") return zelto::tr("Ocupado", "取り込み中", "Busy");
    return zelto::tr("Offline", "オフライン", "Offline");
}

QString roleLabelOf(const Json &user) {
    const Json &labels = asMap(json_fields::at(user, "role_labels"));
    const QString own = helpersTrimmed(json_fields::at(labels, helpersServerLang()));
    // A blank label in the server language counts as missing, but a blank English one does not:
    // with Japanese set, {"ja": "", "en": "", "pt": "Gerente"} gives an empty text, since
    // Portuguese is used only when "en" is null or absent.
    if (!own.isEmpty()) return own;
    const Json &en = json_fields::at(labels, "en");
    return helpersTrimmed(en.is_null() ? json_fields::at(labels, "pt") : en);
}

QString departmentLabelOf(const Json &user) {
    const QString own = helpersTrimmed(json_fields::at(asMap(json_fields::at(user, "department_names")), helpersServerLang()));
    return own.isEmpty() ? helpersTrimmed(json_fields::at(user, "department_name")) : own;
}

QString localizedAbout(const Json &value) {
    const Json &map = asMap(value);
    // The first entry that is not null ends the search even when it is blank, unlike in
    // roleLabelOf(): {"ja": " ", "en": "Helps"} gives an empty text in Japanese. With English as
    // the server language the second lookup merely repeats the first.
    for (const std::string &lang : {helpersServerLang(), std::string("en"), std::string("pt")}) {
        const Json &entry = json_fields::at(map, lang);
        if (!entry.is_null()) return helpersTrimmed(entry);
    }
    return {};
}

QString shortDate(const Json &value) {
    const std::optional<QDateTime> t = parseTs(value);
    if (!t) return asStr(value);
    const QDate d = t->date();
    // For 4 March 2026 the branches give "2026/3/4", "3/4/2026" and "04/03/2026"; only Portuguese
    // pads day and month to two digits.
    const QString lang = AppLang::current();
    if (lang == u"ja") return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    if (lang == u"en") return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
    if (lang == u"pt")
        return QStringLiteral("%1/%2/%3").arg(d.day(), 2, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.year());
    return formatSkeleton(*t, AppLang::intlLocale(), QStringLiteral("yMd"));
}

QList<UserInfoRow> userInfoRows(const Json &user) {
    // Either sign is enough to make the user an agent, and the role is compared without regard to
    // case. Agents get no role row.
    const bool agent = asBool(json_fields::at(user, "is_bot")) || asStr(json_fields::at(user, "role")).toUpper() == u"BOT";
    const Json &about = asMap(json_fields::at(user, "agent_about"));
    QStringList domains;
    if (const Json &list = json_fields::at(about, "domains"); list.is_array())
        for (const Json &item : list)
            if (const QString d = helpersTrimmed(item); !d.isEmpty()) domains << d;

    QList<UserInfoRow> rows;
    // Rows with neither text nor chips are dropped here, so the calls below need no checks of
    // their own. This also covers a missing e-mail, whose link would still hold the bare
    // "mailto:".
    const auto add = [&rows](UserInfoRow row) {
        if (!row.text.isEmpty() || !row.chips.isEmpty()) rows << std::move(row);
    };
    add({zelto::tr("Sobre", "紹介", "About"), localizedAbout(json_fields::at(about, "desc")), {}, {}, {}});
    add({zelto::tr("Especialidade", "専門分野", "Specialty"), helpersTrimmed(json_fields::at(about, "specialty")), {}, {}, {}});
    add({zelto::tr("Cuida de", "担当領域", "Handles"), {}, domains, {}, {}});
    add({zelto::tr("Como trabalha", "働き方", "How it works"), localizedAbout(json_fields::at(about, "how")), {}, {}, {}});
    add({zelto::tr("Departamento", "部署", "Department"), departmentLabelOf(user), {}, {}, {}});
    if (!agent) add({zelto::tr("Função", "役職", "Role"), roleLabelOf(user), {}, {}, {}});
    const QString email = helpersTrimmed(json_fields::at(user, "email"));
    add({zelto::tr("E-mail", "メール", "E-mail"), email, {}, lucide::kMail, QStringLiteral("mailto:") + email});
    const QString phone = helpersTrimmed(json_fields::at(user, "phone"));
    // The link keeps only digits and plus signs, while the row shows the number as written: "+1
    // (555) 010-0199" opens "tel:+15550100199".
    static const QRegularExpression notDialled(QStringLiteral("[^\\d+]"));
    add({zelto::tr("Telefone", "電話", "Phone"), phone, {}, kHelpersPhoneGlyph, QStringLiteral("tel:") + QString(phone).remove(notDialled)});
    return rows;
}

QList<InfoLine *> userInfoLines(const Json &user, QWidget *parent) {
    QList<InfoLine *> out;
    for (const UserInfoRow &row : userInfoRows(user)) {
        QWidget *value = row.chips.isEmpty() ? infoText(row.text, !row.link.isEmpty()) : infoChips(row.chips);
        std::function<void()> tap;
        if (!row.link.isEmpty())
            tap = [link = row.link] { framework::detach(Nav::openExternal(link), QStringLiteral("info line link")); };
        out << new InfoLine(row.label, value, row.icon, std::move(tap), parent);
    }
    return out;
}

} // namespace zelto
