#pragma once
// Start-up measurement: with ZELTO_REPORT_FIRST_FRAME set in the environment,
// the program writes one line "zelto-first-frame <ms>" to standard output once
// its first window has been exposed and painted (the milliseconds count from
// the start of main), then quits normally. A frame painted while the root view
// waits for its content (framework::AppHost::contentPending) does not count:
// the report then comes after the first paint once the content is there. The
// start-up benchmark reads it.

#include <QObject>

namespace runner {

inline constexpr char kFirstFrameVariable[] = "ZELTO_REPORT_FIRST_FRAME";

// Marks the start of main; the reported figure counts from here.
void markProcessStart();

// Installs the report when the variable is set; does nothing otherwise.
void installFirstFrameReport();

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
