/*
 * Builds one demo chat conversation whose messages carry structured blocks, and answers the HTTP
 * requests that show it. The conversation entry goes into the workspace's list; opening it through
 * the chat API builds the whole transcript anew, taking the data messages from dataMessages() with
 * the seconds elapsed since the first opening. The blocks' links point back to /demo/rich/ on the
 * chat server, where serve() draws the pictures on request. The server's address is kept in one
 * shared slot, so it has to be set before the conversation is opened, or the links come out
 * without a host.
 */
#include "tools/devserver/demo_rich.h"

#include "tools/devserver/demo_room.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace devserver {
namespace {

// The static lives inside the function, so it is built on first use and does not depend on the
// order in which other statics start. Returning a reference lets setChatBase() assign through it.
QString &chatBaseSlot() {
    static QString base;
    return base;
}

// Seconds since the conversation was first opened: the progress block advances with them.
int elapsedSinceFirstOpening() {
    // Set once, by the first call, which therefore returns 0; later openings in the same run
    // measure from that moment.
    static const qint64 first = QDateTime::currentSecsSinceEpoch();
    return static_cast<int>(QDateTime::currentSecsSinceEpoch() - first);
}

// Counts from a fixed moment rather than the clock, so the transcript reads the same in every run:
// 270 seconds gives "2026-12-16 10:04:30".
std::string richTime(int seconds) {
    return QDateTime(QDate(2026, 12, 16), QTime(10, 0)).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// QBuffer writes straight into `bytes` and has to be open for writing before save. The quality of
// 85 trades detail for size in a JPEG; a PNG stays lossless whatever the number.
QByteArray encoded(const QImage &img, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, 85);
    return bytes;
}

// A bar chart drawn from shapes (the devserver has no fonts).
QByteArray chartPicture() {
    QImage img(960, 540, QImage::Format_RGB32);
    img.fill(QColor(0xFFFFFF));
    QPainter p(&img);
    p.setPen(QPen(QColor(0xEDEDEA), 2));
    // Grid lines at 90, 180, 270, 360 and 450; the last is also the baseline on which the bars
    // stand.
    for (int y = 90; y <= 450; y += 90) p.drawLine(80, y, 900, y);
    const int heights[] = {180, 240, 210, 300, 330, 280, 360};
    // A bar's top is the baseline less its height, since y grows downwards: the tallest, 360,
    // starts at 450 - 360 = 90, on the top grid line. The seventh bar covers x 782 to 852, still
    // inside the grid's right end at 900.
    for (int i = 0; i < 7; ++i) p.fillRect(110 + i * 112, 450 - heights[i], 70, heights[i], QColor(0x2A78D6));
    // The painter has to let go of the image before it is encoded.
    p.end();
    return encoded(img, "PNG");
}

// `hue` is in degrees, 0 to 359, and tints both background and shapes. `model` picks a solid made
// of two faces instead of a circle beside a rectangle.
QByteArray posterPicture(int hue, bool model) {
    QImage img(1280, 720, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(hue, 120, 90));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(hue, 90, 200));
    if (model) {
        const QPointF cube[] = {{640, 200}, {840, 300}, {640, 400}, {440, 300}};
        p.drawPolygon(cube, 4);
        p.setBrush(QColor::fromHsv(hue, 110, 150));
        // Shares the edge from (440, 300) to (640, 400) with the face above; the darker brush is
        // what makes the two read as a solid.
        const QPointF side[] = {{440, 300}, {640, 400}, {640, 560}, {440, 460}};
        p.drawPolygon(side, 4);
    } else {
        p.drawEllipse(QPointF(420, 380), 220, 220);
        p.drawRect(700, 200, 360, 340);
    }
    p.end();
    return encoded(img, "JPEG");
}

QByteArray documentPreview() {
    QImage img(800, 450, QImage::Format_RGB32);
    img.fill(QColor(0xF7F7F5));
    QPainter p(&img);
    p.fillRect(60, 40, 680, 370, Qt::white);
    p.fillRect(100, 80, 300, 28, QColor(0x1E1E1C));
    // Every third line is short, like the end of a paragraph. The last line ends at y 140 + 7 * 30
    // + 12 = 362, inside the white page, which reaches 410.
    for (int i = 0; i < 8; ++i) p.fillRect(100, 140 + i * 30, i % 3 == 2 ? 380 : 600, 12, QColor(0xC3C2B7));
    p.end();
    return encoded(img, "PNG");
}

} // namespace

void DemoRich::setChatBase(const QString &base) { chatBaseSlot() = base; }

// Used for both the workspace list and the answer to opening, so the two describe the same
// conversation.
Json DemoRich::conversation() {
    return Json{{"id", kRichId}, {"type", "dm"}, {"name", "Rich messages"}, {"last_message_at", richTime(600)},
                {"unread_count", 0}};
}

Json DemoRich::messages(qint64 me, const QString &chatBase) {
    const qint64 c = kRichId, bot = 91;
    QString base = chatBase;
    while (base.endsWith(u'/')) base.chop(1);
    const auto file = [&base](const char *name) { return (base + QStringLiteral("/demo/rich/") + QLatin1String(name)).toStdString(); };
    Json out = Json::array();
    // The first message gets 933101, as `add` increments before use. serve() accepts live requests
    // only for ids above this number and up to 933200, so change the two together.
    qint64 id = 933100;
    int t = 0;
    // Each call moves the id by one and the clock by 45 seconds, so the order of the calls is the
    // order of the conversation. A null `rich` leaves the key out altogether, which makes a plain
    // message.
    auto add = [&](qint64 sender, const std::string &body, Json rich) {
        t += 45;
        Json m = {{"id", ++id}, {"conversation_id", c}, {"sender_id", sender}, {"sender_name", sender == me ? "Me" : "Assistant"},
                  {"is_mine", sender == me}, {"body", body}, {"created_at", richTime(t)}};
        if (!rich.is_null()) m["rich"] = std::move(rich);
        out.push_back(m);
    };
    add(me, "Summarise yesterday's sales and prepare the follow-ups, please.", nullptr);
    add(bot, "Summary of yesterday",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "text"}, {"id", "summary"}, {"title", "Sales, 15 December"},
             {"text", "Orders rose **12%** over the week before. The details are in the `weekly-sales` report: "
                      "https://example.com/reports/weekly\n\n- 38 new orders\n- 3 returns"}},
            {{"type", "text"}, {"id", "note"}, {"text", "Two customers asked for a call back; the drafts are below."}}}}});
    std::string body;
    for (int i = 1; i <= 9; ++i) body += "Line " + std::to_string(i) + " of the draft: thank you for your order, it ships on Friday.\n";
    // The three actions differ in what they leave out: the task has no state, the mail's app link
    // and the web link of the third have no label, and one attachment has no size. The order
    // number is a JSON number among string values.
    add(bot, "The follow-ups",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "action"}, {"id", "mail"}, {"kind", "email"}, {"state", "draft"}, {"title", "Reply to Kobe Metal"},
             {"summary", "A draft answer to the delivery question, waiting for your review."},
             {"fields", {{{"label", "Customer"}, {"value", "Kobe Metal Co."}}, {{"label", "Order"}, {"value", 48211}},
                         {{"label", "Amount"}, {"value", "¥1,240,000"}}}},
             {"email", {{"from", "sales@zelto.test"}, {"to", "purchasing@kobe-metal.test"}, {"cc", "aiko@zelto.test"},
                        {"date", "2026-12-16 09:40"}, {"subject", "Re: Delivery of order 48211"}, {"body", body},
                        {"attachments", {{{"name", "quote-48211.pdf"}, {"size", 182340}}, {{"name", "drawing.dxf"}}}}}},
             {"link", {{"url", "https://example.com/mail/drafts/77"}, {"label", "Open the draft"}}},
             {"app_link", {{"url", "zelto://add?c=DEMOCODE42"}}}},
            {{"type", "action"}, {"id", "task"}, {"kind", "task"}, {"title", "Call back Sato Trading"},
             {"summary", "Task created for Aiko, due tomorrow."},
             {"fields", {{{"label", "Assignee"}, {"value", "Aiko Tanaka"}}, {{"label", "Due"}, {"value", "2026-12-17"}}}},
             {"app_link", {{"url", "zelto://tasks/42"}, {"label", "Open task"}}}},
            {{"type", "action"}, {"id", "sns"}, {"kind", "sns"}, {"state", "error"}, {"title", "Post the new catalogue"},
             {"summary", "The network refused the picture size."},
             {"link", {{"url", "https://example.com/sns/queue"}}}}}}});
    // The sizes come both as numbers and as a string, and the archive has neither title, name nor
    // MIME type, so a client has to cope with each form.
    add(bot, "Files and media",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "image"}, {"id", "chart"}, {"title", "Orders per day"}, {"url", file("chart.png")},
             {"alt", "Orders per day"}, {"caption", "Monday to Sunday"}},
            {{"type", "file"}, {"id", "quote"}, {"title", "Quote"}, {"url", file("quote-48211.pdf")},
             {"mime", "application/pdf"}, {"size_bytes", 182340}, {"preview_url", file("quote-preview.png")}},
            {{"type", "file"}, {"id", "price-list"}, {"url", file("price-list.pdf")}, {"name", "price-list.pdf"},
             {"mime", "application/pdf"}, {"size_bytes", "96000"}},
            {{"type", "file"}, {"id", "archive"}, {"url", file("photos.zip")}, {"size_bytes", 5242880}},
            {{"type", "video"}, {"id", "video"}, {"title", "Assembly line"}, {"url", file("line-tour")},
             {"poster_url", file("line-poster.jpg")}, {"caption", "A two-minute tour of line 3"}},
            {{"type", "model3d"}, {"id", "model"}, {"title", "Bracket"}, {"url", file("bracket.glb")},
             {"poster_url", file("bracket-poster.jpg")}, {"caption", "Bracket B-12, revision C"}},
            {{"type", "link"}, {"id", "link"}, {"url", "https://example.com/catalogue/2027"},
             {"title", "Catalogue 2027"}, {"description", "The new catalogue with prices valid from January."}}}}});
    // This payload has no "rev" and its blocks have no ids. The deltas are a number, a numeric
    // string and zero.
    add(bot, "More blocks",
        {{"v", 1}, {"blocks", {
            {{"type", "stats"}, {"title", "This week"}, {"fallback", "Orders 38 · Returns 3 · Revenue ¥4.2M"},
             {"items", {{{"label", "Orders"}, {"value", 38}, {"delta", 12.5}, {"hint", "vs. last week"}},
                        {{"label", "Returns"}, {"value", 3}, {"delta", "-25"}},
                        {{"label", "Revenue"}, {"value", "¥4.2M"}, {"delta", 0}, {"hint", "in yen"}}}}},
            {{"type", "poll"}, {"fallback", "A block type this client does not know"}}}}});
    // The data messages do not pass through `add`, so the clock is moved by hand; all of them
    // share this one time.
    t += 45;
    for (Json &m : dataMessages(id + 1, richTime(t), elapsedSinceFirstOpening(), chatBase)) {
        // Read before the move, which leaves `m` empty. Keeping the last id lets the closing
        // message continue the sequence: 933106 to 933109 here, then 933110.
        id = m["id"].get<qint64>();
        out.push_back(std::move(m));
    }
    add(me, "Thanks!", nullptr);
    return out;
}

// An empty result means the request is not for this conversation, and the caller may try something
// else. The files are answered before the sign-in check, so pictures load without a session.
std::optional<testing_support::FakeResponse> DemoRich::serve(const testing_support::RecordedRequest &request, qint64 me, bool signedIn) {
    const QLatin1String prefix("/demo/rich/");
    if (request.method == QLatin1String("GET") && request.path.startsWith(prefix)) {
        const QString name = request.path.mid(prefix.size());
        testing_support::FakeResponse r;
        if (name == u"chart.png") r.body = chartPicture();
        else if (name == u"quote-preview.png") r.body = documentPreview();
        else if (name == u"line-poster.jpg") r.body = posterPicture(200, false);
        else if (name == u"bracket-poster.jpg") r.body = posterPicture(30, true);
        else if (name == u"line-tour") r.body = QByteArray("\x00\x00\x00\x18" "ftypmp42", 12);
        else r.body = QByteArray("demo file ") + name.toUtf8() + '\n';
        return r;
    }
    if (!signedIn || request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action == u"rich_block_data") {
        // the live chart: fresh numbers on every request, then the end of its live period
        const qint64 messageId = request.formValue(QStringLiteral("message_id")).toLongLong();
        // Refused before liveData() runs, so foreign messages leave no counter behind.
        if (messageId <= 933100 || messageId > 933200) return std::nullopt;
        return testing_support::FakeResponse::json(
            liveData(messageId, request.formValue(QStringLiteral("block_id")), QDateTime::currentSecsSinceEpoch()));
    }
    if (action != u"open_conversation" && action != u"load_older_messages") return std::nullopt;
    if (request.formValue(QStringLiteral("conversation_id")).toLongLong() != kRichId) return std::nullopt;
    // The first answer already holds the whole conversation, so a request for older messages gets
    // an empty list.
    const Json all = action == u"load_older_messages" ? Json::array() : messages(me, chatBaseSlot());
    return testing_support::FakeResponse::json(Json{{"ok", true}, {"conversation", conversation()}, {"messages", all}, {"has_more_history", false}});
}

// Does nothing when the workspace has no conversation list; a second call on the same workspace
// would list the conversation twice.
void DemoRich::addTo(Json &workspace) {
    if (Json *list = bootstrapConversations(workspace)) list->push_back(conversation());
}

} // namespace devserver
