/*
 * Both fakes log a call first and only then wait, throw or change state, so failed calls appear in
 * the log too. Results go back through the signals of the platform classes. FakeAudio's factories
 * build each fake, run the optional configure hook and hand ownership to the code under test,
 * keeping only a raw pointer and a shared flag. The fake's destructor clears that flag, which is
 * how a test can ask for a fake that may already be gone.
 */
#pragma once
// Fakes of the audio recorder and player, scripted on the FakeClock: answers
// to the permission questions, a delay for start and stop, failures of each
// operation, a stream of input levels, and a log of every call. The recorder
// writes a small file at start (so tests see what stays on disk) and deletes
// it on cancel, as the real one does. Header-only: include it in a test that
// links the platform library.

#include "platform/audio.h"

#include "framework/clock.h"

#include <QFile>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class FakeAudioRecorder final : public platform::AudioRecorder {
public:
    // Scripted answers.
    bool granted = true;             // hasPermission
    // Becomes the new value of `granted`, so later hasPermission calls give the same answer.
    bool grantOnRequest = false;     // requestPermission
    framework::Duration permissionDelay{0};
    framework::Duration startDelay{0};
    // Delays cancel as well as stop.
    framework::Duration stopDelay{0};
    bool failStart = false;
    platform::AudioError::Reason startFailure = platform::AudioError::Reason::Other;  // of a failing start
    bool failStop = false;
    // Makes resume fail as well as pause.
    bool failPause = false;
    bool stopReturnsNothing = false;
    // Levels in dBFS sent once every 100 ms while recording (cycled); empty: none.
    std::vector<double> levelScript;

    QStringList calls;
    QString path;
    bool recording = false;
    bool paused = false;

    // The flag may be left out when a test builds the fake itself and needs no word of its
    // destruction.
    explicit FakeAudioRecorder(std::shared_ptr<bool> aliveFlag = {}) : alive_(std::move(aliveFlag)) {
        if (alive_) *alive_ = true;
        levelTimer_.setCallback([this] {
            // The timer keeps running through a pause; leaving here also keeps `next_` in place,
            // so the script goes on where it stopped.
            if (levelScript.empty() || !recording || paused) return;
            // A script of two levels gives entries 0, 1, 0, 1. `next_` is not reset by start, so a
            // second recording continues the cycle.
            const double db = levelScript[next_++ % levelScript.size()];
            amplitude_.fire(db);
        });
    }
    ~FakeAudioRecorder() override {
        if (alive_) *alive_ = false;
    }

    // Sends one level now, whatever the script.
    void sendLevel(double db) { amplitude_.fire(db); }

    QCoro::Task<bool> hasPermission() override {
        calls << QStringLiteral("hasPermission");
        co_await framework::sleepFor(permissionDelay);
        co_return granted;
    }
    QCoro::Task<bool> requestPermission() override {
        calls << QStringLiteral("requestPermission");
        co_await framework::sleepFor(permissionDelay);
        granted = grantOnRequest;
        co_return granted;
    }
    QCoro::Task<void> start(QString p, platform::AudioRecordSettings settings) override {
        calls << QStringLiteral("start");
        // Stored before the delay, so a test can inspect the settings while start is still
        // pending.
        settings_ = settings;
        co_await framework::sleepFor(startDelay);
        // Thrown after the delay but before any change: no file is written, and `path` and
        // `recording` keep their values.
        if (failStart) throw platform::AudioError(QStringLiteral("encoder failed"), startFailure);
        path = p;
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) f.write("m4a");
        recording = true;
        // A pause left over from an earlier recording would otherwise silence the levels of this
        // one.
        paused = false;
        levelTimer_.start(settings.levelPeriod, true);
    }
    QCoro::Task<void> pause() override {
        calls << QStringLiteral("pause");
        if (failPause) throw platform::AudioError(QStringLiteral("pause failed"));
        paused = true;
        co_return;
    }
    QCoro::Task<void> resume() override {
        calls << QStringLiteral("resume");
        if (failPause) throw platform::AudioError(QStringLiteral("resume failed"));
        paused = false;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override {
        calls << QStringLiteral("stop");
        co_await framework::sleepFor(stopDelay);
        // Cleared before a scripted failure is thrown, so a failed stop still ends the recording
        // and its levels.
        recording = false;
        levelTimer_.stop();
        if (failStop) throw platform::AudioError(QStringLiteral("stop failed"));
        if (stopReturnsNothing) co_return std::nullopt;
        // The file and `path` both stay, so a cancel after stop deletes the finished recording. A
        // stop without any start returns an empty string, not nullopt.
        co_return path;
    }
    QCoro::Task<void> cancel() override {
        calls << QStringLiteral("cancel");
        co_await framework::sleepFor(stopDelay);
        recording = false;
        levelTimer_.stop();
        // No path is set until a start has succeeded, so an earlier cancel has nothing to delete.
        if (!path.isEmpty()) QFile::remove(path);
    }

    const platform::AudioRecordSettings &settings() const { return settings_; }

private:
    std::shared_ptr<bool> alive_;
    framework::Timer levelTimer_;
    std::size_t next_ = 0;
    platform::AudioRecordSettings settings_;
};

class FakeAudioPlayer final : public platform::AudioPlayer {
public:
    bool failPlay = false;
    bool failPause = false;
    bool failResume = false;
    bool failSeek = false;
    // The duration reported once play starts (zero: none reported).
    framework::Duration reportDuration{0};

    QStringList calls;
    QString source;
    // Negative until the first successful play, because zero is a real starting point.
    framework::Duration startedFrom{-1};
    double rate = 1.0;
    framework::Duration position{0};

    explicit FakeAudioPlayer(std::shared_ptr<bool> aliveFlag = {}) : alive_(std::move(aliveFlag)) {
        if (alive_) *alive_ = true;
    }
    ~FakeAudioPlayer() override {
        if (alive_) *alive_ = false;
    }

    QCoro::Task<void> play(QString s, framework::Duration from) override {
        calls << QStringLiteral("play %1 %2").arg(s).arg(from.count());
        // A failing play leaves source, position and state as they were; only the log shows the
        // attempt.
        if (failPlay) throw platform::AudioError(QStringLiteral("cannot play"));
        source = s;
        startedFrom = from;
        position = from;
        // Listeners hear of the playing state before the duration.
        setState(platform::AudioPlayerState::playing);
        if (reportDuration.count() > 0) duration_.fire(reportDuration);
        co_return;
    }
    QCoro::Task<void> pause() override {
        calls << QStringLiteral("pause");
        if (failPause) throw platform::AudioError(QStringLiteral("cannot pause"));
        setState(platform::AudioPlayerState::paused);
        co_return;
    }
    QCoro::Task<void> resume() override {
        calls << QStringLiteral("resume");
        if (failResume) throw platform::AudioError(QStringLiteral("cannot resume"));
        setState(platform::AudioPlayerState::playing);
        co_return;
    }
    QCoro::Task<void> seek(framework::Duration p) override {
        calls << QStringLiteral("seek %1").arg(p.count());
        if (failSeek) throw platform::AudioError(QStringLiteral("cannot seek"));
        // Moves the field without firing the position signal; a test that wants listeners told
        // calls reportPosition.
        position = p;
        co_return;
    }
    QCoro::Task<void> setRate(double r) override {
        calls << QStringLiteral("rate %1").arg(r);
        rate = r;
        co_return;
    }
    QCoro::Task<void> stop() override {
        calls << QStringLiteral("stop");
        setState(platform::AudioPlayerState::stopped);
        co_return;
    }
    platform::AudioPlayerState state() const override { return current_; }

    // What the real player reports as it plays.
    void reportPosition(framework::Duration p) {
        // Set before firing, so a handler that reads the field sees the new value.
        position = p;
        position_.fire(p);
    }
    void reportDurationNow(framework::Duration d) { duration_.fire(d); }
    void finish() {
        // The state is already completed when the completion signal fires. Calling this twice
        // fires that signal twice but the state change once.
        setState(platform::AudioPlayerState::completed);
        complete_.fire();
    }
    void fail(const QString &text) {
        setState(platform::AudioPlayerState::stopped);
        error_.fire(text);
    }

private:
    void setState(platform::AudioPlayerState s) {
        // Repeating a state is silent: play during playing updates the source but sends no state
        // signal.
        if (s == current_) return;
        current_ = s;
        state_.fire(s);
    }
    std::shared_ptr<bool> alive_;
    platform::AudioPlayerState current_ = platform::AudioPlayerState::stopped;
};

// Installs factories handing out fakes for the life of the object; the
// fakes made so far stay reachable (null once destroyed).
class FakeAudio {
public:
    // Both factories capture `this`, so the object must stay in place while they are installed.
    FakeAudio() {
        platform::setAudioRecorderFactory([this] {
            auto alive = std::make_shared<bool>(true);
            auto r = std::make_unique<FakeAudioRecorder>(alive);
            // Runs before the fake is handed over, so scripted failures are in force for its first
            // call.
            if (configureRecorder) configureRecorder(*r);
            recorders_.push_back({r.get(), alive});
            return std::unique_ptr<platform::AudioRecorder>(std::move(r));
        });
        platform::setAudioPlayerFactory([this] {
            auto alive = std::make_shared<bool>(true);
            auto p = std::make_unique<FakeAudioPlayer>(alive);
            if (configurePlayer) configurePlayer(*p);
            players_.push_back({p.get(), alive});
            return std::unique_ptr<platform::AudioPlayer>(std::move(p));
        });
    }
    ~FakeAudio() {
        // Empty factories replace the lambdas, which would otherwise point to a destroyed object.
        platform::setAudioRecorderFactory({});
        platform::setAudioPlayerFactory({});
    }
    FakeAudio(const FakeAudio &) = delete;
    FakeAudio &operator=(const FakeAudio &) = delete;

    std::function<void(FakeAudioRecorder &)> configureRecorder;
    std::function<void(FakeAudioPlayer &)> configurePlayer;

    // Counts every recorder made, destroyed ones included, so an index keeps meaning the same
    // fake.
    std::size_t recorderCount() const { return recorders_.size(); }
    std::size_t playerCount() const { return players_.size(); }
    FakeAudioRecorder *recorder(std::size_t i = 0) const {
        // The flag is read before the pointer is given out; an index out of range and a destroyed
        // fake both give null.
        return i < recorders_.size() && *recorders_[i].alive ? recorders_[i].ptr : nullptr;
    }
    FakeAudioPlayer *player(std::size_t i = 0) const {
        return i < players_.size() && *players_[i].alive ? players_[i].ptr : nullptr;
    }

private:
    // `ptr` owns nothing and may be used only while `*alive` is true; the shared flag itself
    // outlives the fake.
    template <typename T>
    struct Made {
        T *ptr;
        std::shared_ptr<bool> alive;
    };
    std::vector<Made<FakeAudioRecorder>> recorders_;
    std::vector<Made<FakeAudioPlayer>> players_;
};

} // namespace testing_support
