// zelto_screenshots: renders the main screens offscreen against the demo
// servers (in this process, with the demo workspace) into PNG files, each in
// a narrow and a wide window.
//
// Usage: zelto_screenshots [OUTPUT_DIR]   (default: screenshots)
// Prints one line per file; exits non-zero when a screen did not come up.


#include "tools/screenshots/shots.h"

// As in the tests: Qt's process-wide caches are not freed at exit.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace shots {
void shootWorkBlocks(Shooter &shots);  // shots_work_blocks.cpp
void shootRichMessages(Shooter &shots);  // shots_rich.cpp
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

    const QString password = devserver::DemoServers::randomText(12);
    devserver::DemoServers servers;
    QString error;
    if (!servers.start(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE), password, false, error)) {
        std::fprintf(stderr, "zelto_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    for (const auto &[variable, base] : servers.environment()) qputenv(variable.constData(), base.toUtf8());

    // A private profile: nothing of the user's own client is read or written.
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(home.filePath(QStringLiteral("prefs.ini")));
    zelto::LocalDb::setPathForTesting(home.filePath(QStringLiteral("zelto.db")));
    zelto::DesktopUpdater::setDownloadDirForTesting(home.filePath(QStringLiteral("zelto-update")));
    zelto::AppLang::code().set(QStringLiteral("en"));

    Shooter shots(out);
    // ZELTO_SHOTS_ONLY=<name> renders one group of screens alone.
    const QString email = servers.services().email();
    const std::vector<std::pair<QLatin1String, std::function<void()>>> alone = {
        {QLatin1String("tasks"), [&] { shootTaskBoard(shots); }},
        {QLatin1String("panels"), [&] { shootPanelGrid(shots, email, password); }},
        {QLatin1String("rich"), [&] { shootRichMessages(shots); }},
        {QLatin1String("message-info"), [&] { shootMessageInfo(shots, email, password); }},
    };
    const QString only = qEnvironmentVariable("ZELTO_SHOTS_ONLY");
    for (const auto &[name, shoot] : alone) {
        if (only != name) continue;
        shoot();
        zelto::ChatController::I().resetForTesting();
        zelto::SessionExpiryBus::resetForTesting();
        pumpEvents();
        return shots.ok() ? 0 : 1;
    }
    for (const Size &size : kSizes) shootSize(shots, size, servers.services().email(), password);
    for (const Size &size : kSizes) shootSignupAndContacts(shots, size, servers.services().email(), password);
    shootMenuGallery(shots);
    shootAgents(shots, servers.services().email(), password);
    shootNoticeAndPlaceholders(shots);
    shootQueueSection(shots);
    shootSiteActions(shots);
    shootVisitorFlows(shots, servers.services().email(), password);
    shootComposerPanels(shots, servers.services().email(), password);
    shootHomeLists(shots, servers.services().email(), password);
    shootHomeWindow(shots, servers.services().email(), password);
    shootPanelGrid(shots, servers.services().email(), password);
    shootRoomKinds(shots);
    shootPeopleDecorations(shots);
    shootVoice(shots);
    shootBubbleAccessories(shots);
    shootHeaderTilesAndActivity(shots);
    shootAlbums(shots);
    shootMessageActions(shots);
    shootMessageInfo(shots, servers.services().email(), password);
    shootMediaGate(shots);  // the media gate and the upload overlay
    shootMediaCards(shots);  // video, file, drawing and link media cards
    shootMediaRows(shots);   // the same cards painted in message rows
    shootRichMessages(shots);  // rich blocks in message rows, and the file fallback page
    shootStickerEditor(shots);
    shootCalendarKit(shots);
    shootOfficeSprites(shots);
    shootOfficeBake(shots);
    shootOfficeStates(shots);
    shootLoopbackCall(shots);
    shootModelViewer(shots);
    shootWiki(shots);
    shootMemoryNotes(shots, servers.services().email(), password);
    shootMailEmbed(shots);
    shootMailKitGallery(shots);
    shootPdfView(shots);
    shootWhatsNew(shots);
    shootWorkBlocks(shots);
    shootLocationSharing(shots);
    shootTaskBoard(shots);
    shootStories(shots);
    shootComposer(shots, servers.services().email(), password);
    shootAttachIntake(shots);
    shootMessageSpans(shots);
    zelto::ChatController::I().resetForTesting();
    zelto::SessionExpiryBus::resetForTesting();  // its re-arm timer
    pumpEvents();
    return shots.ok() ? 0 : 1;
}
