#pragma once
// A settings page of tabs: from a given width the tabs stand in a side column
// of a given width, below it they run across the top; the chosen tab's content
// stands in a pane of bounded width. Each tab's content is built the first
// time it is shown and kept while the layout lives.
//
// Children for widget tests: "settings-tabs-nav", "settings-tab-<key>" (the
// tab buttons, checked when chosen), "settings-tabs-content".

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QStackedWidget;

namespace orvane_settings {

struct OrvaneSettingsTab {
    QString key;
    QString title;
    QIcon icon;
    std::function<QWidget *()> builder;
    int badge = 0;  // a count shown beside the title when above 0
};

class OrvaneSettingsTabs : public QWidget {
    Q_OBJECT
public:
    // `initialKey`: the tab shown first (the first tab when no tab has it).
    // From `sideFrom` pixels of width the tabs stand in a side column
    // `sideWidth` wide; the content is at most `maxContentWidth` wide. An
    // empty list shows nothing.
    OrvaneSettingsTabs(QList<OrvaneSettingsTab> tabs, const QString &initialKey, int sideFrom, int sideWidth,
                       int maxContentWidth, QWidget *parent = nullptr);

    QString currentKey() const;
    void select(const QString &key);
    bool sideColumn() const { return side_; }
    // The built content of the current tab (none for an empty list).
    QWidget *currentContent() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<OrvaneSettingsTab> tabs_;
    QList<QWidget *> built_;
    int current_ = -1;
    int sideFrom_;
    int sideWidth_;
    bool side_ = false;
    QBoxLayout *outer_ = nullptr;
    QWidget *nav_ = nullptr;
    QBoxLayout *navLayout_ = nullptr;
    QStackedWidget *stack_ = nullptr;
};

} // namespace orvane_settings
