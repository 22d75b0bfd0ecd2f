/*
 * Carries the profile client's requests over the kit's REST client. The JSON and upload methods
 * start a request on AppState's API and wrap its task in mapped(), which passes the reply through
 * and turns an ApiError into the exception type the profile client knows. Raw bytes bypass that
 * wrapper.
 */
#include "ormail_kit/src/core/free_profile.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/app_state.h"

namespace ormail_kit {

namespace {

using orvane_profile::OrvaneProfileException;
using orvane_profile::TextMap;

OrvaneProfileException profileFailure(const ApiError &e) {
    // With status 0 or an empty message the exception carries the code alone, so its receiver can
    // choose its own text.
    if (e.status == 0 || e.message.isEmpty()) return OrvaneProfileException(e.code);
    return OrvaneProfileException(e.code, e.message);
}

// The await has to stand inside the try block: the request's failure surfaces here, when its
// result is taken. Exceptions other than ApiError pass unchanged.
QCoro::Task<Json> mapped(QCoro::Task<Json> request) {
    try {
        Json reply = co_await std::move(request);
        co_return reply;
    } catch (const ApiError &e) {
        throw profileFailure(e);
    }
}

} // namespace

QCoro::Task<Json> FreeProfileTransport::getJson(QString path, TextMap query) {
    GetOptions options;
    options.query = Json::object();
    for (const auto &[key, value] : query) options.query[key.toStdString()] = value.toStdString();
    return mapped(AppState::I().api().get(std::move(path), std::move(options)));
}

QCoro::Task<Json> FreeProfileTransport::postJson(QString path, Json body) {
    PostOptions options;
    options.json = std::move(body);
    return mapped(AppState::I().api().post(std::move(path), std::move(options)));
}

QCoro::Task<Json> FreeProfileTransport::postFile(QString path, TextMap fields, QString filePath) {
    platform::MultipartForm form;
    for (const auto &[key, value] : fields) form.addField(key, value);
    // The part is always declared as photo.jpg of type image/jpeg, whatever the path's own name,
    // so callers should hand in a JPEG file.
    form.addFilePath(QStringLiteral("file"), filePath, QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
    PostOptions options;
    options.form = std::move(form);
    return mapped(AppState::I().api().post(std::move(path), std::move(options)));
}

QCoro::Task<QByteArray> FreeProfileTransport::getBytes(QString path) {
    return AppState::I().api().bytes(std::move(path));
}

orvane_profile::OrvaneProfileClient freeProfileClient() {
    return orvane_profile::OrvaneProfileClient(std::make_shared<FreeProfileTransport>(), QStringLiteral("free/profile"));
}

} // namespace ormail_kit
