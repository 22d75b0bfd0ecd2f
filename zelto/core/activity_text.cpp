/*
 * Turns activity entries into one display line. A single entry goes through activityText, which
 * joins the phase text with the expected-time text; several entries are reduced to names and a
 * count, without phases or times. The overloads without a time read the clock once and pass it on,
 * so one line is built from one moment. Since the minutes depend on that moment, a caller showing
 * them has to build the text again as time passes.
 */
#include "zelto/core/activity_text.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/presence_strings.h"
#include "zelto/l10n/texts.h"

#include "framework/clock.h"

namespace zelto {

QString activityLangKey() {
    const QString lang = AppLang::current();
    // The app's code is "ja", but the label maps are keyed "jp"; a lookup under "ja" would miss
    // the label.
    return lang == u"ja" ? QStringLiteral("jp") : lang;
}

QString phaseLabel(const QString &phase) {
    if (phase == u"thinking") return tr("está pensando…", "が考えています…", "is thinking…");
    if (phase == u"searching") return tr("está pesquisando…", "が調べています…", "is looking it up…");
    if (phase == u"analyzing") return tr("está analisando…", "が分析しています…", "is analyzing…");
    if (phase == u"downloading") return tr("está baixando os dados…", "がデータを取得しています…", "is fetching the data…");
    if (phase == u"comparing") return tr("está comparando…", "が比較しています…", "is comparing…");
    if (phase == u"drawing") return tr("está gerando a arte…", "が作画しています…", "is creating the artwork…");
    if (phase == u"writing") return tr("está escrevendo…", "が書いています…", "is writing…");
    if (phase == u"image") return tr("está criando a imagem…", "が画像を生成しています…", "is creating the image…");
    if (phase == u"dxf") return tr("está criando o DXF…", "がDXF図面を作成しています…", "is creating the DXF…");
    if (phase == u"model3d") return tr("está criando o modelo 3D…", "が3Dモデルを生成しています…", "is creating the 3D model…");
    if (phase == u"recording") return tr("está gravando áudio…", "が録音中…", "is recording audio…");
    return tr("está digitando…", "が入力中…", "is typing…");
}

QString activityPhaseText(const Activity &activity) {
    // No fallback to another language: the built-in text reads better than the server's English.
    const QString label = activity.labels.value(activityLangKey()).trimmed();
    return label.isEmpty() ? phaseLabel(activity.phase) : label;
}

QString activityEtaText(const Activity &activity, qint64 nowMs) {
    // Zero or less means that no finishing time is known.
    if (activity.etaAt <= 0) return {};
    const QString key = activityLangKey();
    auto pick = [&key](const QMap<QString, QString> &labels) {
        const QString own = labels.value(key);
        // Unlike the phase label, this one falls back to English, because there is no built-in
        // text to use instead.
        return own.isEmpty() ? labels.value(QStringLiteral("en")) : own;
    };
    // The comparison is strict: at exactly etaAt the countdown label is still used, and the late
    // label starts one millisecond after.
    if (activity.etaAt < nowMs) return pick(activity.lateLabels);
    QString text = pick(activity.etaLabels);
    if (text.isEmpty()) return text;
    const qint64 left = activity.etaAt - nowMs;
    // Adding 59999 rounds up: 60000 ms left gives 1 minute and 60001 gives 2. With 0 left the
    // division gives 0, which max raises to 1.
    const qint64 minutes = std::max<qint64>(1, (left + 59999) / 60000);
    return text.replace(QLatin1String("{n}"), QString::number(minutes));
}

QString activityEtaText(const Activity &activity) { return activityEtaText(activity, activityNowMs()); }

QString activityText(const Activity &activity, qint64 nowMs) {
    const QString eta = activityEtaText(activity, nowMs);
    const QString phase = activityPhaseText(activity);
    return eta.isEmpty() ? phase : phase + QStringLiteral(" · ") + eta;
}

QString activityText(const Activity &activity) { return activityText(activity, activityNowMs()); }

QString activityListText(const QList<Activity> &activities, bool isGroup, qint64 nowMs) {
    if (activities.isEmpty()) return {};
    if (activities.size() == 1) {
        const QString name = activities.first().userName.trimmed();
        const QString text = activityText(activities.first(), nowMs);
        // Outside a group the name is left out, as it is for a nameless user in a group.
        return isGroup && !name.isEmpty() ? name + QLatin1Char(' ') + text : text;
    }
    const QString a = activities[0].userName.trimmed();
    const QString b = activities[1].userName.trimmed();
    const int count = static_cast<int>(activities.size());
    // At least two entries exist from here on, so both indexes are valid. One blank name among the
    // first two is enough to fall back to a bare count of everyone.
    if (a.isEmpty() || b.isEmpty()) return w(QStringLiteral("typing_many"), {{QStringLiteral("n"), count}});
    if (count == 2) return typingTwoText(a, b);
    // With five active people this names two and counts the other 3.
    return typingMoreText(a, b, count - 2);
}

QString activityListText(const QList<Activity> &activities, bool isGroup) {
    return activityListText(activities, isGroup, activityNowMs());
}

bool activitiesHaveEta(const QList<Activity> &activities) {
    return std::any_of(activities.begin(), activities.end(), [](const Activity &a) { return a.etaAt > 0; });
}

qint64 activityNowMs() { return framework::Clock::I().wallMicros() / 1000; }

} // namespace zelto
