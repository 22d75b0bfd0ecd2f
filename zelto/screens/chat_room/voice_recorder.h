#pragma once
// The composer's voice-note controls over a VoiceRecorderController:
// MicHoldButton (a click records hands-free, a press held 280 ms records
// while held; sliding left cancels, sliding up locks), VoiceRecordingBar
// (the running recording while held, locked and in the preview) and
// LiveWaveform (the newest levels as bars). Every control follows the
// controller's changed().

#include "zelto/screens/chat_room/voice_recorder_controller.h"

#include "framework/clock.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace zelto {

class WaveformBars;

class MicHoldButton : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kHoldDelay{280};
    static constexpr int kDiameter = 40;

    explicit MicHoldButton(VoiceRecorderController *controller, QWidget *parent = nullptr);

    // A disabled button ignores the pointer and is drawn grey.
    void setMicEnabled(bool enabled);
    bool micEnabled() const { return enabled_; }

    // The pointer sequence, in this widget's coordinates (the mouse events
    // forward here; a lost grab or a touch cancel is a pointer cancel).
    void pointerDown(QPointF pos);
    void pointerMove(QPointF pos);
    void pointerUp();
    void pointerCancel();

    bool held() const { return held_; }
    // The fill as drawn now.
    QColor fill() const;
    double scale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void end();

    QPointer<VoiceRecorderController> controller_;
    bool enabled_ = true;
    framework::Timer holdTimer_;
    std::optional<QPointF> downPosition_;
    bool held_ = false;
};

class LiveWaveform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit LiveWaveform(QColor color = QColor(0xEF, 0x44, 0x44), QWidget *parent = nullptr);
    // Takes the newest levels that fit the current width (the list itself is not kept).
    void setLevels(const std::vector<double> &levels);
    void setColor(const QColor &color);
    // The bars drawn now (oldest first): as many as the width holds.
    const std::vector<double> &shownLevels() const { return shown_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> shown_;
    QColor color_;
};

class VoiceRecordingBar : public QWidget {
    Q_OBJECT
public:
    explicit VoiceRecordingBar(VoiceRecorderController *controller, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void rebuild();
    void refreshTimer(QLabel *icon, QLabel *text);

    QPointer<VoiceRecorderController> controller_;
    QWidget *holding_ = nullptr;
    QWidget *locked_ = nullptr;
    QWidget *preview_ = nullptr;
    // holding view
    QLabel *holdIcon_ = nullptr;
    QLabel *holdTime_ = nullptr;
    LiveWaveform *holdWave_ = nullptr;
    QWidget *slideHint_ = nullptr;
    QWidget *lockHint_ = nullptr;
    // locked view
    QLabel *lockIcon_ = nullptr;
    QLabel *lockTime_ = nullptr;
    LiveWaveform *lockWave_ = nullptr;
    QWidget *pauseButton_ = nullptr;
    // preview view
    QWidget *playButton_ = nullptr;
    WaveformBars *previewWave_ = nullptr;
    QLabel *previewTime_ = nullptr;
    QList<int> lastBars_;
};

} // namespace zelto
