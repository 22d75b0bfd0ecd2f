#pragma once
// The round picture of an author in the status list: the latest story's
// thumbnail (or, without a story, the person's avatar) inside the story
// ring, and optionally a blue add badge at the bottom right that reaches 2
// pixels beyond the ring's square. The view is size + 2 wide and high; the
// ring's square is its top-left size × size.
//
// Children for tests: "story-ring-thumb" or "story-ring-avatar" in the
// centre, "story-ring-add" (the badge, painted by the ring's overlay: a
// property "showAdd" on the ring tells whether it shows).

#include "zelto/api/story_records.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace zelto {

class StoryRing : public QWidget {
    Q_OBJECT
public:
    struct Person {
        QString name;
        QString avatarUrl;
        qint64 userId = 0;
    };

    StoryRing(double size, bool showAdd, Person person, QWidget *parent = nullptr);

    // The author to show, or none; the centre changes only when the latest
    // story (or, without one, the person) does.
    void setAuthor(StoryAuthorPtr author);
    void setShowAdd(bool showAdd);
    void setPerson(Person person);

    const StoryAuthorPtr &author() const { return author_; }
    bool showAdd() const { return showAdd_; }
    double stroke() const { return 0.05 * size_ + 1; }
    double inner() const { return size_ - 2 * stroke() - 4; }
    // One flag per story, set when it is mine or seen.
    QList<bool> seenFlags() const;

private:
    class Overlay;
    void buildCentre();

    double size_;
    bool showAdd_;
    Person person_;
    StoryAuthorPtr author_;
    StoryItemPtr shownStory_;
    QWidget *centre_ = nullptr;
    Overlay *overlay_ = nullptr;
};

} // namespace zelto
