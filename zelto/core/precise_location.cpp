/*
 * Decides whether the position may be read, then finds one position fix. Permission runs through
 * ensure, which wraps ensureSteps: location service, permission state, one-time explanation,
 * system request, and a settings dialog on refusal. Every dialog goes through the one installed
 * asker, and a preference flag per purpose remembers which explanations were shown. The fix comes
 * from best, which tries a live stream, then a single request, then the last known position.
 * Neither current nor best checks the permission, so ensure or granted has to come first.
 */
#include "zelto/core/precise_location.h"

#include "zelto/l10n/tr.h"

#include "framework/clock.h"
#include "framework/toast_host.h"
#include "platform/location_permission.h"
#include "platform/position_request.h"
#include "platform/preferences.h"

#include <QCoro/QCoroSignal>

#include <cstdlib>

namespace zelto {

namespace {

using platform::LocationPermission;
using State = platform::LocationPermissionState;

// The asker lives in a function-local static, so it is built on first use and setAsker may run as
// early as it likes. The reference lets setAsker replace it in place.
LocationAccess::Asker &asker() {
    static LocationAccess::Asker installed;
    return installed;
}

bool isGranted(State s) { return s == State::WhileInUse || s == State::Always; }

} // namespace

void LocationAccess::setAsker(Asker a) { asker() = std::move(a); }

// One flag per purpose: having read the explanation for sharing a spot does not skip the one for
// live sharing. A changed prefix would show every explanation again.
QString LocationAccess::explainedKey(LocationPurpose purpose) {
    return QStringLiteral("zelto_location_explained:") + purposeName(purpose);
}

QString LocationAccess::why(LocationPurpose purpose) {
    switch (purpose) {
    case LocationPurpose::Share:
        return tr("O ZELTO usa sua localização só para enviar o ponto atual nesta conversa. Nada é enviado sem você tocar em Enviar.",
                  "現在地をこのトークに送るためだけに位置情報を使います。送信を押すまで何も送られません。",
                  "ZELTO uses your location only to send your current spot to this chat. Nothing is sent until you tap Send.");
    case LocationPurpose::Live:
        return tr("Durante o tempo escolhido, sua posição é enviada às pessoas desta conversa — também com o app em segundo plano, com uma notificação fixa avisando. Você pode parar a qualquer momento.",
                  "選んだ時間のあいだ、あなたの位置がこのトークのメンバーに送られます（アプリがバックグラウンドでも。通知でお知らせします）。いつでも停止できます。",
                  "For the time you choose, your position is sent to the people in this chat — also with the app in the background, with an ongoing notification. You can stop any time.");
    case LocationPurpose::Connection:
        return tr("Com o app aberto, a cada poucos minutos registramos sua localização (a posição do GPS do aparelho, com a precisão dele) para a empresa saber de onde você se conecta. Não é rastreamento em tempo real.",
                  "アプリを開いている間、数分ごとに位置（端末のGPSの位置と精度）を記録し、どこから接続しているかを会社が確認できるようにします。リアルタイムの追跡ではありません。",
                  "While the app is open, every few minutes we record your location (the device GPS position, with its accuracy) so the company knows where you connect from. This is not real-time tracking.");
    }
    return QString();
}

// Gives no icon, so the struct's default "location_off" applies; whyQuestion overrides it.
LocationAccess::Question LocationAccess::offQuestion() {
    return {tr("Localização do aparelho desligada", "端末の位置情報がオフです", "Device location is off"),
            tr("Ligue a localização (GPS) do aparelho para continuar.", "続けるには端末の位置情報（GPS）をオンにしてください。",
               "Turn on the device location (GPS) to continue."),
            tr("Abrir ajustes", "設定を開く", "Open settings")};
}

LocationAccess::Question LocationAccess::whyQuestion(LocationPurpose purpose) {
    return {tr("Por que a localização?", "位置情報を使う理由", "Why location?"), why(purpose),
            tr("Continuar", "続ける", "Continue"), QStringLiteral("my_location")};
}

LocationAccess::Question LocationAccess::refusedQuestion() {
    return {tr("Localização não permitida", "位置情報が許可されていません", "Location not allowed"),
            tr("Permita a localização para o ZELTO nas configurações de privacidade do sistema.",
               "システムのプライバシー設定で ZELTO の位置情報を許可してください。",
               "Allow location for ZELTO in the system privacy settings."),
            tr("Abrir configurações", "設定を開く", "Open settings")};
}

QCoro::Task<bool> LocationAccess::ask(QPointer<QWidget> context, Question question) {
    // Calling an empty std::function throws, and ensure would then show its failure toast instead
    // of quietly answering false.
    if (!asker()) co_return false;
    auto asking = asker()(context, std::move(question));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> LocationAccess::ensure(QPointer<QWidget> context, LocationPurpose purpose) {
    try {
        auto steps = ensureSteps(context, purpose);
        // The await has to stay inside the try: an exception from ensureSteps is rethrown here, at
        // the co_await, and becomes the toast and false.
        co_return co_await std::move(steps);
    } catch (const std::exception &) {
        framework::ToastHost::toast(tr("Não foi possível pegar a posição agora.", "今は位置を取得できません。",
                                       "Could not get your position right now."));
        co_return false;
    }
}

// The screen may close during any await, which turns the QPointer null, so `context` is tested
// again before each dialog. A true answer needs no screen and is given without that test.
QCoro::Task<bool> LocationAccess::ensureSteps(QPointer<QWidget> context, LocationPurpose purpose) {
    LocationPermission &permission = LocationPermission::I();
    auto serviceQuery = permission.serviceEnabled();
    if (!co_await std::move(serviceQuery)) {
        if (!context) co_return false;
        auto asking = ask(context, offQuestion());
        // The answer is false even when the settings open, because the change is made outside this
        // flow; the user has to start the action again, which runs all the steps anew.
        if (co_await std::move(asking)) LocationPermission::I().openLocationSettings();
        co_return false;
    }
    auto stateQuery = permission.state();
    State state = co_await std::move(stateQuery);
    if (state == State::NotGranted) {
        const QString key = explainedKey(purpose);
        if (!platform::Preferences::I().getBool(key).value_or(false)) {
            if (!context) co_return false;
            auto asking = ask(context, whyQuestion(purpose));
            const bool go = co_await std::move(asking);
            // Stored before the answer is looked at, so "Not now" also counts as explained and the
            // next attempt goes straight to the system request. If the dialog throws, the flag
            // stays unset and the explanation is shown again.
            platform::Preferences::I().setBool(key, true);
            if (!go) co_return false;
        }
        auto requesting = LocationPermission::I().request();
        state = co_await std::move(requesting);
    }
    // A state that was neither granted nor NotGranted arrives here without explanation or request,
    // and goes on to the dialog that leads to the settings.
    if (isGranted(state)) co_return true;
    if (!context) co_return false;
    auto asking = ask(context, refusedQuestion());
    if (co_await std::move(asking)) LocationPermission::I().openAppSettings();
    co_return false;
}

QCoro::Task<bool> LocationAccess::granted() {
    try {
        auto stateQuery = LocationPermission::I().state();
        co_return isGranted(co_await std::move(stateQuery));
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<std::optional<platform::PositionFix>> LocationAccess::current() {
    // An approximate-only answer does not stop the search, so callers have to judge the fix by its
    // accuracy.
    auto full = PreciseLocation::ensureFull();
    co_await std::move(full);
    auto fix = PreciseLocation::best();
    co_return co_await std::move(fix);
}

platform::PositionStreamSettings PreciseLocation::settings() {
    platform::PositionStreamSettings s;
    s.accuracy = platform::PositionAccuracy::Best;
    s.distanceFilterM = 0;
    return s;
}

QCoro::Task<bool> PreciseLocation::ensureFull() {
    try {
        co_return !platform::PositionSource::I().reducedAccuracy();
    } catch (const std::exception &) {
        co_return true;
    }
}

QCoro::Task<std::optional<platform::PositionFix>> PreciseLocation::best() {
    using platform::PositionFix;
    platform::PositionSource &source = platform::PositionSource::I();
    // The callbacks below hold references to `found` and `wait`. Both are declared before `limit`
    // and `stream`, so they are destroyed after them, even if the coroutine is dropped while it
    // waits.
    std::optional<PositionFix> found;
    platform::PositionRequest wait;
    framework::Timer limit([&wait, &found] { wait.finish(found); });
    limit.start(kWait);
    std::unique_ptr<platform::PositionStream> stream;
    try {
        stream = source.listen(
            settings(),
            [&wait, &found](const PositionFix &fix) {
                if (wait.done) return;
                // The skew is positive for an old fix and negative for one ahead of the clock,
                // hence the absolute value: 31 s either way is 31000 ms, over the 30000 allowed.
                // An invalid timestamp would give a skew of 0 and look fresh, so validity is
                // tested too.
                const qint64 skewMs = fix.timestamp.msecsTo(framework::Clock::I().wallNow());
                if (!fix.timestamp.isValid() || std::llabs(skewMs) > kMaxSkewS * 1000) return;
                // A zero or negative accuracy would beat every real fix in the comparison below.
                if (fix.accuracy <= 0) return;
                // On equal accuracy the newer fix wins. With 40, 20, 20 and 12 m, the second 20
                // replaces the first, and 12 ends the wait early.
                if (!found || fix.accuracy <= found->accuracy) found = fix;
                if (fix.accuracy <= kGoodEnoughM) wait.finish(found);
            },
            [&wait, &found](const QString &) { wait.finish(found); });
    } catch (const std::exception &) {
        wait.finish(found);
    }
    // The wait may already have ended inside listen or its catch; awaiting a signal that was
    // emitted earlier would never resume.
    if (!wait.done) {
        auto finished = qCoro(&wait, &platform::PositionRequest::finished);
        co_await std::move(finished);
    }
    // The timer and the stream end here, so that neither keeps running during the slower
    // fallbacks.
    limit.stop();
    stream.reset();
    if (found) co_return found;
    try {
        auto single = source.current(platform::PositionAccuracy::Medium, kSingleLimit);
        if (auto fix = co_await std::move(single)) co_return fix;
    } catch (const std::exception &) {
    }
    try {
        const auto last = source.lastKnown();
        if (last && last->timestamp.isValid()) {
            // Whole minutes, rounded down: 359 s counts as 5 and is accepted, 360 s counts as 6
            // and is not.
            const qint64 ageMin = last->timestamp.secsTo(framework::Clock::I().wallNow()) / 60;
            if (ageMin <= kMaxLastKnownMin) co_return last;
        }
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

} // namespace zelto
