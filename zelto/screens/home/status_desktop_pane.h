#pragma once
// The right-hand pane of the status tab in the wide layout. While no story
// is open it shows the invitation to share status updates: a badge, the
// heading, the explanation, the "Create status" button and the privacy
// note, centred and at most 420 wide on a light grey background. While
// StatusPane has authors open it runs the story viewer embedded, a fresh one
// ("status-viewer-<serial>") for every open; closing it shows the invitation
// again.

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace zelto {

class StoryViewerScreen;

class StatusDesktopPane : public QWidget {
public:
    static constexpr int kMaxWidth = 420;

    explicit StatusDesktopPane(QWidget *parent = nullptr);

    // The embedded viewer, while one runs.
    StoryViewerScreen *viewer() const;

private:
    QWidget *buildInvitation();
    void follow();

    QStackedLayout *stack_ = nullptr;
    QWidget *invitation_ = nullptr;
    QPointer<QWidget> viewer_;
};

} // namespace zelto
