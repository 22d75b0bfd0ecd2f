#pragma once
// The approval card of a social post in a conversation: the header with the
// post's status, the preview (title, the picture when its address is safe,
// caption, platforms and scheduled time), an error line, a progress bar
// while a request runs, and for a post the user may decide the buttons
// Approve ("sns-approve"), Edit ("sns-edit", only with an editor page) and
// Reject ("sns-reject"). Approving and rejecting re-read the post first and
// ask in a dialog ("sns-dialog", confirm button "sns-confirm"); Edit opens
// the back office's editor in the browser through a browser ticket.
//
// The message list paints the row and lays a card over it only while the
// row is on screen (SocialPostRows); what a card learnt (a fresher post, its
// error line) stays in the list's SocialPostStates, so a card that comes back
// shows it. The row's height is socialCardHeight of that state.

#include "zelto/core/models/message.h"
#include "zelto/core/social_post.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QProgressBar;
class QPushButton;

namespace zelto {

class NetImage;

// The status label of a post ("Awaiting approval", ..., "Check the history").
QString socialStatusLabel(const QString &status);
// The two lines under the caption: the platforms joined by " · " (Instagram
// and Facebook capitalised), a line break, the scheduled time and " JST".
QString socialPlatformsLine(const SocialPost &post);

// What a card shows, kept per message id.
struct SocialCardState {
    SocialPost post;
    bool busy = false;
    bool confirming = false;
    QString error;
};

// The card states of one message list.
class SocialPostStates {
public:
    SocialCardState *find(qint64 messageId) { return states_.contains(messageId) ? &states_[messageId] : nullptr; }
    SocialCardState &at(qint64 messageId) { return states_[messageId]; }
    // The state a card of `message` shows: the kept one, else the message's post.
    SocialCardState stateOf(const Message &message) const;

private:
    QHash<qint64, SocialCardState> states_;
};

// The preview of a post at `width`: where its pieces go and its height.
struct SocialPreviewGeometry {
    QRect title, image, caption, meta;
    int height = 0;
};
SocialPreviewGeometry socialPreviewGeometry(const SocialPost &post, int width, bool compact);

// Where the card's pieces go at `width` (at most kMaxWidth) and its height.
struct SocialCardGeometry {
    QRect header, preview, error, progress;
    QRect approve, edit, reject;  // empty when not shown
    int width = 0;
    int height = 0;
};
SocialCardGeometry socialCardGeometry(const SocialCardState &state, int width);
inline int socialCardHeight(const SocialCardState &state, int width) { return socialCardGeometry(state, width).height; }

// The title, picture, caption and the platform lines of a post.
class SocialPostPreview : public QWidget {
    Q_OBJECT
public:
    SocialPostPreview(SocialPost post, bool compact, QWidget *parent = nullptr);
    void setPost(const SocialPost &post);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The picture's view; none when the address is not safe.
    NetImage *image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeImage();

    SocialPost post_;
    bool compact_;
    QPointer<NetImage> image_;
};

class SocialPostCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 540;

    // `states` keeps what the card learns; a card of its own keeps it alone.
    SocialPostCard(qint64 messageId, SocialPost post, std::shared_ptr<SocialPostStates> states = {},
                   QWidget *parent = nullptr);
    ~SocialPostCard() override;

    // A new copy of the message: an older copy (a lower or equal version,
    // still with the approval right) keeps the card's fresher post.
    void setPost(qint64 messageId, const SocialPost &post);
    // Whether the card keeps `own` over the message's `incoming` post.
    static bool keepsOwn(const SocialPost &own, const SocialPost &incoming);

    const SocialPost &post() const { return state().post; }
    bool busy() const { return state().busy; }
    bool confirming() const { return state().confirming; }
    QString error() const { return state().error; }

    // The flows; each runs once at a time per card.
    QCoro::Task<void> decide(QString action);
    QCoro::Task<void> edit();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return socialCardHeight(state(), width); }
    QSize sizeHint() const override;

signals:
    // The card's height may have changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const SocialCardState &state() const;
    SocialCardState &state();
    void refresh();
    QCoro::Task<bool> confirm(QString action, SocialPost fresh);

    qint64 messageId_;
    std::shared_ptr<SocialPostStates> states_;
    SocialPostPreview *preview_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *approve_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *reject_ = nullptr;
    int shownHeight_ = -1;
};

// The social post cards of a message list: one over each social row on
// screen, made when the row comes into view and gone when it leaves.
class SocialPostRows : public QObject {
    Q_OBJECT
public:
    explicit SocialPostRows(QWidget *host);
    std::shared_ptr<SocialPostStates> states() const { return states_; }
    // Shows the card of row `key` at `rect` (host coordinates).
    void place(const QString &key, const Message &message, const QRect &rect, QSet<QString> &placed);
    // Drops the cards of rows not placed since the last paint.
    void dropOutside(const QSet<QString> &placed);
    SocialPostCard *cardOf(const QString &key) const { return cards_.value(key); }

signals:
    // A card's height changed: the row's layout is out of date.
    void relayoutRequested(const QString &key);

private:
    QPointer<QWidget> host_;
    std::shared_ptr<SocialPostStates> states_ = std::make_shared<SocialPostStates>();
    QHash<QString, QPointer<SocialPostCard>> cards_;
};

} // namespace zelto
