#pragma once
// A position source for tests, scripted from the test body: fixes are pushed
// into the open streams with emitFix, a stream error with failStreams; the
// single request answers `currentFix` (after `currentDelay` on the clock in
// force, when set) and the last known fix is `lastFix`. It records every
// stream's settings. Installed while it lives.

#include "platform/position_source.h"

#include "framework/clock.h"

#include <QList>

#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class FakePositionSource final : public platform::PositionSource {
public:
    FakePositionSource() { platform::PositionSource::install(this); }
    ~FakePositionSource() override { platform::PositionSource::install(nullptr); }
    FakePositionSource(const FakePositionSource &) = delete;
    FakePositionSource &operator=(const FakePositionSource &) = delete;

    // A fix at (lat, lng) taken now, `accuracy` metres.
    static platform::PositionFix fixAt(double lat, double lng, double accuracy = 8) {
        platform::PositionFix f;
        f.lat = lat;
        f.lng = lng;
        f.accuracy = accuracy;
        f.timestamp = framework::Clock::I().wallNow();
        return f;
    }

    std::unique_ptr<platform::PositionStream> listen(const platform::PositionStreamSettings &settings, OnFix onFix,
                                                     OnError onError) override {
        auto entry = std::make_shared<Entry>(Entry{settings, std::move(onFix), std::move(onError)});
        entries_.push_back(entry);
        settingsSeen << settings;
        ++streamsOpened;
        return std::make_unique<Handle>(entry);
    }
    QCoro::Task<std::optional<platform::PositionFix>> current(platform::PositionAccuracy accuracy,
                                                              framework::Duration timeLimit) override {
        currentCalls << qMakePair(accuracy, timeLimit);
        if (currentDelay.count() > 0) co_await framework::sleepFor(currentDelay);
        co_return currentFix;
    }
    std::optional<platform::PositionFix> lastKnown() override { return lastFix; }
    bool reducedAccuracy() override { return reduced; }

    // Delivers `fix` to every open stream, in the order they were opened.
    void emitFix(const platform::PositionFix &fix) {
        for (const auto &e : live())
            if (!e->closed) e->onFix(fix);
    }
    // Fails every open stream (each gets the error once and then nothing more).
    void failStreams(const QString &message = QStringLiteral("gone")) {
        for (const auto &e : live()) {
            if (e->closed) continue;
            e->closed = true;
            e->onError(message);
        }
    }
    // Streams open now (not cancelled, not failed).
    int openStreams() const {
        int n = 0;
        for (const auto &e : entries_)
            if (auto s = e.lock(); s && !s->closed) ++n;
        return n;
    }

    std::optional<platform::PositionFix> currentFix;
    framework::Duration currentDelay{0};
    std::optional<platform::PositionFix> lastFix;
    bool reduced = false;
    QList<platform::PositionStreamSettings> settingsSeen;
    QList<QPair<platform::PositionAccuracy, framework::Duration>> currentCalls;
    int streamsOpened = 0;

private:
    struct Entry {
        platform::PositionStreamSettings settings;
        OnFix onFix;
        OnError onError;
        bool closed = false;
    };
    struct Handle final : platform::PositionStream {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { entry->closed = true; }
        std::shared_ptr<Entry> entry;
    };
    std::vector<std::shared_ptr<Entry>> live() const {
        std::vector<std::shared_ptr<Entry>> out;
        for (const auto &e : entries_)
            if (auto s = e.lock()) out.push_back(s);
        return out;
    }
    std::vector<std::weak_ptr<Entry>> entries_;
};

} // namespace testing_support
