/*
 * Plays a mail service from memory. The constructor fills three mailboxes from the story tables,
 * and answer() passes a request along a chain of handlers until one replies; an empty result means
 * that none knew the path. Mail requests work on box(), the active mailbox, which accounts/switch
 * changes. Its messages are one flat list with the folder as a field, so moving a mail rewrites
 * that field, and later requests name a mail by the uid it took from nextUid. stream() stores mail
 * with an arrival time ahead, and arrived() keeps it out of the folder pages and counts until
 * then.
 */
#include "tools/devserver/demo_mailbox.h"

#include "framework/clock.h"

#include "testing/pdf_fixtures.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QRegularExpression>
#include <QPainter>

#include <algorithm>

namespace devserver {
namespace {

using Json = DemoMailbox::Json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// Folder names are compared as whole strings, capitals included, so a message's folder must be
// spelled exactly like one of these or like a tag's path to be counted there.
const QString kBoxInbox = QStringLiteral("INBOX");
const QString kBoxSent = QStringLiteral("INBOX.Sent");
const QString kBoxDrafts = QStringLiteral("INBOX.Drafts");
const QString kBoxSpam = QStringLiteral("INBOX.spam");
const QString kBoxTrash = QStringLiteral("INBOX.Trash");
const QString kBoxArchive = QStringLiteral("INBOX.Archive");
const QString kBoxClients = QStringLiteral("INBOX.Clientes");
const QString kBoxProjects = QStringLiteral("INBOX.Projetos");

std::string boxText(const QString &t) { return t.toStdString(); }

// The demo account reads outside mailboxes (a free account) when ZELTO_DEMO_MAIL_FREE is 1.
bool demoFree() { return qEnvironmentVariableIntValue("ZELTO_DEMO_MAIL_FREE") == 1; }

// The body must be an object, since the ok flag is written into it; with no argument the reply is
// just that flag.
FakeResponse boxOk(Json body = Json::object()) {
    body["ok"] = true;
    return FakeResponse::json(body);
}

// Refusals share one shape: ok is false, error is the code a program can test, and message is the
// text for a person, which may be empty.
FakeResponse boxRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// Converting to UTC first makes the text end in Z, so the reader needs no knowledge of the
// server's time zone.
QString boxIso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }

// A portrait-like avatar: a head and shoulders on a colour of the address
// (shapes only: the devserver runs without fonts).
QByteArray boxAvatarPng(const QString &address) {
    QImage img(160, 160, QImage::Format_ARGB32_Premultiplied);
    // The hash only spreads addresses over the colours. Lower-casing first gives one address the
    // same colour however it is typed.
    const QByteArray hash = QCryptographicHash::hash(address.toLower().toUtf8(), QCryptographicHash::Md5);
    // The cast to quint8 matters where char is signed: a negative byte would give a negative hue.
    // Byte 128 gives 180 and byte 255 gives 358, so the result stays within the 0 to 359 that
    // fromHsv takes.
    const int hue = int(quint8(hash[0])) * 360 / 256;
    img.fill(QColor::fromHsv(hue, 110, 215));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 30) % 360, 60, 250));
    p.drawEllipse(QRectF(52, 30, 56, 60));
    // This ellipse reaches down to y = 210 on a picture 160 high; the cut-off lower part is what
    // makes it look like shoulders.
    p.drawEllipse(QRectF(22, 100, 116, 110));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// One conversation's template. The texts are UTF-8 literals and have to be read with fromUtf8, as
// several are not Latin-1.
struct BoxStory {
    const char *subject;
    int from;  // index into the people
    // One of the four names that page() starts its tab counts with; a new name here needs a
    // matching entry there.
    const char *tab;
    // Blank lines separate paragraphs: full() turns them into <p> elements and single line breaks
    // into <br>.
    const char *text;
};

// The inbox's conversations; replies go back and forth with the mailbox's owner.
const BoxStory kBoxStories[] = {
    {"Proposta comercial — revisão final", 0, "principal",
     "Olá,\n\nSegue a proposta revisada com os valores que combinamos na reunião de terça. "
     "Se estiver tudo certo, envio para assinatura ainda hoje.\n\nAbraço,\nMariana"},
    {"Planning for the Q3 release", 1, "principal",
     "Hi team,\n\nI put the draft plan for Q3 in the shared folder. Please add your estimates by Friday "
     "so we can lock the scope next Monday.\n\nThanks,\nDaniel"},
    {"会議室の予約について", 2, "principal",
     "お疲れさまです。\n\n来週木曜の定例会議ですが、3階の会議室を14時から押さえました。"
     "参加者が増える場合はご連絡ください。\n\nよろしくお願いします。"},
    {"Invoice #2024-118", 3, "atualizacoes",
     "Dear customer,\n\nYour invoice for the current month is attached. The amount will be charged "
     "to the card on file in five days.\n\nBilling team"},
    {"Your weekly summary", 4, "atualizacoes",
     "This week: 14 new tasks, 9 closed, 3 overdue. Open the board to see the details."},
    {"Spring sale: 30% off every plan", 5, "promocoes",
     "Only this week: every yearly plan is 30% off. Use the code SPRING30 at checkout."},
    {"Ana Lima commented on your post", 6, "social",
     "Ana Lima commented: \"Great photos from the offsite! When is the next one?\""},
    {"Contract renewal for 2025", 7, "principal",
     "Hello,\n\nOur contract ends next month. Could we schedule a call to talk about the renewal "
     "terms and the new support hours?\n\nBest regards,\nRafael"},
    {"Fotos do evento", 8, "principal",
     "Oi!\n\nAs fotos do evento de sábado estão no anexo. Escolhi as melhores para o site."},
    {"Relatório mensal de vendas", 9, "principal",
     "Bom dia,\n\nSegue o relatório mensal. Destaque para a região Sul, que cresceu 18% no período."},
    {"Security alert: new sign-in", 10, "atualizacoes",
     "We noticed a new sign-in to your account from a Windows device. If this was you, there is "
     "nothing to do."},
    {"Webinar invitation: modern email", 5, "promocoes",
     "Join our free webinar next Thursday and learn how teams keep their inbox under control."},
    {"Lunch on Friday?", 11, "principal", "Hey! A few of us are going to the new ramen place on Friday. Want to join?"},
    {"Onboarding checklist", 1, "principal",
     "Hi,\n\nHere is the checklist for the two new colleagues who start on Monday. Could you "
     "prepare their mail accounts?\n\nDaniel"},
    {"Pedido de orçamento", 12, "principal",
     "Prezados,\n\nGostaríamos de receber um orçamento para 40 licenças anuais, com suporte incluído."},
    {"New follower", 6, "social", "Carla Mendes started following you."},
    {"Delivery scheduled for tomorrow", 13, "atualizacoes",
     "Your order will arrive tomorrow between 9:00 and 13:00."},
    {"Design review notes", 14, "principal",
     "Hi,\n\nNotes from today's review are attached. The main open point is the colour of the "
     "warning banners in dark mode."},
    {"出張申請の承認", 2, "principal", "出張申請を承認しました。領収書は帰社後に提出してください。"},
    {"Newsletter — December", 5, "promocoes", "Our December newsletter: new features, tips and the year in review."},
};

// Threads of 1 to 5 messages, so paging and threads both show.
const int kBoxThreadSizes[] = {3, 1, 2, 1, 1, 1, 1, 4, 2, 1, 1, 1, 3, 2, 5, 1, 1, 2, 1, 1};

// A file hung on the first mail of a conversation. fill() copies what the client needs into the
// message; the scan verdict stays here and is looked up again by file name.
struct BoxAttachment {
    int story;  // the story whose first mail carries it
    // Must be unique in the table, because boxAttachmentNamed() finds the entry by this name
    // alone.
    const char *filename;
    const char *mime;
    // The size shown in the message, not the length of what is served: the .exe is listed with
    // 310272 bytes, while boxAttachmentBytes() makes 512.
    qint64 size;
    // "pdf" and "image" choose the generated bytes, "office" allows the converted preview, and an
    // empty text means that no preview is offered.
    const char *preview;
    const char *scan;  // the scan verdict as the service answers it (JSON)
};

// Files of every kind the reader shows: a PDF, an office document (with a
// converted preview), pictures, and files whose scan asks first: a warning
// (macros, an encrypted archive) and a danger (a program named as a PDF,
// which the service sends only with the user's acknowledgement).
const BoxAttachment kBoxAttachments[] = {
    {0, "Proposta_v3.pdf", "application/pdf", 482133, "pdf", R"({"status":"safe","engine":"clamav+rules"})"},
    {0, "Q3-plan.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 91220, "office",
     R"({"status":"warn","engine":"clamav+rules","reasons":[{"code":"macro","detail":"VBA"}]})"},
    {3, "invoice-2024-118.pdf", "application/pdf", 120455, "pdf", R"({"status":"safe","engine":"rules"})"},
    {7, "Contrato_2025.pdf.exe", "application/x-msdownload", 310272, "",
     R"({"status":"danger","engine":"clamav+rules","reasons":[{"code":"double_ext","detail":".pdf.exe"},{"code":"exec_type"}]})"},
    {7, "Contrato_2025.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 233410, "office",
     R"({"status":"safe","engine":"clamav+rules"})"},
    {8, "evento-01.png", "image/png", 1830221, "image", R"({"status":"safe","engine":"clamav+rules"})"},
    {8, "evento-02.png", "image/png", 1622090, "image", R"({"status":"safe","engine":"clamav+rules"})"},
    {9, "Relatorio-vendas.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 233410, "office",
     R"({"status":"safe","engine":"rules"})"},
    {17, "review-notes.zip", "application/zip", 5120330, "",
     R"({"status":"warn","engine":"rules","reasons":[{"code":"archive_encrypted","where":"notes/private.zip"}],"entryCount":45,)"
     R"("entries":[{"name":"notes/summary.txt","size":1200},{"name":"notes/banners.png","size":88000},{"name":"notes/private.zip","encrypted":true,"size":40960}]})"},
};

// The result points into the static table, so it stays valid for the whole run; null means that no
// entry has this name.
const BoxAttachment *boxAttachmentNamed(const QString &filename) {
    for (const BoxAttachment &a : kBoxAttachments)
        if (filename == QString::fromUtf8(a.filename)) return &a;
    return nullptr;
}

// The bytes of a demo attachment: a page per PDF, a picture, or a small stand-in of its kind.
QByteArray boxAttachmentBytes(const BoxAttachment &a);

// The HTML bodies of some stories, by their index; "{img}" is the pictures' address.
QString boxNewsletterHtml() {
    // The "{img}" marks stay in the stored HTML and are replaced by full(), because the pictures'
    // address depends on the host the request came in on.
    QString html = QStringLiteral(
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f4f1ea\"><tr><td align=\"center\">"
        "<table width=\"560\" cellpadding=\"16\" cellspacing=\"0\" style=\"background:#ffffff; font-family: inherit;\">"
        "<tr><td><img src=\"{img}/banner.png\" width=\"528\" height=\"176\" alt=\"December at Shopline\"></td></tr>"
        "<tr><td><h1 style=\"color:#1f3b57\">The year in review</h1>"
        "<p>Thank you for a wonderful year. Here is what changed, what is coming and a few tips from the team.</p></td></tr>");
    static const char *const kSections[][2] = {
        {"New: shared carts", "Plan a purchase together: everyone on the team can add to one cart and the owner pays once."},
        {"Faster delivery in the north", "Our new warehouse cuts delivery times by a day for most addresses north of the river."},
        {"Gift cards for teams", "Send a gift card to a whole department in one go, with a message for each person."},
        {"Tip: saved searches", "Save a search and we will tell you when a matching product comes back in stock."},
        {"Tip: quiet hours", "Choose the hours when we may send you mail; nothing arrives outside them."},
        {"Coming in January", "A new app for tablets, invoices in more languages and a dark theme for the web shop."},
    };
    // Numbers the sections from 1 to 6, and with them the product pictures and the article links.
    int n = 0;
    for (const auto &section : kSections) {
        ++n;
        // The first arg() fills both places of %1. The second call then fills %2 and %3 in a
        // single pass, so a percent mark inside a heading would not be taken for a place in the
        // text.
        html += QStringLiteral("<tr><td><table cellpadding=\"8\"><tr><td width=\"120\" valign=\"top\">"
                               "<img src=\"{img}/product-%1.png\" width=\"110\" height=\"110\"></td><td valign=\"top\">"
                               "<h3 style=\"color:#1f3b57; margin:0\">%2</h3><p>%3</p>"
                               "<p><a href=\"https://shop.example/news/%1\">Read more</a></p></td></tr></table></td></tr>")
                    .arg(n)
                    .arg(QString::fromUtf8(section[0]), QString::fromUtf8(section[1]));
    }
    // The closing rows bring content that a reader has to handle separately: a background picture
    // set in CSS, a quotation, preformatted text with CRLF line ends, a mailto link with a subject
    // and a picture of one pixel.
    html += QStringLiteral(
        "<tr><td style=\"background-image:url('{img}/texture.png')\"><blockquote>“The shared cart saved our office a "
        "morning every week.” — a customer in Osaka</blockquote></td></tr>"
        "<tr><td><pre>Opening hours over the holidays\r\nDec 24-26  closed\r\nDec 27-30  10:00-16:00\r\nJan 2      as usual</pre>"
        "<p style=\"color:#777; font-size:12px\">You receive this because you subscribed at shop.example. "
        "<a href=\"https://shop.example/unsubscribe\">Unsubscribe</a> · <a href=\"mailto:help@shop.example?subject=Newsletter\">Write to us</a></p>"
        "<img src=\"{img}/pixel.png\" width=\"1\" height=\"1\"></td></tr></table></td></tr></table>");
    return html;
}

// Covers a telephone link and a one-pixel picture in a short mail without tables around it.
QString boxSaleHtml() {
    return QStringLiteral(
        "<div style=\"font-family: inherit;\"><img src=\"{img}/sale.png\" width=\"480\" height=\"160\" alt=\"Spring sale\">"
        "<h2 style=\"color:#b3261e\">30% off every yearly plan</h2>"
        "<p>Only this week: use the code <b>SPRING30</b> at checkout.</p>"
        "<p><a href=\"https://shop.example/plans\">See the plans</a> or call us at <a href=\"tel:+81312345678\">03-1234-5678</a>.</p>"
        "<img src=\"{img}/pixel.png\" width=\"1\" height=\"1\"></div>");
}

// A plain conversation mail with a picture between its paragraphs, used for the story that also
// carries the archive attachment.
QString boxReviewHtml() {
    return QStringLiteral(
        "<p>Hi,</p><p>Notes from today's review are attached. The main open point is the colour of the warning banners "
        "in dark mode:</p><p><img src=\"{img}/banners.png\" width=\"360\" height=\"120\"></p>"
        "<blockquote>Warnings must stay readable on the dark surface; the amber we use now is too light.</blockquote>"
        "<p>Kenji</p>");
}

// A picture for the demo's HTML mails: shapes only (the devserver runs without fonts).
QByteArray boxPicturePng(const QString &name) {
    // The sizes repeat the width and height in the HTML bodies above, so the pictures are shown
    // unscaled. A name not listed here, such as product-3, gets the 110 by 110 square.
    QSize size(110, 110);
    if (name == QLatin1String("banner")) size = QSize(528, 176);
    else if (name == QLatin1String("sale")) size = QSize(480, 160);
    else if (name == QLatin1String("banners")) size = QSize(360, 120);
    else if (name == QLatin1String("texture")) size = QSize(64, 64);
    else if (name == QLatin1String("pixel")) size = QSize(1, 1);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // The hue comes from the name, so the pictures of one mail tend to differ without a table of
    // colours.
    const int hue = int(qHash(name) % 360);
    img.fill(QColor::fromHsv(hue, 70, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (name == QLatin1String("banners")) {
        const QColor bands[] = {QColor(0x1f, 0x1f, 0x1f), QColor(0xf9, 0xab, 0x00), QColor(0xfd, 0xd6, 0x63)};
        // The bands start at x = 12, 128 and 244 and are 104 wide, so the last one ends at 348 and
        // leaves the same margin of 12 on the right of the 360 wide picture.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bands[i]);
            p.drawRoundedRect(QRectF(12 + i * 116, 20, 104, 80), 10, 10);
        }
    } else if (size.width() > 64) {
        // The shapes are placed as fractions of the size, so one drawing serves the banner, the
        // sale picture and the squares. The texture (64 wide) and the pixel do not come here and
        // keep their plain fill.
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv(hue, 120, 200));
        g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 90, 250));
        p.setBrush(g);
        p.drawRect(img.rect());
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QRectF(size.width() * 0.08, size.height() * 0.2, size.height() * 0.6, size.height() * 0.6));
        p.drawRoundedRect(QRectF(size.width() * 0.45, size.height() * 0.3, size.width() * 0.45, size.height() * 0.12), 6, 6);
        p.drawRoundedRect(QRectF(size.width() * 0.45, size.height() * 0.55, size.width() * 0.3, size.height() * 0.1), 6, 6);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The content is generated at each request from the preview kind first and the file name second;
// the order matters only in that a file with a preview of its own never reaches the tests on its
// ending.
QByteArray boxAttachmentBytes(const BoxAttachment &a) {
    const QString name = QString::fromUtf8(a.filename);
    if (QLatin1String(a.preview) == QLatin1String("pdf")) return testing_support::makePdf(3);
    // The digit 2 tells the two event pictures apart: evento-02.png gets the sale drawing,
    // evento-01.png the banner.
    if (QLatin1String(a.preview) == QLatin1String("image")) return boxPicturePng(name.contains(QLatin1Char('2')) ? QStringLiteral("sale") : QStringLiteral("banner"));
    // The two letters that open a Windows program followed by 510 zero bytes: 512 bytes that have
    // the type's mark and no code.
    if (name.endsWith(QLatin1String(".exe"))) return QByteArray("MZ") + QByteArray(510, '\0');
    return QByteArray("PK\x03\x04") + QByteArray(60, '\0');  // an office document or an archive
}

// `what` is the last part of the path: scan, preview, or anything else for the file itself. The
// record comes from the message and names the file; the verdict and the kind come from the table.
std::optional<FakeResponse> boxAttachmentAnswer(const QString &what, const Json &record, const RecordedRequest &request) {
    const BoxAttachment *a = boxAttachmentNamed(QString::fromStdString(record.value("filename", std::string())));
    if (!a) return boxRefusal(404, "not_found", "No such attachment.");
    // The verdict is given before the question of danger is asked, so the client can show the
    // reasons and then ask the user.
    if (what == QLatin1String("scan")) return boxOk(Json{{"scan", Json::parse(a->scan)}});
    if (what == QLatin1String("preview")) {
        // Only office files have a converted preview. PDFs and pictures get the 415 as well, since
        // their own bytes are what the client can show.
        if (QLatin1String(a->preview) != QLatin1String("office")) return boxRefusal(415, "no_preview", "");
        return FakeResponse::text(testing_support::makePdf(2), 200, "application/pdf");
    }
    // A dangerous file goes out only once the user acknowledged the risk.
    const bool danger = Json::parse(a->scan).value("status", std::string()) == "danger";
    // A request without ack=1 gets 403 with ack_required; the same request with it gets the file.
    // A warning does not stop the download here, only a danger does.
    if (danger && request.queryValue(QStringLiteral("ack")) != QLatin1String("1"))
        return boxRefusal(403, "ack_required", "This file needs your confirmation.");
    return FakeResponse::text(boxAttachmentBytes(*a), 200, a->mime);
}


} // namespace

std::optional<FakeResponse> DemoMailbox::picture(const RecordedRequest &request) {
    // The name may hold lower-case letters, digits and hyphens and no slash, and a name that
    // boxPicturePng() does not know still gets a picture rather than a 404.
    static const QRegularExpression path(QStringLiteral("^/demo-images/([a-z0-9-]+)\\.png$"));
    const QRegularExpressionMatch m = path.match(request.path);
    if (request.method != QLatin1String("GET") || !m.hasMatch()) return std::nullopt;
    return FakeResponse::text(boxPicturePng(m.captured(1)), 200, "image/png");
}

// The people must be in place before fill(), which looks senders up by index. The times of the
// seeded mails are counted back from `now`, so the demo looks recent whenever it is started.
DemoMailbox::DemoMailbox(const QDateTime &now) : now_(now) {
    // The order is part of the data: BoxStory::from and the person numbers in fill() index this
    // list from 0 to 14. Add new people at the end, or the stories change their senders.
    people_ = {{QStringLiteral("Mariana Costa"), QStringLiteral("mariana.costa@cliente.com.br")},
               {QStringLiteral("Daniel Park"), QStringLiteral("daniel.park@zelto.test")},
               {QStringLiteral("佐藤 美咲"), QStringLiteral("misaki.sato@zelto.test")},
               {QStringLiteral("Billing"), QStringLiteral("billing@cloudhost.example")},
               {QStringLiteral("Task board"), QStringLiteral("noreply@tasks.zelto.test")},
               {QStringLiteral("Shopline (via Newsletter)"), QStringLiteral("news@shopline.example")},
               {QStringLiteral("Social network"), QStringLiteral("notify@social.example")},
               {QStringLiteral("Rafael Oliveira"), QStringLiteral("rafael@fornecedor.com")},
               {QStringLiteral("Beatriz Santos"), QStringLiteral("beatriz.santos@zelto.test")},
               {QStringLiteral("Lucas Pereira"), QStringLiteral("lucas.pereira@zelto.test")},
               {QStringLiteral("Account security"), QStringLiteral("security@zelto.test")},
               {QStringLiteral("Sofia Reyes"), QStringLiteral("sofia.reyes@zelto.test")},
               {QStringLiteral("Compras Nordeste"), QStringLiteral("compras@nordeste.com.br")},
               {QStringLiteral("Parcel service"), QStringLiteral("tracking@parcel.example")},
               {QStringLiteral("Kenji Watanabe"), QStringLiteral("kenji.watanabe@zelto.test")}};
    seedContacts();
    seedCalendar(now.date());

    // The main mailbox. accountsAnswer() names the same address as the one that cannot be removed,
    // so the two have to change together.
    Box &main = boxes_[QStringLiteral("demo@zelto.test")];
    main.email = QStringLiteral("demo@zelto.test");
    main.name = QStringLiteral("Demo User");
    main.initials = QStringLiteral("DU");
    main.imapHost = QStringLiteral("imap.zelto.test");
    main.used = 8'690'000'000;  // 86% of the plan: the storage box warns
    main.limit = 10'000'000'000;
    fill(main, now, true);
    seedFolders(main, now);

    Box &team = boxes_[QStringLiteral("support@zelto.test")];
    team.email = QStringLiteral("support@zelto.test");
    team.name = QStringLiteral("ZELTO Support");
    team.initials = QStringLiteral("ZS");
    team.imapHost = QStringLiteral("imap.zelto.test");
    team.used = 1'250'000'000;
    team.limit = 5'000'000'000;
    // The last argument is false for the linked mailboxes: they get a single round of stories,
    // with no attachments and without the mails of the other folders.
    fill(team, now, false);
    seedFolders(team, now);

    // A shared archive linked read-only: its mails can be read and forwarded, not answered.
    Box &archive = boxes_[QStringLiteral("archive@zelto.test")];
    archive.email = QStringLiteral("archive@zelto.test");
    archive.name = QStringLiteral("Sales archive");
    archive.initials = QStringLiteral("SA");
    archive.imapHost = QStringLiteral("imap.zelto.test");
    archive.readOnly = true;
    archive.used = 420'000'000;
    archive.limit = 5'000'000'000;
    fill(archive, now, false);
    seedFolders(archive, now);

    // The reference is read after two more mailboxes were added, so boxes_ has to be a container
    // whose insertions keep references to its elements valid.
    active_ = main.email;
}

// Writes the mailbox's conversations from the story table, and for the main mailbox also some
// mails in the other folders. One round gives 20 conversations with 35 messages, 25 in the inbox
// and 10 in Sent; the five rounds of the main mailbox give 175, with 125 of them in the inbox.
void DemoMailbox::fill(Box &b, const QDateTime &now, bool main) {
    auto add = [&b](Message m) {
        // The uid is set here and nowhere else in fill(), so the numbers rise in the order of
        // adding. That is not the order of dates, which page() sorts by.
        m.uid = b.nextUid++;
        b.messages.push_back(std::move(m));
        return &b.messages.back();
    };
    // Conversations from the newest back; for the second mailbox fewer of them.
    QDateTime at = now.addSecs(-12 * 60);
    int number = 0;
    // At the default page size of 50, the 125 inbox mails of five rounds make three pages, the
    // last with 25.
    const int rounds = main ? 5 : 1;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < std::size(kBoxStories); ++i) {
            const BoxStory &story = kBoxStories[i];
            const auto &[fromName, fromAddr] = people_[size_t(story.from)];
            // The round shifts the table, so a story has a different length each time it can: the
            // first story has 3 messages in round 0, 1 in round 1 and 2 in round 2.
            const int size = kBoxThreadSizes[(i + size_t(round)) % std::size(kBoxThreadSizes)];
            // The number runs on over the rounds, so the same story in two rounds has two keys,
            // for instance t1 and t21.
            const QString key = QStringLiteral("t%1").arg(++number);
            static const char *const kLeads[] = {"", "Follow-up: ", "Reminder: ", "Update: ", "FYI: "};
            // The lead keeps the rounds apart for the thread request too, which compares subjects:
            // it strips Re: and Fwd: but not these words, so "Follow-up: Lunch on Friday?" does
            // not join "Lunch on Friday?".
            const QString subject = QString::fromLatin1(kLeads[round % 5]) + QString::fromUtf8(story.subject);
            // k counts how many messages follow in the conversation, so the loop runs from the
            // oldest (size - 1) to the newest (0).
            for (int k = size - 1; k >= 0; --k) {
                Message m;
                m.threadKey = key;
                m.subject = k == size - 1 ? subject : QStringLiteral("Re: ") + subject;
                // With three messages, k = 2 is the other person's opening mail, k = 1 the owner's
                // reply and k = 0 the other person's answer. In a conversation of two the owner
                // has the last word.
                const bool mine = (size - 1 - k) % 2 == 1;  // every other message is the owner's reply
                m.folder = mine ? kBoxSent : kBoxInbox;
                m.fromName = mine ? b.name : fromName;
                m.fromAddr = mine ? b.email : fromAddr;
                m.toName = mine ? fromName : b.name;
                m.toAddr = mine ? fromAddr : b.email;
                // Messages of a conversation lie three hours apart and the newest is at `at`; in
                // one of three the first mail is six hours older.
                m.date = at.addSecs(-qint64(k) * 3 * 3600);
                m.tab = QString::fromLatin1(story.tab);
                // Unread mails are the newest of the stories 0, 3, 6, 9, 12, 15 and 18 in the
                // first round. That gives principal four, social two, atualizacoes one and
                // promocoes none, so both filled and empty tab counts show.
                m.unread = !mine && round == 0 && i % 3 == 0 && k == 0;
                // The newest message of the stories 0, 7 and 14 gets the star, whether it lies in
                // the inbox or is the owner's reply in Sent.
                m.flagged = i % 7 == 0 && k == 0;
                m.text = QString::fromUtf8(story.text);
                if (!mine && k == size - 1) {
                    // The numbers are positions in kBoxStories: the newsletter, the sale, the
                    // design review and the weekly summary. Inserting a story before them moves
                    // the bodies to other mails.
                    if (i == 19) m.html = boxNewsletterHtml();
                    else if (i == 5) m.html = boxSaleHtml();
                    else if (i == 17) m.html = boxReviewHtml();
                    else if (i == 4) m.plain = true;
                }
                if (k == size - 1 && !mine && main) {
                    // Counted up before use, so the first file is part 2 and the second part 3;
                    // number 1 is left free, as the text commonly takes it in a mail with
                    // attachments. Attachment requests name the file by this number.
                    int part = 1;
                    for (const BoxAttachment &a : kBoxAttachments)
                        if (size_t(a.story) == i)
                            m.attachments.push_back(Json{{"part", std::to_string(++part)}, {"filename", a.filename}, {"size", a.size},
                                                         {"mimeType", a.mime}, {"previewKind", a.preview}});
                }
                add(std::move(m));
            }
            // Conversations are 5 to 15 hours apart: 5 after the first story, 12 after the second,
            // 8 after the third. A round covers 198 hours, so five of them reach back about six
            // weeks.
            at = at.addSecs(-qint64(5 + (i * 7) % 11) * 3600);
        }
    }
    // The second and third mailbox end here, with their inbox and Sent only.
    if (!main) return;
    // The other folders.
    auto single = [&](const QString &folder, const QString &subject, int person, const QString &text, qint64 daysAgo) {
        // For a draft the owner is the sender and the person the recipient; in the other folders
        // it is the other way round.
        Message m;
        m.folder = folder;
        m.subject = subject;
        const auto &[name, addr] = people_[size_t(person)];
        const bool draft = folder == kBoxDrafts;
        m.fromName = draft ? b.name : name;
        m.fromAddr = draft ? b.email : addr;
        m.toName = draft ? name : b.name;
        m.toAddr = draft ? addr : b.email;
        // The person's number also moves the time, so mails of the same day do not fall together:
        // person 2 with 0 days gives three hours ago.
        m.date = now.addDays(-daysAgo).addSecs(-3600 * (person + 1));
        m.text = text;
        // Read before add() takes the number, so the key carries the uid that this very message is
        // about to get.
        m.threadKey = QStringLiteral("f%1").arg(b.nextUid);
        add(std::move(m));
    };
    single(kBoxDrafts, QStringLiteral("Agenda for the offsite"), 1, QStringLiteral("Day 1: strategy. Day 2: workshops and dinner."), 1);
    single(kBoxDrafts, QStringLiteral("Resposta ao pedido de orçamento"), 12, QStringLiteral("Prezados, segue nossa proposta para as 40 licenças…"), 3);
    // A draft written in the composer: styles, both kinds of list and a link.
    single(kBoxDrafts, QStringLiteral("Launch plan for the mobile app"), 2,
           QStringLiteral("Hi,\nthe launch plan is ready; the dates are on the project page."), 0);
    // This changes the message added by the call just before, so nothing may be added in between.
    b.messages.back().html = QStringLiteral(
        "Hi,<br>the <b>launch plan</b> is <i>ready</i> and <u>approved</u>; the dates are on "
        "<a href=\"https://zelto.test/projects/mobile\">the project page</a>.<br><br>What is left:"
        "<ul><li>store screenshots</li><li><b>press kit</b></li></ul>Order of the day:"
        "<ol><li>final review</li><li>sign-off</li><li>release</li></ol>Thanks!");
    single(kBoxSpam, QStringLiteral("You have won a prize!!!"), 5, QStringLiteral("Click here to claim your prize."), 2);
    single(kBoxSpam, QStringLiteral("Urgent: verify your account"), 10, QStringLiteral("Your account will be closed unless you verify it now."), 6);
    single(kBoxTrash, QStringLiteral("Old meeting notes"), 9, QStringLiteral("Notes from the March meeting."), 20);
    single(kBoxArchive, QStringLiteral("Welcome to ZELTO"), 1, QStringLiteral("Welcome aboard! Here is what to do in your first week."), 90);
    single(kBoxClients, QStringLiteral("Kick-off with Cliente Sul"), 0, QStringLiteral("Minutes of the kick-off meeting."), 12);
    single(kBoxClients, QStringLiteral("Signed contract"), 7, QStringLiteral("The signed contract is attached."), 30);
    single(kBoxProjects, QStringLiteral("Roadmap 2025"), 14, QStringLiteral("The first version of the 2025 roadmap."), 8);
}

// The active mailbox's identity together with the addresses the client can switch to. The
// read-only ones are listed a second time, so the client can hide answering there.
DemoMailbox::Json DemoMailbox::me() const {
    const Box &b = box();
    Json accounts = Json::array();
    Json readOnly = Json::array();
    // boxText() gives UTF-8, which is what the JSON library expects of its strings.
    for (const auto &[email, other] : boxes_) {
        accounts.push_back(boxText(email));
        if (other.readOnly) readOnly.push_back(boxText(email));
    }
    return Json{{"email", boxText(b.email)},
                {"displayName", boxText(b.name)},
                {"initials", boxText(b.initials)},
                {"accounts", accounts},
                {"activeAccount", boxText(b.email)},
                {"readOnlyAccounts", readOnly},
                {"aiEnabled", true},
                {"chatEnabled", true},
                {"free", demoFree()},
                {"hasAvatar", false}};
}

// An empty folder matches any folder. The result points into the mailbox's list, so it must not be
// used after a message was added or erased. Mail that is still on its way counts as not found.
DemoMailbox::Message *DemoMailbox::find(qint64 uid, const QString &folder) {
    for (Message &m : box().messages)
        if (m.uid == uid && (folder.isEmpty() || m.folder == folder) && arrived(m)) return &m;
    return nullptr;
}

// A message without an arrival time is there from the start. The others are compared with the
// clock at each call, so they appear without a timer or any change to the list.
bool DemoMailbox::arrived(const Message &m) const {
    return !m.arrives.isValid() || m.arrives <= framework::Clock::I().wallNow();
}

// Prepares one new mail per connection and announces it as a server-sent event. The message is
// stored at once with its arrival 40 seconds ahead, the same time after which the event goes out,
// so the event and the lists agree.
FakeResponse DemoMailbox::stream() {
    using std::chrono::milliseconds;
    // Counted over the whole run and not per mailbox; the number picks the story and decides about
    // the sync event.
    const int connection = ++streams_;
    static const BoxStory kArrivals[] = {
        {"Quick question about the proposal", 0, "principal", "Hi! Do you have five minutes today to go over the last page?"},
        {"Build 2.4 is ready for testing", 1, "principal", "The new build is on the test server. Please try the mail flows."},
        {"Your parcel is on its way", 13, "atualizacoes", "Your order left the warehouse and arrives tomorrow."},
        {"明日の打ち合わせ", 2, "principal", "明日10時からの打ち合わせ、資料を共有しました。"},
    };
    // Connections are counted from 1, so the first gets story 0, the fourth story 3 and the fifth
    // story 0 again.
    const BoxStory &story = kArrivals[size_t(connection - 1) % std::size(kArrivals)];
    const auto &[name, addr] = people_[size_t(story.from)];
    const QDateTime arrives = framework::Clock::I().wallNow().addSecs(40);
    Box &b = box();
    Message m;
    // The uid is taken when the connection opens, so a draft saved during the wait gets a later
    // number and cannot collide with it.
    m.uid = b.nextUid++;
    m.folder = kBoxInbox;
    m.threadKey = QStringLiteral("n%1").arg(m.uid);
    m.subject = QString::fromUtf8(story.subject);
    m.fromName = name;
    m.fromAddr = addr;
    m.toName = b.name;
    m.toAddr = b.email;
    m.date = arrives;
    m.unread = true;
    m.tab = QString::fromLatin1(story.tab);
    m.text = QString::fromUtf8(story.text);
    m.arrives = arrives;
    // A copy goes into the list, as the message itself is still needed for the event's row.
    b.messages.push_back(m);
    // Starts at 1 for the new mail: its arrival lies ahead, so arrived() leaves it out of the loop
    // and it is not counted twice.
    int unread = 1;
    for (const Message &other : b.messages) unread += other.folder == kBoxInbox && other.unread && arrived(other) ? 1 : 0;
    const Json event{{"messages", Json::array({row(m)})}, {"inboxUnread", unread}};
    FakeResponse reply;
    // A line that starts with a colon is a comment in this format. Clients ignore it, but it lets
    // the reply begin before the first event is due.
    reply.sse.push_back({": open\n\n", milliseconds(0)});
    // Each third connection also sends a sync event, halfway: 20 seconds before it and 20 after it
    // keep the new mail at the 40 seconds of its arrival.
    if (connection % 3 == 0) reply.sse.push_back({"event: sync\ndata: {}\n\n", milliseconds(20000)});
    reply.sse.push_back({"event: new\ndata: " + QByteArray::fromStdString(event.dump()) + "\n\n",
                         milliseconds(connection % 3 == 0 ? 20000 : 40000)});
    // The stream ends after the mail, so a client that connects again gets the next story.
    reply.closeAfterSse = true;
    return reply;
}

// Splits a recipient line as typed in the composer. The first recipient fills the name and address
// that the lists show, while the complete line and the list of addresses are kept for the reader.
void DemoMailbox::setRecipients(Message &m, const QString &line) {
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        // A comma between quotes belongs to a name: "Sales, North" with its address stays one
        // recipient. The quotes themselves remain in the part and are dropped by the pattern
        // below.
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            // Empty parts are skipped, so a doubled comma or one at the end adds no recipient.
            if (!current.trimmed().isEmpty()) parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty()) parts << current.trimmed();
    // Matches a name, quoted or not, followed by an address in angle brackets. A part that does
    // not match is taken as a bare address.
    static const QRegularExpression named(QStringLiteral(R"re(^"?([^"<]*?)"?\s*<([^>]+)>$)re"));
    // A draft saved again comes through here with its old recipients, which have to go before the
    // new ones are read.
    m.toName.clear();
    m.toAddr.clear();
    m.toAll.clear();
    for (const QString &part : parts) {
        const QRegularExpressionMatch match = named.match(part);
        const QString address = match.hasMatch() ? match.captured(2).trimmed() : part;
        // toAll is still empty only for the first recipient. A bare address leaves the name empty,
        // and full() then shows the address alone.
        if (m.toAll.isEmpty()) {
            m.toName = match.hasMatch() ? match.captured(1).trimmed() : QString();
            m.toAddr = address;
        }
        m.toAll << address;
    }
    m.toLine = line.trimmed();
    // Never below 1, so a draft without a recipient has the count 1 with an empty address.
    m.toCount = std::max<int>(1, int(parts.size()));
}

// The short form of a message for lists, searches and the new mail event; full() gives the body
// and the attachments.
DemoMailbox::Json DemoMailbox::row(const Message &m) const {
    // Line breaks and runs of spaces become single spaces before the cut, so the 120 characters
    // are spent on text. The ellipsis comes on top of them.
    QString snippet = m.text.simplified();
    if (snippet.size() > 120) snippet = snippet.left(120) + QStringLiteral("…");
    Json r{{"uid", m.uid},
           {"subject", boxText(m.subject)},
           {"snippet", boxText(snippet)},
           {"threadKey", boxText(m.threadKey)},
           {"fromName", boxText(m.fromName)},
           {"fromAddr", boxText(m.fromAddr)},
           {"toName", boxText(m.toName)},
           {"toAddr", boxText(m.toAddr)},
           {"toCount", m.toCount},
           {"date", boxText(boxIso(m.date))},
           {"unread", m.unread},
           {"flagged", m.flagged},
           {"hasAttachments", !m.attachments.empty()},
           {"folder", boxText(m.folder)}};
    // The key is left out for other folders, so the client has to test whether it is there.
    if (m.folder == kBoxSent) r["__sent"] = true;
    return r;
}

// The complete message for the reader. The recipient line is the one typed in the composer if
// there is one; seeded mails have none, and theirs is put together from name and address.
DemoMailbox::Json DemoMailbox::full(const Message &m, const QString &pictures) const {
    const QString to = !m.toLine.isEmpty() ? m.toLine
                       : m.toName.isEmpty() ? m.toAddr
                                            : QStringLiteral("%1 <%2>").arg(m.toName, m.toAddr);
    Json recipients = Json::array();
    // Seeded mails have no list of recipients, so their single address stands in for it.
    for (const QString &address : m.toAll.isEmpty() ? QStringList{m.toAddr} : m.toAll) recipients.push_back(boxText(address));
    QString html;
    // replace() changes the string it is called on, so it works on a copy and the stored body
    // keeps its marks. Without an HTML body the text is turned into paragraphs, escaped before the
    // <br> tags go in, as the other order would escape them too. A plain mail gets an empty html,
    // and the client has to show the text.
    if (!m.html.isEmpty()) html = QString(m.html).replace(QLatin1String("{img}"), pictures);
    else if (!m.plain)
        for (const QString &para : m.text.split(QStringLiteral("\n\n")))
            html += QStringLiteral("<p>%1</p>").arg(para.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    return Json{{"uid", m.uid},
                {"folder", boxText(m.folder)},
                {"subject", boxText(m.subject)},
                {"fromName", boxText(m.fromName)},
                {"fromAddr", boxText(m.fromAddr)},
                {"to", boxText(to)},
                {"cc", ""},
                {"bcc", ""},
                {"replyTo", ""},
                {"allRecipients", recipients},
                {"flagged", m.flagged},
                {"date", boxText(boxIso(m.date))},
                {"html", boxText(html)},
                {"text", boxText(m.text)},
                {"attachments", m.attachments}};
}

// One page of a folder, newest first. It keeps pointers into the message list, which is fine as
// long as nothing is added or erased before the rows are built.
DemoMailbox::Json DemoMailbox::page(const RecordedRequest &request) {
    const QString folder = request.queryValue(QStringLiteral("folder")).isEmpty() ? kBoxInbox : request.queryValue(QStringLiteral("folder"));
    // Tabs exist in the inbox only; for another folder the parameter is dropped, or the filter
    // would hide mails.
    const QString tab = folder == kBoxInbox ? request.queryValue(QStringLiteral("tab")) : QString();
    const int pageNo = std::max(1, request.queryValue(QStringLiteral("page")).toInt());
    int size = request.queryValue(QStringLiteral("size")).toInt();
    // A missing or unreadable number reads as 0 and gets the default of 50, and so does one above
    // 200, rather than being cut to 200.
    if (size < 1 || size > 200) size = 50;
    std::vector<const Message *> all;
    Json tabCounts = Json::object();
    // Set to 0 first, so that a tab without unread mail is in the reply as well.
    for (const char *t : {"principal", "promocoes", "social", "atualizacoes"}) tabCounts[t] = 0;
    qint64 folderTotal = 0;
    for (const Message &m : box().messages) {
        if (m.folder != folder || !arrived(m)) continue;
        ++folderTotal;
        // Counted before the tab filter, so the numbers of the other tabs stay right while one tab
        // is shown.
        if (folder == kBoxInbox && m.unread) tabCounts[boxText(m.tab)] = tabCounts[boxText(m.tab)].get<int>() + 1;
        if (tab.isEmpty() || m.tab == tab) all.push_back(&m);
    }
    // Mails of the same second keep their order in the list, so a mail does not change pages
    // between two requests.
    std::stable_sort(all.begin(), all.end(), [](const Message *a, const Message *b) { return a->date > b->date; });
    Json rows = Json::array();
    // Page 3 with 50 a page starts at index 100. A page past the end gives no rows, but still the
    // totals.
    for (size_t i = size_t(pageNo - 1) * size_t(size); i < all.size() && rows.size() < size_t(size); ++i) rows.push_back(row(*all[i]));
    // total counts the mails after the tab filter and is what paging needs; folderTotal counts the
    // whole folder.
    Json reply{{"ok", true},   {"messages", rows}, {"total", qint64(all.size())}, {"page", pageNo},
               {"size", size}, {"folderTotal", folderTotal}};
    if (folder == kBoxInbox) reply["counts"] = tabCounts;
    return reply;
}

// Unread mails per folder, for the fixed folders and the mailbox's own tags.
DemoMailbox::Json DemoMailbox::counts() const {
    Json counts = Json::object();
    // The entries are made before the counting, so empty folders are listed with 0; the loop below
    // skips messages whose folder has no entry.
    for (const QString &f : {kBoxInbox, kBoxSent, kBoxDrafts, kBoxSpam, kBoxTrash, kBoxArchive}) counts[boxText(f)] = Json{{"unread", 0}};
    for (const Json &tag : box().tags.tags()) counts[tag.value("path", std::string())] = Json{{"unread", 0}};
    for (const Message &m : box().messages)
        if (m.unread && arrived(m) && counts.contains(boxText(m.folder)))
            counts[boxText(m.folder)]["unread"] = counts[boxText(m.folder)]["unread"].get<int>() + 1;
    return Json{{"ok", true}, {"counts", counts}};
}

DemoMailbox::Json DemoMailbox::folders() const {
    Json tags = Json::array();
    // The tag is taken by value, so the counts are added to the copy and not to the stored tag.
    // They are worked out anew at each request, and nothing has to be kept up to date when mail
    // moves.
    for (Json tag : box().tags.tags()) {
        const QString path = QString::fromStdString(tag.value("path", std::string()));
        int count = 0, unread = 0;
        for (const Message &m : box().messages)
            if (m.folder == path && arrived(m)) {
                ++count;
                unread += m.unread ? 1 : 0;
            }
        tag["count"] = count;
        tag["unread"] = unread;
        tags.push_back(std::move(tag));
    }
    return Json{{"ok", true},
                {"tags", tags},
                {"palette", Json::array({"#1a73e8", "#188038", "#d93025", "#f9ab00", "#9334e6", "#5f6368"})}};
}

// Does one operation on one mail and tells whether it happened. False stands for an unknown mail,
// an unknown operation and a move without a destination, and the request then gets a 404.
bool DemoMailbox::act(qint64 uid, const QString &op, const QString &folder, const QString &dest) {
    Message *m = find(uid, folder);
    if (!m) return false;
    if (op == QLatin1String("read")) m->unread = false;
    else if (op == QLatin1String("unread")) m->unread = true;
    else if (op == QLatin1String("star")) m->flagged = true;
    else if (op == QLatin1String("unstar")) m->flagged = false;
    else if (op == QLatin1String("trash")) {
        // Trashing a mail that is already in the trash deletes it for good; from another folder it
        // only moves there.
        if (m->folder == kBoxTrash) {
            // The uid is copied first because m points into the list that erase_if rearranges;
            // reading it through m during the pass could give another message's number.
            const qint64 gone = m->uid;
            std::erase_if(box().messages, [gone](const Message &x) { return x.uid == gone; });
        } else {
            m->folder = kBoxTrash;
        }
    } else if (op == QLatin1String("archive")) m->folder = kBoxArchive;
    else if (op == QLatin1String("spam")) m->folder = kBoxSpam;
    else if (op == QLatin1String("move") && !dest.isEmpty()) m->folder = dest;
    else return false;
    return true;
}

// Tries the handlers in a fixed order and gives the first reply. Nothing returned means that no
// handler knew the path, and the caller decides what that becomes.
std::optional<FakeResponse> DemoMailbox::answer(const QString &path, const RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    // A missing body or one that is not an object counts as an empty object, so the lookups below
    // need no further test.
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    auto text = [&body](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // A uid sent as a text is not converted; the action then answers as for an unknown mail.
    auto integer = [](const Json &v) -> std::optional<qint64> {
        if (v.is_number_integer()) return v.get<qint64>();
        return std::nullopt;
    };

    // These two come first, so a path they answer does not reach the branches below.
    if (auto reply = folderAnswer(path, request)) return reply;
    if (auto reply = outgoingAnswer(path, request)) return reply;
    if (get && path == QLatin1String("messages")) return FakeResponse::json(page(request));
    if (get && path == QLatin1String("counts")) return FakeResponse::json(counts());
    if (get && path.startsWith(QLatin1String("attachment/"))) {
        // The path is attachment, the uid and optionally scan or preview, split by slashes.
        // value() gives an empty text for a part that is not there, which then means the file
        // itself.
        const QStringList parts = path.split(QLatin1Char('/'));
        bool okUid = false;
        const qint64 uid = parts.value(1).toLongLong(&okUid);
        Message *m = okUid ? find(uid, request.queryValue(QStringLiteral("folder"))) : nullptr;
        if (!m) return boxRefusal(404, "not_found", "Message not found.");
        // The part number is looked up in this message's own records, so a file can be fetched
        // only through a mail that carries it.
        for (const Json &record : m->attachments)
            if (QString::fromStdString(record.value("part", std::string())) == request.queryValue(QStringLiteral("part")))
                return boxAttachmentAnswer(parts.value(2), record, request);
        return boxRefusal(404, "not_found", "No such attachment.");
    }
    if (get && path.startsWith(QLatin1String("message/"))) {
        bool okUid = false;
        // 8 is the length of "message/"; what follows must be a number as a whole, or the mail is
        // not found.
        const qint64 uid = path.mid(8).toLongLong(&okUid);
        Message *m = okUid ? find(uid, request.queryValue(QStringLiteral("folder"))) : nullptr;
        if (!m) return boxRefusal(404, "not_found", "Message not found.");
        // Opening a mail marks it as read, so the next counts are lower although no action was
        // sent.
        m->unread = false;
        // The pictures come from this same server, outside the service's paths.
        const QString pictures = QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) + QStringLiteral("/demo-images");
        return FakeResponse::json(full(*m, pictures));
    }
    if (get && (path == QLatin1String("thread") || path == QLatin1String("search"))) {
        const bool thread = path == QLatin1String("thread");
        const QString folder = request.queryValue(QStringLiteral("folder"));
        QString needle = request.queryValue(thread ? QStringLiteral("subject") : QStringLiteral("q")).trimmed();
        // Takes off a whole run of prefixes in any case: "Re: RE: Fwd: Lunch" becomes "Lunch".
        // Both sides are stripped the same way, so a reply finds its first mail.
        if (thread) needle.remove(QRegularExpression(QStringLiteral("^((re|fwd?):\\s*)+"), QRegularExpression::CaseInsensitiveOption));
        std::vector<const Message *> found;
        for (const Message &m : box().messages) {
            if (thread) {
                QString subject = m.subject;
                subject.remove(QRegularExpression(QStringLiteral("^((re|fwd?):\\s*)+"), QRegularExpression::CaseInsensitiveOption));
                // The rest must be equal, capitals included. Sent is searched along with the given
                // folder, because the owner's replies lie there and would be missing from the
                // conversation.
                if (subject == needle && (m.folder == folder || m.folder == kBoxSent)) found.push_back(&m);
            } else if (!needle.isEmpty() && (m.folder == folder || folder.isEmpty()) &&
                       (m.subject.contains(needle, Qt::CaseInsensitive) || m.fromName.contains(needle, Qt::CaseInsensitive) ||
                        m.text.contains(needle, Qt::CaseInsensitive))) {
                found.push_back(&m);
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const Message *a, const Message *b) {
            return a->date > b->date;  // newest first, as the lists; the reader shows a conversation oldest first
        });
        Json rows = Json::array();
        for (const Message *m : found) rows.push_back(row(*m));
        return boxOk(Json{{"messages", rows}});
    }
    if (post && path == QLatin1String("action")) {
        // The empty default leads to the same 404 as a uid that is not in the mailbox.
        const auto uid = integer(body.value("uid", Json()));
        if (!uid || !act(*uid, text("op"), text("folder"), text("dest"))) return boxRefusal(404, "not_found", "Message not found.");
        return boxOk();
    }
    if (post && path == QLatin1String("action/bulk")) {
        // Entries that are not whole numbers and mails that are not found are passed over, and the
        // rest still go through. The reply counts the ones that were done.
        const Json uids = body.value("uids", Json::array());
        int done = 0;
        if (uids.is_array())
            for (const Json &u : uids)
                if (const auto uid = integer(u); uid && act(*uid, text("op"), text("folder"), QString())) ++done;
        return boxOk(Json{{"done", done}});
    }
    // The plain GET is answered here as a search, before contacts_ gets to see the path.
    if (get && path == QLatin1String("contacts")) return boxOk(Json{{"contacts", contacts_.search(request.queryValue(QStringLiteral("q")))}});
    if (auto reply = contacts_.answer(path, request)) return reply;
    if (get && (path == QLatin1String("avatar") || path == QLatin1String("avatar/by-email"))) {
        // Without a path for an address the picture is the active mailbox's own. The name only
        // tells whether the address is known: an unknown one gets 404, and the client can draw its
        // own sign.
        QString email = path == QLatin1String("avatar") ? box().email : request.queryValue(QStringLiteral("email")).toLower();
        QString name = email == box().email ? box().name : QString();
        for (const auto &[n, a] : people_)
            if (a == email) name = n;
        if (name.isEmpty()) return FakeResponse::text(QByteArray(), 404);
        return FakeResponse::text(boxAvatarPng(email), 200, "image/png");
    }
    if ((get || post) && path == QLatin1String("settings")) {
        // Changes are kept per mailbox and last for the run. Posting goes on to the reading below,
        // so the reply already holds the new values.
        if (post)
            for (const auto &[key, value] : body.items()) box().settingsChanges[key] = value;
        Json settings{{"email", boxText(box().email)},
                       {"displayName", boxText(box().name)},
                       {"initials", boxText(box().initials)},
                       {"signature", "<p>" + boxText(box().name) + "<br>ZELTO</p>"},
                       {"timezone", "Asia/Tokyo"},
                       {"language", "en"},
                       {"singleInbox", false},
                       {"hasAvatar", false},
                       {"ai", Json{{"autoTranslate", false}, {"hasKey", false}, {"provider", "local"}}},
                       {"remoteImages", "ask"},
                       {"imageSenders", Json::array({"@zelto.test"})}};
        // A changed key replaces the default as a whole. A posted "ai" object with one field
        // therefore drops the other default fields of that object.
        for (const auto &[key, value] : box().settingsChanges.items()) settings[key] = value;
        return boxOk(std::move(settings));
    }
    // The two numbers are given at the top and once more inside quota, so a client can read them
    // from either place.
    if (get && path == QLatin1String("quota")) return boxOk(Json{{"used", box().used}, {"limit", box().limit}, {"quota", Json{{"used", box().used}, {"limit", box().limit}}}});
    if (get && path == QLatin1String("stream")) return stream();
    if (auto reply = calendar_.answer(path, request)) return reply;
    if (auto reply = accountsAnswer(path, request)) return reply;
    return std::nullopt;
}

// The linked accounts, the free account's mailboxes, the deletion and the storage plan.
std::optional<FakeResponse> DemoMailbox::accountsAnswer(const QString &path, const testing_support::RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    const auto text = [&body](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // The one address that cannot be removed, and the one made active when the active mailbox
    // goes.
    const QString mainBox = QStringLiteral("demo@zelto.test");
    // Filled at the first account request, and a plain null marks that this has not happened. A
    // list emptied by removals is an array, so it is not filled again.
    if (freeMailboxes_.is_null())
        freeMailboxes_ = Json::array(
            {Json{{"email", "demo@zelto.test"}, {"primary", true},
                  {"imap", {{"host", "imap.zelto.test"}, {"port", 993}, {"security", "ssl"}}},
                  {"smtp", {{"host", "smtp.zelto.test"}, {"port", 465}, {"security", "ssl"}}}},
             Json{{"email", "ana.personal@gmail.test"}, {"primary", false},
                  {"imap", {{"host", "imap.gmail.test"}, {"port", 993}, {"security", "ssl"}}},
                  {"smtp", {{"host", "smtp.gmail.test"}, {"port", 587}, {"security", "starttls"}}}}});
    if (get && path == QLatin1String("saas/me")) {
        const Box &b = box();
        // The main mailbox gives 8690000000 * 100 / 10000000000 = 86, cut to a whole number. The
        // lower bound of 1 avoids a division by zero for a mailbox without a limit.
        int pct = int(b.used * 100 / std::max<qint64>(1, b.limit));
        // ZELTO_DEMO_MAIL_PCT shows the storage page and banner at another fill (the screenshot tool's levels).
        if (const int forced = qEnvironmentVariableIntValue("ZELTO_DEMO_MAIL_PCT"); forced > 0) pct = forced;
        // Tested from the top, so the first limit reached counts: 86 is "warn", 90 is "critical",
        // and "full" starts at 100.
        const char *level = pct >= 100 ? "full" : pct >= 90 ? "critical" : pct >= 80 ? "warn" : "ok";
        return boxOk(Json{{"saas", true},
                          {"email", boxText(b.email)},
                          {"plan", Json{{"name", Json{{"en", "Business 10 GB"}, {"pt", "Empresarial 10 GB"}, {"ja", "ビジネス 10 GB"}}},
                                        {"label", "Business"}}},
                          {"company", "ZELTO Demo"},
                          {"quota", Json{{"used", b.used}, {"limit", b.limit}, {"pct", pct}, {"level", level}}},
                          {"sendLimit", Json{{"perHour", 100}, {"perDay", 1000}, {"usedHour", 3}, {"usedDay", 27}}}});
    }
    if (get && path == QLatin1String("accounts")) {
        Json list = Json::array();
        // A mailbox without messages, such as one just linked, shows 0 as its last login.
        for (const auto &[email, b] : boxes_)
            list.push_back(Json{{"email", boxText(email)},
                                {"displayName", boxText(b.name)},
                                {"imapHost", boxText(b.imapHost)},
                                {"lastIp", "192.0.2.10"},
                                {"active", email == active_},
                                {"primary", email == mainBox},
                                {"removable", email != mainBox},
                                {"hasAvatar", false},
                                {"lastLogin", b.messages.empty() ? 0 : now_.addSecs(-3600).toMSecsSinceEpoch()}});
        return boxOk(Json{{"accounts", list}});
    }
    if (post && path == QLatin1String("accounts/switch")) {
        const QString email = text("email").toLower();
        // count() looks without creating, whereas the [] operator would add an empty mailbox for a
        // mistyped address.
        if (!boxes_.count(email)) return boxRefusal(404, "not_found", "No such mailbox.");
        // From here on box() is the other mailbox, so the lists, counts and settings that follow
        // belong to it.
        active_ = email;
        return boxOk();
    }
    if (post && path == QLatin1String("accounts/add")) {
        // Trimmed and lower-cased, because the address is the key that later requests look up in
        // lower case.
        const QString email = text("email").trimmed().toLower();
        if (email.isEmpty() || text("password").isEmpty()) return boxRefusal(400, "invalid", "Email and password are required.");
        // The password "wrong" stands for a refused login, so the error can be shown; other
        // passwords that are not empty are accepted.
        if (text("password") == QLatin1String("wrong")) return boxRefusal(400, "login_failed", "");
        // Three mailboxes are there from the start, so two more can be added before this answer
        // comes.
        if (boxes_.size() >= 5) return boxRefusal(400, "limit", "At most 5 accounts can be linked.");
        if (boxes_.count(email)) return boxRefusal(409, "exists", "This mailbox is already linked.");
        // The mailbox is created only after the checks, so a refused request leaves nothing
        // behind.
        Box &b = boxes_[email];
        b.email = email;
        // The part before the @ becomes the name and its first two letters the initials: "sales"
        // gives SA.
        b.name = email.section(QLatin1Char('@'), 0, 0);
        b.initials = b.name.left(2).toUpper();
        const Json imap = body.value("imap", Json());
        // Two forms are understood: an object with the server's data, as the free account sends
        // it, or a flat imapHost, which has a default. The form also decides whether the mailbox
        // joins freeMailboxes_ below.
        b.imapHost = imap.is_object() ? QString::fromStdString(imap.value("host", std::string()))
                                      : (text("imapHost").isEmpty() ? QStringLiteral("imap.zelto.test") : text("imapHost"));
        b.limit = 5'000'000'000;
        if (imap.is_object())
            freeMailboxes_.push_back(Json{{"email", boxText(email)}, {"primary", false}, {"imap", imap},
                                          {"smtp", body.value("smtp", Json::object())}});
        return boxOk();
    }
    if (post && path == QLatin1String("accounts/remove")) {
        const QString email = text("email").toLower();
        Json kept = Json::array();
        for (const Json &m : freeMailboxes_)
            if (QString::fromStdString(m.value("email", std::string())).toLower() != email) kept.push_back(m);
        const bool outside = kept.size() != freeMailboxes_.size();
        freeMailboxes_ = std::move(kept);
        if (email == mainBox) return boxRefusal(400, "invalid", "The main account cannot be removed.");
        // An entry of freeMailboxes_ need not have a mailbox in boxes_. The second one of the
        // starting list has none, and taking it off that list is success enough.
        if (!boxes_.count(email)) return outside ? boxOk() : boxRefusal(404, "not_found", "No such mailbox.");
        // Done before the erase, so active_ keeps naming a mailbox that exists.
        if (active_ == email) active_ = mainBox;
        boxes_.erase(email);
        return boxOk();
    }
    // Only confirms that the request was filed; the mailboxes stay as they are.
    if (post && path == QLatin1String("account/delete")) return boxOk(Json{{"filed", true}});
    if (get && path == QLatin1String("free/me")) {
        // The client can tell the kinds of account apart by this 404 and its code.
        if (!demoFree()) return boxRefusal(404, "not_free", "This mailbox is not a free account.");
        return boxOk(Json{{"account", Json{{"email", "demo@zelto.test"}, {"maxMailboxes", 3}, {"mailboxes", freeMailboxes_}}}});
    }
    if (post && path == QLatin1String("free/discover")) {
        const QString email = text("email").trimmed().toLower();
        // Everything after the first @; an address without one gives an empty domain and ends in
        // the last answer, "none".
        const QString domain = email.section(QLatin1Char('@'), 1);
        if (domain == QLatin1String("gmail.test"))
            return boxOk(Json{{"email", boxText(email)}, {"source", "known"}, {"provider", {{"name", "Gmail"}}},
                              {"imap", {{"host", "imap.gmail.test"}, {"port", 993}, {"security", "ssl"}}},
                              {"smtp", {{"host", "smtp.gmail.test"}, {"port", 587}, {"security", "starttls"}}},
                              {"username", boxText(email)}, {"appPassword", true}});
        // Guesses one host for both servers: the domain firm.test gives mail.firm.test. Port and
        // security are left out here, unlike in the known answer above, so a client must do
        // without them.
        if (domain.endsWith(QLatin1String(".test")))
            return boxOk(Json{{"email", boxText(email)}, {"source", "guess"}, {"provider", {{"name", ""}}},
                              {"imap", {{"host", "mail." + boxText(domain)}}}, {"smtp", {{"host", "mail." + boxText(domain)}}},
                              {"username", boxText(email)}});
        return boxOk(Json{{"email", boxText(email)}, {"source", "none"}});
    }
    return std::nullopt;
}

} // namespace devserver
