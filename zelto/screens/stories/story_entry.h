#pragma once
// Where the rest of the app meets stories: the "New status" menu that leads
// to the text composer or, through the file dialog, to the story editor, and
// opening one user's stories (a story push, a profile's avatar).

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zelto {

// Shows the "New status" menu (next to `anchor` when given) and opens the
// chosen composer; finishes when that screen has closed. A dismissed menu,
// an empty pick or a context gone meanwhile opens nothing.
QCoro::Task<void> startStoryCompose(QWidget *context, QWidget *anchor = nullptr);

// Refreshes the feed, then opens the viewer on the whole viewer order at
// that user's entry; "This story is gone." when the user has no story left.
QCoro::Task<void> openStoriesOfUser(QWidget *context, qint64 userId);

// The toast of a story that is no longer there.
QString storyGoneText();

} // namespace zelto
