#pragma once
// Test sources for call engines: live test pictures and tones, and no sound
// output, so calls run headless.

#include "zelto_calls/call_media.h"

#include "testing/fixtures.h"

#include <chrono>
#include <exception>
#include <string>

namespace zelto_calls_testing {

inline zelto_calls::CallMediaSources testSources() {
    zelto_calls::CallMediaSources s;
    s.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.2");
    s.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=160,height=120,framerate=15/1");
    s.audioSink = QStringLiteral("fakesink sync=false async=false");
    return s;
}

// GStreamer's own threads on a loaded machine.
inline constexpr std::chrono::seconds kMediaWait{120};

// The text of a failure, empty for none.
inline std::string failureText(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return x.what();
    }
    return {};
}

// Awaits `task`; the text of its failure, empty when it succeeded.
template <typename T>
std::string failureOf(QCoro::Task<T> &&task) {
    try {
        testing_support::await(std::move(task), kMediaWait);
    } catch (...) {
        return failureText(std::current_exception());
    }
    return {};
}

} // namespace zelto_calls_testing
