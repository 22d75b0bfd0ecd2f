#pragma once
// The stories store as the home screens see it: whether stories are on, and
// a change notification for the tabs that depend on it. Stories themselves
// (authors, viewer, uploads) are not built yet: no author has a story.

#include "framework/observable.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace zelto {

// One story as the story ring sees it.
struct Story {
    qint64 id = 0;
    bool seen = false;
};

// A user who has stories, with them in story order.
struct StoryAuthor {
    qint64 userId = 0;
    QList<Story> stories;
};

class StoriesStore {
public:
    static StoriesStore &I();
    StoriesStore(const StoriesStore &) = delete;
    StoriesStore &operator=(const StoriesStore &) = delete;

    // Whether the server enables stories; false until it says so. Every
    // change of the store is a change of this value.
    framework::Observable<bool> &enabled() { return enabled_; }
    // Stops, forgets everything and switches stories off.
    void clear() {
        unseenOthers_ = 0;
        enabled_.set(false);
    }
    // How many authors other than the signed-in user have a story not yet seen.
    int unseenOthers() const { return unseenOthers_; }
    void setUnseenOthers(int n) {
        unseenOthers_ = n;
        enabled_.force(enabled_.value());  // a change of the store
    }

    // ---- what the stories keeper drives
    // Starts the store; later calls do nothing. Fetching and polling come
    // with the stories themselves: until then a start only marks the store.
    void start() { started_ = true; }
    bool started() const { return started_; }
    // Asks for the stories again (the application came back to the front);
    // counted until there is a feed to fetch.
    void refresh() { ++refreshes_; }
    int refreshes() const { return refreshes_; }

private:
    StoriesStore() = default;
    framework::Observable<bool> enabled_{false};
    int unseenOthers_ = 0;
    bool started_ = false;
    int refreshes_ = 0;
};

// Stories are on and the signed-in user is not a guest.
bool storiesEnabledFor();

// Opens the story viewer at that author; an author without a story gets
// "This story is gone." instead.
void openStoriesOfUser(QWidget *context, qint64 userId);

} // namespace zelto
