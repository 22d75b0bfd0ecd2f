#pragma once
// The full-window view of the call being placed or held: who is on the other
// end, what the call is doing now (calling, ringing, connecting, the running
// duration, reconnecting), the peer's and the own video of a video call and
// the round controls. It owns no call state: it shows what CallController
// publishes and calls its operations. The same file holds the captioned round
// button and the colour sets the incoming-call screen shares, and the
// audio-output sheet.
//
// Children for widget tests: "call-session-header" (QLabel), "call-session-name"
// (QLabel), "call-status-line" (CallStatusLine), "call-session-avatar" (the
// peer's avatar, absent while video fills the screen), "call-remote-video",
// "call-local-full" and "call-local-pip" (the video layers, each only while
// it shows), the buttons "call-mic", "call-camera", "call-switch-camera",
// "call-audio", "call-end" (CallRoundButton). The sheet's rows are
// "call-route-<id>" (QAbstractButton).

#include "framework/clock.h"
#include "framework/tween.h"
#include "zelto/calls/call_controller.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace zelto {

class Avatar;

// The colours of the call screens: the dark set of a call not yet connected
// or showing video, the light green one of a connected call without video.
struct CallPalette {
    QColor gradientTop;
    QColor gradientBottom;
    QColor title;
    QColor secondary;
    QColor accent;
    QColor idleFill;
    QColor idleIcon;
    QColor activeFill;
    QColor activeIcon;

    static const CallPalette &dark();
    static const CallPalette &light();
    bool operator==(const CallPalette &) const = default;
};

// What a call shows as its state, derived anew from the controller's values.
enum class CallPhase { calling, ringing, connecting, active, reconnecting };

CallPhase callPhase(const ActiveCallSession &call, const CallMediaState &media);
// Whole seconds from `connectedAt` to `now` (never negative) as 04:07, or
// 1:02:09 from one hour on.
QString callDuration(const QDateTime &connectedAt, const QDateTime &now);
// The status line's text for `phase`; `duration` is used while active.
QString callStatusText(CallPhase phase, const QString &duration);
// The call screens' centred header line: a 16 px Material glyph and a 15 px
// medium label, added to `column`; `icon` and `text` receive the two labels.
void addCallHeaderRow(QBoxLayout *column, QWidget *parent, QLabel *&icon, QLabel *&text, const QString &iconName,
                      const QString &textName);
// The call screens' 30 px bold, centred and wrapping name, added to `column`.
QLabel *addCallNameLabel(QBoxLayout *column, QWidget *parent, const QString &objectName);

// Which video the screen shows and in which colours.
struct CallVideoLayers {
    bool remoteShown = false;     // the peer's picture fills the screen
    bool localAvailable = false;  // the own camera picture exists and is wanted
    bool localFull = false;       // the own picture fills the screen (no remote yet)
    bool pictureInPicture = false;  // the own picture in the corner over the peer's
    bool videoFills() const { return remoteShown || localFull; }
};
CallVideoLayers callVideoLayers(const ActiveCallSession &call, const std::optional<CallEngineState> &engine,
                                bool cameraEnabled);
const CallPalette &callPalette(CallPhase phase, const CallVideoLayers &layers);

// The display label of an audio route, and its second line (empty: none).
QString audioRouteLabel(const CallAudioRoute &route);
QString audioRouteSubtitle(const CallAudioRoute &route);
// The Material icon name of a route kind ("earpiece", "speaker", ...).
QString audioRouteIcon(const QString &kind);

// The audio-output button's state from the controller's routes.
struct CallAudioButton {
    bool active = false;
    QString icon;
    QString accessibleLabel;
};
CallAudioButton callAudioButton(const std::optional<CallAudioRoutes> &routes);

// A circular control with its caption below.
class CallRoundButton : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString icon;  // Material icon name
        std::function<void()> onTap;
        bool active = false;
        std::optional<QColor> fill;
        double diameter = 60;
        QString caption;
        QString accessibleLabel;  // the caption when empty
        CallPalette palette = CallPalette::dark();
    };
    explicit CallRoundButton(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return fields_; }
    void setIcon(const QString &icon);
    void setActive(bool active);
    void setPalette(const CallPalette &palette);
    // The caption's colour when the button keeps a palette of its own that
    // the screen's background does not share (the end button).
    void setCaptionColor(std::optional<QColor> color);
    QColor captionColor() const;
    void setAccessibleLabel(const QString &label);
    QColor fillColor() const;
    QColor iconColor() const;
    QSize sizeHint() const override;
    // The circle's rectangle inside the widget.
    QRect circleRect() const;
    // The caption as drawn in the present width (cut with an ellipsis only
    // past the widest caption a button takes).
    QString shownCaption() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshAccessibility();

    Fields fields_;
    std::optional<QColor> captionColor_;
    bool pressed_ = false;
};

// The line under the peer's name: text with a dot (active) or a spinner
// (reconnecting) before it, in a pill while video fills the screen.
class CallStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit CallStatusLine(QWidget *parent = nullptr);
    void setState(const QString &text, CallPhase phase, const CallPalette &palette, bool overVideo);
    QString text() const { return text_; }
    CallPhase phase() const { return phase_; }
    bool overVideo() const { return overVideo_; }
    QColor pillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;

    QString text_;
    CallPhase phase_ = CallPhase::calling;
    CallPalette palette_ = CallPalette::dark();
    bool overVideo_ = false;
    int spin_ = 0;
    framework::Timer spinner_;
};

class CallSessionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kTick{1000};
    static constexpr framework::Duration kPaletteFade{450};

    explicit CallSessionScreen(QWidget *parent = nullptr);
    ~CallSessionScreen() override;

    bool cameraEnabled() const { return cameraEnabled_; }
    // The palette the controls show now (the background fades to it).
    const CallPalette &palette() const { return *palette_; }
    bool ticking() const { return tick_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void buildControls(bool video);
    void placeLayers();
    void onTick();

    CallController &calls_;
    bool cameraEnabled_ = false;
    bool engineRunning_ = false;  // whether the call's engine was seen running
    framework::Timer tick_;
    const CallPalette *palette_ = &CallPalette::dark();
    CallPalette fadeFrom_ = CallPalette::dark();
    framework::Tween fade_;
    std::optional<bool> builtForVideo_;

    QWidget *content_ = nullptr;
    QWidget *remoteLayer_ = nullptr;
    QWidget *localFullLayer_ = nullptr;
    QWidget *pip_ = nullptr;
    QLabel *headerIcon_ = nullptr;
    QLabel *header_ = nullptr;
    QLabel *name_ = nullptr;
    CallStatusLine *status_ = nullptr;
    QWidget *middle_ = nullptr;
    QPointer<Avatar> avatar_;
    QString avatarFor_;
    QWidget *buttons_ = nullptr;
    CallRoundButton *mic_ = nullptr;
    CallRoundButton *camera_ = nullptr;
    CallRoundButton *switchCamera_ = nullptr;
    CallRoundButton *audio_ = nullptr;
    CallRoundButton *end_ = nullptr;
};

// Opens the audio-output sheet over the root navigator; finishes when it is
// closed. It closes itself when the call ends.
QCoro::Task<void> showAudioRouteSheet(QWidget *context);

} // namespace zelto
