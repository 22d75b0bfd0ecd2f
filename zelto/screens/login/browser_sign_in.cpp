/*
 * Carries a browser sign-in from the button press to a stored session. socialLogin() opens a
 * loopback listener, sends the browser to the start address and waits; finish() then trades the
 * returned code for a token and logs in. The answer arrives over the loopback or as an app link
 * through onLink(), and the path that takes pkce_ first resets it, so the other finds nothing
 * pending. Both paths share pkce_, loopback_ and the cancel count. The coroutines can outlive the
 * object, so they test a QPointer after a wait before touching members.
 */
#include "zelto/screens/login/browser_sign_in.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/session.h"
#include "zelto/core/social_login_error.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/texts.h"

#include "orvane_login_kit/login_texts.h"
#include "platform/launcher.h"

#include "framework/task.h"

#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

namespace zelto {

using json_fields::at;
using orvane_login_kit::OrvanePkce;

namespace {

// An empty `pending` gives false: the attempt was cancelled, or the app link has already used it
// up.
bool samePkce(const std::optional<OrvanePkce> &pending, const OrvanePkce &mine) {
    return pending && pending->state() == mine.state() && pending->verifier() == mine.verifier();
}

} // namespace

BrowserSignIn::BrowserSignIn(QWidget *screen, Host host) : QObject(screen), screen_(screen), host_(std::move(host)) {
    DeepLinks::I().link().listen(this, [this](const std::optional<QUrl> &) { onLink(); });
}

BrowserSignIn::~BrowserSignIn() {
    if (loopback_) loopback_->cancel();
}

QUrl BrowserSignIn::startAddress(const QString &provider, const OrvanePkce &pkce, const QString &redirect) {
    QUrl url(AppConfig::revave(QStringLiteral("api/mobile/social_start.php")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    query.addQueryItem(QStringLiteral("challenge"), pkce.challenge());
    query.addQueryItem(QStringLiteral("state"), pkce.state());
    query.addQueryItem(QStringLiteral("redirect"), redirect);
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("web"));
    query.addQueryItem(QStringLiteral("kl"), AppLang::baseCode());
    url.setQuery(query);
    return url;
}

void BrowserSignIn::start(const QString &provider) {
    framework::detach(socialLogin(provider), QStringLiteral("browser sign-in"));
}

// Bumping the count reaches an exchange already running in finish(), which no longer depends on
// pkce_. The waiting row is hidden by socialLogin() once its wait ends, not here.
void BrowserSignIn::cancel() {
    ++cancels_;
    pkce_.reset();
    if (loopback_) loopback_->cancel();
}

QString BrowserSignIn::kitError(const QString &code) const {
    return orvane_login_kit::OrvaneLoginTexts::of(screen_).error(code);
}

// The app's own text for a code wins; the login kit's text is the fallback when the app has none.
QString BrowserSignIn::errorFor(const QString &code) const {
    const QString text = socialLoginError(code);
    return text.isEmpty() ? kitError(code) : text;
}

QCoro::Task<void> BrowserSignIn::socialLogin(QString provider) {
    QPointer<BrowserSignIn> self(this);
    // Another provider replaces the attempt still waiting.
    if (loopback_) {
        // With loopback_ dropped, the replaced attempt fails its `loopback_ != loop` check when it
        // resumes later, and so leaves the new attempt's waiting row alone.
        loopback_->cancel();
        loopback_.reset();
        host_.setWaiting(false);
    }
    const OrvanePkce pkce = OrvanePkce::create();
    pkce_ = pkce;
    host_.setError(QString());

    std::shared_ptr<DesktopSsoLoopback> loop;
    try {
        auto open = DesktopSsoLoopback::open(pkce.state());
        loop = co_await std::move(open);
    } catch (const LoopbackBindError &) {
        if (self) host_.setError(kitError(QStringLiteral("failed")));
        co_return;
    }
    if (!self) co_return;
    loopback_ = loop;
    host_.setWaiting(true);

    const QUrl address = startAddress(provider, pkce, loop ? loop->redirectUri() : QStringLiteral("zelto://auth"));
    bool opened = false;
    try {
        auto launch = platform::Launcher::I().openUrl(address);
        opened = co_await std::move(launch);
    } catch (...) {
        opened = false;
    }
    // There is no return here: the cancelled wait below still has to finish so that loopback_ is
    // cleared and the waiting row hidden.
    if (!opened) {
        loop->cancel();
        if (self) host_.setError(kitError(QStringLiteral("failed")));
    }

    auto waiting = loop->wait();
    const std::optional<SsoParams> result = co_await std::move(waiting);
    // A different loopback_ means a newer attempt has taken over, and the waiting row now belongs
    // to it.
    if (!self || loopback_ != loop) co_return;
    loopback_.reset();
    host_.setWaiting(false);
    if (!result || !samePkce(pkce_, pkce)) co_return;
    pkce_.reset();
    DesktopWindow::I().showAndFocus();
    auto finishing = finish(*result, pkce);
    co_await std::move(finishing);
}

void BrowserSignIn::onLink() {
    const std::optional<QUrl> link = DeepLinks::I().link().value();
    if (!link || link->host() != QLatin1String("auth") || !pkce_) return;
    // Clearing the link consumes it, so one return is not handled twice. The listener may run
    // again for the cleared value and then stops at the empty check above.
    DeepLinks::I().link().set(std::nullopt);
    SsoParams params;
    for (const auto &item : QUrlQuery(*link).queryItems(QUrl::FullyDecoded)) params[item.first] = item.second;
    // A link with another state belongs to a different attempt; pkce_ stays, so the pending one
    // can still complete.
    if (params.value(QStringLiteral("state")) != pkce_->state()) return;
    const OrvanePkce pkce = *pkce_;
    pkce_.reset();
    framework::detach(finish(std::move(params), pkce), QStringLiteral("browser sign-in return"));
}

QCoro::Task<void> BrowserSignIn::finish(SsoParams params, OrvanePkce pkce) {
    QPointer<BrowserSignIn> self(this);
    // A snapshot taken before the exchange: if cancel() raises cancels_ from 2 to 3 during the
    // request, the comparison after the reply fails and the token is not stored.
    const int cancels = cancels_;
    const QString error = params.value(QStringLiteral("social_error"));
    if (!error.isEmpty()) {
        host_.setError(errorFor(error));
        co_return;
    }
    const std::function<void()> onLoggedIn = host_.onLoggedIn;  // storing the session closes the screen
    host_.setBusy(true);
    bool tokenReceived = false;
    QString failure;  // the code of what went wrong; its text needs the screen
    bool ok = false;
    try {
        ApiPostOptions options;
        options.auth = false;
        options.json = Json{{"code", params.value(QStringLiteral("social_code")).toStdString()},
                            {"verifier", pkce.verifier().toStdString()},
                            {"platform", "windows"},
                            {"device_label", "ZELTO"}};
        auto exchange = Api::I().revavePost(QStringLiteral("system/api/mobile/social_exchange.php"), std::move(options));
        const Json reply = co_await std::move(exchange);
        // The screen went meanwhile (the session was opened another way):
        // this answer must not replace that session.
        if (!self) co_return;
        if (cancels != cancels_) {
            host_.setBusy(false);
            co_return;
        }
        const QString token = asStr(at(reply, "token"));
        // A reply without a token joins the refusal path: status 422 with an empty body has no
        // "reason", so the catch below falls back to the exception's own code.
        if (token.isEmpty()) throw ApiException(422, s(QStringLiteral("login_error_auth")), Json::object());
        tokenReceived = true;
        auto login = Session::I().login(token, ChatUser::fromJson(asMap(at(reply, "user"))));
        co_await std::move(login);
        ok = true;
    } catch (const ApiException &e) {
        failure = QStringLiteral("network");
        if (e.status != 0) {
            failure = asStr(at(e.body, "reason"));
            if (failure.isEmpty()) failure = e.code();
        }
    } catch (...) {
        // Once the token is in hand, a failure that is not an ApiException is reported as a
        // storage problem on this device rather than a failed sign-in.
        failure = tokenReceived ? QStringLiteral("device_storage") : QStringLiteral("failed");
    }
    if (self) {
        if (!ok) host_.setError(errorFor(failure));
        host_.setBusy(false);
    }
    if (ok && onLoggedIn) onLoggedIn();
}

} // namespace zelto
