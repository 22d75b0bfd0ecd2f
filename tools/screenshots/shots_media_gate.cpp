// The media gate and the upload overlay: placeholders with and without a tiny
// preview, the save button in its three looks, and the overlay's states.

#include "tools/screenshots/shots.h"

#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/upload_overlay.h"

#include <QGridLayout>
#include <QLinearGradient>

namespace shots {

// Builds a single 900 by 560 window and shoots it once: three media placeholders in the top grid
// row, and below them a strip of save buttons and upload overlays spanning all three columns. What
// the widgets show comes from shared state, so the preview is put in the image cache and the
// upload maps are filled before any widget is built. The maps belong to the chat engine, not to
// this function, and are emptied after the shot.
void shootMediaGate(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    // A tiny preview in the image cache: a sunset-coloured picture with a sharp horizon.
    const QString tiny = QStringLiteral("/demo/gate/photo.jpg?preview=160");
    {
        QImage img(160, 120, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient sky(0, 0, 0, 70);
        sky.setColorAt(0, QColor(0xF9, 0x73, 0x16));
        sky.setColorAt(1, QColor(0xFD, 0xE6, 0x8A));
        p.fillRect(0, 0, 160, 70, sky);
        p.fillRect(0, 70, 160, 50, QColor(0x1E, 0x3A, 0x8A));
        // The sun is centred at y 60 with radius 16, so it reaches from 44 to 76 and crosses the
        // horizon at 70; it is drawn after the sea to lie over both.
        p.setBrush(QColor(0xFF, 0xFB, 0xEB));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(110, 60), 16, 16);
        // Ended by hand, since the painter would otherwise stay active on the image until the
        // block closes, after the save.
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", 90);
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(tiny), bytes);
    }
    auto &engine = zelto::ChatController::I();
    // Two sources set an overlay's look: these maps, keyed by client id, and the message's own
    // send state. s2 uploads without a known progress, s3 uploads at 0.427, and s1 and s4 are in
    // neither map.
    engine.uploadStates.set({{QStringLiteral("s2"), QStringLiteral("uploading")}, {QStringLiteral("s3"), QStringLiteral("uploading")}});
    engine.uploadProgress.set({{QStringLiteral("s3"), 0.427}});
    auto mine = [](const char *clientId, const char *state) {
        zelto::Message m;
        m.isMine = true;
        m.clientMsgId = QLatin1String(clientId);
        m.sendState = QLatin1String(state);
        return m;
    };
    const Size card{"card", 900, 560};
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(card.width, card.height);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(20);
    zelto::BlurredMediaPlaceholder::Params photo;
    photo.tinyUrl = tiny;
    photo.width = 220;
    photo.height = 200;
    photo.sizeBytes = 2'400'000;
    grid->addWidget(new zelto::BlurredMediaPlaceholder(photo), 0, 0);
    zelto::BlurredMediaPlaceholder::Params video;
    video.width = 250;
    video.height = 160;
    video.sizeBytes = 18'300'000;
    video.fallbackIcon = zelto::kGlyphVideo;
    video.extraLabel = QStringLiteral("1:05");
    grid->addWidget(new zelto::BlurredMediaPlaceholder(video), 0, 1);
    zelto::BlurredMediaPlaceholder::Params bare;
    bare.width = 220;
    bare.height = 200;
    grid->addWidget(new zelto::BlurredMediaPlaceholder(bare), 0, 2);

    auto *buttons = new QWidget;
    buttons->setStyleSheet(QStringLiteral("background: #64748B;"));
    auto *row = new QHBoxLayout(buttons);
    const zelto::AttachmentRef ref{QStringLiteral("/demo/gate/photo.jpg"), QStringLiteral("photo.jpg"), {}};
    row->addWidget(new zelto::MediaDownloadButton(ref, 30, false));
    row->addWidget(new zelto::MediaDownloadButton(ref, 28, true));
    auto *busy = new zelto::MediaDownloadButton(ref, 40, false);
    // The save is replaced before the tap that starts it. It sleeps for 60 seconds, far beyond the
    // 800 ms pump, so the button is still busy when the shot is taken.
    busy->save = [](zelto::AttachmentRef) -> QCoro::Task<QString> {
        co_await framework::sleepFor(framework::Duration{60000});
        co_return QString();
    };
    busy->tap();
    row->addWidget(busy);
    // Only the first pair names its type; the braces after it take theirs from it.
    for (const auto &[id, state] : {std::pair{"s1", "pending"}, {"s2", "pending"}, {"s3", "pending"}, {"s4", "failed"}})
        row->addWidget(new zelto::UploadOverlay(mine(id, state), {}, 54));
    row->addWidget(new zelto::UploadOverlay(mine("s3", "pending"), {}, 48));
    grid->addWidget(buttons, 1, 0, 1, 3);
    window.show();
    pumpUntil([&] { return false; }, 800ms);
    shots.shoot(&window, card, QStringLiteral("media-gate"));
    engine.uploadStates.set({});
    engine.uploadProgress.set({});
}

} // namespace shots
