// The real video player: QMediaPlayer with a QAudioOutput, frames taken from
// a QVideoSink as images for the views to draw.

#include "platform/video_player.h"
#include "platform/audio_wait.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <optional>

namespace platform {

Q_LOGGING_CATEGORY(lcVideo, "zelto-video")

namespace {

class QtVideoPlayer final : public VideoPlayer {
public:
    QtVideoPlayer() {
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame &f) {
            if (!f.isValid()) return;
            frame_ = f.toImage();
            if (!frame_.isNull()) {
                size_ = frame_.size();
                if (firstFrame_) firstFrame_->fire();
            }
            changed_.fire();
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this] { changed_.fire(); });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this] { changed_.fire(); });
        QObject::connect(&player_, &QMediaPlayer::bufferProgressChanged, &player_, [this] { changed_.fire(); });
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState && playingWait_) playingWait_->fire();
            changed_.fire();
        });
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::InvalidMedia) fail(QStringLiteral("invalid media"));
            if (s == QMediaPlayer::LoadedMedia && loaded_) loaded_->fire();
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this](QMediaPlayer::Error, const QString &text) {
            fail(text.isEmpty() ? QStringLiteral("playback failed") : text);
        });
    }
    ~QtVideoPlayer() override {
        *alive_ = false;
        player_.stop();
    }

    QCoro::Task<void> open(QString source, Source kind, framework::Duration limit) override {
        auto alive = alive_;
        error_.clear();
        AudioWait loaded, first;
        loaded_ = loaded;
        firstFrame_ = first;
        player_.setSource(kind == Source::Network ? QUrl(source) : QUrl::fromLocalFile(source));
        const framework::TimePoint until = framework::Clock::I().now() + limit;
        const bool gotMedia = co_await loaded.until(limit);
        if (!*alive) throw VideoError(QStringLiteral("closed"));
        loaded_.reset();
        if (!gotMedia || !error_.isEmpty()) {
            firstFrame_.reset();
            throw VideoError(error_.isEmpty() ? QStringLiteral("the video did not open in time") : error_);
        }
        // The first frame arrives once the pipeline runs: play muted, paused at once after.
        if (frame_.isNull()) {
            const double volume = audio_.volume();
            audio_.setMuted(true);
            player_.play();
            const auto left = std::max(framework::Duration(0), std::chrono::duration_cast<framework::Duration>(
                                                                   until - framework::Clock::I().now()));
            const bool gotFrame = co_await first.until(left);
            if (!*alive) throw VideoError(QStringLiteral("closed"));
            player_.pause();
            player_.setPosition(0);
            audio_.setMuted(false);
            audio_.setVolume(volume);
            if (!gotFrame || !error_.isEmpty()) {
                firstFrame_.reset();
                throw VideoError(error_.isEmpty() ? QStringLiteral("no picture came in time") : error_);
            }
        }
        firstFrame_.reset();
        initialized_ = true;
        changed_.fire();
    }

    QCoro::Task<void> play() override {
        if (!initialized_) throw VideoError(QStringLiteral("not open"));
        auto alive = alive_;
        if (player_.playbackState() == QMediaPlayer::PlayingState) co_return;
        AudioWait running;
        playingWait_ = running;
        player_.play();
        const bool fired = co_await running.until(framework::Duration(8000));
        if (!*alive) throw VideoError(QStringLiteral("closed"));
        playingWait_.reset();
        if (!fired || !error_.isEmpty()) throw VideoError(error_.isEmpty() ? QStringLiteral("playback did not start") : error_);
    }
    void pause() override { player_.pause(); }
    void seek(framework::Duration position) override { player_.setPosition(position.count()); }
    void setVolume(double volume) override { audio_.setVolume(float(std::clamp(volume, 0.0, 1.0))); }

    bool initialized() const override { return initialized_; }
    bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    framework::Duration position() const override { return framework::Duration(player_.position()); }
    framework::Duration duration() const override { return framework::Duration(player_.duration()); }
    double buffered() const override { return player_.bufferProgress(); }
    QSize naturalSize() const override { return size_; }
    QImage frame() const override { return frame_; }

private:
    void fail(const QString &text) {
        error_ = text;
        qCDebug(lcVideo) << "player failed:" << text;
        if (loaded_) loaded_->fire();
        if (firstFrame_) firstFrame_->fire();
        if (playingWait_) playingWait_->fire();
        changed_.fire();
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The output and the sink outlive the player that uses them.
    QAudioOutput audio_;
    QVideoSink sink_;
    QMediaPlayer player_;
    QImage frame_;
    QSize size_;
    QString error_;
    bool initialized_ = false;
    std::optional<AudioWait> loaded_, firstFrame_, playingWait_;
};

} // namespace

std::unique_ptr<VideoPlayer> newQtVideoPlayer() { return std::make_unique<QtVideoPlayer>(); }

bool videoBackendAvailable() {
    QMediaPlayer probe;
    return probe.isAvailable();
}

} // namespace platform
