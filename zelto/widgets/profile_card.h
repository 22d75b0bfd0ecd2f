#pragma once
// The header card of a person's profile: the banner, the ringed avatar
// straddling its lower edge with the presence dot, the custom status bubble
// (or a prompt to set one), the name with badges, the handle with copy and
// share, a subtitle and an optional footer. It reads the user's ring, status
// and banner from AvatarRings and rebuilds when any of them changes.
// Also the small helpers that the header, tiles and bubbles share.
//
// Object names for widget tests: "profile-card-<user id>", "profile-banner",
// "profile-avatar-block", "profile-card-name", "profile-handle",
// "profile-copy-handle", "profile-share", "profile-subtitle",
// "profile-status-bubble", "profile-status-text", "profile-status-hint",
// and the ring and dot ("avatar-ring-<id>", "presence-dot-<presence>").

#include "framework/subscription.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/models/chat_user.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zelto {

// The banner's colour ("#RRGGBB"), else light slate.
QColor bannerColor(const std::optional<ProfileBanner> &banner);
// The one-line text of the user's active custom status, or empty.
QString customStatusLine(qint64 userId);
// The presence to show for a user: none for no user and for bots; a manual
// choice wins over the computed presence.
std::optional<QString> effectivePresence(const std::optional<ChatUser> &user);
// The presence dot of a group sender: none for nobody, for the signed-in
// user and for users the engine does not know.
std::optional<QString> groupSenderPresence(qint64 senderId);
// "@handle" from "contact_handle" or "handle", else the e-mail, trimmed.
QString profileHandle(const Json &user);

class ProfileCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBannerHeight = 104;
    static constexpr int kAvatarSize = 84;
    static constexpr int kShadowMargin = 2;  // around the card, for its shadow

    struct Fields {
        qint64 userId = 0;
        QString name{};
        std::optional<QString> avatarUrl{};
        QString handle{};
        QString subtitle{};
        std::optional<QString> presence{};
        std::optional<CustomStatus> status{};  // shown instead of the stored one
        std::optional<QByteArray> bannerBytes{};  // shown instead of the banner's image address
        QList<QWidget *> badges{};                // the card takes them
        std::function<QWidget *(double size)> avatarBuilder{};
        std::optional<QString> statusHint{};
        QWidget *footer = nullptr;  // the card takes it
    };

    explicit ProfileCard(Fields fields, QWidget *parent = nullptr);

    // The room left around the avatar for a ring (0 without one).
    static double ringAllowance(const QString &ring);
    // The card's rounded rectangle inside the widget.
    QRect cardRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();
    void copyHandle();
    void share();
    QWidget *makeAvatar();

    Fields fields_;
    QWidget *banner_ = nullptr;
    QWidget *avatarBlock_ = nullptr;
    QWidget *avatar_ = nullptr;  // the ring with the avatar, or the avatar alone
    QWidget *dot_ = nullptr;
    QWidget *bubble_ = nullptr;
    QWidget *column_ = nullptr;
    QString ring_;
};

// The card's fields for a user as the engine knows them (ChatController's
// known users): name, photo, handle, role and department, presence. Only the
// id for a user it does not know; the ring, status and banner come from
// AvatarRings in any case.
ProfileCard::Fields profileCardFields(qint64 userId);

} // namespace zelto
