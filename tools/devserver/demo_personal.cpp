/*
 * Plays the server side of a user's own stickers and of a notes memory with a personal and a
 * company vault. Requests enter through answer(), which picks the sticker or the memory handler by
 * action name, while image() serves the sticker pictures whose addresses the sticker replies
 * contain. Both handlers read and change one in-process state, filled with sample data on first
 * use and lost when the process ends. Every note change takes a fresh time stamp, which a later
 * save can send back to detect that someone else changed the note in between.
 */
#include "tools/devserver/demo_personal.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace devserver {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

QByteArray personalPng(const QImage &img) {
    QByteArray bytes;
    // The buffer writes straight into the byte array, which therefore has to outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A round face, a star or a heart on a transparent square, coloured per index.
QByteArray drawnSticker(int i) {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue moves 57 degrees per index and wraps at 360, so index 7 gives 399 % 360 = 39.
    // Neighbouring stickers thus differ clearly in colour.
    const QColor colour = QColor::fromHsv((i * 57) % 360, 170, 235);
    p.setPen(QPen(Qt::white, 10));
    p.setBrush(colour);
    QPainterPath shape;
    if (i % 3 == 0) {
        shape.addEllipse(QRectF(28, 28, 200, 200));
    } else if (i % 3 == 1) {
        for (int k = 0; k < 10; ++k) {
            // Ten corners 36 degrees apart alternate between radius 110 and 45, which makes five
            // points. Starting at minus 90 degrees puts the first one at the top, at (128, 18).
            const double r = k % 2 ? 45 : 110, a = k * 3.14159265 / 5 - 3.14159265 / 2;
            const QPointF pt(128 + r * std::cos(a), 128 + r * std::sin(a));
            // The first corner has to open the path; a line drawn from an empty path would start
            // at the origin.
            k ? shape.lineTo(pt) : shape.moveTo(pt);
        }
        shape.closeSubpath();
    } else {
        shape.moveTo(128, 220);
        shape.cubicTo(20, 140, 40, 40, 128, 90);
        shape.cubicTo(216, 40, 236, 140, 128, 220);
    }
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(100, 115), 12, 16);
    p.drawEllipse(QPointF(156, 115), 12, 16);
    // Painting is finished before the image is encoded.
    p.end();
    return personalPng(img);
}

// The id has to start with "mine:", because the picture address is made by cutting off those five
// characters and image() puts them back.
struct DemoSticker {
    std::string id;
    std::string alt;
    QByteArray png;
};

// A note is looked up by id and vault together. Folder 0 means no folder, and updatedAt doubles as
// the version that a save is checked against.
struct DemoNote {
    qint64 id;
    std::string vault;
    std::string title;
    std::string body;
    std::vector<std::string> tags;
    qint64 folderId;
    std::string updatedAt;
    bool canEdit;
};

// The whole state behind both handlers. The two counters hold the next unused number and only go
// up, so a deleted item's id is not given out again.
struct Personal {
    std::vector<DemoSticker> stickers;
    int nextSticker = 1;
    std::vector<DemoNote> notes;
    std::vector<Json> folders;
    std::vector<Json> suggestions;
    qint64 nextNote = 5000;
    QDateTime lastStamp;
    bool autoSuggest = true;
};

// A change time as a server writes it, to the second; two changes within one
// second still get distinct times, since a save names the version it edited.
std::string personalStamp(Personal &s) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Milliseconds are dropped first, so that the comparison below works on the same whole seconds
    // that the text shows.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // Two saves at 10:00:00.3 and 10:00:00.8 get 10:00:00 and 10:00:01, and a third in that second
    // gets 10:00:02. Without this step the second save would carry the first one's version and
    // hide a conflict.
    if (s.lastStamp.isValid() && now <= s.lastStamp) now = s.lastStamp.addSecs(1);
    s.lastStamp = now;
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

Personal &personal() {
    // Built once, on the first request that needs it; later calls return the same object, so
    // changes made through the reference last.
    static Personal s = [] {
        Personal p;
        const char *alts[] = {"Smile", "Star", "Love", "Thanks", "Great job", "See you"};
        for (int i = 0; i < 6; ++i) p.stickers.push_back({"mine:demo-" + std::to_string(i + 1), alts[i], drawnSticker(i)});
        // The samples above use the numbers 1 to 6, so uploads continue at 7.
        p.nextSticker = 7;
        const char *topics[] = {"Projeto Aurora", "Orçamento 2026", "Cliente Sakura", "Reunião semanal", "Plano de vendas",
                                "Fornecedor Kita", "Feira de Osaka", "Onboarding", "Qualidade", "Roteiro do produto"};
        const char *tagsOf[] = {"projeto", "financeiro", "cliente", "reunião", "vendas", "compras", "evento", "rh", "qualidade", "produto"};
        for (int i = 0; i < 150; ++i) {
            const int t = i % 10;
            DemoNote n;
            n.id = 100 + i;
            n.vault = "personal";
            // The first ten notes have the bare topic as title, which is what the links in the
            // bodies point to. Later ones add a number: note 23 is topic 3 with "nota 2".
            n.title = i < 10 ? topics[t] : std::string(topics[t]) + " — nota " + std::to_string(i / 10);
            // The i % 3 term varies the target, so notes on one topic do not all link alike. Note
            // 23 links to topic (3 + 1 + 2) % 10 = 6, and its second link goes to topic 8.
            const std::string linkTo = topics[(t + 1 + i % 3) % 10];
            n.body = "# " + n.title + "\n\nResumo do assunto. Ligado a [[" + linkTo + "]] e a [[" + topics[(t + 5) % 10] +
                     "]].\n\n- ponto um\n- ponto dois #" + tagsOf[t] + (i % 4 == 0 ? " #importante" : "") + "\n";
            n.tags = {tagsOf[t]};
            n.folderId = 0;
            // The seconds run from 10 to 59, so they have two digits without padding.
            n.updatedAt = "2026-03-01 09:00:" + std::to_string(10 + i % 50);
            n.canEdit = true;
            p.notes.push_back(n);
        }
        p.folders = {Json{{"id", 1}, {"name", "Vendas"}, {"department_id", 10}, {"department_name", "Vendas"},
                          {"locked", false}, {"can_read", true}, {"can_edit", true}},
                     Json{{"id", 2}, {"name", "RH"}, {"department_id", 20}, {"department_name", "Recursos Humanos"},
                          {"locked", true}, {"can_read", true}, {"can_edit", false}}};
        // Folder 0 is the company root, which belongs to no entry in the folder list. The edit
        // flag follows the folder's own can_edit.
        const struct {
            const char *title;
            qint64 folder;
            bool edit;
        } company[] = {{"Política de descontos", 1, true}, {"Metas do trimestre", 1, true}, {"Guia de férias", 2, false},
                       {"Benefícios", 2, false}, {"Missão da empresa", 0, false}};
        // These take ids 5000 to 5004, clear of the personal notes' 100 to 249, so the first note
        // made in a run gets 5005.
        for (const auto &c : company)
            p.notes.push_back({p.nextNote++, "company", c.title,
                               std::string("# ") + c.title + "\n\nTexto da empresa. Veja [[Missão da empresa]]. #empresa\n",
                               {"empresa"}, c.folder, "2026-02-20 14:00:00", c.edit});
        p.suggestions = {Json{{"id", 1}, {"vault", "company"}, {"folder_id", 1}, {"title", "Preços para a feira"},
                              {"body", "A IA sugere guardar: preços especiais durante a [[Feira de Osaka]]. #vendas"},
                              {"source_label", "Conversa com Aiko"}, {"tags", {"vendas"}},
                              {"conversation_id", 1}, {"message_id", 1}, {"reason", "decision"}}};
        return p;
    }();
    return s;
}

QString personalField(const RecordedRequest &r, const char *name) {
    // The form value wins, and the query string is used when it is missing or empty, so handlers
    // work for both GET and POST.
    const QString v = r.formValue(QString::fromLatin1(name));
    return v.isEmpty() ? r.queryValue(QString::fromLatin1(name)) : v;
}

// Taking the host from the request makes picture addresses point back to the host and port the
// client itself used.
std::string personalHost(const RecordedRequest &r) { return "http://" + r.header("Host").toStdString(); }

Json stickerJson(const RecordedRequest &r, const DemoSticker &s) {
    // "mine:msg-42" gives "/demo-my-stickers/msg-42.png".
    const std::string url = personalHost(r) + "/demo-my-stickers/" + s.id.substr(5) + ".png";
    return Json{{"id", s.id}, {"kind", "sticker"}, {"alt", s.alt}, {"url", url}, {"preview_url", url}, {"animated", false}, {"favorite", false}};
}

Json stickerLimits(const Personal &s) {
    qint64 used = 0;
    for (const DemoSticker &x : s.stickers) used += x.png.size();
    // The upload handler repeats the file size and count limits as plain numbers, so a change here
    // has to be made there too, or the client is told a different rule from the one applied.
    return Json{{"max_file_bytes", 307200}, {"max_count", 120}, {"max_total_bytes", 31457280}, {"used_bytes", used}};
}

// Refusals use status 200 unless told otherwise, so a client has to look at "ok" and the error
// code, not just at the status.
FakeResponse personalRefuse(const char *code, int status = 200) {
    return FakeResponse::json(Json{{"ok", false}, {"error", code}}, status);
}

const QByteArray *uploadedPng(const RecordedRequest &r) {
    for (const auto &p : r.parts)
        if (p.name == u"file" && !p.fileName.isEmpty() && p.bytes.startsWith("\x89PNG")) return &p.bytes;
    return nullptr;
}

// The picture with every pixel close to its corner's colour made transparent.
QByteArray cutOut(const QByteArray &png) {
    // The format with an alpha channel is needed so that pixels can become transparent. Bytes that
    // do not decode give a null image and an empty result.
    QImage img = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return {};
    // Read before the loop, because the corner pixel is itself the first one cleared.
    const QColor corner = img.pixelColor(0, 0);
    int kept = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Sums the differences of the three colour channels. With a white corner, a pixel of
            // (240, 240, 240) differs by 45 and is cleared, while (230, 230, 230) differs by 75
            // and stays.
            const int d = std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green()) + std::abs(c.blue() - corner.blue());
            if (d < 60) img.setPixelColor(x, y, Qt::transparent);
            else ++kept;
        }
    // A picture with nothing left, such as a single flat colour, counts as a failure, which the
    // caller reports as "remove_bg_nothing".
    return kept ? personalPng(img) : QByteArray();
}

FakeResponse stickerAction(const QString &action, const RecordedRequest &r) {
    Personal &s = personal();
    if (action == u"my_stickers_list") {
        Json items = Json::array();
        for (const DemoSticker &x : s.stickers) items.push_back(stickerJson(r, x));
        return FakeResponse::json(Json{{"ok", true}, {"items", items}, {"limits", stickerLimits(s)}, {"remove_bg", true}});
    }
    if (action == u"my_sticker_create" || action == u"my_sticker_save") {
        // Checked before either way of adding, so a full collection refuses uploads and saved
        // message stickers alike, and no number is used up.
        if (s.stickers.size() >= 120) return personalRefuse("limit_count");
        DemoSticker made;
        if (action == u"my_sticker_create") {
            const QByteArray *png = uploadedPng(r);
            if (!png) return personalRefuse("failed");
            if (png->size() > 307200) return personalRefuse("too_large");
            made = {"mine:" + std::to_string(s.nextSticker++), personalField(r, "alt").toStdString(), *png};
        } else {
            const qint64 message = personalField(r, "message_id").toLongLong();
            if (message <= 0) return personalRefuse("not_sticker");
            // The id is built from the message number, so saving message 42 twice meets the same
            // "mine:msg-42" and is refused the second time.
            const std::string id = "mine:msg-" + std::to_string(message);
            if (std::any_of(s.stickers.begin(), s.stickers.end(), [&](const DemoSticker &x) { return x.id == id; }))
                return personalRefuse("already_saved");
            // The picture is drawn from the message number, so the same message gives the same
            // sticker again after a delete.
            made = {id, "", drawnSticker(int(message))};
        }
        // New stickers go to the front, and the list reply keeps this order.
        s.stickers.insert(s.stickers.begin(), made);
        FakeResponse reply = FakeResponse::json(Json{{"ok", true}, {"item", stickerJson(r, made)}, {"limits", stickerLimits(s)}});
        reply.delay = std::chrono::milliseconds(300);
        return reply;
    }
    if (action == u"my_sticker_delete") {
        const std::string id = personalField(r, "id").toStdString();
        const auto before = s.stickers.size();
        std::erase_if(s.stickers, [&](const DemoSticker &x) { return x.id == id; });
        return before == s.stickers.size() ? personalRefuse("not_found") : FakeResponse::json(Json{{"ok", true}});
    }
    if (action == u"my_sticker_reorder") {
        // With exceptions turned off, malformed text gives a discarded value, which fails the
        // array test below instead of throwing.
        const Json ids = Json::parse(personalField(r, "ids").toStdString(), nullptr, false);
        if (!ids.is_array() || ids.size() != s.stickers.size()) return personalRefuse("failed");
        // The new order is gathered apart, so an unknown id halfway through leaves the stored
        // order untouched.
        std::vector<DemoSticker> next;
        for (const Json &id : ids) {
            const auto it = std::find_if(s.stickers.begin(), s.stickers.end(), [&](const DemoSticker &x) { return id == x.id; });
            if (it == s.stickers.end()) return personalRefuse("failed");
            next.push_back(*it);
        }
        s.stickers = std::move(next);
        return FakeResponse::json(Json{{"ok", true}});
    }
    // sticker_remove_bg
    const QByteArray *png = uploadedPng(r);
    const QByteArray cut = png ? cutOut(*png) : QByteArray();
    if (cut.isEmpty()) return personalRefuse("remove_bg_nothing");
    FakeResponse reply = FakeResponse::json(Json{{"ok", true}, {"png_base64", cut.toBase64().toStdString()}});
    reply.delay = std::chrono::milliseconds(600);
    return reply;
}

// Makes titles comparable: case and extra spaces do not count, so "  Plano  de Vendas" equals
// "plano de vendas". Link collection and the duplicate title check both depend on it.
std::string noteKey(const std::string &title) { return QString::fromStdString(title).simplified().toLower().toStdString(); }

// The titles a body links to with [[Title]], [[Title#Section]] or
// [[Title|label]], each once, as a server keeps them: the list's excerpts
// are too short for the client to find them itself.
Json noteLinks(const std::string &body) {
    static const QRegularExpression link(QStringLiteral("\\[\\[([^\\[\\]|\\n]{1,120})(?:\\|([^\\[\\]\\n]{1,120}))?\\]\\]"));
    Json out = Json::array();
    std::vector<std::string> keys;
    for (auto it = link.globalMatch(QString::fromStdString(body)); it.hasNext();) {
        // Drops the section part: "[[Qualidade#Metas|ver]]" yields "Qualidade". A link with only a
        // section, "[[#Metas]]", leaves an empty target and is skipped.
        const std::string target = it.next().captured(1).section(u'#', 0, 0).trimmed().toStdString();
        if (target.empty() || std::find(keys.begin(), keys.end(), noteKey(target)) != keys.end()) continue;
        keys.push_back(noteKey(target));
        // Keeps the spelling and position of the first mention; the key serves only for comparing.
        out.push_back(target);
    }
    return out;
}

Json noteJson(const DemoNote &n, bool full) {
    Json j{{"id", n.id}, {"vault", n.vault}, {"title", n.title}};
    if (full) j["body"] = n.body;
    else j["excerpt"] = QString::fromStdString(n.body).left(160).toStdString();
    j["tags"] = n.tags;
    j["links"] = noteLinks(n.body);
    j["folder_id"] = n.folderId;
    j["updated_at"] = n.updatedAt;
    j["updated_by_name"] = n.vault == "company" ? "Aiko Tanaka" : "Demo User";
    j["can_edit"] = n.canEdit;
    return j;
}

// An unknown folder counts as not editable.
bool canEditFolder(const Personal &s, qint64 folder) {
    if (folder == 0) return false;  // the company root is the administrators'
    for (const Json &f : s.folders)
        if (f["id"] == folder) return f["can_edit"].get<bool>();
    return false;
}

FakeResponse memoryAction(const QString &action, const RecordedRequest &r) {
    Personal &s = personal();
    const std::string vault = personalField(r, "vault").toStdString();
    const qint64 id = personalField(r, "id").toLongLong();
    // Matches the vault as well as the id, so a personal note asked for under "company" is not
    // found. The iterator is good only until the notes list changes.
    const auto find = [&](qint64 noteId) {
        return std::find_if(s.notes.begin(), s.notes.end(), [&](const DemoNote &n) { return n.id == noteId && n.vault == vault; });
    };
    if (action == u"memory_list") {
        Json personalNotes = Json::array(), companyNotes = Json::array();
        for (const DemoNote &n : s.notes) (n.vault == "company" ? companyNotes : personalNotes).push_back(noteJson(n, false));
        Json folders = Json::array();
        // Copied on purpose: the count is worked out for this reply and does not enter the stored
        // folder.
        for (Json f : s.folders) {
            f["note_count"] = std::count_if(s.notes.begin(), s.notes.end(), [&](const DemoNote &n) { return f["id"] == n.folderId; });
            folders.push_back(f);
        }
        FakeResponse reply = FakeResponse::json(Json{{"ok", true},
                                                     {"personal", {{"notes", personalNotes}}},
                                                     {"company", {{"notes", companyNotes}, {"folders", folders}, {"can_create", false}}},
                                                     {"suggestions", s.suggestions},
                                                     {"auto_suggest", s.autoSuggest}});
        reply.delay = std::chrono::milliseconds(250);
        return reply;
    }
    if (action == u"memory_get") {
        const auto it = find(id);
        return it == s.notes.end() ? personalRefuse("not_found", 404) : FakeResponse::json(Json{{"ok", true}, {"note", noteJson(*it, true)}});
    }
    if (action == u"memory_search") {
        const QString q = personalField(r, "q").toLower();
        Json hits = Json::array();
        // Title and body are compared in lower case. An empty query is contained in every text and
        // so returns the whole vault.
        for (const DemoNote &n : s.notes)
            if (n.vault == vault && (QString::fromStdString(n.title).toLower().contains(q) || QString::fromStdString(n.body).toLower().contains(q)))
                hits.push_back(noteJson(n, false));
        FakeResponse reply = FakeResponse::json(Json{{"ok", true}, {"notes", hits}});
        reply.delay = std::chrono::milliseconds(400);
        return reply;
    }
    if (action == u"memory_save") {
        const std::string title = personalField(r, "title").trimmed().toStdString();
        if (title.empty()) return personalRefuse("title_required");
        const qint64 folder = personalField(r, "folder_id").toLongLong();
        // Titles have to be unique within one vault and folder. Leaving out the note's own id lets
        // it be saved again under its present title.
        for (const DemoNote &n : s.notes)
            if (n.vault == vault && n.id != id && n.folderId == folder && noteKey(n.title) == noteKey(title)) return personalRefuse("title_taken");
        // An id of 0 or less means a new note, marked by the end iterator in the checks that
        // follow.
        auto it = id > 0 ? find(id) : s.notes.end();
        if (id > 0 && it == s.notes.end()) return personalRefuse("not_found", 404);
        // A company save needs an editable target folder, or an editable note that stays where it
        // is. The second case covers a suggestion approved into the root: it can be edited there,
        // though folder 0 itself refuses new notes.
        if (vault == "company" && !canEditFolder(s, folder) && !(it != s.notes.end() && it->canEdit && it->folderId == folder))
            return personalRefuse("forbidden", 403);
        const QString base = personalField(r, "base_updated_at");
        // The client names the version it started from. If another save has moved the stamp since,
        // the edit is refused and does not overwrite the newer text. An empty base skips this
        // check.
        if (it != s.notes.end() && !base.isEmpty() && base.toStdString() != it->updatedAt) return personalRefuse("conflict", 409);
        const QString body = personalField(r, "body");
        if (body.size() > 20000) return personalRefuse("too_large");
        const Json tags = Json::parse(personalField(r, "tags").toStdString(), nullptr, false);
        // Comes after every refusal, so a rejected save uses up neither an id nor a time stamp.
        DemoNote n{id > 0 ? id : s.nextNote++, vault, title, body.toStdString(), {}, folder, personalStamp(s), true};
        // Tags that are missing or not a JSON array leave the note without tags, and entries that
        // are not strings are dropped.
        if (tags.is_array())
            for (const Json &t : tags)
                if (t.is_string()) n.tags.push_back(t.get<std::string>());
        // An edited note keeps its place in the list; a new one goes to the front.
        if (it != s.notes.end()) *it = n;
        else s.notes.insert(s.notes.begin(), n);
        return FakeResponse::json(Json{{"ok", true}, {"note", noteJson(n, true)}});
    }
    if (action == u"memory_delete") {
        const auto it = find(id);
        if (it == s.notes.end()) return personalRefuse("not_found", 404);
        // Deleting goes by the note's own flag, not by its folder.
        if (!it->canEdit) return personalRefuse("forbidden", 403);
        s.notes.erase(it);
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == u"memory_suggestion_approve" || action == u"memory_suggestion_dismiss") {
        const auto it = std::find_if(s.suggestions.begin(), s.suggestions.end(), [&](const Json &x) { return x["id"] == id; });
        if (it == s.suggestions.end()) return personalRefuse("not_found", 404);
        // Copied before the erase, which destroys the element the iterator points to. The
        // suggestion goes away whether approved or dismissed, so a second answer to it gets
        // "not_found".
        const Json suggestion = *it;
        s.suggestions.erase(it);
        if (action == u"memory_suggestion_dismiss") return FakeResponse::json(Json{{"ok", true}});
        DemoNote n{s.nextNote++, suggestion["vault"].get<std::string>(), suggestion["title"].get<std::string>(),
                   suggestion["body"].get<std::string>(), {"vendas"}, personalField(r, "folder_id").toLongLong(), personalStamp(s), true};
        s.notes.insert(s.notes.begin(), n);
        return FakeResponse::json(Json{{"ok", true}, {"note", noteJson(n, true)}});
    }
    // memory_settings
    s.autoSuggest = personalField(r, "auto_suggest") == u"1";
    return FakeResponse::json(Json{{"ok", true}});
}

} // namespace

std::optional<FakeResponse> DemoPersonal::answer(const QString &action, const RecordedRequest &request) {
    // Each handler treats its last action as the fallthrough case, so a name added to one of these
    // lists without its own branch would run as "sticker_remove_bg" or "memory_settings".
    static const QStringList stickers = {QStringLiteral("my_stickers_list"), QStringLiteral("my_sticker_create"),
                                         QStringLiteral("my_sticker_save"),  QStringLiteral("my_sticker_delete"),
                                         QStringLiteral("my_sticker_reorder"), QStringLiteral("sticker_remove_bg")};
    static const QStringList memory = {QStringLiteral("memory_list"),   QStringLiteral("memory_get"),
                                       QStringLiteral("memory_search"), QStringLiteral("memory_save"),
                                       QStringLiteral("memory_delete"), QStringLiteral("memory_suggestion_approve"),
                                       QStringLiteral("memory_suggestion_dismiss"), QStringLiteral("memory_settings")};
    if (stickers.contains(action)) return stickerAction(action, request);
    if (memory.contains(action)) return memoryAction(action, request);
    return std::nullopt;
}

std::optional<FakeResponse> DemoPersonal::image(const RecordedRequest &request) {
    static const QString prefix = QStringLiteral("/demo-my-stickers/");
    if (request.method != u"GET" || !request.path.startsWith(prefix)) return std::nullopt;
    // Reverses the address made for the sticker: "msg-42.png" loses its ending and becomes
    // "mine:msg-42". A deleted sticker is no longer in the list, so its old address gives 404.
    const std::string id = "mine:" + request.path.mid(prefix.size()).section(u'.', 0, 0).toStdString();
    for (const DemoSticker &s : personal().stickers)
        if (s.id == id) return FakeResponse::text(s.png, 200, "image/png");
    return FakeResponse::text("not found", 404);
}

} // namespace devserver
