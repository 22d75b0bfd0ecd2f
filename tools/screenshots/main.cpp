// zelto_screenshots: renders the main screens offscreen against the demo
// servers (in this process, with the demo workspace) into PNG files, each in
// a narrow and a wide window.
//
// Usage: zelto_screenshots [OUTPUT_DIR]   (default: screenshots)
// Prints one line per file; exits non-zero when a screen did not come up.


#include "tools/screenshots/shots.h"
#include "tools/devserver/demo_location_history.h"

// As in the tests: Qt's process-wide caches are not freed at exit.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace shots {
void shootWorkBlocks(Shooter &shots);  // shots_work_blocks.cpp
void shootDocumentViewer(Shooter &shots);  // shots_document_viewer.cpp
void shootRichMessages(Shooter &shots);  // shots_rich.cpp
void shootBackOfficePages(Shooter &shots);  // shots_back_office.cpp
void shootPartnerRows(Shooter &shots, const QString &email, const QString &password);  // shots_partners.cpp
void shootPurchases(Shooter &shots, const QString &email, const QString &password);  // shots_purchases.cpp
void shootPeopleInfo(Shooter &shots, const QString &email, const QString &password);  // shots_people_info.cpp
void shootConnectionLocation(Shooter &shots, const QString &email, const QString &password);  // shots_location_history.cpp
void shootSettings(Shooter &shots, const QString &email, const QString &password);  // shots_settings.cpp
void shootMailSettingsGeneral(Shooter &shots);  // shots_mail_settings_general.cpp
void shootOfficeTalk(Shooter &shots);  // shots_office_talk.cpp
void shootMailSettingsHostless(Shooter &shots);  // shots_mail_settings_hostless.cpp
}

using namespace shots;

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setOrganizationName(QStringLiteral("ZELTO-screenshots"));
    QApplication::setApplicationName(QStringLiteral("ZELTO-screenshots"));
    QApplication qapp(argc, argv);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "zelto_screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    // Caches and data under the private profile too, so a run never reads what an earlier run
    // left behind.
    for (const char *variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());

    const QString password = devserver::DemoServers::randomText(12);
    devserver::DemoServers servers;
    QString error;
    if (!servers.start(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE), password, false, error)) {
        std::fprintf(stderr, "zelto_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    for (const auto &[variable, base] : servers.environment()) qputenv(variable.constData(), base.toUtf8());
    devserver::setDemoLocationNoticeAcknowledged(true);  // else the notice would stand over every signed-in page

    // A private profile: nothing of the user's own client is read or written.
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(home.filePath(QStringLiteral("prefs.ini")));
    zelto::LocalDb::setPathForTesting(home.filePath(QStringLiteral("zelto.db")));
    zelto::DesktopUpdater::setDownloadDirForTesting(home.filePath(QStringLiteral("zelto-update")));
    zelto::AppLang::code().set(QStringLiteral("en"));

    Shooter shots(out);
    const QString email = servers.services().email();
    // Every group of screens, in the order a full run renders them (a group may find what the
    // ones before it left). ZELTO_SHOTS_ONLY=<name>[,<name>...] renders those groups alone, in
    // the table's order.
    const std::vector<std::pair<QLatin1String, std::function<void()>>> groups = {
        {QLatin1String("sizes"), [&] { for (const Size &size : kSizes) shootSize(shots, size, email, password); }},
        {QLatin1String("signup"), [&] { for (const Size &size : kSizes) shootSignupAndContacts(shots, size, email, password); }},
        {QLatin1String("menu_gallery"), [&] { shootMenuGallery(shots); }},
        {QLatin1String("agents"), [&] { shootAgents(shots, email, password); }},
        {QLatin1String("notice_and_placeholders"), [&] { shootNoticeAndPlaceholders(shots); }},
        {QLatin1String("queue_section"), [&] { shootQueueSection(shots); }},
        {QLatin1String("site_actions"), [&] { shootSiteActions(shots); }},
        {QLatin1String("visitors"), [&] { shootVisitorFlows(shots, email, password); }},
        {QLatin1String("composer_panels"), [&] { shootComposerPanels(shots, email, password); }},
        {QLatin1String("home_lists"), [&] { shootHomeLists(shots, email, password); }},
        {QLatin1String("home_window"), [&] { shootHomeWindow(shots, email, password); }},
        {QLatin1String("panels"), [&] { shootPanelGrid(shots, email, password); }},
        {QLatin1String("room_kinds"), [&] { shootRoomKinds(shots); }},
        {QLatin1String("people_decorations"), [&] { shootPeopleDecorations(shots); }},
        {QLatin1String("voice"), [&] { shootVoice(shots); }},
        {QLatin1String("bubble_accessories"), [&] { shootBubbleAccessories(shots); }},
        {QLatin1String("header_tiles_and_activity"), [&] { shootHeaderTilesAndActivity(shots); }},
        {QLatin1String("albums"), [&] { shootAlbums(shots); }},
        {QLatin1String("message_actions"), [&] { shootMessageActions(shots); }},
        {QLatin1String("message-info"), [&] { shootMessageInfo(shots, email, password); }},
        {QLatin1String("media_gate"), [&] { shootMediaGate(shots); }},  // the media gate and the upload overlay
        {QLatin1String("media_cards"), [&] { shootMediaCards(shots); }},  // video, file, drawing and link media cards
        {QLatin1String("media_rows"), [&] { shootMediaRows(shots); }},  // the same cards painted in message rows
        {QLatin1String("rich"), [&] { shootRichMessages(shots); }},  // rich blocks in message rows, and the file fallback page
        {QLatin1String("backoffice"), [&] { shootBackOfficePages(shots); }},  // drawing-list buttons and social post cards
        {QLatin1String("stickers"), [&] { shootStickerEditor(shots, email, password); }},
        {QLatin1String("calendar_kit"), [&] { shootCalendarKit(shots); }},
        {QLatin1String("work_calendar"), [&] { shootWorkCalendar(shots); }},  // the calendar page, its sheets and the event detail
        {QLatin1String("office_sprites"), [&] { shootOfficeSprites(shots); }},
        {QLatin1String("office_bake"), [&] { shootOfficeBake(shots); }},
        {QLatin1String("office_states"), [&] { shootOfficeStates(shots); }},
        {QLatin1String("office_talk"), [&] { shootOfficeTalk(shots); }},  // the agent conversation panel in both protocols
        {QLatin1String("office_painter"), [&] { shootOfficePainter(shots); }},
        {QLatin1String("loopback_call"), [&] { shootLoopbackCall(shots); }},
        {QLatin1String("call_history"), [&] { shootCallHistory(shots, email, password); }},
        {QLatin1String("model_viewer"), [&] { shootModelViewer(shots); }},
        {QLatin1String("wiki"), [&] { shootWiki(shots); }},
        {QLatin1String("memory_notes"), [&] { shootMemoryNotes(shots, email, password); }},
        {QLatin1String("mail_embed"), [&] { shootMailEmbed(shots); }},
        {QLatin1String("mail_settings_general"), [&] { shootMailSettingsGeneral(shots); }},  // the General tab's pages
        {QLatin1String("mail_kit_gallery"), [&] { shootMailKitGallery(shots); }},
        {QLatin1String("mail_settings_hostless"), [&] { shootMailSettingsHostless(shots); }},  // tabs and pages of a kit without a host
        {QLatin1String("pdf_view"), [&] { shootPdfView(shots); }},
        {QLatin1String("viewer"), [&] { shootAttachmentViewer(shots); }},
        {QLatin1String("doc_preview"), [&] { shootDocPreview(shots); }},  // the document preview's forms and the 3D model screen
        {QLatin1String("whats_new"), [&] { shootWhatsNew(shots); }},
        {QLatin1String("profile"), [&] { shootProfile(shots); }},  // the personal profile kit
        {QLatin1String("work_blocks"), [&] { shootWorkBlocks(shots); }},
        {QLatin1String("document_viewer"), [&] { shootDocumentViewer(shots); }},  // the viewer's states and the case tabs
        {QLatin1String("location_sharing"), [&] { shootLocationSharing(shots); }},
        {QLatin1String("map_locations"), [&] { shootMapAndLocations(shots); }},  // the map, location cards and the live map
        {QLatin1String("connection_location"), [&] { shootConnectionLocation(shots, email, password); }},  // notice, own page, history, team
        {QLatin1String("tasks"), [&] { shootTaskBoard(shots); }},
        {QLatin1String("stories"), [&] { shootStories(shots); }},
        {QLatin1String("story-compose"), [&] { shootStoryCompose(shots); }},
        {QLatin1String("status-tab"), [&] { shootStatusTab(shots); }},
        {QLatin1String("composer"), [&] { shootComposer(shots, email, password); }},
        {QLatin1String("attach_intake"), [&] { shootAttachIntake(shots); }},
        {QLatin1String("message_spans"), [&] { shootMessageSpans(shots); }},
        {QLatin1String("partner_rows"), [&] { shootPartnerRows(shots, email, password); }},  // the card book as grid and list
        {QLatin1String("people_info"), [&] { shootPeopleInfo(shots, email, password); }},  // picker, people, details, groups
        {QLatin1String("cases_quotes"), [&] { shootCasesAndQuotes(shots, email, password); }},  // both lists and the case screen
        {QLatin1String("settings"), [&] { shootSettings(shots, email, password); }},  // tabs, storage, account, picker, flags
        {QLatin1String("reports"), [&] { shootReports(shots, email, password); }},  // the centre, reports, dialogs, videos
        {QLatin1String("purchases"), [&] { shootPurchases(shots, email, password); }},  // the purchase board and the announcements
        {QLatin1String("modules"), [&] { shootModules(shots, email, password); }},  // the module list and records, the quote form
    };
    const QStringList only = qEnvironmentVariable("ZELTO_SHOTS_ONLY").split(u',', Qt::SkipEmptyParts);
    bool found = only.isEmpty();
    for (const auto &[name, shoot] : groups) {
        if (!only.isEmpty() && !only.contains(name)) continue;
        found = true;
        shoot();
    }
    if (!found) {
        std::fprintf(stderr, "zelto_screenshots: no group named %s\n", qPrintable(only.join(u',')));
        return 1;
    }
    zelto::ChatController::I().resetForTesting();
    zelto::SessionExpiryBus::resetForTesting();  // its re-arm timer
    pumpEvents();
    return shots.ok() ? 0 : 1;
}
