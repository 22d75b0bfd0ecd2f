// The signed-in user's custom status, profile banner and avatar decoration:
// shown in AvatarRings at once, sent to the chat server, and put back as
// they were when the server refuses. Results are booleans; nothing throws.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// The setters share one pattern: remember the previous value, note the new one in AvatarRings,
// send it through profileAction, then note what the server returned. profileAction turns a refusal
// into an exception, so one catch block puts the old value back for refusals and transport
// failures alike. uploadBanner instead changes nothing until the server has returned a banner with
// an image. setAvatarDecoration also writes the resulting ring to the session user.
Q_LOGGING_CATEGORY(lcProfile, "zelto-profile")

namespace {

AvatarRings &avatarRings() { return AvatarRings::I(); }

std::optional<CustomStatus> currentStatus(qint64 uid) {
    const auto &all = avatarRings().statuses().value();
    const auto it = all.constFind(uid);
    if (it == all.cend()) return std::nullopt;
    return *it;
}

// Sends a profile action; an answer whose "ok" is not true is a refusal.
QCoro::Task<Json> profileAction(QString action, Json fields) {
    auto call = Api::I().chat(action, std::move(fields));
    Json reply = co_await std::move(call);
    // The 200 stands for an answer that did arrive: the refusal is in its body, which goes along
    // with the exception.
    if (!answerAccepted(reply)) throw ApiException(200, asStr(json_fields::at(reply, "error")), reply);
    co_return reply;
}

// Must be called inside a catch block, since it describes the exception being handled at that
// moment.
void logRefusal(const char *what) {
    qCDebug(lcProfile) << what << "refused:" << framework::describeError(std::current_exception());
}

} // namespace

QCoro::Task<bool> ChatController::setCustomStatus(QString emoji, QString text, QString duration,
                                                  std::optional<QDateTime> until) {
    // "keep" holds on to an existing expiry and needs one still ahead. Without a time it becomes
    // "never"; at 15:00, a time of 14:00 has passed and becomes "today".
    if (duration == QLatin1String("keep")) {
        if (!until) duration = QStringLiteral("never");
        else if (*until <= framework::Clock::I().wallNow()) duration = QStringLiteral("today");
    }
    const qint64 uid = me().id;
    const std::optional<CustomStatus> previous = currentStatus(uid);
    // The status record trims both texts and keeps the first 60 code points of the text.
    std::optional<CustomStatus> status = CustomStatus::parse(Json{{"emoji", utf8(emoji)}, {"text", utf8(text)}});
    // Input that yields no status counts as clearing. Nothing has been noted yet, so
    // clearCustomStatus can take its own previous value and do its own rollback.
    if (!status) {
        auto clear = clearCustomStatus();
        co_return co_await std::move(clear);
    }
    // until is set whenever "keep" is left, because the check above has rewritten the case without
    // it.
    status->expiresAt = duration == QLatin1String("keep") ? until : statusExpiryFor(duration);
    avatarRings().noteStatus(uid, status);

    Json fields = status->toJson();
    // "keep" is a word of this method alone; the server is told "until".
    fields["duration"] = duration == QLatin1String("keep") ? "until" : utf8(duration);
    try {
        auto send = profileAction(QStringLiteral("set_custom_status"), std::move(fields));
        const Json reply = co_await std::move(send);
        const Json &user = asMap(json_fields::at(reply, "user"));
        // A reply without the field leaves the status as noted above; one with it replaces that,
        // even with none.
        if (json_fields::has(user, "custom_status"))
            avatarRings().noteStatus(uid, CustomStatus::parse(json_fields::at(user, "custom_status")));
        co_return true;
    } catch (...) {
        logRefusal("custom status");
        avatarRings().noteStatus(uid, previous);
        co_return false;
    }
}

QCoro::Task<bool> ChatController::clearCustomStatus() {
    const qint64 uid = me().id;
    const std::optional<CustomStatus> previous = currentStatus(uid);
    avatarRings().noteStatus(uid, std::nullopt);
    try {
        auto send = profileAction(QStringLiteral("set_custom_status"), Json{{"clear", 1}});
        co_await std::move(send);
        co_return true;
    } catch (...) {
        logRefusal("clearing the status");
        avatarRings().noteStatus(uid, previous);
        co_return false;
    }
}

QCoro::Task<bool> ChatController::setBanner(std::optional<QString> color, bool removeImage) {
    const qint64 uid = me().id;
    const std::optional<ProfileBanner> previous = avatarRings().bannerFor(uid);
    ProfileBanner next;
    // No colour given means keep the present one. With a red banner and its image, passing no
    // colour and removeImage leaves red without an image.
    next.color = color ? ProfileBanner::normalizeColor(Json(utf8(*color))) : (previous ? previous->color : QString());
    next.imageUrl = removeImage || !previous ? QString() : previous->imageUrl;
    avatarRings().noteBanner(uid, next);

    Json fields{{"color", utf8(next.color)}};
    if (removeImage) fields["remove_image"] = 1;
    try {
        auto send = profileAction(QStringLiteral("set_profile_banner"), std::move(fields));
        const Json reply = co_await std::move(send);
        const Json &user = asMap(json_fields::at(reply, "user"));
        if (json_fields::has(user, "banner")) avatarRings().noteBanner(uid, ProfileBanner::parse(json_fields::at(user, "banner")));
        co_return true;
    } catch (...) {
        logRefusal("profile banner");
        // previous may be empty, in which case the rollback returns the user to having no banner.
        avatarRings().noteBanner(uid, previous);
        co_return false;
    }
}

QCoro::Task<bool> ChatController::uploadBanner(QByteArray bytes, QString fileName) {
    MultipartForm form;
    form.addFile(QStringLiteral("file"), bytes, fileName);
    try {
        auto call = Api::I().chatMultipart(QStringLiteral("upload_profile_banner"), std::move(form));
        const Json reply = co_await std::move(call);
        // Refusals are checked here directly instead of through profileAction: nothing has been
        // shown yet, so there is nothing to put back.
        if (!answerAccepted(reply)) co_return false;
        const Json &user = asMap(json_fields::at(reply, "user"));
        // The banner is taken from the user record when it has one, else from the top level of the
        // reply.
        const Json &raw = json_fields::has(user, "banner") ? json_fields::at(user, "banner") : json_fields::at(reply, "banner");
        const std::optional<ProfileBanner> banner = ProfileBanner::parse(raw);
        // An accepted answer without an image address still counts as a failed upload, and the
        // banner shown stays.
        if (!banner || banner->imageUrl.isEmpty()) co_return false;
        avatarRings().noteBanner(me().id, banner);
        co_return true;
    } catch (...) {
        logRefusal("banner upload");
        co_return false;
    }
}

QCoro::Task<bool> ChatController::setAvatarDecoration(QString decoration) {
    const QString ring = normalizeAvatarRing(decoration);
    const qint64 uid = me().id;
    const QString previous = avatarRings().styleFor(uid);
    avatarRings().note(uid, ring);
    try {
        // An empty ring is sent as the word "none", so removing the decoration is an explicit
        // value.
        auto send = profileAction(QStringLiteral("set_avatar_decoration"),
                                  Json{{"decoration", ring.isEmpty() ? std::string("none") : utf8(ring)}});
        const Json reply = co_await std::move(send);
        Json user = asMap(json_fields::at(reply, "user"));
        // If the reply names no decoration, the one asked for stands in, so noteJson has a value
        // to apply.
        if (!json_fields::has(user, "avatar_decoration")) user = Json{{"avatar_decoration", utf8(ring)}};
        avatarRings().noteJson(uid, user);
        // The session user is read again after the wait, so the ring is not written to someone
        // else who signed in meanwhile. The value comes from styleFor, which keeps the session in
        // step with what AvatarRings now holds.
        if (const auto &signedIn = Session::I().user(); signedIn && signedIn->id == uid) {
            ChatUser::Changes changes;
            changes.avatarRing = avatarRings().styleFor(uid);
            auto store = Session::I().setUser(signedIn->copyWith(changes));
            co_await std::move(store);
        }
        co_return true;
    } catch (...) {
        logRefusal("avatar decoration");
        avatarRings().note(uid, previous);
        co_return false;
    }
}

} // namespace zelto
