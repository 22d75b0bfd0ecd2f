#pragma once
// Avatars of people with stories: a ring while the user has a story, and a
// tap that offers the story or the person's details.

#include <QString>

#include <functional>

class QWidget;

namespace zelto {

class StoryAwareAvatar {
public:
    // Answers whether a user id has a story author with at least one story
    // (the signed-in user never has). Empty: the stories feed answers.
    static inline std::function<bool(qint64 userId)> hasStories;
    static bool userHasStories(qint64 userId);
};

// A tap on a story avatar: with stories a menu "View story" / "View info";
// without, `info` runs at once.
void storyAvatarTap(QWidget *context, qint64 userId, const QString &title, std::function<void()> info);

} // namespace zelto
