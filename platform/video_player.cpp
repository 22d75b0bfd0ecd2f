#include "platform/video_player.h"

#include "platform/on_demand.h"

namespace platform {

namespace {

VideoPlayerFactory &factory() {
    static VideoPlayerFactory f;
    return f;
}

// The stand-in while the media module cannot be loaded: opening fails with
// the reason.
class MissingVideoPlayer final : public VideoPlayer {
public:
    QCoro::Task<void> open(QString, Source, framework::Duration) override {
        throw VideoError(mediaModuleMissingText());
        co_return;
    }
    QCoro::Task<void> play() override {
        throw VideoError(mediaModuleMissingText());
        co_return;
    }
    void pause() override {}
    void seek(framework::Duration) override {}
    void setVolume(double) override {}
    bool initialized() const override { return false; }
    bool playing() const override { return false; }
    framework::Duration position() const override { return framework::Duration(0); }
    framework::Duration duration() const override { return framework::Duration(0); }
    QSize naturalSize() const override { return {}; }
    QImage frame() const override { return {}; }
};

} // namespace

std::unique_ptr<VideoPlayer> newVideoPlayer() {
    if (const auto &f = factory()) return f();
    if (auto player = onDemandNew<VideoPlayer>(mediaModule(), "zelto_media_new_video_player")) return player;
    return std::make_unique<MissingVideoPlayer>();
}

void setVideoPlayerFactory(VideoPlayerFactory f) { factory() = std::move(f); }

} // namespace platform
