/*
 * Builds two made-up conversations as JSON and answers the chat server's requests for their
 * history and files. The message builders return full lists, oldest first, and nothing is kept
 * between calls: each history request builds its list again, signs the attachment addresses and
 * cuts out a page. serve() is the entry point: a GET under "/demo/room/" gets bytes from file(),
 * while a signed-in POST to the chat API goes on to answer(). A client therefore opens a
 * conversation first and then fetches the signed addresses it was given. addTo() puts both
 * conversations into the workspace's list.
 */
#include "tools/devserver/demo_room.h"

#include "testing/fake_signed_files.h"
#include "testing/mjpeg_avi.h"
#include "testing/pdf_fixtures.h"
#include "tools/devserver/demo_models.h"
#include "tools/devserver/demo_previews.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <cstring>

namespace devserver {
namespace {

// Minutes count from 09:00 on one fixed day, so the demo looks the same at every run: 200 gives
// 12:20:00 and -7 gives 08:53:00. Negative values are normal here, as longMessages() counts back
// from zero. The cast keeps the seconds from overflowing an int.
QString roomTime(int minutes) {
    return QDateTime(QDate(2026, 12, 14), QTime(9, 0)).addSecs(qint64(minutes) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Draws a white ellipse over the middle half of a plain picture: at 640 by 480 it fills the 320 by
// 240 box that starts at (160, 120). The result is empty when Qt cannot write the format, which
// file() relies on for GIF.
QByteArray pictureBytes(const char *format, QColor colour, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

Json roomMessage(qint64 conversation, qint64 id, qint64 sender, qint64 me, int minute, Json extra) {
    Json m = {{"id", id},
              {"conversation_id", conversation},
              {"sender_id", sender},
              {"sender_name", sender == me ? "Me" : "Aiko Tanaka"},
              {"is_mine", sender == me},
              {"created_at", roomTime(minute).toStdString()}};
    // Extra fields go in last and replace the common ones of the same name, so a caller can
    // override even the id.
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return m;
}

} // namespace

// The times here should match the messages: the long conversation's newest one is at minute 0,
// hence roomTime(0).
Json DemoRoom::conversations(qint64 me) {
    return Json::array({
        Json{{"id", kKindsId}, {"type", "group"}, {"name", "Every kind of message"}, {"is_group", true},
             {"last_message_at", roomTime(200).toStdString()}, {"unread_count", 0}},
        Json{{"id", kLongId}, {"type", "direct"}, {"name", "Ten thousand messages"}, {"other_user_id", 2},
             {"other_user", Json{{"id", 2}, {"name", "Aiko Tanaka"}}}, {"last_message_at", roomTime(0).toStdString()},
             {"unread_count", 0}},
    });
    (void)me;
}

// Ids run on from conversation * 100, as pastMessageId() numbers them: the first is 930101. A
// hundred fit before 930201, where the block of the next conversation number starts.
Json DemoRoom::kindsMessages(qint64 me, const QString &fileBase) {
    const qint64 c = kKindsId;
    const qint64 aiko = 2;
    // With an empty fileBase, as serve() passes it, the addresses are bare paths such as
    // "/demo/room/photo.png". The name has to be one that file() knows, or the attachment leads
    // nowhere.
    const auto url = [&](const char *name) { return (fileBase + QStringLiteral("/demo/room/") + QLatin1String(name)).toStdString(); };
    Json out = Json::array();
    int minute = 0;
    qint64 id = c * 100;
    // Each call moves the shared clock and id forward, so the order of the calls is the order of
    // the room. The first three messages fall at 09:03, 09:04 and 09:07. A gap of 1 keeps messages
    // close together.
    const auto add = [&](qint64 sender, Json extra, int gap = 3) {
        minute += gap;
        out.push_back(roomMessage(c, ++id, sender, me, minute, std::move(extra)));
    };
    add(aiko, {{"body", "Good morning! Here is everything the room can show."}});
    add(aiko, {{"body", "A second line from me, in the same group."}}, 1);
    add(me, {{"body", "Morning. Let's go through it."}, {"seen_by_others", true}});
    // The width and height given here are those of the picture file() draws for this name; keep
    // the two in step.
    add(aiko, {{"body", ""}, {"attachment_url", url("photo.png")}, {"attachment_name", "photo.png"}, {"attachment_mime", "image/png"},
               {"attachment_media", {{"width", 640}, {"height", 480}}}});
    add(me, {{"body", "The JPEG version"}, {"attachment_url", url("photo.jpg")}, {"attachment_name", "photo.jpg"}, {"attachment_mime", "image/jpeg"}});
    add(aiko, {{"body", ""}, {"attachment_url", url("moving.gif")}, {"attachment_name", "moving.gif"}, {"attachment_mime", "image/gif"}, {"media_type", "gif"}});
    add(aiko, {{"body", ""}, {"attachment_url", url("sticker.png")}, {"attachment_name", "sticker.png"}, {"attachment_mime", "image/png"}, {"media_type", "sticker"}});
    // Length and size come from these fields alone: file() answers clip.mp4 with a 12-byte header
    // that holds no video.
    add(me, {{"body", ""}, {"attachment_url", url("clip.mp4")}, {"attachment_name", "clip.mp4"}, {"attachment_mime", "video/mp4"},
             {"attachment_media", {{"status", "ready"}, {"duration_ms", 12000}, {"width", 1280}, {"height", 720}}}});
    add(aiko, {{"body", ""}, {"attachment_url", url("voice.m4a")}, {"attachment_name", "voice.m4a"}, {"attachment_mime", "audio/mp4"},
               {"attachment_media", {{"status", "ready"}, {"duration_ms", 8000}}}});
    add(aiko, {{"body", "The quote"}, {"attachment_url", url("quote.pdf")}, {"attachment_name", "quote.pdf"}, {"attachment_mime", "application/pdf"},
               {"attachment_size_bytes", 48213}, {"attachment", {{"scan", {{"status", "safe"}, {"engine", "clamav+rules"}}}}}});
    // A PDF whose file is damaged on purpose: the viewer shows why it cannot open it.
    add(aiko, {{"body", ""}, {"attachment_url", url("damaged-invoice.pdf")}, {"attachment_name", "damaged-invoice.pdf"},
               {"attachment_mime", "application/pdf"}, {"attachment_size_bytes", 1200}}, 1);
    add(me, {{"body", ""}, {"attachment_url", url("bracket.dxf")}, {"attachment_name", "bracket.dxf"}, {"attachment_mime", "image/vnd.dxf"},
             {"attachment_size_bytes", 9120},
             {"attachment", {{"scan", {{"status", "danger"}, {"engine", "clamav+rules"},
                                       {"reasons", Json::array({Json{{"code", "type_mismatch"}, {"detail", "PE"}}})}}}}}});
    add(aiko, {{"body", ""}, {"attachment_url", url("part.glb")}, {"attachment_name", "part.glb"}, {"attachment_mime", "model/gltf-binary"},
               {"attachment_size_bytes", 220000},
               {"attachment", {{"scan", {{"status", "warn"}, {"reasons", Json::array({Json{{"code", "too_large"}}})}}}}}});
    // media cards: a short real video with its poster, one still processing, files of every kind of
    // the file card with scan verdicts, voice notes with waveforms, drawings with server previews
    add(aiko, {{"body", ""}, {"attachment_url", url("sample.avi")}, {"attachment_name", "sample.avi"}, {"attachment_mime", "video/x-msvideo"},
               {"attachment_media", {{"status", "ready"}, {"duration_ms", 3000}, {"width", 320}, {"height", 180},
                                     {"poster_url", url("sample-poster.png")}}}});
    add(me, {{"body", ""}, {"attachment_url", url("site-walk.mp4")}, {"attachment_name", "site-walk.mp4"}, {"attachment_mime", "video/mp4"},
             {"attachment_media", {{"status", "processing"}, {"progress", 42}, {"duration_ms", 95000}, {"width", 1280}, {"height", 720}}}});
    // An empty mime is still sent, as an empty string, while an empty scan means that the message
    // carries no verdict. The sizes are only claimed; the bytes served are a short text.
    const struct {
        const char *name, *mime, *scan;
        int size;
    } files[] = {{"budget-2026.xlsx", "", "safe", 48213},     {"site-letter.docx", "", "warn", 120000},
                 {"kick-off.pptx", "", "", 5300000},          {"drawings.zip", "application/zip", "danger", 880000},
                 {"walkthrough.mov", "video/quicktime", "", 18300000}, {"memo.flac", "audio/flac", "safe", 300000},
                 {"firmware.bin", "", "", 0}};
    for (const auto &f : files) {
        Json m{{"body", ""}, {"attachment_url", url(f.name)}, {"attachment_name", f.name}, {"attachment_mime", f.mime},
               {"attachment_size_bytes", f.size}};
        // Tests the first character: for an empty scan the whole "attachment" object is left out,
        // not sent with an empty status.
        if (*f.scan) m["attachment"] = {{"scan", {{"status", f.scan}, {"engine", "clamav+rules"}}}};
        add(aiko, std::move(m), 1);
    }
    // Files the server renders a preview of (demo_previews.cpp).
    for (const DemoPreviewFile &f : demoPreviewFiles())
        add(aiko, {{"body", ""}, {"attachment_url", url(f.name)}, {"attachment_name", f.name}, {"attachment_preview", f.preview},
                   {"attachment_size_bytes", f.size}}, 1);
    // 64 bars between 8 and 99 that look uneven but are the same at every run: 8, 45, 82, then 27,
    // where 3 * 37 = 111 wraps at 92 to 19.
    Json wave = Json::array();
    for (int i = 0; i < 64; ++i) wave.push_back(8 + (i * 37) % 92);
    for (int k = 0; k < 2; ++k)  // the first is marked heard once played; the second stays unheard
        add(aiko, {{"body", ""}, {"attachment_url", url(k ? "voice-2.m4a" : "voice-1.m4a")}, {"attachment_name", k ? "voice-2.m4a" : "voice-1.m4a"},
                   {"attachment_mime", "audio/mp4"}, {"attachment_media", {{"status", "ready"}, {"duration_ms", 6000 + 4000 * k}, {"waveform", wave}}}}, 1);
    // answer() signs attachment_url only. Thumbnail and poster addresses stay plain, and serve()
    // answers an address without "sig" without checking an expiry.
    add(aiko, {{"body", ""}, {"attachment_url", url("plan-view.dxf")}, {"attachment_name", "plan-view.dxf"}, {"attachment_mime", "image/vnd.dxf"},
               {"attachment_size_bytes", 9120}, {"attachment_thumbnail_url", url("cad-preview.png")}}, 1);
    // The file is looked up by the name in the address, so one file can appear in the room under a
    // second attachment_name.
    add(aiko, {{"body", ""}, {"attachment_url", url("part.glb")}, {"attachment_name", "bracket-3d.glb"}, {"attachment_mime", "model/gltf-binary"},
               {"attachment_size_bytes", 220000}, {"attachment_thumbnail_url", url("cad-preview.png")}}, 1);
    // file() has no branch of its own for these names; they are passed on to demoModel().
    for (const char *model : {"plain.glb", "packed.glb", "huge.glb"})
        add(aiko, {{"body", ""}, {"attachment_url", url(model)}, {"attachment_name", model}, {"attachment_mime", "model/gltf-binary"}}, 1);
    add(aiko, {{"body", "Osaka office"}, {"media_type", "location"}, {"media_alt", "Osaka office"}});
    // One deleted message from each side, since sender_id and is_mine differ between them.
    add(aiko, {{"deleted", true}, {"body", ""}});
    add(me, {{"deleted", true}, {"body", ""}});
    add(aiko, {{"body", "Summary"}, {"rich", {{"v", 1}, {"blocks", Json::array({Json{{"type", "heading"}, {"text", "Order 2041"}},
                                                                                  Json{{"type", "text"}, {"text", "Three parts ready, one waiting."}}})}}}});
    add(aiko, {{"body", "A new ticket was assigned to you."}, {"source", "notification:ticket"}});
    add(aiko, {{"body", "Internal: check the stock first."}, {"display_kind", "internal_note"}});
    add(aiko, {{"body", "We received your message and will answer soon."}, {"display_kind", "auto_to_client"}});
    add(aiko, {{"body", "Nice, thanks!"}, {"reactions", Json::array({Json{{"emoji", "👍"}, {"count", 2}, {"mine", true}}, Json{{"emoji", "🎉"}, {"count", 1}}})}});
    add(aiko, {{"body", "Here is the AI summary of the thread."}, {"sender_is_agent", true},
               {"ai_runtime", {{"route", "summary"}, {"provider", "demo"}, {"duration_ms", 2300}, {"degraded", true},
                               // notes of the demo vaults the reply consulted
                               {"memory_refs", Json::array({Json{{"id", 100}, {"title", "Projeto Aurora"}, {"vault", "personal"}},
                                                            Json{{"id", 106}, {"title", "Feira de Osaka"}},
                                                            Json{{"id", 5004}, {"title", "Missão da empresa"}, {"vault", "company"}}})}}}});
    add(aiko, {{"body", "Call ended · 3:12"}, {"source", "call"}});
    add(aiko, {{"body", "A message of a kind this client does not know"}, {"display_kind", "hologram"}});
    add(aiko, {{"body", "## Texts\n- links: https://docs.example.com/guide and [the plan](https://docs.example.com/plan)\n"
                        "- **bold**, *emphasis* and `code`"},
               {"sender_is_agent", true}});
    // My sends still in the outbox: one waiting, one refused.
    minute += 2;
    // Id 0 marks a message the server has not numbered, so ++id is not used. answer() drops
    // entries without a positive id, which means that only a direct caller of kindsMessages() sees
    // these two.
    out.push_back(roomMessage(c, 0, me, me, minute, {{"id", 0}, {"body", "Still on its way"}, {"client_msg_id", "demo-pending"}, {"_send_state", "pending"}}));
    minute += 1;
    out.push_back(roomMessage(c, 0, me, me, minute, {{"id", 0}, {"body", "This one failed"}, {"client_msg_id", "demo-failed"}, {"_send_state", "failed"},
                                                     {"_error", "The file is larger than the server accepts."}}));
    return out;
}

// Ids run from 9302001 to 9312000 and times rise by seven minutes up to 09:00 on the fixed day.
// Every third message is mine, starting with the first, and every fifth has the longer text. The
// last three are not yet seen by others; of those, only "Message 10000" is mine.
Json DemoRoom::longMessages(qint64 me) {
    Json out = Json::array();
    for (int i = 0; i < kLongCount; ++i) {
        const qint64 sender = i % 3 == 0 ? me : 2;
        std::string body = "Message " + std::to_string(i + 1);
        if (i % 5 == 0) body += " — a longer line that wraps on narrow windows, so that heights differ from row to row";
        // Seven minutes apart up to the workspace's day, with ids below the
        // live messages': those come after these in time and in id.
        out.push_back(roomMessage(kLongId, kLongId * 1000 + i + 1, sender, me, (i + 1 - kLongCount) * 7,
                                  {{"body", body}, {"seen_by_others", i < kLongCount - 3}}));
    }
    return out;
}

// Names are compared exactly, and an unknown one gives none. The names listed here win over those
// of demoModel() and demoPreviewSource(), which are asked last.
std::optional<QByteArray> DemoRoom::file(const QString &name) {
    if (name == u"photo.png") return pictureBytes("PNG", QColor(0x0EA5E9), {640, 480});
    if (name == u"photo.jpg") return pictureBytes("JPEG", QColor(0xF59E0B), {640, 480});
    // Qt may have no GIF writer, in which case the first try is empty and a PNG goes out under the
    // GIF's name.
    if (name == u"moving.gif") return pictureBytes("GIF", QColor(0x8B5CF6), {320, 240}).isEmpty() ? pictureBytes("PNG", QColor(0x8B5CF6), {320, 240})
                                                                                                  : pictureBytes("GIF", QColor(0x8B5CF6), {320, 240});
    if (name == u"sticker.png") return pictureBytes("PNG", QColor(0x22C55E), {256, 256});
    // The length is given because the text starts with zero bytes and would otherwise count as
    // empty. The literal is split after \x18 because the "f" of "ftyp" would be read as one more
    // hex digit.
    if (name == u"clip.mp4") return QByteArray("\x00\x00\x00\x18" "ftypmp42", 12);
    if (name == u"voice.m4a") return QByteArray("\x00\x00\x00\x18" "ftypM4A ", 12);
    if (name == u"quote.pdf") return testing_support::makePdf(3, QSizeF(595, 842), true);
    // media cards: the short real video (Motion-JPEG, made here), its poster and the drawings' rendered preview
    if (name == u"sample.avi") return testing_support::mjpegAvi(30, 10);
    // Same 320 by 180 as the sample.avi message states, so the poster has the shape of its video.
    if (name == u"sample-poster.png") return pictureBytes("PNG", QColor(0x1E3A8A), {320, 180});
    if (name == u"cad-preview.png") {
        // A plate with a hole: the 800 by 480 rectangle has its centre at (640, 400), where the
        // line and the circle also meet.
        QImage img(1280, 800, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(QColor(0x0F172A), 6));
        p.drawRect(240, 160, 800, 480);
        p.drawLine(240, 400, 1040, 400);
        p.drawEllipse(QPoint(640, 400), 120, 120);
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }
    // These get a line of text such as "demo file: memo.flac" in place of real content. For
    // damaged-invoice.pdf that is the damage: the bytes are no PDF at all.
    for (const char *plain : {"budget-2026.xlsx", "site-letter.docx", "kick-off.pptx", "drawings.zip", "walkthrough.mov", "memo.flac",
                              "firmware.bin", "site-walk.mp4", "voice-1.m4a", "voice-2.m4a", "plan-view.dxf", "damaged-invoice.pdf"})
        if (name == QLatin1String(plain)) return QByteArray("demo file: ") + name.toUtf8();
    // A minimal DXF, written as pairs of group code and value: a single line on layer 0 from (0,
    // 0) to (100, 50).
    if (name == u"bracket.dxf") return QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n0\nENDSEC\n0\nEOF\n");
    if (auto model = demoModel(name)) return model;
    if (auto source = demoPreviewSource(name)) return source;
    return std::nullopt;
}

std::optional<testing_support::FakeResponse> DemoRoom::answer(const QString &action, const testing_support::RecordedRequest &request,
                                                              qint64 me, const QString &fileBase) {
    if (action != u"open_conversation" && action != u"load_older_messages") return std::nullopt;
    // A missing or non-numeric id turns into 0, which is neither conversation, so the request is
    // left to others.
    const qint64 id = request.formValue(QStringLiteral("conversation_id")).toLongLong();
    if (id != kKindsId && id != kLongId) return std::nullopt;
    Json all = id == kKindsId ? kindsMessages(me, fileBase) : longMessages(me);
    // The room's files go out at signed addresses that expire soon.
    const QString prefix = fileBase + QStringLiteral("/demo/room/");
    // Signing happens per request, so each answer starts a new period of validity. The path is
    // passed without fileBase because serve() checks the signature against request.path. Addresses
    // outside the room's folder stay as they are.
    for (Json &m : all) {
        const auto url = m.find("attachment_url");
        if (url == m.end() || !url->is_string()) continue;
        const QString address = QString::fromStdString(url->get<std::string>());
        if (!address.startsWith(prefix)) continue;
        *url = testing_support::SignedFiles::signedUrl(fileBase, address.mid(fileBase.size()),
                                                       testing_support::SignedFiles::nowSeconds() + kSignedSeconds)
                   .toStdString();
    }
    Json conversation = Json::object();
    for (const Json &c : conversations(me))
        if (c["id"] == id) conversation = c;
    // A page of kPage messages: the newest, or those older than before_message_id.
    const qint64 before = request.formValue(QStringLiteral("before_message_id")).toLongLong();
    // end is the index just past the page. Opening the long conversation gives indexes 9950 to
    // 9999, whose first id is 9311951. Asking for messages before that id stops the search at 9950
    // and gives 9900 to 9949. Without a positive before_message_id the newest page is sent again.
    std::size_t end = all.size();
    if (action == u"load_older_messages" && before > 0) {
        end = 0;
        while (end < all.size() && all[end]["id"].get<qint64>() < before) ++end;
    }
    // The room of every kind goes out whole, so nobody has to scroll back to find a kind.
    const std::size_t page = id == kKindsId ? all.size() : std::size_t(kPage);
    // The comparison comes first because the sizes are unsigned: with 20 messages left and a page
    // of 50, the difference would wrap to a huge number. A start of 0 also tells the client that
    // no history remains.
    const std::size_t from = end > page ? end - page : 0;
    Json window = Json::array();
    for (std::size_t i = from; i < end; ++i)
        if (all[i]["id"].get<qint64>() > 0) window.push_back(all[i]);
    return testing_support::FakeResponse::json(
        Json{{"ok", true}, {"conversation", conversation}, {"messages", window}, {"has_more_history", from > 0}});
}

namespace {
// Falls back to user 1 when the account, the user or a whole-number id is absent. The type is
// checked first because get() throws on a string.
qint64 workspaceMe(const Json &workspace) {
    const auto account = workspace.find("account");
    if (account == workspace.end() || !account->is_object()) return 1;
    const auto user = account->find("user");
    if (user == account->end() || !user->is_object() || !user->contains("id") || !(*user)["id"].is_number_integer()) return 1;
    return (*user)["id"].get<qint64>();
}
} // namespace

// Files are answered whether or not the request is signed in; signedIn counts only for the chat
// API below. None hands the request back to the caller.
std::optional<testing_support::FakeResponse> DemoRoom::serve(const testing_support::RecordedRequest &request, const Json &workspace, bool signedIn) {
    if (request.method == QLatin1String("GET") && request.path.startsWith(QLatin1String("/demo/room/"))) {
        const auto bytes = file(request.path.mid(int(std::strlen("/demo/room/"))));
        if (!bytes) return std::nullopt;
        using testing_support::SignedFiles;
        // Renewal has to come before the expiry check, as the client asks for it when its old
        // address is about to end or has ended. The new address is absolute, built from the Host
        // header.
        if (request.queryValue(QStringLiteral("json")) == u"1") {
            const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
            return testing_support::FakeResponse::json(
                Json{{"url", SignedFiles::signedUrl(base, request.path, SignedFiles::nowSeconds() + kSignedSeconds).toStdString()}});
        }
        // The expiry is part of what is signed, so changing it in the address breaks the match. An
        // address signed at second 1000 works up to 1089 and gets 403 from 1090 on.
        const QString sig = request.queryValue(QStringLiteral("sig"));
        if (!sig.isEmpty()) {
            const qint64 expires = request.queryValue(QStringLiteral("expires")).toLongLong();
            if (sig != SignedFiles::signatureFor(request.path, expires) || expires <= SignedFiles::nowSeconds())
                return testing_support::FakeResponse::json(Json{{"error", "expired"}}, 403);
        }
        // Asked after the signature check, so a preview request with an expired address is refused
        // too, and before the plain bytes, which would otherwise always win.
        if (auto preview = demoPreviewAnswer(request.path.mid(int(std::strlen("/demo/room/"))), request)) return preview;
        testing_support::FakeResponse r;
        r.status = 200;
        r.body = *bytes;
        return r;
    }
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api") || !signedIn) return std::nullopt;
    // The action comes from the query, while answer() reads the conversation and message ids from
    // the form.
    return answer(request.queryValue(QStringLiteral("action")), request, workspaceMe(workspace), QString());
}

// The result points into the workspace, so changes through it change the workspace itself. Each
// key is checked before it is used because [] on a non-const object would add a missing key, and
// on a text or number it would throw.
Json *bootstrapConversations(Json &workspace) {
    Json *list = &workspace;
    for (const char *key : {"chat", "actions", "bootstrap", "conversations"}) {
        if (!list->is_object() || !list->contains(key)) return nullptr;
        list = &(*list)[key];
    }
    return list->is_array() ? list : nullptr;
}

// Call once per workspace: the entries are appended with no look at what is already listed. A
// workspace without a list is left unchanged.
void DemoRoom::addTo(Json &workspace) {
    Json *list = bootstrapConversations(workspace);
    if (!list) return;
    for (const Json &c : conversations(workspaceMe(workspace))) list->push_back(c);
}

} // namespace devserver
