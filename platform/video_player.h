#pragma once
// Video playback behind a small interface: open a network address or a local
// file, play, pause, seek, volume, and the frame to draw. The real player
// (Qt Multimedia, GStreamer on Linux) comes from newVideoPlayer(); tests
// install a factory that hands out fakes. open() has a time limit on
// framework::Clock, so a stuck pipeline ends in a VideoError, never in a hang.

#include "platform/audio.h"  // AudioSignal

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

class VideoError : public std::runtime_error {
public:
    explicit VideoError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

class VideoPlayer {
public:
    enum class Source { Network, File };
    virtual ~VideoPlayer() = default;

    // Opens `source` and waits, at most `limit`, until its length and first
    // frame are known; throws VideoError on a failure or when the limit passed.
    virtual QCoro::Task<void> open(QString source, Source kind, framework::Duration limit) = 0;
    // Starts playback; completes once it runs (or throws VideoError).
    virtual QCoro::Task<void> play() = 0;
    virtual void pause() = 0;
    virtual void seek(framework::Duration position) = 0;
    virtual void setVolume(double volume) = 0;  // 0..1

    virtual bool initialized() const = 0;
    virtual bool playing() const = 0;
    virtual framework::Duration position() const = 0;
    virtual framework::Duration duration() const = 0;
    // The part already buffered, 0..1.
    virtual double buffered() const { return 0; }
    // The video's natural size (empty until known).
    virtual QSize naturalSize() const = 0;
    // The latest frame (null until one arrived).
    virtual QImage frame() const = 0;
    double aspectRatio() const {
        const QSize s = naturalSize();
        return s.width() > 0 && s.height() > 0 ? double(s.width()) / s.height() : 0;
    }

    // Told after any change: a frame, the position, the playing flag, the length.
    framework::Subscription onChanged(std::function<void()> fn) { return changed_.listen(std::move(fn)); }

protected:
    AudioSignal<> changed_;
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

// A new player: the real one unless a factory is installed. The real one
// comes from the media module (platform/on_demand.h); without the module, a
// player whose open fails with the reason.
std::unique_ptr<VideoPlayer> newVideoPlayer();
// Installs a factory (tests); an empty function restores the real one.
void setVideoPlayerFactory(VideoPlayerFactory factory);
// The real implementation, in zelto_platform_media (the media module and
// the tests link it).
std::unique_ptr<VideoPlayer> newQtVideoPlayer();
// Whether this machine has a multimedia backend that can play video at all.
bool videoBackendAvailable();

} // namespace platform
