#pragma once
// The first frame: once the first window has been exposed and painted, the
// work the application left for after it (framework::AppHost::afterFirstFrame)
// runs; a window that shows no frame in time (kept in the tray, say) lets it
// run after kFirstFrameWaitLimit. A frame painted while the root view waits for
// its content (framework::AppHost::contentPending) does not count: the first
// paint once the content is there does.
//
// Start-up measurement: with ZELTO_REPORT_FIRST_FRAME set in the environment,
// the program writes one line "zelto-first-frame <ms>" to standard output at
// that frame (the milliseconds count from the start of main), then quits
// normally. The start-up benchmark reads it.

#include "framework/clock.h"

#include <QObject>

namespace runner {

inline constexpr char kFirstFrameVariable[] = "ZELTO_REPORT_FIRST_FRAME";
inline constexpr framework::Duration kFirstFrameWaitLimit{2000};

// Marks the start of main; the reported figure counts from here.
void markProcessStart();

class FirstFrameWatcher;

// Watches for the first frame, with the report when the variable is set. The
// watcher belongs to the application object (tests may delete it).
FirstFrameWatcher *installFirstFrameReport();

// The report itself (tests): watches every window of the application and
// emits firstFrame once, after the first exposed window finished painting its content.
class FirstFrameWatcher : public QObject {
    Q_OBJECT
public:
    explicit FirstFrameWatcher(QObject *parent = nullptr);

signals:
    void firstFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool exposed_ = false;
    bool reported_ = false;
};

} // namespace runner
