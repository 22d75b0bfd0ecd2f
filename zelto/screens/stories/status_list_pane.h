#pragma once
// The status tab's list: a header with the title, the audience button and
// "New status"; then my own row, the colleagues with stories not yet seen
// (RECENT), those whose stories are all seen (VIEWED), the empty-feed text
// once the feed has loaded empty, and the privacy footer. Rows are kept per
// author id and updated in place when the store changes. A tap opens the
// viewer over the window, or, in the wide layout, in the pane beside the list
// (StatusPane), whose author is highlighted here.
//
// Children for tests: "status-title", "status-privacy", "status-new",
// "status-list" (the scroll area), "story-me" (my row) with "story-me-title",
// "story-me-line", "story-me-add", "story-me-audience", "story-me-sending";
// "status-recent", "status-viewed" (headings); "story-<user id>" per author
// with "story-name", "story-time", "story-count"; "status-empty-feed",
// "status-footer". A row's property "selected" says whether it is highlighted.

#include "zelto/api/story_records.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zelto {

class StatusRow;

// The second line of my row and its colour.
struct MyStatusLine {
    QString text;
    QColor color;
    bool operator==(const MyStatusLine &) const = default;
};
// "Sending…" (with the average progress from 2 %), "Not sent · tap to see",
// "Click to add a status update" or the time of my latest story.
MyStatusLine myStatusLine(const StoryAuthorPtr &me);

class StatusListPane : public QWidget {
    Q_OBJECT
public:
    explicit StatusListPane(QWidget *parent = nullptr);

    // Whether the home shows the wide layout (the viewer in the pane beside).
    void setWide(bool wide);
    bool wide() const { return wide_; }

    // Every row and heading in the order shown, by object name.
    QStringList shownOrder() const;

private:
    void retranslate();
    void refresh();
    void openAuthor(const StoryAuthorPtr &author);
    void tapMe();

    bool wide_ = false;
    QLabel *title_ = nullptr;
    QWidget *privacy_ = nullptr;
    QWidget *compose_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    StatusRow *me_ = nullptr;
    QLabel *recentHeading_ = nullptr;
    QLabel *viewedHeading_ = nullptr;
    QLabel *empty_ = nullptr;
    QWidget *footer_ = nullptr;
    QLabel *footerText_ = nullptr;
    QHash<qint64, StatusRow *> authors_;
    QList<QWidget *> order_;
};

} // namespace zelto
