/*
 * Maps a language code to one of four supported languages, then serves the screen's wording in
 * that language. Callers get an object from `of`, and each text method hands its four translations
 * to `pick`, which compares `lang` again on every call. Nothing is cached, so changing the public
 * `lang` changes the next text returned.
 */
#include "orvane_push_kit/texts.h"

namespace orvane_push_kit {

OrvanePushTexts OrvanePushTexts::of(const QString &code) {
    // Case and outer spaces are dropped before matching, so " PT-BR " becomes "pt-br" and yields
    // "pt".
    const QString c = code.trimmed().toLower();
    if (c.startsWith(QLatin1String("ja")) || c == QLatin1String("jp")) return OrvanePushTexts(QStringLiteral("ja"));
    if (c.startsWith(QLatin1String("pt"))) return OrvanePushTexts(QStringLiteral("pt"));
    // The prefix needs all three letters: "fi" (Finnish) does not match and falls through to
    // English.
    if (c.startsWith(QLatin1String("fil")) || c == QLatin1String("tl")) return OrvanePushTexts(QStringLiteral("fil"));
    return OrvanePushTexts(QStringLiteral("en"));
}

// The argument order is pt, ja, fil, en. All four share one type, so the compiler accepts swapped
// translations without complaint. The literals are decoded as UTF-8, so they must be stored that
// way or the accented and Japanese texts come out garbled. An unexpected `lang` gets English.
QString OrvanePushTexts::pick(const char *pt, const char *ja, const char *fil, const char *en) const {
    if (lang == QLatin1String("pt")) return QString::fromUtf8(pt);
    if (lang == QLatin1String("ja")) return QString::fromUtf8(ja);
    if (lang == QLatin1String("fil")) return QString::fromUtf8(fil);
    return QString::fromUtf8(en);
}

QString OrvanePushTexts::title() const { return pick("Notificações", "通知", "Mga abiso", "Notifications"); }
QString OrvanePushTexts::deviceTitle() const {
    return pick("Notificações neste aparelho", "この端末の通知", "Mga abiso sa device na ito", "Notifications on this device");
}
QString OrvanePushTexts::deviceOn() const { return pick("Ativadas", "オン", "Naka-on", "On"); }
QString OrvanePushTexts::deviceOff() const {
    return pick("Desativadas no aparelho. Ative para receber push.",
                "端末でオフになっています。プッシュを受け取るにはオンにしてください。",
                "Naka-off sa device na ito. I-on para makatanggap ng push.",
                "Turned off on this device. Turn them on to receive push.");
}
QString OrvanePushTexts::deviceUnavailable() const {
    return pick("Push indisponível neste aparelho no momento. Os avisos por e-mail continuam.",
                "この端末では現在プッシュを利用できません。メールでのお知らせは続きます。",
                "Hindi available ang push sa device na ito ngayon. Tuloy ang mga abiso sa email.",
                "Push is not available on this device right now. Email notices continue.");
}
QString OrvanePushTexts::enable() const { return pick("Ativar", "オンにする", "I-on", "Turn on"); }
QString OrvanePushTexts::loadError() const {
    return pick("Não foi possível carregar as preferências. Verifique a conexão.",
                "設定を読み込めませんでした。接続を確認してください。",
                "Hindi ma-load ang mga setting. Tingnan ang koneksyon.",
                "Could not load your preferences. Check your connection.");
}
QString OrvanePushTexts::saveError() const {
    return pick("Não foi possível salvar. Tente de novo.", "保存できませんでした。もう一度お試しください。",
                "Hindi na-save. Subukang muli.", "Could not save. Please try again.");
}
QString OrvanePushTexts::retry() const { return pick("Tentar de novo", "再試行", "Subukang muli", "Try again"); }

} // namespace orvane_push_kit
