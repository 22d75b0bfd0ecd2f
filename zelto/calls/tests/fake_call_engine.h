#pragma once
// A call engine for controller and screen tests: it records every call in
// order, answers start after an optional delay on the clock in force, can be
// told to fail start, and sends the events a test gives it.

#include "framework/broadcast.h"
#include "framework/clock.h"
#include "zelto_calls/zelto_calls.h"

#include <QStringList>

#include <stdexcept>

namespace zelto::test {

class FakeCallEngine final : public zelto_calls::CallEngine {
public:
    QStringList calls;                    // "start video=1", "offer <sdp>", "tone ringback", ...
    framework::Duration startDelay{0};    // clock time before start answers
    framework::Duration remoteDelay{0};   // clock time before a remote offer or answer is set
    bool failStart = false;
    bool engineMissing = false;           // start fails as without the media module
    bool failRemoteAnswer = false;
    bool localVideo = true;
    int disposed = 0;

    QCoro::Task<QVariantMap> start(QVariantMap arguments) override {
        calls << QStringLiteral("start video=%1 servers=%2")
                     .arg(arguments.value(QStringLiteral("isVideo")).toBool() ? 1 : 0)
                     .arg(arguments.value(QStringLiteral("iceServers")).toList().size());
        if (startDelay.count() > 0) co_await framework::sleepFor(startDelay);
        if (failStart) throw std::runtime_error("camera busy");
        if (engineMissing) throw zelto_calls::CallEngineMissing("media module not available: libzelto_media.so missing");
        co_return QVariantMap{{QStringLiteral("localVideo"), localVideo}, {QStringLiteral("front"), true}};
    }
    QCoro::Task<void> createOffer() override {
        calls << QStringLiteral("createOffer");
        co_return;
    }
    QCoro::Task<void> remoteOffer(QString sdp) override {
        calls << QStringLiteral("remoteOffer ") + sdp;
        if (remoteDelay.count() > 0) co_await framework::sleepFor(remoteDelay);
    }
    QCoro::Task<void> remoteAnswer(QString sdp) override {
        calls << QStringLiteral("remoteAnswer ") + sdp;
        if (remoteDelay.count() > 0) co_await framework::sleepFor(remoteDelay);
        if (failRemoteAnswer) throw std::runtime_error("bad answer");
        co_return;
    }
    QCoro::Task<void> remoteIce(QVariant candidate) override {
        calls << QStringLiteral("remoteIce ") + candidate.toString();
        co_return;
    }
    void mute(bool muted) override { calls << QStringLiteral("mute %1").arg(muted ? 1 : 0); }
    void camera(bool enabled) override { calls << QStringLiteral("camera %1").arg(enabled ? 1 : 0); }
    QCoro::Task<void> tone(QString kind) override {
        calls << QStringLiteral("tone ") + kind;
        co_return;
    }
    QCoro::Task<void> dispose() override {
        ++disposed;
        calls << QStringLiteral("dispose");
        co_return;
    }
    framework::Broadcast<QVariantMap> &events() override { return events_; }
    // Delivers an engine event (on the next turn of the loop).
    void send(QVariantMap event) { events_.add(std::move(event)); }

    // The calls without tones, which come from every step.
    QStringList engineCalls() const {
        QStringList out;
        for (const QString &c : calls)
            if (!c.startsWith(QLatin1String("tone "))) out << c;
        return out;
    }
    QStringList tones() const {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(QLatin1String("tone "))) out << c.mid(5);
        return out;
    }

private:
    framework::Broadcast<QVariantMap> events_;
};

} // namespace zelto::test
