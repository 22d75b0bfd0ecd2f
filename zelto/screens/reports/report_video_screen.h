#pragma once
// One video of a report, played in the app on a dark page: a report file
// with the sign-in headers (through a loopback relay, since the player
// sends none of its own), a timeline attachment without any. While it
// opens a spinner shows; then the picture, a seek bar with the buffered
// part and a play/pause button; on any failure a message and "Open outside
// the app", which hands the system only the address.
//
// Children for widget tests: "report-video", "report-video-spinner",
// "report-video-frame", "report-video-seek", "report-video-play" (QPushButton),
// "report-video-error" with "report-video-outside".

#include "platform/video_player.h"

#include "framework/subscription.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace platform {
class AuthMediaSource;
}

namespace zelto {

class ReportVideoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kOpenLimit{20000};

    ReportVideoScreen(QString url, QString name, bool auth, QWidget *parent = nullptr);
    ~ReportVideoScreen() override;

    enum class Phase { Opening, Ready, Failed };
    Phase phase() const { return phase_; }
    platform::VideoPlayer *player() const { return player_.get(); }
    // The address the player was given (the relay's for a report file).
    QString playedAddress() const { return played_; }
    void togglePlay();
    void seekTo(framework::Duration position);

private:
    QCoro::Task<void> start();
    void refresh();

    QString url_, name_;
    bool auth_;
    std::unique_ptr<platform::VideoPlayer> player_;
    platform::AuthMediaSource *relay_ = nullptr;
    framework::Subscription changedSub_;
    Phase phase_ = Phase::Opening;
    QString played_;
    QStackedWidget *body_ = nullptr;
    QLabel *frame_ = nullptr;
    QWidget *seek_ = nullptr;
    QPushButton *play_ = nullptr;
};

} // namespace zelto
