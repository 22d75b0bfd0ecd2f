/*
 * Turns each action on a story into one chat request and hands back the server's reply, or a value
 * read from it. A new story goes as a multipart form, since it may carry a file; the other actions
 * send a small JSON map through Api::chat. Four of the calls pass their reply through a refusal
 * check that throws, while the rest leave an "ok": false for the caller to read. No state is kept
 * here; the push setting is written into StoriesStore.
 */
#include "zelto/api/stories_api.h"

#include "zelto/api/stories_store.h"
#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"

#include <QStringList>

namespace zelto {

namespace {

// A 2xx answer holding "ok": false is a refusal, thrown with the server's words:
// its "message", else its "error", else the word "error".
const Json &storyAnswer(const Json &answer) {
    // This gives a reference, so the callers copy it out in the same statement, while the awaited
    // reply still exists.
    return checkRefusal(answer, {.text = RefusalReading::Text::firstPresent, .fallback = [] { return QStringLiteral("error"); }});
}

} // namespace

QCoro::Task<Json> StoriesApi::reply(qint64 storyId, QString text) {
    const Json fields{{"story_id", storyId}, {"text", utf8(text)}, {"ui_lang", utf8(AppLang::apiLang())}};
    auto call = Api::I().chat(QStringLiteral("story_reply"), fields);
    co_return storyAnswer(co_await std::move(call));  // a 2xx answer with "ok": false is a refusal
}

QCoro::Task<QList<Json>> StoriesApi::viewers(qint64 storyId) {
    const Json fields{{"story_id", storyId}};
    auto call = Api::I().chat(QStringLiteral("story_viewers"), fields);
    // Kept in a local because the loop below walks a list inside it. A refusal throws here, before
    // any entry is read.
    const Json r = storyAnswer(co_await std::move(call));
    QList<Json> out;
    for (const Json &v : asList(json_fields::at(r, "viewers")))
        if (v.is_object()) out << v;
    co_return out;
}

QCoro::Task<Json> StoriesApi::report(qint64 storyId, QString reason) {
    const Json fields{{"story_id", storyId}, {"reason", utf8(reason)}, {"ui_lang", utf8(AppLang::apiLang())}};
    auto call = Api::I().chat(QStringLiteral("story_report"), fields);
    co_return storyAnswer(co_await std::move(call));  // a 2xx answer with "ok": false is a refusal
}

QCoro::Task<Json> StoriesApi::remove(qint64 storyId) {
    const Json fields{{"story_id", storyId}};
    auto call = Api::I().chat(QStringLiteral("story_delete"), fields);
    co_return storyAnswer(co_await std::move(call));  // a 2xx answer with "ok": false is a refusal
}

// There is no refusal check: a reply with "ok": false comes back like any other, and the caller
// has to look at it.
QCoro::Task<Json> StoriesApi::translate(qint64 storyId, QString target) {
    const Json fields{{"story_id", storyId}, {"target", utf8(target)}};
    auto call = Api::I().chat(QStringLiteral("story_translate"), fields);
    co_return co_await std::move(call);
}

QCoro::Task<bool> StoriesApi::savePush(bool enabled) {
    const Json fields{{"push_enabled", enabled}};
    auto call = Api::I().chat(QStringLiteral("story_prefs_save"), fields);
    const Json r = co_await std::move(call);
    // The server's word counts, not the argument: asking for true and being answered false stores
    // and returns false. A call that throws leaves the store's value as it was.
    const bool on = asBool(json_fields::at(r, "push_enabled"));
    StoriesStore::I().pushEnabled = on;
    co_return on;
}

QCoro::Task<Json> StoriesApi::create(CreateArgs args, ProgressFn progress, CancelHandle cancel) {
    MultipartForm form;
    form.addField(QStringLiteral("action"), QStringLiteral("story_create"));
    form.addField(QStringLiteral("text"), args.text);
    form.addField(QStringLiteral("bg"), args.bg);
    // Font, thumb and hd are left out of the form when unset, while text and bg go even when they
    // are empty.
    if (!args.font.isEmpty()) form.addField(QStringLiteral("font"), args.font);
    if (!args.thumb.isEmpty()) form.addField(QStringLiteral("thumb"), args.thumb);
    if (args.hd) form.addField(QStringLiteral("hd"), QStringLiteral("1"));
    form.addField(QStringLiteral("ui_lang"), AppLang::apiLang());
    form.addField(QStringLiteral("audience"), args.audience);
    // For "all" the ids field is missing altogether. Otherwise ids 4 and 9 go as "4,9", and an
    // empty list still sends an empty field.
    if (args.audience != u"all") {
        QStringList joined;
        for (qint64 id : args.audienceIds) joined << QString::number(id);
        form.addField(QStringLiteral("audience_ids"), joined.join(u','));
    }
    // Tests whether a duration was given, not its value, so a duration of 0 is sent too.
    if (args.durationMs) form.addField(QStringLiteral("duration_ms"), QString::number(*args.durationMs));
    if (!args.file.isEmpty()) form.addFilePath(QStringLiteral("file"), args.file, args.fileName);
    Api::MultipartOptions options;
    options.onSend = std::move(progress);
    options.cancelToken = std::move(cancel);
    auto call = Api::I().chatMultipart(QStringLiteral("story_create"), std::move(form), std::move(options));
    co_return co_await std::move(call);
}

QCoro::Task<Json> StoriesApi::status(QList<qint64> ids) {
    QStringList joined;
    // Ids 12 and 15 travel as the single string "12,15".
    for (qint64 id : ids) joined << QString::number(id);
    const Json fields{{"ids", utf8(joined.join(u','))}};
    auto call = Api::I().chat(QStringLiteral("story_status"), fields);
    co_return co_await std::move(call);
}

QCoro::Task<Json> StoriesApi::view(qint64 storyId) {
    const Json fields{{"story_id", storyId}};
    auto call = Api::I().chat(QStringLiteral("story_view"), fields);
    co_return co_await std::move(call);
}

QCoro::Task<Json> StoriesApi::saveAudience(QString audience, QList<qint64> ids) {
    QStringList joined;
    // Unlike the form of a new story, the ids field is sent for "all" as well, as an empty string.
    // The mode goes out as given; StoriesStore::setAudience() normalises it before it calls.
    if (audience != u"all")
        for (qint64 id : ids) joined << QString::number(id);
    const Json fields{{"audience", utf8(audience)}, {"audience_ids", utf8(joined.join(u','))}};
    auto call = Api::I().chat(QStringLiteral("story_prefs_save"), fields);
    co_return co_await std::move(call);
}

} // namespace zelto
