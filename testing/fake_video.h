#pragma once
// A fake video player scripted on the FakeClock: how long opening and
// starting take, whether they fail, the length and size it reports, and a
// log of every call. Each player created through FakeVideo's factory is
// listed, so a test finds the one a view made and sees when it was released.
// Header-only: include it in a test that links the platform library.

#include "platform/video_player.h"

#include "framework/clock.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

namespace testing_support {

struct FakeVideoScript {
    framework::Duration openDelay{0};
    framework::Duration playDelay{0};
    bool failOpen = false;
    bool failPlay = false;
    bool failPause = false;
    framework::Duration length{12000};
    QSize size{640, 360};
};

class FakeVideoPlayer final : public platform::VideoPlayer {
public:
    FakeVideoScript script;
    QStringList calls;
    QString source;
    Source kind = Source::File;
    double volume = 1;
    bool released = false;

    FakeVideoPlayer(FakeVideoScript s, std::shared_ptr<bool> aliveFlag)
        : script(s), alive_(std::move(aliveFlag)), self_(std::make_shared<bool>(true)) {
        *alive_ = true;
    }
    ~FakeVideoPlayer() override {
        *alive_ = false;
        *self_ = false;
    }

    QCoro::Task<void> open(QString src, Source k, framework::Duration limit) override {
        calls << QStringLiteral("open ") + src;
        source = src;
        kind = k;
        auto self = self_;
        const bool late = script.openDelay > limit;
        co_await framework::sleepFor(late ? limit : script.openDelay);
        if (!*self) throw platform::VideoError(QStringLiteral("closed"));
        if (late) throw platform::VideoError(QStringLiteral("the video did not open in time"));
        if (script.failOpen) throw platform::VideoError(QStringLiteral("cannot decode"));
        initialized_ = true;
        changed_.fire();
    }
    QCoro::Task<void> play() override {
        calls << QStringLiteral("play");
        auto self = self_;
        co_await framework::sleepFor(script.playDelay);
        if (!*self) throw platform::VideoError(QStringLiteral("closed"));
        if (script.failPlay) throw platform::VideoError(QStringLiteral("play failed"));
        playing_ = true;
        changed_.fire();
    }
    void pause() override {
        calls << QStringLiteral("pause");
        if (script.failPause) throw platform::VideoError(QStringLiteral("pause failed"));
        playing_ = false;
        changed_.fire();
    }
    void seek(framework::Duration p) override {
        calls << QStringLiteral("seek %1").arg(p.count());
        position_ = p;
        changed_.fire();
    }
    void setVolume(double v) override { volume = v; }

    bool initialized() const override { return initialized_; }
    bool playing() const override { return playing_; }
    framework::Duration position() const override { return position_; }
    framework::Duration duration() const override { return initialized_ ? script.length : framework::Duration(0); }
    QSize naturalSize() const override { return initialized_ ? script.size : QSize(); }
    QImage frame() const override {
        if (!initialized_) return {};
        QImage f(script.size, QImage::Format_RGB32);
        f.fill(QColor(0x22, 0xC5, 0x5E));
        return f;
    }

    // Moves the playing position as playback would.
    void playTo(framework::Duration p) {
        position_ = p;
        changed_.fire();
    }

private:
    std::shared_ptr<bool> alive_;
    std::shared_ptr<bool> self_;
    bool initialized_ = false;
    bool playing_ = false;
    framework::Duration position_{0};
};

// Installs a factory handing out FakeVideoPlayers for the fixture's life.
class FakeVideo {
public:
    FakeVideoScript next;  // the script of the players made from now on

    FakeVideo() {
        platform::setVideoPlayerFactory([this] {
            auto alive = std::make_shared<bool>(true);
            auto p = std::make_unique<FakeVideoPlayer>(next, alive);
            made_.push_back({p.get(), alive});
            return std::unique_ptr<platform::VideoPlayer>(std::move(p));
        });
    }
    ~FakeVideo() { platform::setVideoPlayerFactory({}); }

    int made() const { return int(made_.size()); }
    // The i-th player made, or null once released.
    FakeVideoPlayer *player(int i) const { return *made_.at(i).alive ? made_.at(i).player : nullptr; }
    int alive() const {
        int n = 0;
        for (const auto &m : made_) n += *m.alive ? 1 : 0;
        return n;
    }

private:
    struct Made {
        FakeVideoPlayer *player;
        std::shared_ptr<bool> alive;
    };
    std::vector<Made> made_;
};

} // namespace testing_support
