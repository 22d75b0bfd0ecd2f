#pragma once
// A file on the local disk shown the way its type suits: a picture (decoded
// at most 1200 px wide), a video with play controls, an audio file with a
// play button and a position slider, the pages of a PDF side by side, or the
// beginning (128 KiB at most) of a text file decoded as UTF-8 with bad bytes
// replaced. Anything else, and a load that fails (with the failure text
// under it), shows the caller's fallback view.
//
// A new file releases the players and document of the one before; a load
// that is no longer the current one changes nothing, so two loads in a row
// show only the newer file.
//
// Children for widget tests: "local-preview-picture", "local-preview-loading",
// "local-preview-failed", "local-preview-video", "local-preview-audio",
// "local-preview-slider", "local-preview-play", "local-preview-pdf",
// "local-preview-text".

#include "zelto/core/pending_attachment.h"

#include "platform/audio.h"
#include "platform/video_player.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPdfDocument;
class QVBoxLayout;

namespace zelto {

inline constexpr qint64 kLocalPreviewTextBytes = 131072;
inline constexpr framework::Duration kLocalPreviewOpenLimit{25000};

// "{minutes}:{ss}", the minutes not limited to 59 (75:03).
QString stamp(framework::Duration d);
// The last part of a name split at ".", lower-cased (the whole name without a ".").
QString localPreviewExt(const QString &name);

class LocalAttachmentPreview : public QWidget {
    Q_OBJECT
public:
    LocalAttachmentPreview(PendingAttachment file, std::function<QWidget *()> fallback, QWidget *parent = nullptr);
    ~LocalAttachmentPreview() override;

    // A file with another path releases the old one's players and loads anew.
    void setFile(PendingAttachment file);
    const PendingAttachment &file() const { return file_; }
    bool loading() const { return loading_; }
    std::optional<QString> errorText() const { return errorText_; }
    std::optional<QString> textContent() const { return textContent_; }
    platform::VideoPlayer *videoPlayer() const { return videoPlayer_.get(); }
    platform::AudioPlayer *audioPlayer() const { return audioPlayer_.get(); }

private:
    QCoro::Task<void> load();
    void release();
    void rebuild();
    QWidget *fallbackView();

    PendingAttachment file_;
    std::function<QWidget *()> fallback_;
    QVBoxLayout *column_ = nullptr;
    QPointer<QWidget> body_;
    std::unique_ptr<platform::VideoPlayer> videoPlayer_;
    std::unique_ptr<platform::AudioPlayer> audioPlayer_;
    std::unique_ptr<QPdfDocument> pdfDocument_;
    std::vector<framework::Subscription> subscriptions_;
    framework::Duration duration_{0};
    framework::Duration position_{0};
    bool playing_ = false;
    bool audioStarted_ = false;
    bool loading_ = true;
    std::optional<QString> errorText_;
    std::optional<QString> textContent_;
    quint64 generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zelto
