/*
 * Exchanges an e-mail and password for a stored session: the credentials go out as a form, the
 * token and user are dug out of the reply, and both are handed to Session::login.
 */
#include "zelto/screens/login/password_login.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"

namespace zelto {

using json_fields::at;
using json_fields::has;

namespace {

// The text of a token value; none and "null" read as empty.
QString tokenText(const Json &v) { return asStr(v); }

QString replyToken(const Json &reply) {
    // The first top-level key with a non-null value wins, even if its text is empty; data.token is
    // read when none of the three qualifies.
    for (const char *key : {"token", "access_token", "auth_token"})
        if (has(reply, key) && !at(reply, key).is_null()) return tokenText(at(reply, key));
    return tokenText(at(asMap(at(reply, "data")), "token"));
}

} // namespace

QCoro::Task<bool> zeltoPasswordLogin(QString email, QString password, std::function<bool()> stillWanted) {
    Api::PostOptions options;
    options.auth = false;
    options.form = Json{{"email", email.toStdString()},
                        {"password", password.toStdString()},
                        {"platform", "windows"},
                        {"device_label", "ZELTO"}};
    auto post = Api::I().revavePost(QStringLiteral("system/api/mobile/login.php"), std::move(options));
    const Json reply = co_await std::move(post);
    // Asked before the token check, so an unwanted reply without a token ends as false instead of
    // throwing.
    if (stillWanted && !stillWanted()) co_return false;

    const QString token = replyToken(reply);
    if (token.isEmpty()) throw ApiException(422, s(QStringLiteral("login_error_auth")), Json::object(), std::nullopt, false);

    const Json &direct = at(reply, "user");
    Json user = direct.is_object() && !direct.empty() ? direct : asMap(at(asMap(at(reply, "data")), "user"));
    // When the reply names no e-mail, the typed one fills in, even for an otherwise empty user.
    if (asStr(at(user, "email")).isEmpty()) user["email"] = email.toStdString();
    auto login = Session::I().login(token, ChatUser::fromJson(user));
    co_await std::move(login);
    co_return true;
}

} // namespace zelto
