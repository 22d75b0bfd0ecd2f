// The business-card client on the wire: the query of each read, the JSON
// body of each change, the multipart parts of images and scans and their
// receive limits, how odd replies read, and the revision that a change raises
// once and a failure never.

#include "zelto/api/partners_api.h"

#include "zelto/core/tests/api_fixture.h"

#include <QFile>

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;
// The calls in these tests share this one path; the "action" parameter tells them apart, so a
// reply registered for GET or POST serves every action of that method.
const char *kEndpoint = "/q/api/mobile.php";

class PartnersApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        signIn();
    }
    // Gives nullopt when the task succeeds. Only ApiException is caught, so an error of another
    // type still fails the test by itself.
    template <typename T>
    static std::optional<ApiException> failure(QCoro::Task<T> &&task) {
        try {
            testing_support::await(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        return std::nullopt;
    }
    const RecordedRequest &last() const { return quendaServer.requests().back(); }
    // Writes the bytes into the fixture's directory. The file object is destroyed on return, which
    // closes it, so the bytes are on disk before the caller hands the path to an upload.
    QString jpeg(const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(PartnersApiTest, ReadsSendTheirQueriesAndReadOddRepliesWithDefaults) {
    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"items", Json::array({{{"id", "41"}, {"name", "Aiko"}, {"initial", "  "}},
                                                                    3,
                                                                    {{"id", 42}, {"has_card", 1},
                                                                     {"updated_at", "2026-01-02 10:00"},
                                                                     {"status", "draft"}, {"visibility_state", "private"}}})},
                                            {"total", 61},
                                            {"has_more", true}}));
    const PartnersPage first = testing_support::await(PartnersApi::fetchPage(
        QString(), QString(), PartnersFilter::all, 2, QStringLiteral("   "), PartnersSort::recommended));
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().query, (Pairs{{"action", "cards"}, {"page", "2"}, {"per_page", "30"}, {"filter", "all"}}))
        << "no blank query, category, company or sort";
    EXPECT_EQ(first.page, 2) << "a reply without a page keeps the requested one";
    EXPECT_EQ(first.total, 61);
    EXPECT_TRUE(first.hasMore);
    // The bare 3 keeps its place as an empty card with id 0, so three entries give three cards.
    // The module lists behave differently and drop such entries.
    ASSERT_EQ(first.items.size(), 3);
    EXPECT_EQ(first.items[0].id, 41) << "an id sent as text";
    EXPECT_EQ(first.items[0].initial, "?");
    // A card that names no status or visibility reads as published and visible to the team, so the
    // draft and private states have to be sent in so many words.
    EXPECT_EQ(first.items[0].status, "published");
    EXPECT_EQ(first.items[0].visibilityState, "team");
    // The first card has no "has_card", so it gets no photo address. The third has it, and its
    // address is built from the id with "updated_at" as the version.
    EXPECT_TRUE(first.items[0].frontUrl.isEmpty());
    EXPECT_EQ(first.items[1].id, 0) << "a non-map item reads as an empty card";
    EXPECT_TRUE(first.items[2].isDraft());
    EXPECT_EQ(first.items[2].frontUrl, PartnersApi::cardPhotoUrl(42, false, QStringLiteral("2026-01-02 10:00")));

    quendaServer.on("GET", kEndpoint, FakeResponse::json(Json{{"items", "none"}, {"page", 3}}));
    const PartnersPage odd = testing_support::await(PartnersApi::fetchPage(
        QStringLiteral("Food"), QStringLiteral(" Kitsune "), PartnersFilter::private_, 3, QStringLiteral("  ai "),
        PartnersSort::newest));
    // The search text is trimmed, but the company name goes out with its blanks. The filter and
    // the sort are sent as wire values that differ from the enum names: private_ becomes "private"
    // and newest becomes "new".
    EXPECT_EQ(last().query, (Pairs{{"action", "cards"}, {"page", "3"}, {"per_page", "30"}, {"filter", "private"},
                                   {"q", "ai"}, {"category", "Food"}, {"company", " Kitsune "}, {"sort", "new"}}));
    EXPECT_TRUE(odd.items.isEmpty());
    EXPECT_EQ(odd.page, 3);

    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"counts", {{"all", 12}, {"draft", "2"}, {"customers", 4}}},
                                            {"categories", Json::array({" Food ", "", "  ", 7, "Retail"})},
                                            {"user", {{"can_edit", true}}}}));
    const PartnersBootstrap boot = testing_support::await(PartnersApi::fetchBootstrap());
    EXPECT_EQ(last().query, (Pairs{{"action", "bootstrap"}}));
    // The counts are kept by whatever key the server sends, and a number sent as text is accepted.
    EXPECT_EQ(boot.counts.value(QStringLiteral("draft")), 2);
    EXPECT_EQ(boot.counts.value(QStringLiteral("customers")), 4);
    // Categories are trimmed, blank ones dropped and a number turned into text, which leaves three
    // of the five in the server's order.
    EXPECT_EQ(boot.categories, (QStringList{"Food", "7", "Retail"}));
    EXPECT_TRUE(boot.canEdit);

    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"items", Json::array({{{"company", "Kitsune"}, {"card_count", 5},
                                                                     {"favorite_count", "1"}}})}}));
    const auto customers = testing_support::await(PartnersApi::fetchCustomers(QStringLiteral("  ")));
    // A blank search adds no "q", as in the card list.
    EXPECT_EQ(last().query, (Pairs{{"action", "customers"}}));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0].cardCount, 5);
    EXPECT_EQ(customers[0].favoriteCount, 1);

    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"card", {{"id", 7}, {"name", "N"}, {"job_title", "Boss"}}},
                                            {"vcard", "BEGIN:VCARD\nEND:VCARD"}}));
    const MyCard mine = testing_support::await(PartnersApi::fetchMyCard());
    EXPECT_EQ(last().query, (Pairs{{"action", "my_card"}}));
    EXPECT_EQ(mine.jobTitle, "Boss");
    EXPECT_TRUE(mine.isUsable());
    // A usable card needs a name that is not blank and a vCard text with its "BEGIN:VCARD" start.
    // The two cards here lack one of these each; both have id 1, so the id alone does not make a
    // card usable.
    EXPECT_FALSE((MyCard{1, QStringLiteral("  "), {}, {}, {}, {}, {}, QStringLiteral("BEGIN:VCARD"), {}}.isUsable()));
    EXPECT_FALSE((MyCard{1, QStringLiteral("N"), {}, {}, {}, {}, {}, QStringLiteral("VCARD"), {}}.isUsable()));
}

TEST_F(PartnersApiTest, DetailAndCompanyReadTheirObjectsOrFailAsNotFound) {
    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"card",
                                             {{"name", "Aiko"},
                                              {"tel", "03"},
                                              {"private_copy_id", "9"},
                                              {"revave_links",
                                               Json::array({Json::object(), "x",
                                                            {{"label", "  "}, {"key", "deals"},
                                                             {"items", Json::array({{{"label", "D1"}, {"url", "u"}}, 5})}},
                                                            {{"label", " Cases "}, {"items", "none"}}})}}}}));
    const PartnerDetail d = testing_support::await(PartnersApi::fetchDetail(7));
    EXPECT_EQ(last().query, (Pairs{{"action", "card"}, {"id", "7"}}));
    EXPECT_EQ(d.row.name, "Aiko");
    EXPECT_EQ(d.tel, "03");
    EXPECT_EQ(d.privateCopyId, 9);
    // The reply's card has no id, so the address is built from the 7 that was asked for.
    EXPECT_TRUE(d.webUrl.endsWith(QStringLiteral("/q/index.php?p=card_view&id=7"))) << d.webUrl.toStdString();
    // The empty object and the text "x" are dropped. A group with a blank label takes its key as
    // title, here "deals", and a group whose items are not a list stays with none.
    ASSERT_EQ(d.revaveLinks.size(), 2);
    EXPECT_EQ(d.revaveLinks[0].title, "deals");
    // Inside a group, an entry that is not an object still takes a place: D1 and the bare 5 give
    // two items.
    ASSERT_EQ(d.revaveLinks[0].items.size(), 2);
    EXPECT_EQ(d.revaveLinks[0].items[0], (RevaveLinkItem{"D1", "", "", "u"}));
    EXPECT_EQ(d.revaveLinks[1].title, " Cases ") << "a label keeps its blanks";
    EXPECT_TRUE(d.revaveLinks[1].items.isEmpty());

    quendaServer.on("GET", kEndpoint,
                    FakeResponse::json(Json{{"company",
                                             {{"name", "Kitsune"},
                                              {"info", {{"tel", " 03 "}, {"founded", 1998}}},
                                              {"cards", Json::array({{{"id", 1}}, {{"id", 2}}})}}}}));
    const PartnerCompany c = testing_support::await(PartnersApi::fetchCompany(QStringLiteral(" Kitsune ")));
    EXPECT_EQ(last().query, (Pairs{{"action", "company"}, {"company", " Kitsune "}}));
    EXPECT_EQ(c.field(QStringLiteral("tel")), "03");
    // Company details are read as text whatever their type, with outer blanks removed, so the
    // number 1998 reads "1998". An unknown key gives an empty text, not an error.
    EXPECT_EQ(c.field(QStringLiteral("founded")), "1998");
    EXPECT_EQ(c.field(QStringLiteral("missing")), "");
    EXPECT_EQ(c.initial, "?");
    EXPECT_EQ(c.cards.size(), 2);

    const struct {
        // The message names the object that the reply lacks, and the flag selects the call to
        // make. An empty object counts as missing for a card, and a plain text counts as missing
        // for a company.
        Json reply;
        bool company;
        const char *message;
    } missing[] = {
        {Json{{"ok", true}}, false, "card"},
        {Json{{"card", Json::object()}}, false, "card"},
        {Json{{"_raw", "<html>"}}, true, "company"},
        {Json{{"company", "Kitsune"}}, true, "company"},
    };
    for (const auto &m : missing) {
        quendaServer.on("GET", kEndpoint, FakeResponse::json(m.reply));
        const auto e = m.company ? failure(PartnersApi::fetchCompany(QStringLiteral("K")))
                                 : failure(PartnersApi::fetchDetail(1));
        ASSERT_TRUE(e) << m.reply.dump();
        // The server answered with success here; the 404 is set by the client so that an absent
        // record reads like one that was not found.
        EXPECT_EQ(e->status, 404);
        EXPECT_EQ(e->message, m.message);
    }
}

TEST_F(PartnersApiTest, ChangesPostTheirBodiesAndRaiseTheRevisionOnceEach) {
    // One reply serves the different changes: save and copyPrivate take "id" from it and
    // toggleFavorite takes "favorite".
    quendaServer.on("POST", kEndpoint, FakeResponse::json(Json{{"ok", true}, {"id", 88}, {"favorite", true}}));
    // The revision is shared by the whole process and other tests may have raised it, so the
    // checks count from this value and not from 0.
    const int before = PartnersApi::revision().value();
    int heard = 0;
    auto sub = PartnersApi::revision().listen([&](const int &) { ++heard; });

    const qint64 created = testing_support::await(PartnersApi::save(
        {{"contact_person", "Aiko"}, {"company_name", "K"}, {"job_title", "T"}, {"phone", "03"},
         {"observations", "n"}, {"area", "Tokyo"}, {"email", "a@b"}},
        0, QStringLiteral("draft"), QStringLiteral("private")));
    EXPECT_EQ(created, 88);
    EXPECT_EQ(last().query, (Pairs{{"action", "save"}}));
    EXPECT_EQ(last().header("Content-Type"), "application/json; charset=UTF-8");
    // The form's keys are renamed for the service: contact_person to name, company_name to
    // company, job_title to title, phone to tel, observations to note and area to address. The
    // email key passes unchanged. An id of 0 means a new card, and the body then has no "id".
    EXPECT_EQ(last().json->dump(),
              R"({"action":"save","name":"Aiko","company":"K","title":"T","tel":"03","note":"n","address":"Tokyo",)"
              R"("email":"a@b","status":"draft","visibility":"private"})");

    const struct {
        const char *action;
        // The table needs one type for its calls, so those that return a value are wrapped in a
        // coroutine that awaits them and drops the result. Their results are checked after the
        // loop.
        std::function<QCoro::Task<void>()> call;
        const char *body;
    } changes[] = {
        {"save", [] { return []() -> QCoro::Task<void> { co_await PartnersApi::save({{"memo", "x"}}, 5); }(); },
         R"({"action":"save","id":5,"memo":"x"})"},
        {"delete", [] { return PartnersApi::remove(5); }, R"({"action":"delete","id":5})"},
        {"publish", [] { return PartnersApi::publish(5); }, R"({"action":"publish","id":5})"},
        {"copy_private", [] { return []() -> QCoro::Task<void> { co_await PartnersApi::copyPrivate(5); }(); },
         R"({"action":"copy_private","id":5})"},
        {"favorite", [] { return []() -> QCoro::Task<void> { co_await PartnersApi::toggleFavorite(5); }(); },
         R"({"action":"favorite","id":5})"},
        {"image_delete", [] { return PartnersApi::deleteImage(5, true); },
         R"({"action":"image_delete","id":5,"side":"back"})"},
    };
    // The save above has already raised the revision once.
    int expected = before + 1;
    for (const auto &c : changes) {
        testing_support::await(c.call());
        ++expected;
        EXPECT_EQ(last().method, "POST") << c.action;
        // The action is sent twice, in the query and in the body, and the two must agree.
        EXPECT_EQ(last().query, (Pairs{{"action", c.action}}));
        EXPECT_EQ(last().json->dump(), c.body);
        EXPECT_EQ(PartnersApi::revision().value(), expected) << c.action;
    }
    EXPECT_TRUE(testing_support::await(PartnersApi::toggleFavorite(5)));
    // The id returned is the one in the reply, here 88, and not the 5 that was copied.
    EXPECT_EQ(testing_support::await(PartnersApi::copyPrivate(5)), 88);
    expected += 2;

    quendaServer.on("POST", kEndpoint, FakeResponse::json(Json{{"ok", true}}));
    EXPECT_EQ(testing_support::await(PartnersApi::save({}, 5)), 5) << "a reply without an id keeps the given one";
    ++expected;

    // A refusal (also one with a 2xx status) and a lost connection leave the revision where it was.
    quendaServer.on("POST", kEndpoint, FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403));
    // Checks that the favorite call throws on a refusal and does not return false, which a caller
    // would read as "no longer a favorite".
    EXPECT_EQ(failure(PartnersApi::toggleFavorite(5))->status, 403);
    EXPECT_EQ(failure(PartnersApi::remove(5))->message, "forbidden");
    quendaServer.on("POST", kEndpoint, FakeResponse::json(Json{{"ok", false}, {"error", "name_or_company_required"}}));
    EXPECT_EQ(failure(PartnersApi::save({{"memo", "x"}}, 5))->message, "name_or_company_required");
    EXPECT_EQ(failure(PartnersApi::publish(5))->status, 200);
    quendaServer.on("POST", kEndpoint, [] {
        FakeResponse drop;
        drop.dropConnection = true;
        return drop;
    }());
    // Status 0 marks a call that got no answer. The refusal inside a 2xx reply just before it
    // keeps its 200.
    EXPECT_EQ(failure(PartnersApi::publish(5))->status, 0);
    EXPECT_EQ(PartnersApi::revision().value(), expected);
    // Lets notices that are still queued arrive before they are counted. Ten are due: one for the
    // first save, six from the table, two for the favorite and the copy, and one for the save
    // without an id. The five failed calls add none.
    testing_support::pumpEvents();
    EXPECT_EQ(heard, expected - before);
}

TEST_F(PartnersApiTest, ImagesAndScansGoAsMultipartWithTheirOwnLimits) {
    // The length is given because the bytes are raw data: two header bytes and four letters make
    // 6. They must reach the server unchanged.
    const QString file = jpeg("front.jpg", QByteArray("\xFF\xD8jpeg", 6));
    quendaServer.on("POST", kEndpoint, FakeResponse::json(Json{{"ok", true}, {"url", "https://cdn/x.jpg"}}));
    const int before = PartnersApi::revision().value();
    EXPECT_EQ(testing_support::await(PartnersApi::uploadImage(7, file, false)), "https://cdn/x.jpg");
    EXPECT_EQ(last().query, (Pairs{{"action", "image"}}));
    // The parts come in the order id, side, image. The file goes out as card.jpg whatever its name
    // on disk is.
    ASSERT_EQ(last().parts.size(), 3u);
    EXPECT_EQ(last().parts[0].name, "id");
    EXPECT_EQ(last().parts[0].bytes, "7");
    EXPECT_EQ(last().parts[1].bytes, "front");
    EXPECT_EQ(last().parts[2].name, "image");
    EXPECT_EQ(last().parts[2].fileName, "card.jpg");
    EXPECT_EQ(last().parts[2].contentType, "image/jpeg");
    EXPECT_EQ(last().parts[2].bytes, QByteArray("\xFF\xD8jpeg", 6));
    EXPECT_EQ(PartnersApi::revision().value(), before + 1);

    // A scan reply: the server's JSON, or text in which the JSON object comes late.
    const struct {
        // An id of 0 means that the scan was accepted but no id could be read from its reply. Text
        // around the JSON object is tolerated, but an object that is cut short gives 0. In the
        // last reply, 400 filler characters push the object past the limit, so it is not found.
        FakeResponse reply;
        qint64 id;
    } scans[] = {
        {FakeResponse::json(Json{{"ok", true}, {"id", "12"}}), 12},
        {FakeResponse::text("Warning: deprecated\n{\"ok\":true,\"id\":12}"), 12},
        {FakeResponse::text("Warning: deprecated\n{\"ok\":true,\"id\":"), 0},
        {FakeResponse::text("<html>busy</html>"), 0},
        {FakeResponse::text(QByteArray(400, 'x') + "{\"ok\":true,\"id\":12}"), 0},  // cut off at 300 characters
    };
    for (const auto &s : scans) {
        quendaServer.on("POST", kEndpoint, s.reply);
        EXPECT_EQ(testing_support::await(PartnersApi::scanCard(file, OcrEngine::tivraGpu)).id, s.id)
            << s.reply.body.toStdString();
    }
    EXPECT_EQ(last().query, (Pairs{{"action", "ocr"}}));
    ASSERT_EQ(last().parts.size(), 2u);
    EXPECT_EQ(last().parts[0].name, "engine");
    // The engine goes out under its wire name, which differs from the enum name.
    EXPECT_EQ(last().parts[0].bytes, "tivra_ocr");
    EXPECT_EQ(last().parts[1].fileName, "card.jpg");
    // One rise comes from the image and five from the scans. The three scans whose id is 0 count
    // as well, because the service may have stored a card even if its reply cannot be read.
    EXPECT_EQ(PartnersApi::revision().value(), before + 1 + 5);
    // A refusal that comes after a warning line is no draft: the scan fails
    // with the service's reason and raises nothing.
    quendaServer.on("POST", kEndpoint, FakeResponse::text("Warning: deprecated\n{\"ok\":false,\"error\":\"invalid_image\"}"));
    const std::optional<ApiException> refused = failure(PartnersApi::scanCard(file, OcrEngine::cascade));
    ASSERT_TRUE(refused) << "a refused scan counted as done";
    EXPECT_EQ(refused->message, "invalid_image");
    EXPECT_EQ(PartnersApi::revision().value(), before + 1 + 5);

    // The receive limits: 45 s for an image, 120 s for a scan.
    FakeResponse silent;
    silent.neverAnswer = true;
    quendaServer.on("POST", kEndpoint, silent);
    const struct {
        framework::Duration limit;
        bool scan;
    } limits[] = {{PartnersApi::kImageUploadTimeout, false}, {PartnersApi::kScanTimeout, true}};
    for (const auto &l : limits) {
        // The server's list still holds the earlier requests, so the wait below is for one more
        // than it has now. Waiting for a fixed count would return at once.
        const std::size_t sent = quendaServer.requests().size();
        // Both branches yield a qint64 so that the conditional has a single type; the value itself
        // is not checked.
        auto pending = l.scan ? testing_support::start([&]() -> QCoro::Task<qint64> {
            co_return (co_await PartnersApi::scanCard(file, OcrEngine::cascade)).id;
        }())
                              : testing_support::start([&]() -> QCoro::Task<qint64> {
                                    co_await PartnersApi::uploadImage(7, file, true);
                                    co_return 0;
                                }());
        ASSERT_TRUE(quendaServer.waitForRequests(int(sent) + 1));
        // The time may move only when the client is already waiting for the reply under this
        // limit. This also proves that the image and the scan use their own limits, since a wait
        // of another length would not be found.
        ASSERT_TRUE(waitUntilReceiving(l.limit)) << l.limit.count();
        advance(l.limit);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return pending.done(); }));
        // Finishing is not enough: the call must end with an error, not with an empty result.
        EXPECT_TRUE(pending.error());
    }
    // Still the image and the five scans from above. The refused scan and the two timeouts have
    // added nothing.
    EXPECT_EQ(PartnersApi::revision().value(), before + 6) << "a timed-out change raises nothing";
}

TEST_F(PartnersApiTest, CardImagesAreAddressedAndDownloadedByTheirMediaAction) {
    const QString base = AppConfig::quenda(QStringLiteral("api/mobile.php"));
    EXPECT_EQ(PartnersApi::cardPhotoUrl(7), base + "?action=media&id=7&side=front");
    // The version is percent-encoded, so its "&" cannot start another parameter: the blank becomes
    // %20, the colon %3A and the ampersand %26. Without a version, "v" is left out.
    EXPECT_EQ(PartnersApi::cardPhotoUrl(7, true, QStringLiteral("2026-01-02 10:00&x")),
              base + "?action=media&id=7&side=back&v=2026-01-02%2010%3A00%26x");

    quendaServer.on("GET", kEndpoint, FakeResponse::text("PNGBYTES", 200, "image/png"));
    EXPECT_EQ(testing_support::await(PartnersApi::downloadCardImage(7)), "PNGBYTES");
    EXPECT_EQ(last().query, (Pairs{{"action", "media"}, {"id", "7"}, {"side", "front"}}));
    // The token travels in the header and is not part of the photo address.
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-1");

    const struct {
        // An image reply is not read as JSON when it fails, so the message is the plain status and
        // not "not_found". An empty body is a failure even with status 200, which keeps a caller
        // from getting an image without bytes.
        FakeResponse reply;
        int status;
        const char *message;
    } bad[] = {
        {FakeResponse::json(Json{{"error", "not_found"}}, 404), 404, "HTTP 404"},
        {FakeResponse::text("", 200), 200, "HTTP 200"},
    };
    for (const auto &b : bad) {
        quendaServer.on("GET", kEndpoint, b.reply);
        const auto e = failure(PartnersApi::downloadCardImage(7));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, b.status);
        EXPECT_EQ(e->message, b.message);
    }
}

TEST(PartnersPaletteTest, SeedsHashTheirUtf8BytesIntoTheTenColours) {
    // h = h * 31 + byte over the UTF-8 bytes, low 31 bits; index h % 10.
    const auto expected = [](const QByteArray &bytes) {
        quint32 h = 0;
        // The cast matters where char is signed: bytes above 0x7F, as in Japanese text, would
        // otherwise be added as negative numbers. Masking at each step gives the same result as
        // masking once at the end, because the wrapped 32-bit product keeps its low 31 bits.
        for (const char b : bytes) h = (h * 31u + static_cast<unsigned char>(b)) & 0x7FFFFFFFu;
        return h % 10u;
    };
    // The order is part of the rule, as the hash picks by position. Moving a colour would change
    // the colour of existing names.
    const QRgb palette[10] = {0xFF0EA5A4, 0xFF6366F1, 0xFFF59E0B, 0xFFEF4444, 0xFF10B981,
                              0xFF3B82F6, 0xFF8B5CF6, 0xFFEC4899, 0xFF14B8A6, 0xFFF97316};
    // A single "A" is byte 65, so h is 65 and the index is 5, the sixth colour. This check does
    // not depend on the helper above.
    EXPECT_EQ(quendaColorValue(QStringLiteral("A")), palette[65 % 10]);
    // The seeds cover plain ASCII, bytes above 0x7F and a text long enough for the hash to pass 31
    // bits.
    for (const char *seed : {"Kitsune Logistics", "株式会社きつね", "a much longer company name that overflows"})
        EXPECT_EQ(quendaColorValue(QString::fromUtf8(seed)), palette[expected(QByteArray(seed))]) << seed;
    EXPECT_EQ(partnersFilterValue(PartnersFilter::private_), "private");
    // The recommended order has an empty wire value, and the card list then sends no "sort" at
    // all.
    EXPECT_EQ(partnersSortValue(PartnersSort::recommended), "");
    EXPECT_EQ(partnersSortValue(PartnersSort::oldest), "old");
    EXPECT_EQ(ocrEngineValue(OcrEngine::cascade), "cascade");
}

} // namespace
} // namespace zelto::test
