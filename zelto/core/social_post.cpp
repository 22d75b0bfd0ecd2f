/*
 * Reads a JSON post through getters that tolerate missing fields, and derives from them whether
 * the post may be decided, which editor page it has and whether its picture may load. A decision
 * is checked locally before it is sent, and its answer goes through the same acceptance test as a
 * plain read. Opening the editor runs from checked page to requested ticket to checked ticket
 * address, and only then to the browser.
 */
#include "zelto/core/social_post.h"

#include "zelto/core/api.h"
#include "zelto/core/browser_ticket.h"
#include "zelto/core/nav.h"

#include <QRegularExpression>

namespace zelto {

namespace {

// An absent key yields one shared null value, so the returned reference stays valid without
// inserting anything. A found field points into map, which must outlive the reference.
const Json &socialField(const Json &map, const char *key) {
    static const Json missing;
    const auto it = map.find(key);
    return it == map.end() ? missing : *it;
}

} // namespace

qint64 SocialPost::id() const { return asInt(socialField(map_, "draft_id")); }
qint64 SocialPost::version() const { return asInt(socialField(map_, "version")); }
QString SocialPost::status() const { return asStr(socialField(map_, "status")); }
QString SocialPost::title() const { return asStr(socialField(map_, "title")); }
QString SocialPost::caption() const { return asStr(socialField(map_, "caption")); }
QString SocialPost::imageUrl() const { return asStr(socialField(map_, "image_url")); }
QString SocialPost::suggestedAt() const { return asStr(socialField(map_, "suggested_at")); }
bool SocialPost::canApproveFlag() const { return asBool(socialField(map_, "can_approve")); }
bool SocialPost::readOnly() const { return asBool(socialField(map_, "read_only")); }

QStringList SocialPost::platforms() const {
    QStringList out;
    for (const Json &p : asList(socialField(map_, "platforms"))) out << asStr(p);
    return out;
}

bool SocialPost::editable() const {
    const QString s = status();
    return s == u"pending" || s == u"approved" || s == u"rejected";
}

bool SocialPost::canApprove() const { return canApproveFlag() && !readOnly(); }

bool SocialPost::actionable() const { return canApprove() && editable() && id() > 0 && version() > 0; }

std::optional<QUrl> SocialPost::detailUri() const {
    const QString text = asStr(socialField(map_, "detail_url"));
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!onBackOfficeServer(url) || url.path() != QLatin1String(kSocialQueuePath)) return std::nullopt;
    return url;
}

bool SocialPost::safeImage() const {
    // The pattern ends in \z because $ would also match before a trailing newline. The file name
    // allows no dot or slash: "/uploads/social/a-1.png" matches, "/uploads/social/x/a.png" and
    // "/uploads/social/a.PNG" do not.
    static const QRegularExpression path(QStringLiteral("^/(?:uploads|assets)/social/[a-zA-Z0-9_-]+\\.(?:jpg|jpeg|png)\\z"));
    const QString text = imageUrl();
    if (text.isEmpty()) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!onBackOfficeServer(url) || url.hasQuery() || url.hasFragment()) return false;
    return path.match(url.path()).hasMatch();
}

SocialPost SocialPostApi::accepted(const Json &reply) {
    // One arm is a reference and the other a temporary, so the result is a copy that the const
    // reference keeps alive. An answer that is not an object becomes null and fails the next test.
    const Json &ok = reply.is_object() ? socialField(reply, "ok") : Json();
    // The type is tested before the value is read, so 1 or "true" is refused, not converted.
    if (!ok.is_boolean() || !ok.get<bool>()) throw SocialPostError("social_post_invalid_response");
    SocialPost post(asMap(socialField(reply, "social_post")));
    if (post.id() <= 0 || post.version() <= 0) throw SocialPostError("social_post_invalid_response");
    return post;
}

QCoro::Task<SocialPost> SocialPostApi::detail(qint64 messageId) {
    Api::GetOptions options;
    options.query = Json{{"message_id", messageId}};
    auto call = Api::I().revaveGet(QString::fromLatin1(kPath), std::move(options));
    const Json reply = co_await std::move(call);
    co_return accepted(reply);
}

QCoro::Task<SocialPost> SocialPostApi::decide(QString action, qint64 messageId, SocialPost post) {
    // Runs before any request is built; the exception reaches the caller when it awaits the task.
    if ((action != u"approve" && action != u"reject") || !post.actionable()) throw SocialPostError("social_post_read_only");
    Api::PostOptions options;
    options.json = Json{{"action", action.toStdString()},
                        {"message_id", messageId},
                        {"draft_id", post.id()},
                        {"version", post.version()},
                        {"confirmed", true}};
    auto call = Api::I().revavePost(QString::fromLatin1(kPath), std::move(options));
    const Json reply = co_await std::move(call);
    co_return accepted(reply);
}

QCoro::Task<void> openSocialPostEditor(SocialPost post) {
    const auto detail = post.detailUri();
    if (!detail || post.id() <= 0) throw SocialPostError("social_editor_not_allowed");
    // Only the path of the checked address is kept and its own query is dropped: post 42 gives a
    // target ending in "?id=42&intent=edit".
    const QString target = detail->path() + QStringLiteral("?id=") + QString::number(post.id()) + QStringLiteral("&intent=edit");
    auto call = requestBrowserTicket(target);
    const Json reply = co_await std::move(call);
    const auto entry = acceptedBrowserTicket(asStr(reply.is_object() ? socialField(reply, "url") : Json()));
    if (!entry) throw SocialPostError("invalid_browser_ticket");
    auto opening = Nav::openExternal(entry->toString(QUrl::FullyEncoded));
    co_await std::move(opening);
}

} // namespace zelto
