/*
 * Carries the office's calls over the app's API client. A GET merges its extras into the query and
 * a POST sends its body as JSON, while preferences go straight to the platform store under a
 * prefix, without a request.
 */
#include "zelto/screens/office/office_v3_source.h"

#include "zelto/core/api.h"

#include "platform/preferences.h"

#include <stdexcept>

namespace zelto {

namespace {

Json officeQuery(const QString &call, const QString &lang) {
    return Json{{"call", call.toStdString()}, {"screen_lang", lang.toStdString()}};
}

} // namespace

QCoro::Task<Json> OfficeV3Source::get(QString call, QString lang, Json extra) {
    Api::GetOptions options;
    options.query = officeQuery(call, lang);
    // Assigning by key lets an extra `screen_lang` replace the argument's value; an extra that is
    // not an object adds nothing.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) options.query[it.key()] = it.value();
    try {
        auto asked = Api::I().revaveGet(kPath, options);
        // Awaited inside the try, so a failure that comes with the reply reaches the handler.
        co_return co_await std::move(asked);
    } catch (const ApiException &e) {
        if (e.status == 403) throw std::runtime_error("403 forbidden");
        throw;
    }
}

QCoro::Task<Json> OfficeV3Source::post(QString call, QString lang, Json body) {
    Api::PostOptions options;
    options.query = officeQuery(call, lang);
    options.json = std::move(body);
    auto sent = Api::I().revavePost(kPath, options);
    co_return co_await std::move(sent);
}

QCoro::Task<std::optional<QString>> OfficeV3Source::prefGet(QString key) {
    co_return platform::Preferences::I().getString(kPrefPrefix + key);
}

QCoro::Task<void> OfficeV3Source::prefSet(QString key, QString value) {
    platform::Preferences::I().setString(kPrefPrefix + key, value);
    co_return;
}

} // namespace zelto
