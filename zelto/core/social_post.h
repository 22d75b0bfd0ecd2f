#pragma once
// Social-media posts the back office asks staff to approve in the chat. A
// message carries the post under "social_post"; SocialPost reads that map,
// SocialPostApi reads and decides it on "api/chat/social_post.php".

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace zelto {

// The back-office page of the social queue, the only page a post's
// "detail_url" may name.
inline constexpr const char *kSocialQueuePath = "/modules/email_marketing/social_queue.php";

// A read-only view over one social post map; missing texts are empty,
// missing numbers 0, missing flags false.
class SocialPost {
public:
    SocialPost() = default;
    explicit SocialPost(Json map) : map_(map.is_object() ? std::move(map) : Json::object()) {}

    const Json &map() const { return map_; }
    qint64 id() const;       // "draft_id"
    qint64 version() const;
    QString status() const;
    QString title() const;
    QString caption() const;
    QString imageUrl() const;
    QString suggestedAt() const;
    QStringList platforms() const;  // each element in its text form; none when not a list
    bool canApproveFlag() const;    // "can_approve"
    bool readOnly() const;          // "read_only"

    // The status is "pending", "approved" or "rejected".
    bool editable() const;
    // The user may decide: "can_approve" and not "read_only".
    bool canApprove() const;
    // canApprove and editable, with an id and a version above 0.
    bool actionable() const;
    // "detail_url" when it is the social queue page on the back-office server
    // (query and fragment aside); none otherwise.
    std::optional<QUrl> detailUri() const;
    // "image_url" is a jpg, jpeg or png under "/uploads/social/" or
    // "/assets/social/" on the back-office server, without query or fragment:
    // the only pictures a card loads.
    bool safeImage() const;

private:
    Json map_ = Json::object();
};

// A failure of this feature, by its internal text ("social_post_invalid_response",
// "social_post_read_only", "social_editor_not_allowed", "invalid_browser_ticket").
class SocialPostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SocialPostApi {
public:
    SocialPostApi() = delete;
    static constexpr const char *kPath = "api/chat/social_post.php";

    // The post of message `messageId` as the server has it now.
    static QCoro::Task<SocialPost> detail(qint64 messageId);
    // Approves or rejects `post` ("approve" or "reject") with its id and
    // version, so that a draft changed meanwhile is refused; the post after
    // the decision. Sends nothing for another action or a post that is not
    // actionable.
    static QCoro::Task<SocialPost> decide(QString action, qint64 messageId, SocialPost post);
    // The post of an answer: "ok" exactly true and a "social_post" with a
    // draft id and a version above 0; else "social_post_invalid_response".
    static SocialPost accepted(const Json &reply);
};

// Opens the back office's editor of `post` in the system browser, signed in
// through a browser ticket; fails with "social_editor_not_allowed" for a post
// without an editor page and "invalid_browser_ticket" for an answer that
// fails its checks (nothing opens then).
QCoro::Task<void> openSocialPostEditor(SocialPost post);

} // namespace zelto
