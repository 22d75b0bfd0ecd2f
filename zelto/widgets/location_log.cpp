/*
 * Turns a stored connection-location record into the dates, numbers and localised texts the
 * location screens show. The getters look their key up in the map through one helper that makes a
 * missing key and a null look alike, so each one only decides what "nothing" means: 0, none or a
 * fallback text. Times go through a strict parser that gives local time or nothing. Nothing is
 * cached, so place texts follow the language set at the moment of the call.
 */
#include "zelto/widgets/location_log.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace zelto {

namespace {

// The reference points into the map, or to a shared null when the key is missing, so it must not
// outlive the map.
const Json &logField(const Json &map, const char *key) {
    static const Json none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

double logNumber(const Json &v) {
    if (v.is_null()) return 0;
    bool ok = false;
    const double d = asStr(v).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

} // namespace

std::optional<QDateTime> parseLocationDateTime(const QString &text) {
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. The zone stands
    // outside the optional time group, so a bare date may carry one too.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\z)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // Pads, then cuts to three digits: "5" becomes "500", and "123456" gives 123 ms, cut off
    // rather than rounded.
    if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    // Groups that did not match are empty and read as 0, so a bare date means midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks only digit counts; 2024-02-30 or 25:00 is turned down here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid()) return std::nullopt;
        return local;
    }
    int offset = 0;
    if (zone != u"Z" && zone != u"z") {
        // "+09:30" becomes "0930", so (9 * 60 + 30) * 60 = 34200 seconds; "+09" has no minute
        // digits and gives 32400.
        const QString digits = QString(zone.mid(1)).remove(u':');
        offset = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
        if (zone.startsWith(u'-')) offset = -offset;
    }
    const QDateTime at(date, time, QTimeZone(offset));
    // An offset QTimeZone does not accept, such as +99:00, ends here.
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

qint64 LocationLogItem::id() const { return asInt(logField(map_, "id")); }

bool LocationLogItem::isIpOnly() const {
    return asStr(logField(map_, "source")) == u"ip" || logField(map_, "lat").is_null();
}

// None keeps an unreported accuracy apart from a reported 0.
std::optional<qint64> LocationLogItem::accuracyM() const {
    const Json &v = logField(map_, "accuracy_m");
    if (v.is_null()) return std::nullopt;
    return asInt(v);
}

std::optional<QDateTime> LocationLogItem::createdAt() const {
    return parseLocationDateTime(asStr(logField(map_, "created_at")));
}

double LocationLogItem::lat() const { return logNumber(logField(map_, "lat")); }
double LocationLogItem::lng() const { return logNumber(logField(map_, "lng")); }

bool LocationLogItem::isCompany() const { return asStr(logField(map_, "policy")) == u"company"; }

// "Shibuya, Tokyo Prefecture, Japan" becomes "Shibuya, Tokyo". The Japanese name serves ja and zh,
// the English one all other languages, and each falls back on the other before the unknown text.
QString LocationLogItem::place() const {
    static const QRegularExpression prefecture(QStringLiteral(R"(\s+Prefecture\b)"));
    static const QRegularExpression japan(QStringLiteral(R"(,\s*Japan\z)"));
    const QString ja = asStr(logField(map_, "place_ja")).trimmed();
    QString en = asStr(logField(map_, "place_en")).trimmed();
    en.remove(prefecture);
    en.remove(japan);
    const QString lang = AppLang::code().value();
    const bool cjk = lang == u"ja" || lang == u"zh";
    const QString name = cjk ? (!ja.isEmpty() ? ja : en) : (!en.isEmpty() ? en : ja);
    return name.isEmpty() ? tr("local desconhecido", "不明な場所", "unknown place") : name;
}

QString LocationLogItem::nearText() const {
    if (isIpOnly()) {
        const QString code = asStr(logField(map_, "country_code")).trimmed();
        const QString part = code.isEmpty() ? QString() : QStringLiteral(" · ") + code;
        return tr("posição aproximada indisponível · IP", "おおよその位置なし · IP", "approximate position unavailable · IP") +
               part;
    }
    const QString p = place();
    // The place goes in after the language is chosen, so each language puts it where its grammar
    // wants it.
    return tr(QStringLiteral("perto de %1"), QStringLiteral("%1付近"), QStringLiteral("near %1")).arg(p);
}

QString locAppLabel(const QString &app) {
    if (app == u"zelto_app") return tr("App ZELTO", "ZELTO アプリ", "ZELTO app");
    if (app == u"zelto_web") return tr("ZELTO web", "ZELTO（Web）", "ZELTO web");
    if (app == u"revave_dock") return tr("Chat do REVAVE", "REVAVE のチャット", "REVAVE chat");
    return app;
}

QString locPlatformLabel(const QString &platform) {
    if (platform == u"android") return QStringLiteral("Android");
    if (platform == u"ios") return QStringLiteral("iOS");
    if (platform == u"windows") return QStringLiteral("Windows");
    if (platform == u"macos") return QStringLiteral("macOS");
    if (platform == u"linux") return QStringLiteral("Linux");
    return tr("Navegador", "ブラウザ", "Browser");
}

char32_t locPlatformIcon(const QString &platform) {
    if (platform == u"android" || platform == u"ios") return 0xe163;                          // smartphone
    if (platform == u"windows" || platform == u"macos" || platform == u"linux") return 0xe11d;  // monitor
    return 0xe0e8;                                                                              // globe
}

} // namespace zelto
