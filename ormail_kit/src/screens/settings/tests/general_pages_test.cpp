#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/screens/settings/general_ai_page.h"
#include "ormail_kit/src/screens/settings/general_guide_pages.h"
#include "ormail_kit/src/screens/settings/general_profile_page.h"

#include "testing/fake_file_dialog.h"

#include "platform/clipboard.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace ormail_kit::test {
namespace {

class GeneralPagesTest : public SettingsPageTest {
protected:
    void TearDown() override {
        ctl.reset();
        SettingsPageTest::TearDown();
    }
    SettingsCtl *loadCtl(Json settings) {
        service->setSettings(std::move(settings));
        ctl = std::make_unique<SettingsCtl>();
        finish(ctl->load());
        return ctl.get();
    }
    std::unique_ptr<SettingsCtl> ctl;
};

Settings stored(Json j) { return Settings::fromJson(j); }

TEST(ProfilePatch, OnlyChangedValuesAndTheZoneOnlyWhenPicked) {
    const Json base{{"displayName", "Ana"}, {"phone", "1"}, {"initials", "AS"}, {"jobTitle", "Dev"}, {"company", "Or"}};
    auto with = [&](const char *key, Json v) {
        Json j = base;
        j[key] = std::move(v);
        return j;
    };
    struct Case {
        const char *what;
        Json settings;
        ProfilePage::Form form;
        Json patch;
    };
    const std::vector<Case> cases{
        {"nothing changed", with("timezone", "UTC"), {"Ana", "1", "AS", "Dev", "Or", "UTC"}, Json::object()},
        {"trimmed and upper-cased", with("timezone", "UTC"), {" Ana ", " 2 ", "rn", "Dev", "Or", "UTC"}, Json{{"initials", "RN"}, {"phone", "2"}}},
        {"blank name sent empty", with("timezone", "UTC"), {"   ", "1", "AS", "Dev", "Or", "UTC"}, Json{{"displayName", ""}}},
        {"a zone set elsewhere, picker untouched", with("timezone", "Australia/Sydney"), {"Ana", "9", "AS", "Dev", "Or", "Australia/Sydney"},
         Json{{"phone", "9"}}},
        {"a zone set elsewhere, another picked", with("timezone", "Australia/Sydney"), {"Ana", "1", "AS", "Dev", "Or", "Asia/Tokyo"},
         Json{{"timezone", "Asia/Tokyo"}}},
        {"no zone stored, picker untouched", base, {"Ana", "1", "AS", "Dev", "Or", "Asia/Tokyo"}, Json::object()},
        {"no zone stored, another picked", base, {"Ana", "1", "AS", "Dev", "Or", "UTC"}, Json{{"timezone", "UTC"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(ProfilePage::patchOf(stored(c.settings), c.form), c.patch) << c.what;
    EXPECT_EQ(ProfilePage::zoneChoices(QStringLiteral("Australia/Sydney")).front(), QStringLiteral("Australia/Sydney"));
    EXPECT_EQ(ProfilePage::zoneChoices(QStringLiteral("Australia/Sydney")).size(), 11);
    EXPECT_EQ(ProfilePage::zoneChoices(QString()), ProfilePage::zones());
    EXPECT_EQ(ProfilePage::zoneChoices(QStringLiteral("UTC")).size(), 10);
}

TEST_F(GeneralPagesTest, ProfileShowsAStoredForeignZoneAndSavesWithoutIt) {
    loadCtl(Json{{"email", "ana@mail.test"}, {"displayName", "Ana"}, {"timezone", "Australia/Sydney"}});
    auto *page = push(new ProfilePage(ctl.get()));
    auto *zone = child<settings_rows::PickerField>(QStringLiteral("pf-zone"));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->shownLabel(), QStringLiteral("Australia/Sydney"));
    auto *initials = child<QLineEdit>(QStringLiteral("pf-initials"));
    initials->setFocus();
    QTest::keyClicks(initials, QStringLiteral("rnxy5"));
    EXPECT_EQ(initials->text(), QStringLiteral("RNXY")) << "upper-cased as typed, four at most";
    child<QLineEdit>(QStringLiteral("pf-phone"))->setText(QStringLiteral("+81 90"));
    finish(page->save());
    ASSERT_EQ(posted(QStringLiteral("settings")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("settings"))[0], (Json{{"initials", "RNXY"}, {"phone", "+81 90"}}));
    EXPECT_EQ(service->settings().value("timezone", ""), "Australia/Sydney");
    EXPECT_EQ(toastText(), QStringLiteral("Settings saved ✓"));
    // Saved again without changes: nothing sent, still the success text.
    finish(page->save());
    EXPECT_EQ(posted(QStringLiteral("settings")).size(), 1u);
}

TEST_F(GeneralPagesTest, PhotoUploadSendsOneJpegPartThenOffersRemove) {
    loadCtl(Json{{"email", "ana@mail.test"}, {"displayName", "Ana"}});
    testing_support::ScriptedFileDialog files;
    QTemporaryDir tmp;
    const QString big = tmp.filePath(QStringLiteral("big.png"));
    QImage(1200, 800, QImage::Format_RGB32).save(big);
    const QString broken = tmp.filePath(QStringLiteral("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    auto *page = push(new ProfilePage(ctl.get()));
    EXPECT_FALSE(child(QStringLiteral("pf-remove-photo"))) << "no photo, no Remove";

    files.queuePaths({broken});
    finish(page->pickAvatar());
    EXPECT_EQ(toastText(), QStringLiteral("invalid image"));
    EXPECT_EQ(service->count(QStringLiteral("avatar")), 0);

    files.queuePaths({big});
    finish(page->pickAvatar());
    const auto sent = service->requestsTo(QStringLiteral("avatar"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].parts.size(), 1u);
    const testing_support::RecordedPart &part = sent[0].parts[0];
    EXPECT_EQ(part.name, QStringLiteral("avatar"));
    EXPECT_EQ(part.fileName, QStringLiteral("avatar.jpg"));
    EXPECT_EQ(part.contentType, QStringLiteral("image/jpeg"));
    const QImage got = QImage::fromData(part.bytes, "JPEG");
    EXPECT_EQ(got.size(), QSize(512, 341)) << "scaled to 512 px at most, the shape kept";
    EXPECT_EQ(toastText(), QStringLiteral("Photo updated ✓"));
    pumpEvents();
    ASSERT_TRUE(child(QStringLiteral("pf-remove-photo")));
    EXPECT_FALSE(page->photoBusy());

    finish(page->removeAvatar());
    EXPECT_EQ(service->count(QStringLiteral("avatar/remove")), 1);
    EXPECT_EQ(toastText(), QStringLiteral("Photo removed"));
    pumpEvents();
    EXPECT_FALSE(child(QStringLiteral("pf-remove-photo")));
}

TEST_F(GeneralPagesTest, ProfileLinksOpenTheBackOfficeInTheBrowser) {
    loadCtl(Json{{"email", "ana@mail.test"}});
    testing_support::FakeLauncher launcher;
    push(new ProfilePage(ctl.get()));
    tap(child(QStringLiteral("pf-google-link")));
    tap(child(QStringLiteral("pf-google-manage")));
    pumpEvents();
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_TRUE(launcher.calls[0].endsWith(QStringLiteral("/auth/google/start.php?flow=link_user&return_to=mail"))) << launcher.calls[0].toStdString();
    EXPECT_TRUE(launcher.calls[1].endsWith(QStringLiteral("/modules/profile/index.php?tab=credentials"))) << launcher.calls[1].toStdString();
}

TEST(ImapGuide, HostFromTheAddress) {
    struct Case {
        const char *address, *host;
    };
    for (const Case &c : {Case{"ana@Mail.EXAMPLE.jp", "mail.mail.example.jp"}, Case{"ana", "mail."}, Case{"a@b@c.test", "mail.c.test"},
                          Case{"", "mail."}})
        EXPECT_EQ(ImapPage::host(QString::fromUtf8(c.address)), QString::fromUtf8(c.host)) << c.address;
}

TEST_F(GeneralPagesTest, GuideRowsCopyTheirValuesAndGuidesStartClosed) {
    push(new ImapPage(QStringLiteral("Ana@ORVANE.jp")));
    QStringList values;
    for (QLabel *v : nav->currentPage()->findChildren<QLabel *>(QStringLiteral("imap-copy-value"))) values << v->text();
    EXPECT_EQ(values, (QStringList{"mail.orvane.jp", "993", "SSL/TLS", "Ana@ORVANE.jp", "mail.orvane.jp", "995", "SSL/TLS", "Ana@ORVANE.jp",
                                   "mail.orvane.jp", "465", "587", "Ana@ORVANE.jp"}));
    auto *smtp = child(QStringLiteral("imap-card-SMTP"));
    ASSERT_TRUE(smtp);
    const auto copies = smtp->findChildren<QWidget *>(QStringLiteral("imap-copy"));
    ASSERT_EQ(copies.size(), 4);
    tap(copies[2]);
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("587"));
    EXPECT_EQ(toastText(), QStringLiteral("Copied ✓ 587"));
    for (int i = 0; i < 3; ++i) {
        auto *guide = child(QStringLiteral("imap-guide-%1").arg(i));
        ASSERT_TRUE(guide);
        EXPECT_FALSE(guide->findChild<QWidget *>(QStringLiteral("imap-guide-steps"))->isVisible()) << i;
    }
    tap(child(QStringLiteral("imap-guide-1"))->findChild<QWidget *>(QStringLiteral("imap-guide-head")));
    auto *steps = child(QStringLiteral("imap-guide-1"))->findChild<QWidget *>(QStringLiteral("imap-guide-steps"));
    EXPECT_TRUE(steps->isVisible());
    QStringList lines;
    for (QLabel *s : steps->findChildren<QLabel *>(QStringLiteral("imap-step"))) lines << s->text();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], QStringLiteral("Incoming: mail.orvane.jp, port 993, encryption SSL/TLS."));
    EXPECT_EQ(lines[3], QStringLiteral("Outgoing: mail.orvane.jp, port 465 (SSL) or 587 (STARTTLS)."));
}

TEST_F(GeneralPagesTest, CalendarLinksFollowTheGoogleState) {
    testing_support::FakeLauncher launcher;
    struct Case {
        Json google;
        const char *line, *button;
    };
    const std::vector<Case> cases{
        {Json{{"connected", true}, {"email", "ana@gmail.test"}}, "Connected · ana@gmail.test", "Reconnect"},
        {Json{{"connected", true}, {"email", ""}}, "Connected", "Reconnect"},
        {Json{{"connected", false}}, "Connecting needs Google’s own sign-in, which only happens in the browser. We open the webmail page; come back to the app afterwards.", "Connect"},
    };
    for (const Case &c : cases) {
        loadCtl(Json{{"email", "ana@mail.test"}, {"google", c.google}});
        auto *page = push(new AgendaPage(ctl.get()));
        auto *google = child(QStringLiteral("cal-provider-0"));
        ASSERT_TRUE(google);
        EXPECT_EQ(google->findChild<QLabel *>(QStringLiteral("cal-provider-desc"))->text(), QString::fromUtf8(c.line));
        auto *connect = google->findChild<QPushButton *>(QStringLiteral("cal-connect"));
        ASSERT_TRUE(connect);
        EXPECT_EQ(connect->text(), QString::fromUtf8(c.button));
        for (int i = 1; i < 4; ++i) {
            auto *row = child(QStringLiteral("cal-provider-%1").arg(i));
            EXPECT_FALSE(row->findChild<QPushButton *>()) << "coming soon has no button";
            EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("settings-pill"))->text(), QStringLiteral("coming soon"));
        }
        connect->click();
        pumpEvents();
        page->close(false);
        pumpEvents();
    }
    ASSERT_EQ(launcher.calls.size(), 3);
    EXPECT_EQ(launcher.calls[0], QStringLiteral("open ") + service->baseUrl() + QStringLiteral("/#config"));
}

TEST(AiPatch, StartAndPatchTables) {
    struct Start {
        Json ai;
        const char *provider, *apiProvider;
    };
    for (const Start &c : {Start{Json{{"provider", "local"}}, "revave", "anthropic"}, Start{Json{{"provider", "cli"}}, "revave", "anthropic"},
                           Start{Json::object(), "off", "anthropic"}, Start{Json{{"provider", "apikey"}, {"apiProvider", "openai"}}, "apikey", "openai"},
                           Start{Json{{"provider", "gemini"}}, "gemini", "anthropic"}}) {
        const IaPage::Choice start = IaPage::startOf(stored(Json{{"ai", c.ai}}));
        EXPECT_EQ(start.provider, QString::fromLatin1(c.provider)) << c.ai.dump();
        EXPECT_EQ(start.apiProvider, QString::fromLatin1(c.apiProvider)) << c.ai.dump();
    }
    struct Patch {
        IaPage::Choice choice;
        Json patch;
    };
    const std::vector<Patch> patches{
        {{true, "apikey", "anthropic", "   "}, Json{{"provider", "apikey"}, {"autoTranslate", true}, {"apiProvider", "anthropic"}}},
        {{false, "apikey", "openai", " sk-1 "}, Json{{"provider", "apikey"}, {"autoTranslate", false}, {"apiProvider", "openai"}, {"apiKey", "sk-1"}}},
        {{false, "revave", "openai", "sk-1"}, Json{{"provider", "revave"}, {"autoTranslate", false}}},
        {{true, "off", "anthropic", "sk-1"}, Json{{"provider", "off"}, {"autoTranslate", true}}},
        {{false, "gemini", "anthropic", ""}, Json{{"provider", "gemini"}, {"autoTranslate", false}}},
    };
    for (const Patch &p : patches) EXPECT_EQ(IaPage::aiPatch(p.choice), p.patch) << p.patch.dump();
}

TEST_F(GeneralPagesTest, AiPageSendsOneAiPatchAndKeepsTheTypedKey) {
    loadCtl(Json{{"email", "ana@mail.test"}, {"ai", Json{{"provider", ""}, {"hasKey", true}}}});
    auto *page = push(new IaPage(ctl.get()));
    EXPECT_TRUE(child<settings_rows::RadioRow>(QStringLiteral("ai-prov-off"))->selected());
    EXPECT_FALSE(child(QStringLiteral("ai-key")) && child(QStringLiteral("ai-key"))->isVisible());
    tap(child(QStringLiteral("ai-prov-apikey")));
    pumpEvents();
    auto *picker = child<settings_rows::PickerField>(QStringLiteral("ai-key-provider"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->shownLabel(), QStringLiteral("Anthropic (Claude)"));
    EXPECT_TRUE(child(QStringLiteral("ai-key-saved")));
    auto *key = child<QLineEdit>(QStringLiteral("ai-key"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), QStringLiteral("•••••••• (leave blank to keep)"));
    key->setText(QStringLiteral("sk-ant-9"));
    tap(child(QStringLiteral("ai-auto")));
    pumpEvents();
    finish(page->save());
    ASSERT_EQ(posted(QStringLiteral("settings")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("settings"))[0],
              (Json{{"ai", Json{{"provider", "apikey"}, {"autoTranslate", true}, {"apiProvider", "anthropic"}, {"apiKey", "sk-ant-9"}}}}));
    EXPECT_EQ(toastText(), QStringLiteral("Settings saved ✓"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ai-key"))->text(), QStringLiteral("sk-ant-9"));
}

} // namespace
} // namespace ormail_kit::test
