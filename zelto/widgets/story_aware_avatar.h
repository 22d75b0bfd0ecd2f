#pragma once
// Avatars of people with stories: the story ring while the user has a story
// (never for id 0 or the signed-in user), and a tap that offers the story or
// the person's details.
//
// Children for tests: the ring "story-ring-<user id>" while it shows.

#include "zelto/api/story_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace zelto {

class StoryAwareAvatar : public QWidget {
    Q_OBJECT
public:
    // Makes the plain avatar for a diameter.
    using Builder = std::function<QWidget *(double diameter)>;

    // `userId` 0 or below is nobody (groups, visitors, bots). `onTap` runs on
    // a click only while the ring shows; other clicks go to the view around.
    StoryAwareAvatar(qint64 userId, double size, Builder builder, std::function<void()> onTap = {},
                     QWidget *parent = nullptr);

    // The author whose ring shows, or none.
    const StoryAuthorPtr &author() const { return author_; }
    bool tappable() const { return author_ && onTap_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();
    void build();

    qint64 userId_;
    double size_;
    Builder builder_;
    std::function<void()> onTap_;
    StoryAuthorPtr author_;
    QList<bool> shownSeen_;
    QWidget *content_ = nullptr;
    bool pressed_ = false;
};

// A tap on a person's avatar: with stories a menu "View story" / "View info"
// (titled `title`, else the author's name); without, `info` runs at once.
QCoro::Task<void> storyAvatarTap(QWidget *context, qint64 userId, QString title, std::function<void()> info);

} // namespace zelto
