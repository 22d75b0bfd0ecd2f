// The demo's own stickers and memory vault, as the client's actions see them.

#include "tools/devserver/tests/devserver_client.h"

#include <QImage>
#include <QRegularExpression>

namespace devserver_tests {
namespace {

// Runs the sticker and memory actions against freshly started demo servers, one set for each test,
// through a signed-in client. Both tests are chains in which later steps use what earlier ones
// returned or changed: the sticker picture fetched first is uploaded again for cutting, and a
// note's change time serves as the version for the next save. Steps therefore cannot be moved
// freely, and the counts at the start hold only before anything is deleted or added.
const QString kPersonalPassword = QStringLiteral("personal-password");

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one. The caller gets the servers even when the start failed, with that failure
// already recorded.
std::unique_ptr<devserver::DemoServers> personalServers() {
    auto servers = std::make_unique<devserver::DemoServers>();
    QString error;
    EXPECT_TRUE(servers->start(workspacePath(), kPersonalPassword, false, error)) << error.toStdString();
    return servers;
}

TEST(DevserverPersonal, StickersAreListedServedReorderedAndCut) {
    auto servers = personalServers();
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPersonalPassword).status, 200);
    const Json list = client.chat(QStringLiteral("my_stickers_list"), {{"ui_lang", "pt"}}).json();
    ASSERT_EQ(list.value("items", Json::array()).size(), 6u) << list.dump();
    EXPECT_TRUE(list.value("remove_bg", false));
    // The listed address is used as it stands, without resolving it against a base, so it has to
    // be a full one.
    const Answer png = client.get(QUrl(QString::fromStdString(list["items"][0]["url"].get<std::string>())));
    EXPECT_EQ(png.status, 200);
    EXPECT_FALSE(QImage::fromData(png.body, "PNG").isNull());

    // Sends the ids back to front, as JSON text in one field. Of six stickers a to f, f must then
    // come first in the list, which shows that the new order was kept.
    Json ids = Json::array();
    for (auto it = list["items"].rbegin(); it != list["items"].rend(); ++it) ids.push_back((*it)["id"]);
    EXPECT_TRUE(client.chat(QStringLiteral("my_sticker_reorder"), {{"ids", QString::fromStdString(ids.dump())}}).json().value("ok", false));
    EXPECT_EQ(client.chat(QStringLiteral("my_stickers_list")).json()["items"][0]["id"], ids[0]);

    const Answer cut = client.chatWithFile(QStringLiteral("sticker_remove_bg"), {}, QStringLiteral("source.png"), "image/png", png.body);
    // A reply without the picture gives an empty string, which decodes to no image and fails the
    // check below with the reply's body shown.
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(cut.json().value("png_base64", std::string())));
    EXPECT_FALSE(QImage::fromData(decoded, "PNG").isNull()) << cut.body.toStdString();
    EXPECT_TRUE(client.chat(QStringLiteral("my_sticker_delete"), {{"id", QString::fromStdString(ids[0].get<std::string>())}}).json().value("ok", false));
    EXPECT_EQ(client.chat(QStringLiteral("my_stickers_list")).json()["items"].size(), 5u);
}

TEST(DevserverPersonal, TheVaultsAnswerEveryMemoryAction) {
    auto servers = personalServers();
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPersonalPassword).status, 200);
    const Json list = client.chat(QStringLiteral("memory_list"), {{"vault", "all"}}).json();
    ASSERT_TRUE(list.value("ok", false)) << list.dump();
    EXPECT_EQ(list["personal"]["notes"].size(), 150u);
    EXPECT_EQ(list["company"]["folders"].size(), 2u);
    EXPECT_EQ(list["suggestions"].size(), 1u);
    const Json first = list["personal"]["notes"][0];
    const QString id = QString::number(first["id"].get<qint64>());
    const Json got = client.chat(QStringLiteral("memory_get"), {{"vault", "personal"}, {"id", id}}).json();
    EXPECT_NE(got["note"].value("body", std::string()).find("[["), std::string::npos);
    // The list's excerpts are short, so its notes carry their links, as the
    // note does: without them no note of the list has a backlink.
    EXPECT_EQ(first["title"], "Projeto Aurora");
    EXPECT_EQ(first["links"], Json::parse(R"(["Orçamento 2026", "Fornecedor Kita"])"));
    EXPECT_EQ(got["note"]["links"], first["links"]);

    // The version the note had before any save. It is kept to the end so that it can be sent again
    // once it is out of date.
    const QString base = QString::fromStdString(first["updated_at"].get<std::string>());
    // Saves the same note each time; only the version it claims to be based on differs.
    const auto save = [&](const QString &baseVersion) {
        return client.chat(QStringLiteral("memory_save"), {{"vault", "personal"}, {"id", id}, {"title", "Projeto Aurora"}, {"body", "novo"},
                                                           {"tags", "[]"}, {"links", "[]"}, {"folder_id", "0"}, {"base_updated_at", baseVersion}});
    };
    const Json saved = save(base).json();
    EXPECT_TRUE(saved.value("ok", false));
    // Builds on the version the first save returned. The one from the list would no longer match.
    const Json again = save(QString::fromStdString(saved["note"].value("updated_at", std::string()))).json();
    for (const Json *reply : {&saved, &again})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(QString::fromStdString((*reply)["note"].value("updated_at", std::string())))
                        .hasMatch())
            << (*reply)["note"].value("updated_at", std::string()) << ": a change time as a server writes it";
    EXPECT_NE(saved["note"]["updated_at"], again["note"]["updated_at"]) << "two saves in one second are two versions";
    // Without an id this makes a new note, and without a links field the links are taken from the
    // body. The first link loses its section and label and becomes "Plano de vendas"; the second,
    // with its outer and double spaces and its case evened out, is the same title and is dropped;
    // "Onboarding" follows. The first spelling is the one kept.
    const Json linked = client.chat(QStringLiteral("memory_save"),
                                    {{"vault", "personal"}, {"title", "Links"}, {"body", "[[Plano de vendas#metas|as metas]] e [[ plano de  VENDAS ]], [[Onboarding]]"},
                                     {"tags", "[]"}, {"folder_id", "0"}}).json();
    EXPECT_EQ(linked["note"]["links"], Json::parse(R"(["Plano de vendas", "Onboarding"])")) << "one link a title, without section or label";
    // Two saves have gone through since this version, so it is refused instead of overwriting
    // them.
    EXPECT_EQ(save(base).json().value("error", std::string()), "conflict") << "the note changed since that version";
    // Folder 2 of the company vault refuses this user, while the approval into folder 1 below goes
    // through.
    EXPECT_EQ(client.chat(QStringLiteral("memory_save"), {{"vault", "company"}, {"title", "X"}, {"folder_id", "2"}}).json().value("error", std::string()),
              "forbidden");
    const Json found = client.chat(QStringLiteral("memory_search"), {{"vault", "personal"}, {"q", "orçamento"}}).json();
    EXPECT_FALSE(found.value("notes", Json::array()).empty());
    const Json approved = client.chat(QStringLiteral("memory_suggestion_approve"), {{"id", "1"}, {"vault", "company"}, {"folder_id", "1"}}).json();
    EXPECT_GT(approved["note"].value("id", 0LL), 0);
    // Approving used the suggestion up, so the same id can no longer be dismissed.
    EXPECT_EQ(client.chat(QStringLiteral("memory_suggestion_dismiss"), {{"id", "1"}}).json().value("error", std::string()), "not_found");
    EXPECT_TRUE(client.chat(QStringLiteral("memory_delete"), {{"vault", "personal"}, {"id", id}}).json().value("ok", false));
    EXPECT_TRUE(client.chat(QStringLiteral("memory_settings"), {{"auto_suggest", "0"}}).json().value("ok", false));
    // The default is true, so a reply that lacks the setting fails as surely as one that did not
    // keep it.
    EXPECT_FALSE(client.chat(QStringLiteral("memory_list")).json().value("auto_suggest", true));
}

} // namespace
} // namespace devserver_tests
