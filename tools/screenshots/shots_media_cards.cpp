// The media cards: video cards in their states (ready with its length,
// preparing, uploading, failed, playing on a fake player), file cards of
// every kind with scan chips and a PDF page, the drawing card's fall back,
// and the link media card's poster forms; and the same cards painted in
// message rows: drawings and models with their previews (one failing into
// the file card) and links with video, YouTube and short-video media.

#include "tools/screenshots/shots.h"

#include "zelto/widgets/attachment_card.h"
#include "zelto/widgets/cad_card.h"
#include "zelto/widgets/link_media_card.h"
#include "zelto/widgets/video_card.h"
#include "zelto/screens/chat_room/chat_list_model.h"  // the painted rows
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/core/chat_controller.h"
#include "testing/fake_link_previews.h"

#include <QPainter>

#include "testing/fake_video.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shots {

namespace {

// Photographs media cards in two ways: as widgets arranged in one grid window, and as rows painted
// by the chat list. The first scene turns small messages and configs into cards, with a fake
// player deciding whether a video opens. The second feeds messages to a ChatListModel and answers
// the view's picture requests through RowPictures. Upload states and link previews live in the
// shared ChatController, so each scene fills them before it builds what reads them and empties
// them when its picture is taken.
zelto::Message video(qint64 id, const zelto::Json &media) {
    zelto::Message m;
    m.id = id;
    m.clientMsgId = QStringLiteral("v%1").arg(id);
    m.attachmentUrl = QStringLiteral("https://chat.example/f/clip%1.mp4").arg(id);
    m.attachmentName = QStringLiteral("clip.mp4");
    m.attachmentMediaRaw = media;
    return m;
}

// The card is fixed at the size it asks for at a width of 250, so the grid cannot stretch it.
zelto::VideoMessageCard *videoCard(zelto::Message m) {
    zelto::VideoCardConfig c;
    c.message = std::move(m);
    c.width = 250;
    auto *card = new zelto::VideoMessageCard(c);
    card->setFixedSize(card->sizeHint());
    return card;
}

} // namespace

void shootMediaCards(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    // Created before any card starts playing and kept until the function ends, so the playing card
    // has its player while the picture is taken.
    testing_support::FakeVideo fakeVideo;
    fakeVideo.next.failOpen = false;
    const Size size{"card", 1100, 900};
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(size.width, size.height);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);

    // Videos: ready, preparing, uploading, failed, playing.
    auto *ready = videoCard(video(1, {{"status", "ready"}, {"duration_ms", 65000}}));
    // Still being processed, with progress at 42; the length of 9000 ms, nine seconds, is already
    // known.
    auto *preparing = videoCard(video(2, {{"status", "processing"}, {"progress", 42}, {"duration_ms", 9000}}));
    zelto::Message up = video(0, zelto::Json::object());
    up.isMine = true;
    up.sendState = QStringLiteral("pending");
    // Replaces the id that video() derived. It has to equal the key in uploadStates on the next
    // line, as that is what links the message to its upload state.
    up.clientMsgId = QStringLiteral("up-1");
    // Set before the card is built, so the card finds the compressing state from the start.
    zelto::ChatController::I().uploadStates.set({{QStringLiteral("up-1"), QStringLiteral("compressing")}});
    auto *uploading = videoCard(up);
    // The flag decides how the next open ends, so it is raised before this card starts and lowered
    // again before the playing card does. Raised any longer, it would make that one fail too.
    fakeVideo.next.failOpen = true;
    auto *failed = videoCard(video(4, {{"status", "ready"}}));
    framework::detach(failed->start());
    fakeVideo.next.failOpen = false;
    // 1280 by 720 gives this video a known 16:9 shape, which the other cards do not state.
    auto *playing = videoCard(video(5, {{"status", "ready"}, {"width", 1280}, {"height", 720}}));
    framework::detach(playing->start());
    auto *videos = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{ready, preparing, uploading, failed})
        videos->addWidget(w, 0, Qt::AlignTop);
    // The grid has four columns: the videos span row 0, the playing card and the drawing card
    // share column 0 of rows 1 and 2, the files fill the three columns beside them, and the links
    // span row 3.
    grid->addLayout(videos, 0, 0, 1, 4);
    grid->addWidget(playing, 1, 0, Qt::AlignTop);

    // Files of every kind, with scan verdicts.
    const struct {
        // An empty mime leaves the file name as the only hint of the kind, an empty scan means no
        // verdict, and a size of 0 tries a file whose size is not given. The report's 2516582
        // bytes are about 2.4 MiB.
        const char *name, *mime;
        qint64 size;
        const char *scan;
        bool mine;
    } files[] = {{"Quarterly report.pdf", "application/pdf", 2516582, "safe", false},
                 {"Budget 2026.xlsx", "", 48213, "", false},
                 {"Site letter.docx", "", 120000, "warn", true},
                 {"Kick-off.pptx", "", 5300000, "", false},
                 {"drawings.zip", "application/zip", 880000, "danger", false},
                 {"walkthrough.mov", "video/quicktime", 18300000, "", true},
                 {"memo.m4a", "audio/mp4", 300000, "", false},
                 {"firmware.bin", "", 0, "", false}};
    auto *cards = new QGridLayout;
    cards->setSpacing(12);
    int i = 0;
    for (const auto &f : files) {
        zelto::AttachmentCard::Config c;
        c.url = QStringLiteral("https://chat.example/f/") + QLatin1String(f.name);
        c.name = QLatin1String(f.name);
        c.mime = QLatin1String(f.mime);
        c.size = f.size;
        c.isMine = f.mine;
        // Tests the first character, so an empty text leaves the scan unset instead of creating a
        // verdict with an empty status.
        if (*f.scan) c.scan = zelto::AttachmentScan{QLatin1String(f.scan), {}, {}, {}};
        auto *card = new zelto::AttachmentCard(c);
        // One's own files are drawn for a coloured background, and a card standing alone has no
        // message bubble, so a blue one is put around it.
        if (f.mine) {
            auto *bubble = new QWidget;
            bubble->setStyleSheet(QStringLiteral("background: #0D6EFD; border-radius: 10px;"));
            auto *l = new QVBoxLayout(bubble);
            l->setContentsMargins(8, 8, 8, 8);
            l->addWidget(card);
            // Four cards to a row: the file with index 5, walkthrough.mov, goes to row 1, column
            // 1.
            cards->addWidget(bubble, i / 4, i % 4, Qt::AlignTop);
        } else {
            cards->addWidget(card, i / 4, i % 4, Qt::AlignTop);
        }
        ++i;
    }
    grid->addLayout(cards, 1, 1, 2, 3);

    // The drawing card without a preview: the plain file card.
    zelto::CadAttachmentCard::Config cad;
    cad.kind = QStringLiteral("dxf");
    cad.url = QStringLiteral("https://chat.example/f/plan.dxf");
    cad.name = QStringLiteral("Floor plan.dxf");
    cad.size = 1200000;
    // With no preview address in the config, this card has only the name, kind and size to show.
    grid->addWidget(new zelto::CadAttachmentCard(cad), 2, 0, Qt::AlignTop);

    // Link media posters: a YouTube short and a video without play address.
    zelto::LinkPreview yt;
    yt.url = QStringLiteral("https://youtube.example/shorts/1");
    yt.title = QStringLiteral("Crane lift at the north site");
    yt.siteName = QStringLiteral("YouTube");
    zelto::LinkMedia ytm;
    ytm.kind = QStringLiteral("youtube");
    ytm.isShort = true;
    // 42000 ms is a length of 0:42.
    ytm.durationMs = 42000;
    yt.media = ytm;
    // Starts as a copy, so a field not set again below, such as the address, is carried over. The
    // media is replaced as a whole with a new object, which keeps the short flag and the old
    // length out of this card.
    zelto::LinkPreview vid = yt;
    vid.title = QStringLiteral("Safety briefing, March");
    vid.description = QStringLiteral("Fifteen minutes on harnesses and edges");
    vid.siteName = QStringLiteral("vimeo");
    zelto::LinkMedia vm;
    vm.kind = QStringLiteral("video");
    // 903000 ms is 15 minutes and 3 seconds, in keeping with the description.
    vm.durationMs = 903000;
    vid.media = vm;
    auto *links = new QHBoxLayout;
    links->addWidget(new zelto::LinkMediaCard(yt, false, {}), 0, Qt::AlignTop);
    links->addWidget(new zelto::LinkMediaCard(vid, false, {}), 0, Qt::AlignTop);
    grid->addLayout(links, 3, 0, 1, 4, Qt::AlignLeft);

    window.show();
    // Waits the full 600 ms, as the condition is never true; the detached starts and the first
    // paints are carried out in this time.
    pumpUntil([&] { return false; }, 600ms);
    shots.shoot(&window, size, QStringLiteral("media-cards"));
    // The controller is shared, so the made-up upload is removed again.
    zelto::ChatController::I().uploadStates.set({});
}

namespace {

// The rows' pictures: a drawing for the CAD previews, a tint for the posters;
// the address "missing.png" fails as a preview the server does not have.
class RowPictures : public zelto::BubbleImages {
public:
    // Answers at once with a finished picture or a failure and never with a loading state, so the
    // rows do not depend on a download. The ending of the address alone decides the outcome.
    Picture picture(const QString &url, QSize box, zelto::ImageFit, bool) override {
        if (url.isEmpty() || url.endsWith(QLatin1String("missing.png"))) return {State::Failed, {}};
        // An image without width or height would be null and could not be painted on, so the box
        // is raised to at least one pixel each way.
        QImage img(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        if (url.endsWith(QLatin1String("cad-preview.png"))) {
            img.fill(Qt::white);
            QPainter p(&img);
            p.setPen(QPen(QColor(0x0F172A), 2));
            // A margin of a fifth on every side. For a box of 200 by 100 the frame starts at 40,
            // 20 and measures 120 by 60, and the circle has a radius of 15.
            const QRectF r(img.width() * 0.2, img.height() * 0.2, img.width() * 0.6, img.height() * 0.6);
            p.drawRect(r);
            p.drawLine(r.left(), r.center().y(), r.right(), r.center().y());
            p.drawEllipse(r.center(), r.height() / 4, r.height() / 4);
        } else {
            QLinearGradient g(0, 0, img.width(), img.height());
            g.setColorAt(0, QColor(0x16A34A));
            g.setColorAt(1, QColor(0xF59E0B));
            // The painter is a temporary that ends with this statement, so the image is no longer
            // being painted on when it is returned.
            QPainter(&img).fillRect(img.rect(), g);
        }
        return {State::Shown, img};
    }
};

} // namespace

void shootMediaRows(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    const Size size{"rows", 760, 1400};
    // Fields in extra replace the defaults, which is how the link messages get their body. The
    // minute comes from the last digit of the id, so id 4 is sent at 09:04.
    auto message = [](qint64 id, bool mine, zelto::Json extra) {
        zelto::Json m{{"id", id}, {"conversation_id", 1}, {"sender_id", mine ? 1 : 7}, {"sender_name", "Aiko Tanaka"},
                      {"is_mine", mine}, {"created_at", "2026-12-10 09:0" + std::to_string(id % 10) + ":00"}, {"body", ""}};
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        return zelto::Message::fromJson(m);
    };
    QMap<QString, zelto::LinkPreview> previews;
    for (const char *kind : {"video", "youtube", "short"}) {
        // The message bodies below call the same function, so the address in a text and the key in
        // the map agree; a difference would leave that row without its preview.
        const QString address = testing_support::fakeLinkAddress(QString::fromLatin1(kind));
        testing_support::RecordedRequest request;
        request.form << qMakePair(QStringLiteral("url"), address);
        // The fake server's handler is called directly, with the address as a form field, so the
        // previews pass through the same JSON parsing without a request over the network.
        const zelto::Json answer = zelto::Json::parse(testing_support::fakeLinkPreview(request).body.toStdString());
        previews.insert(address, zelto::LinkPreview::fromJson(answer["preview"], address));
    }
    // Filled before the model gets its messages, so the link rows can be measured with their media
    // from the first layout.
    zelto::ChatController::I().linkPreviews.set(previews);
    // Rows 1 and 2 get the drawn preview, the first with a scan verdict and 1258291 bytes, about
    // 1.2 MiB. Row 3 names missing.png, which RowPictures fails, so it falls back to the file
    // card. Rows 4 to 6 hold one link of each kind.
    const QList<zelto::Message> messages = {
        message(1, false, {{"attachment_url", "https://chat.example/f/plan-view.dxf"}, {"attachment_name", "plan-view.dxf"},
                           {"attachment_mime", "image/vnd.dxf"}, {"attachment_size_bytes", 1258291},
                           {"attachment_thumbnail_url", "https://chat.example/f/cad-preview.png"},
                           {"attachment", {{"scan", {{"status", "safe"}}}}}}),
        message(2, true, {{"attachment_url", "https://chat.example/f/bracket-3d.glb"}, {"attachment_name", "bracket-3d.glb"},
                          {"attachment_mime", "model/gltf-binary"}, {"attachment_size_bytes", 220000},
                          {"attachment_thumbnail_url", "https://chat.example/f/cad-preview.png"}}),
        message(3, false, {{"attachment_url", "https://chat.example/f/old-plan.dxf"}, {"attachment_name", "old-plan.dxf"},
                           {"attachment_mime", "image/vnd.dxf"}, {"attachment_size_bytes", 9120},
                           {"attachment_thumbnail_url", "https://chat.example/f/missing.png"}}),
        message(4, false, {{"body", "The walk along the rows: " + testing_support::fakeLinkAddress("video").toStdString()}}),
        message(5, true, {{"body", "The talk from the meeting: " + testing_support::fakeLinkAddress("youtube").toStdString()}}),
        message(6, false, {{"body", "And the short one: " + testing_support::fakeLinkAddress("short").toStdString()}}),
    };
    // The view is given only a pointer to this, so it is declared first and destroyed last.
    RowPictures pictures;
    zelto::ChatListModel model;
    zelto::ChatListView view;
    view.resize(size.width, size.height);
    // Set before the messages arrive, so that the first paint already asks this source for its
    // pictures.
    view.setImages(&pictures);
    view.setModel(&model);
    model.setMessages(messages, false);
    view.show();
    pumpUntil([&] { return false; }, 300ms);
    // Asks for a fresh paint once the first layout is done, and the next wait carries it out.
    view.viewport()->update();
    pumpUntil([&] { return false; }, 300ms);
    // Scrolls to the newest row; the maximum offset is read only now, when the heights of the rows
    // have settled.
    view.setOffset(view.maxOffset());
    pumpUntil([&] { return false; }, 300ms);
    shots.shoot(&view, size, QStringLiteral("media-rows"));
    // Takes the made-up previews out of the shared controller again.
    zelto::ChatController::I().linkPreviews.set({});
}

} // namespace shots
