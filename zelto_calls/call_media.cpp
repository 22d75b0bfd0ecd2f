/*
 * Builds the media of a call on GStreamer. CallMediaStream::open() makes a capture pipeline with
 * encoders, CallPeerConnection::create() puts a webrtcbin into that same pipeline, addTrack()
 * links the encoded outputs to it, and decoders are added when the peer's streams arrive. State
 * changes run on one worker thread, and webrtcbin's answers come back as futures that the
 * coroutines await. GStreamer's callbacks run on its own threads and reach the UI only by posting
 * to its loop, through shared or weak pointers that can outlive the renderer or connection they
 * serve.
 */
#include "zelto_calls/call_media.h"

#include "zelto_calls/gst_headers.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <atomic>
#include <mutex>

namespace zelto_calls {

namespace {

Q_LOGGING_CATEGORY(lcMedia, "zelto-call")

std::atomic<int> gLiveStreams{0};

// Runs `fn` on the UI loop. The application object lives as long as the
// loop, so this is safe from any thread; `fn` must check its own target.
template <typename F>
void postToUi(F &&fn) {
    // The call is queued even when made on the UI thread, so `fn` does not run inside the function
    // that posted it. Without an application object `fn` is dropped.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(fn), Qt::QueuedConnection);
}

// Takes ownership: `error` is freed here and must not be used afterwards. A null error gives an
// empty string.
QString takeGError(GError *error) {
    if (!error) return {};
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

// State changes run one after another on one worker thread, in the order
// they were asked: a release asked while a start is still setting the
// pipeline playing comes after it, never before.
QThreadPool &stateThread() {
    // The limit of one thread gives the order, and the expiry of -1 keeps that thread alive
    // between tasks. The pool is never deleted, so no static destructor waits at exit for a state
    // change that is still running.
    static auto *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Changes the state of `element` on the state thread and waits.
QCoro::Task<GstStateChangeReturn> changeState(GstElement *element, GstState state) {
    // The worker gets its own reference and releases it after the change, so the element stays
    // valid even if its owner drops it during the wait.
    gst_object_ref(element);
    auto future = QtConcurrent::run(&stateThread(), [element, state] {
        // An asynchronous change is waited for up to 10 seconds, which would freeze the UI thread.
        // Callers that test the result look only for FAILURE: a change still pending after that
        // time comes back as ASYNC and passes, and so does NO_PREROLL, the usual result of live
        // sources in PAUSED.
        GstStateChangeReturn r = gst_element_set_state(element, state);
        if (r == GST_STATE_CHANGE_ASYNC) r = gst_element_get_state(element, nullptr, nullptr, 10 * GST_SECOND);
        gst_object_unref(element);
        return r;
    });
    co_return co_await future;
}

// The first error message waiting on the pipeline's bus, or `fallback`.
QString busError(GstElement *pipeline, const QString &fallback) {
    // The filtered pop throws away the messages queued ahead of the first error. It can find one
    // only while messages still queue on the bus, that is, before open() installs
    // dropBusMessage().
    GstBus *bus = gst_element_get_bus(pipeline);
    QString text = fallback;
    if (GstMessage *msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError *error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        if (error) text = takeGError(error);
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    return text;
}

// Drops every bus message on the thread that posts it (nobody polls the
// bus); errors and warnings go to the log.
GstBusSyncReply dropBusMessage(GstBus *, GstMessage *msg, gpointer) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING) {
        // Both parse functions hand over the error and the debug text; takeGError() frees the
        // first and g_free() the second.
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) gst_message_parse_error(msg, &error, &debug);
        else gst_message_parse_warning(msg, &error, &debug);
        qCWarning(lcMedia).noquote() << "media" << GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)) << ":"
                                     << takeGError(error);
        g_free(debug);
    }
    return GST_BUS_DROP;
}

// TRUE makes ghost pads for the unlinked ends, so the bin can be linked like a single element: a
// capture bin gets a source pad, a playing bin the "sink" pad onPadAdded() asks for. The parser
// can return a bin and an error together, which counts as failure here. The result is a floating
// reference that gst_bin_add() takes over.
GstElement *parseBin(const QString &description) {
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) throw CallError(takeGError(error));
    if (error) {
        const QString text = takeGError(error);
        gst_object_unref(bin);
        throw CallError(text);
    }
    return bin;
}

// A QPromise answered by GStreamer on one of its threads; an answer never
// given (the promise dropped or interrupted) reads as an error.
struct Reply {
    QString error;
    QString sdp;
};

// Lives exactly as long as the GstPromise that owns it. If it is destroyed before
// onPromiseChanged() answered, the destructor supplies an error result, so the coroutine waiting
// on the future always resumes.
struct PromiseBox {
    QPromise<Reply> promise;
    QByteArray field;  // the description to read from the reply, if any
    bool answered = false;
    PromiseBox() { promise.start(); }
    ~PromiseBox() {
        if (!answered) promise.addResult(Reply{QStringLiteral("The media engine gave no answer"), {}});
        promise.finish();
    }
};

// Turns the reply into text or an error on the thread that answers. An "error" field wins;
// otherwise `field` is read when a description is wanted. A reply without a structure, or with no
// `field` asked for, leaves both strings empty and counts as success, which is how setting a
// description ends.
void onPromiseChanged(GstPromise *p, gpointer data) {
    auto *box = static_cast<PromiseBox *>(data);
    Reply reply;
    if (gst_promise_wait(p) != GST_PROMISE_RESULT_REPLIED) {
        reply.error = QStringLiteral("The media engine gave no answer");
    } else if (const GstStructure *s = gst_promise_get_reply(p)) {
        if (gst_structure_has_field(s, "error")) {
            GError *error = nullptr;
            gst_structure_get(s, "error", G_TYPE_ERROR, &error, nullptr);
            reply.error = takeGError(error);
            if (reply.error.isEmpty()) reply.error = QStringLiteral("The media engine refused the description");
        } else if (!box->field.isEmpty()) {
            GstWebRTCSessionDescription *desc = nullptr;
            gst_structure_get(s, box->field.constData(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
            if (desc) {
                gchar *text = gst_sdp_message_as_text(desc->sdp);
                reply.sdp = QString::fromUtf8(text);
                g_free(text);
                gst_webrtc_session_description_free(desc);
            } else {
                reply.error = QStringLiteral("The media engine made no description");
            }
        }
    }
    // Must be set before the box is freed, or the destructor would add a second result that
    // reports an error.
    box->answered = true;
    box->promise.addResult(reply);
}

// Emits `signal` on `webrtc` with a promise and waits for its answer.
template <typename Emit>
QCoro::Task<QString> awaitPromise(QByteArray field, Emit send) {
    // The promise owns the box and deletes it with its last reference. The future is therefore
    // taken now: once our reference is dropped below, the box may be gone.
    auto *box = new PromiseBox;
    box->field = std::move(field);
    QFuture<Reply> future = box->promise.future();
    GstPromise *p = gst_promise_new_with_change_func(onPromiseChanged, box,
                                                     [](gpointer d) { delete static_cast<PromiseBox *>(d); });
    send(p);
    gst_promise_unref(p);
    const Reply reply = co_await future;
    if (!reply.error.isEmpty()) throw CallError(reply.error);
    co_return reply.sdp;
}

// Anything but "answer" is treated as an offer, including an empty or misspelt type.
GstWebRTCSDPType sdpType(const QString &type) {
    return type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER : GST_WEBRTC_SDP_TYPE_OFFER;
}

// Refuses text that is blank, cannot be parsed or has no media line, and frees the message before
// throwing. On success the returned description owns `msg`, and the caller must free the
// description.
GstWebRTCSessionDescription *parseDescription(const QString &type, const QString &sdp) {
    GstSDPMessage *msg = nullptr;
    gst_sdp_message_new(&msg);
    const QByteArray text = sdp.toUtf8();
    if (sdp.trimmed().isEmpty() ||
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), msg) !=
            GST_SDP_OK ||
        gst_sdp_message_medias_len(msg) == 0) {
        gst_sdp_message_free(msg);
        throw CallError(QStringLiteral("Invalid session description"));
    }
    return gst_webrtc_session_description_new(sdpType(type), msg);
}

const char *peerStateName(GstWebRTCPeerConnectionState s) {
    // These names are what the connectionState handler receives. A value outside the listed ones
    // reads as "NEW".
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "NEW";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "CONNECTING";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "CONNECTED";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "DISCONNECTED";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "FAILED";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "CLOSED";
    }
    return "NEW";
}

const char *iceStateName(GstWebRTCICEConnectionState s) {
    switch (s) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return "NEW";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return "CHECKING";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return "CONNECTED";
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return "COMPLETED";
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return "FAILED";
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return "DISCONNECTED";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return "CLOSED";
    }
    return "NEW";
}

// The payload numbers must agree with pt=97 and pt=96 of the payloaders in open(): the capsfilter
// after each payloader accepts nothing else, so changing one side alone stops the track.
const char *kAudioCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=97,clock-rate=48000";
const char *kVideoCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";

} // namespace

void ensureGstreamer() {
    // Runs once per process and keeps its result: a missing element found at the first call makes
    // every later call throw the same text, even if the plugin is installed meanwhile. Checking
    // the elements here gives an error that names the missing one, instead of a parse failure in
    // the middle of a call.
    static const QString failure = [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) return takeGError(error);
        for (const char *name : {"webrtcbin", "nicesrc", "vp8enc", "opusenc", "appsink"}) {
            GstElementFactory *f = gst_element_factory_find(name);
            if (!f) return QStringLiteral("The media element %1 is missing").arg(QLatin1String(name));
            gst_object_unref(f);
        }
        return QString();
    }();
    if (!failure.isEmpty()) throw CallError(failure);
}

// ---- renderer ----

struct CallVideoRenderer::Inbox {
    // Guards `latest` and `posted`, which the streaming threads share with the UI thread.
    std::mutex mutex;
    QImage latest;
    bool posted = false;
    // Read and written on the UI thread only.
    CallVideoRenderer *owner = nullptr;

    // On a streaming thread: keeps the newest picture and wakes the UI once.
    static void push(const std::shared_ptr<Inbox> &self, QImage image) {
        {
            // At most one wake-up is pending. If three pictures arrive before the UI loop runs,
            // the first posts, the other two only replace `latest`, and the UI shows the third and
            // counts one frame. A slow UI therefore skips pictures instead of piling them up.
            std::lock_guard lock(self->mutex);
            self->latest = std::move(image);
            if (self->posted) return;
            self->posted = true;
        }
        // A queued call holds the inbox weakly, so it does nothing if the renderer and the sinks
        // have let go of it by then.
        std::weak_ptr<Inbox> weak = self;
        postToUi([weak] {
            auto inbox = weak.lock();
            if (!inbox) return;
            QImage image;
            {
                std::lock_guard lock(inbox->mutex);
                // Cleared under the same lock that reads the picture: a picture pushed after this
                // moment posts a new wake-up, so the newest one is not left waiting.
                inbox->posted = false;
                image = inbox->latest;
            }
            if (inbox->owner) {
                inbox->owner->frame_ = std::move(image);
                ++inbox->owner->frames_;
                Q_EMIT inbox->owner->frameChanged();
            }
        });
    }
};

namespace {

// Takes one decoded picture from an appsink on a streaming thread. A picture that cannot be mapped
// or measured is skipped and the flow stays OK, so one bad buffer does not end the stream.
GstFlowReturn onNewSample(GstAppSink *sink, gpointer data) {
    const auto &inbox = *static_cast<std::shared_ptr<CallVideoRenderer::Inbox> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // The size is checked before QImage reads the memory. For 640x480 in BGRx the stride is
        // 2560 bytes, so the buffer must hold at least 2560 * 480 = 1228800 bytes.
        if (w > 0 && h > 0 && map.size >= gsize(stride) * gsize(h)) {
            // This image only borrows the mapped memory, hence the copy() before the buffer is
            // unmapped. BGRx has the byte order of Format_RGB32 on little-endian machines.
            QImage image(map.data, w, h, stride, QImage::Format_RGB32);
            CallVideoRenderer::Inbox::push(inbox, image.copy());
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

// `owner` is a plain pointer back to the renderer. The inbox may outlive it, because appsinks hold
// shared pointers to it, so the destructor clears the pointer and later pictures go nowhere.
CallVideoRenderer::CallVideoRenderer() : inbox_(std::make_shared<Inbox>()) { inbox_->owner = this; }

CallVideoRenderer::~CallVideoRenderer() { inbox_->owner = nullptr; }

QImage CallVideoRenderer::frame() const { return frame_; }

void CallVideoRenderer::attach(GstElement *appsink) {
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The sink gets a shared pointer of its own on the heap and deletes it when the callbacks are
    // replaced or the sink is destroyed.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<Inbox>(inbox_),
                               [](gpointer d) { delete static_cast<std::shared_ptr<Inbox> *>(d); });
}

// ---- tracks and stream ----

CallTrack::CallTrack(Kind kind, GstElement *gate) : kind_(kind), gate_(GST_ELEMENT(gst_object_ref(gate))) {}

CallTrack::~CallTrack() { gst_object_unref(gate_); }

// The gate is a volume element for audio and a valve for video, hence the two properties. Muted
// audio keeps flowing as silence, while a closed valve lets no pictures through. After stop() the
// call is ignored, so a stopped track cannot be switched on again.
void CallTrack::setEnabled(bool on) {
    if (stopped_) return;
    enabled_ = on;
    if (kind_ == Kind::audio) g_object_set(gate_, "mute", on ? FALSE : TRUE, nullptr);
    else g_object_set(gate_, "drop", on ? FALSE : TRUE, nullptr);
}

void CallTrack::stop() {
    // The gate is closed first, because setEnabled() does nothing once `stopped_` is set.
    setEnabled(false);
    stopped_ = true;
}

// Each element pointer holds a reference of its own and may be null, as the video ones are in an
// audio call. After release() `pipeline_` is null, so the stream is neither stopped nor counted
// down twice.
CallMediaStream::~CallMediaStream() {
    tracks_.clear();
    for (GstElement *e : {audioOut_, videoOut_, preview_})
        if (e) gst_object_unref(e);
    if (pipeline_) {
        // A stream dropped without release(): stop it here, blocking.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        --gLiveStreams;
    }
}

// Counts the streams that still hold a pipeline: open() adds one, and either release() or the
// destructor takes it away.
int CallMediaStream::liveCount() { return gLiveStreams.load(); }

namespace {

// The first start of GStreamer reads its plugin registry, which can take
// seconds: on the state thread.
QCoro::Task<void> startGstreamer() {
    // The failure crosses the thread as text and is thrown again by the awaiting coroutine; an
    // empty string means success.
    auto future = QtConcurrent::run(&stateThread(), [] {
        try {
            ensureGstreamer();
        } catch (const CallError &e) {
            return e.text();
        }
        return QString();
    });
    const QString failure = co_await future;
    if (!failure.isEmpty()) throw CallError(failure);
}

} // namespace

QCoro::Task<std::unique_ptr<CallMediaStream>> CallMediaStream::open(CallMediaSources sources, bool video) {
    co_await startGstreamer();
    std::unique_ptr<CallMediaStream> stream(new CallMediaStream);
    stream->sources_ = sources;
    stream->pipeline_ = gst_pipeline_new(nullptr);
    // Counted as soon as the pipeline exists. If a parseBin() below throws, the unique_ptr
    // destroys the stream, and its destructor frees the pipeline and takes the count back.
    ++gLiveStreams;

    // The volume element named "gate" sits before the encoder, so muting changes the sound and not
    // the packet stream. The queue gives the encoding a thread apart from the source's.
    GstElement *audio = parseBin(QStringLiteral("%1 ! queue ! audioconvert ! audioresample ! volume name=gate"
                                                " ! opusenc ! rtpopuspay pt=97 ! capsfilter caps=\"%2\"")
                                     .arg(sources.audioSource, QLatin1String(kAudioCaps)));
    gst_bin_add(GST_BIN(stream->pipeline_), audio);
    // The pipeline owns the bin after gst_bin_add(); the extra reference below is the stream's
    // own, which the destructor releases.
    stream->audioOut_ = audio;
    gst_object_ref(audio);
    GstElement *gate = gst_bin_get_by_name(GST_BIN(audio), "gate");
    stream->tracks_.push_back(std::make_unique<CallTrack>(CallTrack::Kind::audio, gate));
    gst_object_unref(gate);

    if (video) {
        // The valve stands before the tee, so switching video off stops both the sent pictures and
        // the preview. Each branch has its own queue, as a tee needs to keep one branch from
        // blocking the other. The preview's queue and sink drop old pictures, so a slow UI cannot
        // hold up the encoder, and async=false keeps the preview sink from delaying the state
        // change until its first picture.
        GstElement *bin = parseBin(
            QStringLiteral("%1 ! videoconvert ! valve name=gate drop-mode=forward-sticky-events ! tee name=t"
                           " t. ! queue ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 ! rtpvp8pay pt=96 ! capsfilter caps=\"%2\""
                           " t. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRx"
                           " ! appsink name=preview sync=false async=false max-buffers=1 drop=true")
                .arg(sources.videoSource, QLatin1String(kVideoCaps)));
        gst_bin_add(GST_BIN(stream->pipeline_), bin);
        stream->videoOut_ = GST_ELEMENT(gst_object_ref(bin));
        stream->preview_ = gst_bin_get_by_name(GST_BIN(bin), "preview");
        GstElement *vgate = gst_bin_get_by_name(GST_BIN(bin), "gate");
        stream->tracks_.push_back(std::make_unique<CallTrack>(CallTrack::Kind::video, vgate));
        gst_object_unref(vgate);
    }

    // Opening the devices may take a while: off the UI thread.
    const GstStateChangeReturn r = co_await changeState(stream->pipeline_, GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE) {
        // The error text is fetched before release(), which drops the pipeline and its bus.
        const QString text = busError(stream->pipeline_, QStringLiteral("Could not open the microphone or camera"));
        co_await stream->release();
        throw CallError(text);
    }
    GstBus *bus = gst_element_get_bus(stream->pipeline_);
    // Installed only after the devices opened, because busError() above needs the messages to stay
    // queued. From here on they are dropped as they come, so an unread bus does not grow.
    gst_bus_set_sync_handler(bus, dropBusMessage, nullptr, nullptr);
    gst_object_unref(bus);
    co_return stream;
}

// Null for a video track when the stream was opened without video; addTrack() ignores a null
// output.
GstElement *CallMediaStream::output(const CallTrack &track) const {
    return track.kind() == CallTrack::Kind::audio ? audioOut_ : videoOut_;
}

QCoro::Task<void> CallMediaStream::play() {
    // release() clears `pipeline_`, so a call that was ended while it was being set up stops here
    // with "call_cancelled".
    if (!pipeline_) throw CallError(QStringLiteral("call_cancelled"));
    const GstStateChangeReturn r = co_await changeState(pipeline_, GST_STATE_PLAYING);
    if (r == GST_STATE_CHANGE_FAILURE) throw CallError(QStringLiteral("Could not start the call media"));
}

QCoro::Task<void> CallMediaStream::release() {
    for (auto &t : tracks_) t->stop();
    // The pointer is taken out before the await: a second release() returns at once, play()
    // refuses, and the destructor does not free the pipeline again.
    GstElement *pipeline = std::exchange(pipeline_, nullptr);
    if (!pipeline) co_return;
    co_await changeState(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    --gLiveStreams;
}

// ---- peer connection ----

// What the callbacks of webrtcbin reach. GStreamer's threads read
// `audioSink` (fixed before the first callback) and `remoteInbox` (under the
// mutex); the handlers are touched on the UI thread only.
struct CallPeerConnection::Shared {
    QString audioSink;
    std::mutex mutex;
    std::shared_ptr<CallVideoRenderer::Inbox> remoteInbox;
    CallPeerHandlers handlers;
};

namespace {

using SharedWeak = std::weak_ptr<CallPeerConnection::Shared>;

// Each signal connection owns one weak pointer on the heap, which deleteWeak() frees with the
// connection. Being weak, it does not keep the shared state alive after the connection object is
// gone.
SharedWeak *newWeak(const std::shared_ptr<CallPeerConnection::Shared> &s) { return new SharedWeak(s); }
void deleteWeak(gpointer d, GClosure *) { delete static_cast<SharedWeak *>(d); }

template <typename F>
void postToPeer(const SharedWeak &weak, F fn) {
    // The pointer is locked when the call runs on the UI loop, not when it is posted, so an event
    // still queued when the connection is destroyed is dropped.
    postToUi([weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) fn(*s);
    });
}

void onIceCandidate(GstElement *webrtc, guint mline, gchar *candidate, gpointer data) {
    const SharedWeak weak = *static_cast<SharedWeak *>(data);
    QVariant mid;
    GstWebRTCRTPTransceiver *trans = nullptr;
    // The mid is looked up because the signal gives only the line number. Without a transceiver or
    // a mid it stays an invalid QVariant, and the receiver has the index alone to go by.
    g_signal_emit_by_name(webrtc, "get-transceiver", gint(mline), &trans);
    if (trans) {
        gchar *m = nullptr;
        g_object_get(trans, "mid", &m, nullptr);
        if (m) mid = QString::fromUtf8(m);
        g_free(m);
        gst_object_unref(trans);
    }
    const QString text = QString::fromUtf8(candidate ? candidate : "");
    const int index = int(mline);
    postToPeer(weak, [text, mid, index](CallPeerConnection::Shared &s) {
        // An empty candidate, which marks the end of gathering, is not passed on.
        if (s.handlers.iceCandidate && !text.isEmpty()) s.handlers.iceCandidate(text, mid, index);
    });
}

void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data) {
    // The state is read on the notifying thread and posted as a name, so the handler gets the
    // value of that moment, not the one current when the UI loop gets to it.
    GstWebRTCPeerConnectionState state{};
    g_object_get(webrtc, "connection-state", &state, nullptr);
    const QString name = QLatin1String(peerStateName(state));
    postToPeer(*static_cast<SharedWeak *>(data), [name](CallPeerConnection::Shared &s) {
        if (s.handlers.connectionState) s.handlers.connectionState(name);
    });
}

void onIceState(GstElement *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCICEConnectionState state{};
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    const QString name = QLatin1String(iceStateName(state));
    postToPeer(*static_cast<SharedWeak *>(data), [name](CallPeerConnection::Shared &s) {
        if (s.handlers.iceState) s.handlers.iceState(name);
    });
}

// A stream of the peer arrived (on a streaming thread): decode it into the
// remote renderer or the audio output, then tell the UI.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data) {
    // webrtcbin also adds sink pads, for the tracks linked by addTrack(); only source pads carry
    // the peer's media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const SharedWeak weak = *static_cast<SharedWeak *>(data);
    auto shared = weak.lock();
    if (!shared) return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const gchar *media = caps && gst_caps_get_size(caps) > 0
                             ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media")
                             : nullptr;
    // Both comparisons come before the caps are released, because `media` points into them.
    const bool video = media && g_str_equal(media, "video");
    const bool audio = media && g_str_equal(media, "audio");
    if (caps) gst_caps_unref(caps);
    if (!video && !audio) return;

    GstElement *bin = nullptr;
    try {
        if (video)
            bin = parseBin(QStringLiteral("queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
                                          " ! appsink name=remote sync=false async=false max-buffers=1 drop=true"));
        else
            bin = parseBin(QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! %1")
                               .arg(shared->audioSink));
    } catch (const CallError &e) {
        qCWarning(lcMedia).noquote() << "cannot play the peer's media:" << e.text();
        return;
    }
    if (video) {
        std::shared_ptr<CallVideoRenderer::Inbox> inbox;
        {
            // The renderer's inbox is read once, when the video pad appears. Without one the
            // pictures are decoded and dropped.
            std::lock_guard lock(shared->mutex);
            inbox = shared->remoteInbox;
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "remote");
        if (inbox) {
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = onNewSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
                                       new std::shared_ptr<CallVideoRenderer::Inbox>(inbox), [](gpointer d) {
                                           delete static_cast<std::shared_ptr<CallVideoRenderer::Inbox> *>(d);
                                       });
        }
        gst_object_unref(sink);
    }
    // Without a parent webrtcbin has already left the pipeline. Sinking the floating reference and
    // releasing it frees the unused bin.
    GstObject *parent = gst_object_get_parent(GST_OBJECT(webrtc));
    if (!parent) {
        gst_object_unref(gst_object_ref_sink(bin));
        return;
    }
    // The bin joins the pipeline first, since pads can be linked only between elements of the same
    // parent. It is then brought to the pipeline's state before the link, so that it can take data
    // as soon as the first packet comes.
    gst_bin_add(GST_BIN(parent), bin);
    gst_object_unref(parent);
    gst_element_sync_state_with_parent(bin);
    GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        qCWarning(lcMedia) << "cannot link the peer's" << (video ? "video" : "audio");
    gst_object_unref(sinkPad);
    postToPeer(weak, [video](CallPeerConnection::Shared &s) {
        if (s.handlers.track) s.handlers.track(video);
    });
}

// A peer connection asks no router to open ports: libnice's UPnP mapping
// is switched off where its agent can be reached.
void disableUpnp(GstElement *webrtc) {
    GObject *ice = nullptr;
    // The properties are looked up first because not each webrtcbin or ICE agent has them, and
    // reading an unknown one logs a GLib warning. The objects read come with a reference that is
    // released here.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(webrtc), "ice-agent")) return;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
    }
    g_object_unref(ice);
}

// Encodes the characters that would split the URI, so "a:b" becomes "a%3Ab" and cannot be read as
// a user and a password.
QString percent(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

} // namespace

QString gstIceServerUri(const QString &url, const QString &username, const QString &credential) {
    const QString u = url.trimmed();
    const int colon = u.indexOf(QLatin1Char(':'));
    if (colon <= 0) return {};
    const QString scheme = u.left(colon).toLower();
    QString rest = u.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    if (rest.isEmpty() || rest.contains(QLatin1Char('@')) || rest.contains(QLatin1Char(' '))) return {};
    if (scheme == QLatin1String("stun") || scheme == QLatin1String("stuns")) return scheme + QLatin1String("://") + rest;
    if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns"))
        return scheme + QLatin1String("://") + percent(username) + QLatin1Char(':') + percent(credential) +
               QLatin1Char('@') + rest;
    return {};
}

CallPeerConnection::~CallPeerConnection() {
    if (webrtc_) gst_object_unref(webrtc_);
    if (pipeline_) gst_object_unref(pipeline_);
}

std::unique_ptr<CallPeerConnection> CallPeerConnection::create(const CallMediaStream &stream,
                                                               const QVariantList &iceServers, bool forceRelay) {
    // The server list is read completely before webrtcbin is made, so an invalid address throws
    // with nothing to undo.
    ensureGstreamer();
    if (!stream.pipeline()) throw CallError(QStringLiteral("call_cancelled"));
    QString stun;
    QStringList turns;
    for (const QVariant &server : iceServers) {
        const QVariantMap m = server.toMap();
        QStringList urls;
        const QVariant rawUrls = m.value(QStringLiteral("urls"));
        // `urls` may be one string or a list of them, as in a browser's ICE configuration.
        if (rawUrls.typeId() == QMetaType::QString) urls << rawUrls.toString();
        else
            for (const QVariant &u : rawUrls.toList()) urls << u.toString();
        for (const QString &url : urls) {
            if (url.trimmed().isEmpty()) continue;
            const QString uri = gstIceServerUri(url, m.value(QStringLiteral("username")).toString(),
                                                m.value(QStringLiteral("credential")).toString());
            if (uri.isEmpty()) {
                // Named only when it cannot carry a secret (a user part or a query).
                const QString shown = url.trimmed();
                if (shown.contains(QLatin1Char('@')) || shown.contains(QLatin1Char('?')))
                    throw CallError(QStringLiteral("Invalid ICE server address"));
                throw CallError(QStringLiteral("Invalid ICE server address: %1").arg(shown));
            }
            if (uri.startsWith(QLatin1String("stun"))) {
                // webrtcbin has a single "stun-server" property, so the first STUN address is used
                // and later ones are ignored. The prefix test also catches "stuns". TURN servers
                // are added one by one and all of them are kept.
                if (stun.isEmpty()) stun = uri;
            } else {
                turns << uri;
            }
        }
    }

    std::unique_ptr<CallPeerConnection> pc(new CallPeerConnection);
    pc->webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    if (!pc->webrtc_) throw CallError(QStringLiteral("The media element webrtcbin is missing"));
    // Turns the floating reference into one owned by `pc`, so a throw below frees the element
    // through the destructor. The pipeline takes its own reference at gst_bin_add().
    gst_object_ref_sink(pc->webrtc_);
    g_object_set(pc->webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    disableUpnp(pc->webrtc_);
    if (forceRelay) g_object_set(pc->webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    if (!stun.isEmpty()) g_object_set(pc->webrtc_, "stun-server", stun.toUtf8().constData(), nullptr);
    for (const QString &turn : turns) {
        gboolean ok = FALSE;
        g_signal_emit_by_name(pc->webrtc_, "add-turn-server", turn.toUtf8().constData(), &ok);
        if (!ok) throw CallError(QStringLiteral("Invalid ICE server address"));
    }

    // The shared state is filled and the signals are connected before webrtcbin joins the
    // pipeline, so that no callback finds it half made and no early event is missed.
    pc->shared_ = std::make_shared<Shared>();
    pc->shared_->audioSink = stream.sources().audioSink;
    pc->pipeline_ = GST_ELEMENT(gst_object_ref(stream.pipeline()));
    g_signal_connect_data(pc->webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), newWeak(pc->shared_), deleteWeak,
                          GConnectFlags(0));
    g_signal_connect_data(pc->webrtc_, "notify::connection-state", G_CALLBACK(onConnectionState),
                          newWeak(pc->shared_), deleteWeak, GConnectFlags(0));
    g_signal_connect_data(pc->webrtc_, "notify::ice-connection-state", G_CALLBACK(onIceState), newWeak(pc->shared_),
                          deleteWeak, GConnectFlags(0));
    g_signal_connect_data(pc->webrtc_, "pad-added", G_CALLBACK(onPadAdded), newWeak(pc->shared_), deleteWeak,
                          GConnectFlags(0));
    gst_bin_add(GST_BIN(pc->pipeline_), pc->webrtc_);
    return pc;
}

// To be called on the UI thread, where the posted callbacks read the handlers.
void CallPeerConnection::setHandlers(CallPeerHandlers handlers) { shared_->handlers = std::move(handlers); }

// Must be called before the peer's video arrives: onPadAdded() copies the inbox into the sink at
// that moment, and a renderer set later gets no pictures from that stream.
void CallPeerConnection::setRemoteRenderer(const CallVideoRenderer &renderer) {
    std::lock_guard lock(shared_->mutex);
    shared_->remoteInbox = renderer.inbox();
}

void CallPeerConnection::addTrack(const CallMediaStream &stream, const CallTrack &track) {
    GstElement *out = stream.output(track);
    if (!out || closed_) return;
    // Linking makes webrtcbin hand out a sink pad, and with it a transceiver, so the search below
    // has to come after it.
    if (!gst_element_link(out, webrtc_)) throw CallError(QStringLiteral("Could not add a track to the call"));
    // Both ways: the peer may send on the same line.
    GstWebRTCRTPTransceiver *trans = nullptr;
    guint index = 0;
    // Walks to the last transceiver, as there is no call for it. With two of them, index 0 and 1
    // answer and 2 gives null, so `trans` ends as number 1. Each one comes with a reference, which
    // is released when the next replaces it.
    for (;; ++index) {
        GstWebRTCRTPTransceiver *t = nullptr;
        g_signal_emit_by_name(webrtc_, "get-transceiver", gint(index), &t);
        if (!t) break;
        if (trans) gst_object_unref(trans);
        trans = t;
    }
    if (trans) {
        g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
        gst_object_unref(trans);
    }
}

QCoro::Task<QString> CallPeerConnection::createOffer() {
    if (closed_) throw CallError(QStringLiteral("call_not_started"));
    GstElement *webrtc = webrtc_;
    // The task starts running at once, so the signal is emitted before this returns and the plain
    // pointer is not used later. The coroutine's result is the text of the offer; it still has to
    // be set with setLocalDescription().
    return awaitPromise("offer", [webrtc](GstPromise *p) { g_signal_emit_by_name(webrtc, "create-offer", nullptr, p); });
}

QCoro::Task<QString> CallPeerConnection::createAnswer() {
    if (closed_) throw CallError(QStringLiteral("call_not_started"));
    GstElement *webrtc = webrtc_;
    return awaitPromise("answer",
                        [webrtc](GstPromise *p) { g_signal_emit_by_name(webrtc, "create-answer", nullptr, p); });
}

namespace {

// Sets a description through `signal` ("set-local-description" or
// "set-remote-description") and waits until webrtcbin took it.
QCoro::Task<void> setDescription(GstElement *element, const char *signal, QString type, QString sdp) {
    // Parsed before the reference is taken, so that invalid text throws with nothing to release.
    // The lambda frees the description right after the emit, as webrtcbin keeps its own copy.
    GstWebRTCSessionDescription *desc = parseDescription(type, sdp);
    GstElement *webrtc = GST_ELEMENT(gst_object_ref(element));
    auto task = awaitPromise({}, [webrtc, desc, signal](GstPromise *p) {
        g_signal_emit_by_name(webrtc, signal, desc, p);
        gst_webrtc_session_description_free(desc);
        gst_object_unref(webrtc);
    });
    co_await task;
}

} // namespace

QCoro::Task<void> CallPeerConnection::setLocalDescription(QString type, QString sdp) {
    // This and the next method are no coroutines themselves, so the error for a closed connection
    // is thrown at the call and not at the await.
    if (closed_) throw CallError(QStringLiteral("call_not_started"));
    return setDescription(webrtc_, "set-local-description", std::move(type), std::move(sdp));
}

QCoro::Task<void> CallPeerConnection::setRemoteDescription(QString type, QString sdp) {
    if (closed_) throw CallError(QStringLiteral("call_not_started"));
    return setDescription(webrtc_, "set-remote-description", std::move(type), std::move(sdp));
}

void CallPeerConnection::addIceCandidate(const QString &candidate, const QVariant &sdpMid,
                                         const QVariant &sdpMLineIndex) {
    if (closed_ || candidate.trimmed().isEmpty()) return;
    // -1 means no line known yet. A valid index is used as it comes; one that is missing, null,
    // not a number or negative leaves the choice to the mid.
    int index = -1;
    if (sdpMLineIndex.isValid() && !sdpMLineIndex.isNull()) {
        bool ok = false;
        index = sdpMLineIndex.toInt(&ok);
        if (!ok) index = -1;
    }
    // The position of the transceiver with the same mid becomes the index: with mids "0" and "1",
    // a candidate that carries only the mid "1" ends at index 1. The loop stops at the match or at
    // the first null, which leaves -1.
    if (index < 0 && sdpMid.typeId() == QMetaType::QString) {
        const QByteArray mid = sdpMid.toString().toUtf8();
        for (int i = 0;; ++i) {
            GstWebRTCRTPTransceiver *t = nullptr;
            g_signal_emit_by_name(webrtc_, "get-transceiver", i, &t);
            if (!t) break;
            gchar *m = nullptr;
            g_object_get(t, "mid", &m, nullptr);
            const bool match = m && mid == m;
            g_free(m);
            gst_object_unref(t);
            if (match) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        qCDebug(lcMedia) << "a remote candidate names no media line";
        return;
    }
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(index), candidate.toUtf8().constData());
}

QCoro::Task<void> CallPeerConnection::close() {
    if (closed_) co_return;
    // Set before the await, so a second close() returns at once and the other methods refuse while
    // the media is stopping. Clearing the handlers also silences events already posted to the UI
    // loop, which find empty functions.
    closed_ = true;
    shared_->handlers = {};
    GstElement *webrtc = webrtc_;
    GstElement *pipeline = pipeline_;
    // Keeps a stream that arrives late from adding a decoder bin to a pipeline that is being
    // stopped.
    g_signal_handlers_disconnect_matched(webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onPadAdded), nullptr);
    // The media stops with the connection: nothing is sent into a closed one.
    co_await changeState(pipeline, GST_STATE_NULL);
    // webrtcbin leaves the pipeline only after the NULL state was asked for, since GStreamer
    // elements must be stopped before they are disposed of. The references held by this object
    // remain until its destructor.
    gst_bin_remove(GST_BIN(pipeline), webrtc);
}

} // namespace zelto_calls
