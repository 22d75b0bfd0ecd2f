#pragma once
// The GStreamer side of the desktop call engine: the captured stream with its
// tracks, the peer connection (webrtcbin) and the video renderers.
//
// Threads: every member here is called on the UI thread. GStreamer's own
// threads never call back into these objects; they post queued calls to the
// UI loop, which find their target through a weak pointer and do nothing once
// it is gone. State changes that may block (opening devices, tearing down a
// pipeline) run on a worker thread and are awaited.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

typedef struct _GstElement GstElement;

namespace zelto_calls {

// A failure of the call engine; what() is the text handed to the caller.
class CallError : public std::runtime_error {
public:
    explicit CallError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Where the media of a call comes from and goes to, as GStreamer launch
// descriptions. Tests and the benchmark put test sources here.
// On Linux the devices are named directly: the automatic sources would put a
// test picture or silence in place of a missing camera or microphone.
struct CallMediaSources {
#ifdef Q_OS_LINUX
    QString audioSource = QStringLiteral("pulsesrc");
    QString videoSource =
        QStringLiteral("v4l2src ! decodebin ! videoconvert ! videoscale ! video/x-raw,width=640,height=480");
#else
    QString audioSource = QStringLiteral("autoaudiosrc");
    QString videoSource = QStringLiteral("autovideosrc ! videoconvert ! videoscale ! video/x-raw,width=640,height=480");
#endif
    QString audioSink = QStringLiteral("autoaudiosink");
};

// Starts GStreamer once per process; throws CallError when it cannot.
void ensureGstreamer();

// The latest picture of one video stream, shown by the views.
class CallVideoRenderer : public QObject {
    Q_OBJECT
public:
    CallVideoRenderer();
    ~CallVideoRenderer() override;

    QImage frame() const;
    // Pictures delivered so far.
    quint64 frameCount() const { return frames_; }

    // Thread-safe inbox that a GStreamer appsink fills.
    struct Inbox;
    const std::shared_ptr<Inbox> &inbox() const { return inbox_; }
    // Makes `appsink` deliver its pictures here.
    void attach(GstElement *appsink);

Q_SIGNALS:
    void frameChanged();

private:
    std::shared_ptr<Inbox> inbox_;
    QImage frame_;
    quint64 frames_ = 0;
};

// One captured track: its content can be switched off while it stays in the
// connection.
class CallTrack {
public:
    enum class Kind { audio, video };
    CallTrack(Kind kind, GstElement *gate);
    ~CallTrack();
    CallTrack(const CallTrack &) = delete;
    CallTrack &operator=(const CallTrack &) = delete;

    Kind kind() const { return kind_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool stopped() const { return stopped_; }
    // Ends the track's content for good.
    void stop();

private:
    Kind kind_;
    GstElement *gate_;
    bool enabled_ = true;
    bool stopped_ = false;
};

// The microphone (and camera) captured for a call. Its pipeline also hosts
// the peer connection once one is made.
class CallMediaStream {
public:
    ~CallMediaStream();
    CallMediaStream(const CallMediaStream &) = delete;
    CallMediaStream &operator=(const CallMediaStream &) = delete;

    // Opens the devices of `sources` (audio, and video when asked); throws
    // CallError with the device's error when one cannot be opened.
    static QCoro::Task<std::unique_ptr<CallMediaStream>> open(CallMediaSources sources, bool video);

    // Audio first, then video.
    const std::vector<std::unique_ptr<CallTrack>> &tracks() const { return tracks_; }
    bool hasVideo() const { return videoOut_ != nullptr; }
    GstElement *pipeline() const { return pipeline_; }
    const CallMediaSources &sources() const { return sources_; }
    // The encoded output of a track, to link into the connection.
    GstElement *output(const CallTrack &track) const;
    // The sink of the own camera picture (video only).
    GstElement *preview() const { return preview_; }

    // Sets the pipeline playing once the connection is linked.
    QCoro::Task<void> play();
    // Stops the devices and frees the pipeline; waits until they are released.
    QCoro::Task<void> release();

    // Streams open in this process (tests check nothing keeps a device).
    static int liveCount();

private:
    CallMediaStream() = default;
    GstElement *pipeline_ = nullptr;
    GstElement *audioOut_ = nullptr;
    GstElement *videoOut_ = nullptr;
    GstElement *preview_ = nullptr;
    std::vector<std::unique_ptr<CallTrack>> tracks_;
    CallMediaSources sources_;
};

// The callbacks of a peer connection, called on the UI thread.
struct CallPeerHandlers {
    std::function<void(const QString &candidate, const QVariant &sdpMid, int sdpMLineIndex)> iceCandidate;
    std::function<void(const QString &state)> connectionState;
    std::function<void(const QString &state)> iceState;
    std::function<void(bool video)> track;
};

// A WebRTC peer connection: a webrtcbin in the stream's pipeline.
class CallPeerConnection {
public:
    ~CallPeerConnection();
    CallPeerConnection(const CallPeerConnection &) = delete;
    CallPeerConnection &operator=(const CallPeerConnection &) = delete;

    // `iceServers`: maps of `urls` (a text or a list), `username`,
    // `credential`. Throws CallError for a server address it cannot use.
    static std::unique_ptr<CallPeerConnection> create(const CallMediaStream &stream, const QVariantList &iceServers,
                                                      bool forceRelay);

    // Installs the callbacks; they stop with close().
    void setHandlers(CallPeerHandlers handlers);
    // Where the peer's video goes, from the first track on.
    void setRemoteRenderer(const CallVideoRenderer &renderer);
    // Sends `track` of `stream` to the peer.
    void addTrack(const CallMediaStream &stream, const CallTrack &track);

    QCoro::Task<QString> createOffer();
    QCoro::Task<QString> createAnswer();
    // `type` is "offer" or "answer".
    QCoro::Task<void> setLocalDescription(QString type, QString sdp);
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp);
    // An empty candidate is ignored; without an index the one of `sdpMid` is used.
    void addIceCandidate(const QString &candidate, const QVariant &sdpMid, const QVariant &sdpMLineIndex);

    // Stops the connection and takes it out of the pipeline; waits for it.
    QCoro::Task<void> close();

    struct Shared;

private:
    CallPeerConnection() = default;
    GstElement *pipeline_ = nullptr;
    GstElement *webrtc_ = nullptr;
    std::shared_ptr<Shared> shared_;
    bool closed_ = false;
};

// The webrtcbin form of one ICE server address: "stun://host:port" or
// "turn://user:credential@host:port"; empty when the address is not a STUN
// or TURN address.
QString gstIceServerUri(const QString &url, const QString &username, const QString &credential);

} // namespace zelto_calls
