// A loopback video call between two call engines of this process with test
// sources, for a bounded time: the CPU time per second of call and the frame
// rate reaching the remote views. The floor is plain GStreamer in the same
// run: the same test sources encoded and decoded with the same codecs, once
// for each side of the call, with no WebRTC around them.
#include "zelto_calls/call_loopback.h"
#include "zelto_calls/gst_headers.h"

#include "testing/fixtures.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Compares the CPU cost and frame rate of a two-way call inside one process with bare encode and
// decode pipelines. main runs measurePlain and then measureCall; both take their media from
// sources(), wait out a warm-up, and use the differences of a CPU reading and a running frame
// count over the measuring time. The CPU reading covers the whole process, so the two must not
// overlap: the plain pipelines are shut down before the call starts.
constexpr int kFps = 30;
constexpr int kWidth = 320, kHeight = 240;
constexpr auto kWarmUp = std::chrono::seconds(3);
constexpr auto kMeasure = std::chrono::seconds(10);

// RUSAGE_SELF adds up the user and system time of all threads, which takes in the GStreamer
// threads that do the coding work. The value counts from process start, so callers subtract two
// readings.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void pumpFor(std::chrono::milliseconds d) {
    QElapsedTimer t;
    t.start();
    // The predicate ends the wait after d; the limit is a second longer so that it does not cut
    // the interval short.
    testing_support::pumpUntil([&] { return t.elapsed() >= d.count(); }, d + std::chrono::seconds(1));
}

zelto_calls::CallMediaSources sources() {
    zelto_calls::CallMediaSources s;
    // is-live makes the test sources produce at real-time pace. Without it they would run as fast
    // as the pipeline takes the data, and CPU per second would no longer describe a call.
    s.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.2");
    s.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=%1,height=%2,framerate=%3/1")
                        .arg(kWidth)
                        .arg(kHeight)
                        .arg(kFps);
    s.audioSink = QStringLiteral("fakesink sync=false async=false");
    return s;
}

struct Figures {
    // 1.0 is one core kept fully busy; several threads together can go above it.
    double cpuPerSecond = 0;
    double fps = 0;
};

Figures measureCall() {
    zelto_calls::CallLoopback loop(sources());
    testing_support::await(loop.start(true), std::chrono::seconds(120));
    auto frames = [&] {
        // A side that has no renderer yet counts as zero frames. The sum covers both sides of the
        // call.
        const auto *a = loop.caller().renderer(false);
        const auto *b = loop.callee().renderer(false);
        return (a ? a->frameCount() : 0) + (b ? b->frameCount() : 0);
    };
    // The warm-up begins only after a first frame was counted, so the time needed to connect does
    // not use it up.
    testing_support::pumpUntil([&] { return frames() > 0; }, std::chrono::seconds(120));
    pumpFor(kWarmUp);
    const double cpu0 = cpuSeconds();
    const quint64 f0 = frames();
    QElapsedTimer wall;
    wall.start();
    pumpFor(kMeasure);
    const double secs = double(wall.elapsed()) / 1000.0;
    // Halving gives the average of the two views: 600 frames in 10 seconds are 30 fps. The CPU is
    // read before stop(), so taking the call down is not counted.
    Figures out{(cpuSeconds() - cpu0) / secs, double(frames() - f0) / 2.0 / secs};
    testing_support::await(loop.stop(), std::chrono::seconds(120));
    return out;
}

// Atomic because the streaming threads of both pipelines raise it while the main thread reads it.
// It is not reset, hence the difference against f0.
std::atomic<quint64> gPlainFrames{0};

GstFlowReturn countSample(GstAppSink *sink, gpointer) {
    // The pulled sample belongs to the callback and must be released, or every frame would leak.
    if (GstSample *s = gst_app_sink_pull_sample(sink)) gst_sample_unref(s);
    ++gPlainFrames;
    return GST_FLOW_OK;
}

Figures measurePlain() {
    const QString video = sources().videoSource;
    const QString description =
        QStringLiteral("%1 ! videoconvert ! queue ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 ! vp8dec"
                       " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false max-buffers=1 drop=true"
                       " %2 ! audioconvert ! audioresample ! opusenc ! opusdec ! audioconvert ! fakesink sync=false")
            .arg(video, sources().audioSource);
    // One pipeline for each side: together they encode and decode two video and two audio streams,
    // as a two-way call does.
    GstElement *pipes[2] = {};
    for (GstElement *&p : pipes) {
        GError *error = nullptr;
        p = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            std::fprintf(stderr, "plain pipeline: %s\n", error->message);
            g_error_free(error);
        }
        GstElement *out = gst_bin_get_by_name(GST_BIN(p), "out");
        GstAppSinkCallbacks cb{};
        cb.new_sample = countSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(out), &cb, nullptr, nullptr);
        // gst_bin_get_by_name returned a reference of its own; the pipeline still holds the sink
        // after this one is dropped.
        gst_object_unref(out);
        gst_element_set_state(p, GST_STATE_PLAYING);
    }
    pumpFor(kWarmUp);
    const double cpu0 = cpuSeconds();
    const quint64 f0 = gPlainFrames;
    QElapsedTimer wall;
    wall.start();
    pumpFor(kMeasure);
    const double secs = double(wall.elapsed()) / 1000.0;
    Figures out{(cpuSeconds() - cpu0) / secs, double(gPlainFrames - f0) / 2.0 / secs};
    for (GstElement *p : pipes) {
        // An element has to be in the NULL state before its last reference goes. The change also
        // stops the streaming threads, so countSample is not called any more.
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto_calls::ensureGstreamer();
    const Figures plain = measurePlain();
    const Figures call = measureCall();
    std::printf("%-44s %8s %8s\n", "", "cpu s/s", "fps");
    std::printf("%-44s %8.3f %8.1f\n", "plain encode+decode, two sides (floor)", plain.cpuPerSecond, plain.fps);
    std::printf("%-44s %8.3f %8.1f\n", "loopback call between two engines", call.cpuPerSecond, call.fps);
    std::printf("%-44s %7.2fx\n", "call CPU against the floor", call.cpuPerSecond / plain.cpuPerSecond);
    std::printf("%-44s %8d\n", "source frame rate", kFps);
    return 0;
}
