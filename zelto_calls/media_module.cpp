// The media module (libzelto_media): Qt Multimedia's recorder and players and
// the desktop call engine with GStreamer and WebRTC, loaded with the
// libraries they bring at the first voice note, video or call
// (platform/on_demand.h). Each function hands out what the program asks for.

#include "platform/audio.h"
#include "platform/video_player.h"
#include "zelto_calls/desktop_calls.h"

extern "C" Q_DECL_EXPORT platform::AudioRecorder *zelto_media_new_audio_recorder() {
    return platform::newQtAudioRecorder().release();
}

extern "C" Q_DECL_EXPORT platform::AudioPlayer *zelto_media_new_audio_player() {
    return platform::newQtAudioPlayer().release();
}

extern "C" Q_DECL_EXPORT platform::VideoPlayer *zelto_media_new_video_player() {
    return platform::newQtVideoPlayer().release();
}

// The process's call engine; never destroyed.
extern "C" Q_DECL_EXPORT zelto_calls::CallEngine *zelto_media_call_engine() { return &zelto_calls::desktopCallEngine(); }
