#include "tools/devserver/demo_previews.h"

#include "testing/fake_previews.h"
#include "testing/pdf_fixtures.h"
#include "tools/devserver/demo_models.h"
#include "tools/devserver/demo_room.h"

namespace devserver {

namespace {

using testing_support::FakeResponse;
using testing_support::Previews;
using Json = nlohmann::ordered_json;

const char kDemoLog[] =
    "2026-12-17 08:00:01 INFO  starting line 3 of the packing station\n"
    "2026-12-17 08:00:02 INFO  scanner ready\n"
    "2026-12-17 08:03:40 WARN  label printer low on paper\n"
    "2026-12-17 08:15:12 ERROR conveyor 2 stopped: sensor timeout\n"
    "2026-12-17 08:15:30 INFO  conveyor 2 restarted\n";

const char kDemoScript[] =
    "#!/usr/bin/env python3\n"
    "\"\"\"Totals of the week's orders.\"\"\"\n"
    "import csv\n"
    "\n"
    "def total(path, column='amount'):\n"
    "    # Sum one column of a CSV file.\n"
    "    with open(path) as f:\n"
    "        return sum(float(row[column]) for row in csv.DictReader(f))\n"
    "\n"
    "if __name__ == \"__main__\":\n"
    "    print(total('orders.csv'), 0x1F, 3.14)\n";

const char kDemoPage[] =
    "<!-- the site's landing page -->\n"
    "<html lang=\"en\">\n"
    "  <body class='home'>\n"
    "    <a href=\"/quote\" target=_blank>Ask for a quote</a><br/>\n"
    "  </body>\n"
    "</html>\n";

Json demoEmail() {
    return {{"from", "Bruno Costa <bruno@example.com>"},
            {"to", "Aiko Tanaka <aiko@example.com>"},
            {"cc", "sales@example.com"},
            {"date", "2026-12-16 17:42"},
            {"subject", "Revised offer for the Osaka line"},
            {"body", "Hello Aiko,\n\nplease find the revised offer attached. The delivery moves to the second week of "
                     "January; the price stays as agreed.\n\nBest regards,\nBruno"},
            {"attachments", Json::array({Json{{"name", "offer-rev2.pdf"}, {"size", 182044}},
                                         Json{{"name", "schedule.xlsx"}, {"size", 24310}}})}};
}

Json demoListing() {
    return Json::array({Json{{"path", "plans/"}, {"dir", true}},
                        Json{{"path", "plans/floor-1.docx"}, {"size", 48200}},
                        Json{{"path", "plans/notes.txt"}, {"size", 812}},
                        Json{{"path", "plans/offer.eml"}, {"size", 5400}},
                        Json{{"path", "models/part.glb"}, {"size", 220000}},
                        Json{{"path", "photos/site.png"}, {"size", 345000}},
                        Json{{"path", "readme.md"}, {"size", 240}},
                        Json{{"path", "tools.exe"}, {"size", 1200000}}});
}

const Previews &demoPreviews() {
    static const Previews previews = [] {
        Previews p;
        const QByteArray pdf = testing_support::makePdf(3, QSizeF(595, 842), true);
        const auto pdfAnswer = [&pdf] { return FakeResponse::text(pdf, 200, "application/pdf"); };
        for (const char *office : {"budget-2026.xlsx", "site-letter.docx", "kick-off.pptx", "macros.docm"})
            p.add(QStringLiteral("/demo/room/") + QLatin1String(office), QStringLiteral("pdf"), pdfAnswer());
        p.flag(QStringLiteral("/demo/room/macros.docm"),
               Json{{"status", "danger"}, {"engine", "clamav+rules"},
                    {"reasons", Json::array({Json{{"code", "macro"}, {"detail", "AutoOpen"}}})}});
        // "scan-2019.tif" has no form the server can render: it answers 422.
        p.add(QStringLiteral("/demo/room/scan-2019.tif"), QStringLiteral("text"), Previews::unavailable());
        const QString zip = QStringLiteral("/demo/room/drawings.zip");
        p.add(zip, QStringLiteral("list"), Previews::listing(demoListing()));
        p.add(zip, QStringLiteral("pdf"), pdfAnswer(), QStringLiteral("plans/floor-1.docx"));
        p.add(zip, QStringLiteral("text"), FakeResponse::text(kDemoLog), QStringLiteral("plans/notes.txt"));
        p.add(zip, QStringLiteral("email"), FakeResponse::json(demoEmail()), QStringLiteral("plans/offer.eml"));
        p.add(zip, QStringLiteral("text"), FakeResponse::text("# Drawings\n\nThe plans of the Osaka line.\n"),
              QStringLiteral("readme.md"));
        p.add(QStringLiteral("/demo/room/offer.eml"), QStringLiteral("email"), FakeResponse::json(demoEmail()));
        p.add(QStringLiteral("/demo/room/station.log"), QStringLiteral("text"), FakeResponse::text(kDemoLog));
        p.add(QStringLiteral("/demo/room/totals.py"), QStringLiteral("text"), FakeResponse::text(kDemoScript));
        p.add(QStringLiteral("/demo/room/landing.html"), QStringLiteral("text"), FakeResponse::text(kDemoPage));
        return p;
    }();
    return previews;
}

} // namespace

const std::vector<DemoPreviewFile> &demoPreviewFiles() {
    static const std::vector<DemoPreviewFile> files{
        {"budget-2026.xlsx", "pdf", 48213}, {"drawings.zip", "zip", 880000}, {"offer.eml", "email", 5400},
        {"station.log", "text", 812},       {"totals.py", "text", 420},      {"landing.html", "text", 260},
        {"macros.docm", "pdf", 64000},      {"scan-2019.tif", "text", 2400000},
    };
    return files;
}

std::optional<QByteArray> demoPreviewSource(const QString &name) {
    for (const DemoPreviewFile &f : demoPreviewFiles())
        if (name == QLatin1String(f.name)) return QByteArray("demo file: ") + name.toUtf8();
    return std::nullopt;
}

std::optional<FakeResponse> demoPreviewAnswer(const QString &name, const testing_support::RecordedRequest &request) {
    if (Previews::formOf(request).isEmpty()) {
        // A member of the archive, fetched as a file: the model and the photo are real.
        const QString entry = request.queryValue(QStringLiteral("entry"));
        if (name != u"drawings.zip" || entry.isEmpty()) return std::nullopt;
        std::optional<QByteArray> bytes;
        if (entry.endsWith(QLatin1String(".glb"))) bytes = demoModel(QStringLiteral("part.glb"));
        else if (entry.endsWith(QLatin1String(".png"))) bytes = DemoRoom::file(QStringLiteral("photo.png"));
        return FakeResponse::text(bytes.value_or("demo member: " + entry.toUtf8()), 200, "application/octet-stream");
    }
    return demoPreviews().answer(request);
}

} // namespace devserver
