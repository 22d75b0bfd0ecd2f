/*
 * Answers the release-notes request with a fixed JSON document, and serves the one picture that
 * document points to. demoWhatsNew compares the whole path and returns no value for other paths,
 * which leaves them to the caller. The picture is painted in memory on its first request and kept
 * for later ones. The JSON and the picture route both use kPicturePath, so the address handed out
 * is the address served.
 */
#include "tools/devserver/demo_whats_new.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace devserver {

namespace {

constexpr char16_t kPicturePath[] = u"/api/whats_new/pictures/unread.png";

// A conversation list with its unread filter on, large enough that the
// picture viewer's zoom has detail to show; shapes only (the devserver draws
// without fonts).
const QByteArray &unreadPicture() {
    // The lambda runs once, on the first call. Later calls return the same bytes, and the
    // reference stays valid until the program ends.
    static const QByteArray png = [] {
        QImage image(1600, 1000, QImage::Format_RGB32);
        image.fill(QColor(0xF4F6F8));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0D6EFD));
        p.drawRect(QRectF(0, 0, image.width(), 96));
        // The filter chips, the unread one chosen.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 1 ? QColor(0x0D6EFD) : QColor(0xE2E6EA));
            p.drawRoundedRect(QRectF(48 + i * 200, 128, 176, 56), 28, 28);
        }
        // The rows: avatar, name and preview lines, the unread dot and count.
        for (int row = 0; row < 6; ++row) {
            // Rows are 108 high with a gap of 16: row 0 starts at 224, row 5 at 844 and ends at
            // 952, inside the height of 1000. A seventh row would be cut off.
            const qreal y = 224 + row * 124;
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(32, y, image.width() - 64, 108), 18, 18);
            p.setBrush(QColor::fromHsv((row * 57) % 360, 140, 210));
            p.drawEllipse(QRectF(56, y + 18, 72, 72));
            p.setBrush(QColor(0x202124));
            p.drawRoundedRect(QRectF(156, y + 26, 320 + (row % 3) * 60, 18), 9, 9);
            p.setBrush(QColor(0x9AA0A6));
            p.drawRoundedRect(QRectF(156, y + 62, 620 - (row % 2) * 140, 14), 7, 7);
            p.setBrush(QColor(0x0D6EFD));
            p.drawEllipse(QRectF(image.width() - 120, y + 38, 32, 32));
        }
        // Ends the painting before the image is encoded, so the PNG holds all of it.
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    return png;
}

} // namespace

std::optional<testing_support::FakeResponse> demoWhatsNew(const testing_support::RecordedRequest &request) {
    if (request.path == kPicturePath) return testing_support::FakeResponse::text(unreadPicture(), 200, "image/png");
    if (request.path != u"/api/whats_new") return std::nullopt;
    using Json = nlohmann::ordered_json;
    const Json text = {
        {"ja", "会話の一覧で未読の会話だけを表示できます。"},
        {"pt", "A lista de conversas pode mostrar só as não lidas."},
        {"en", "The conversation list can show only the unread conversations."},
    };
    const Json fix = {
        {"ja", "ダークテーマでの一部の文字の色を修正しました。"},
        {"pt", "Algumas cores de texto no tema escuro foram corrigidas."},
        {"en", "Some text colours of the dark theme were corrected."},
    };
    const Json later = {{"en", "Not yet released."}, {"ja", "未公開です。"}};
    // Built from the Host the client used, so the address fits whatever port the server listens
    // on.
    const std::string picture =
        "http://" + request.header("Host").toStdString() + QString::fromUtf16(kPicturePath).toStdString();
    return testing_support::FakeResponse::json({
        {"format", "orvane-whats-new/1"},
        {"app", "zelto"},
        {"releases", Json::array({
             {{"version", "0.2.0"}, {"date", "2027-02-01"}, {"items", Json::array({{{"type", "new"}, {"text", later}}})}},
             {{"version", "0.0.10"},
              {"date", "2026-11-10"},
              {"items", Json::array({{{"type", "new"}, {"text", text}, {"image", picture}}, {{"type", "fixed"}, {"text", fix}}})}},
         })},
    });
}

} // namespace devserver
