// Shared pieces of the screenshot tool: the shooter, the window sizes and
// the demo sign-in every signed-in screen starts from.

#pragma once

#include "tools/devserver/demo_servers.h"
#include "tools/devserver/demo_room.h"
#include "framework/image_cache.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/net_image.h"
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fixtures.h"
#include "zelto/app.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/db.h"
#include "zelto/core/session.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/core/menu_store.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/site_actions.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/screens/contacts/contacts_screen.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/signup/signup_screen.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/home_header.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/core/net.h"
#include "zelto/screens/login/login_screen.h"
#include "zelto/screens/mail/ormail_screen.h"
#include "zelto/screens/office/office_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/gen_placeholder.h"
#include "zelto/widgets/notice_dialog.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/screens/chat_room/ai_reply_modes.h"
#include "zelto/screens/chat_room/media_picker_panel.h"
#include "zelto/screens/chat_room/reply_suggestions.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/core/avatar_ring.h"

#include <QBuffer>
#include <QLinearGradient>
#include "zelto/screens/chat_room/voice_recorder.h"
#include "zelto/widgets/voice_player.h"
#include "testing/fake_audio.h"
#include <QFrame>
#include <QGridLayout>

#include <QLabel>
#include <QPainter>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include "tools/devserver/demo_accessories.h"
#include "testing/fake_link_previews.h"
#include "tools/devserver/demo_header.h"
#include "zelto/core/activity_text.h"
#include "zelto/screens/chat_room/chat_room_header.h"
#include "zelto/screens/chat_room/chat_room_header_panel.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/person_tile.h"
#include "tools/devserver/demo_albums.h"  // albums
#include "zelto/core/media_auto_download.h"  // albums
#include "zelto/screens/album_viewer.h"  // albums
#include "zelto/screens/chat_room/forward_sheet.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/room_search.h"
#include <QMouseEvent>
#include "zelto/core/translation_prefs.h"
#include "zelto/screens/chat_room/composer.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include <QTextEdit>
#include "zelto/screens/chat_room/attach_menu.h"
#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"
#include <QThreadPool>
#include "zelto/core/config.h"

using namespace std::chrono_literals;
using testing_support::pumpEvents;

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto_calls {
class CallMediaEngine;
}

namespace shots {

struct Size {
    const char *name;
    int width, height;
};
inline constexpr Size kSizes[] = {{"narrow", 420, 780}, {"wide", 1280, 800}};

// The pale grey ground behind a room or card the tool lays out itself. Only
// the widget takes it: a style sheet without a selector would also paint
// every child's face with it (a filled button would turn pale under white text).
inline void paleGround(QWidget *w) {
    if (w->objectName().isEmpty()) w->setObjectName(QStringLiteral("shots-ground"));
    w->setStyleSheet(QStringLiteral("#%1 { background: #F1F5F9; }").arg(w->objectName()));
}

class Shooter {
public:
    explicit Shooter(QString dir) : dir_(std::move(dir)) {}

    void shoot(QWidget *w, const Size &size, const QString &screen) {
        pumpEvents();
        const QString path = QDir(dir_).filePath(QStringLiteral("%1-%2.png").arg(screen, QLatin1String(size.name)));
        if (w->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
        } else {
            fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    // A picture composed by the caller (a view with its popups), saved as shoot() saves.
    void save(const QPixmap &picture, const Size &size, const QString &screen) {
        const QString path = QDir(dir_).filePath(QStringLiteral("%1-%2.png").arg(screen, QLatin1String(size.name)));
        if (picture.save(path)) {
            std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
        } else {
            fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    void fail(const QString &what) {
        std::fprintf(stderr, "zelto_screenshots: %s\n", qPrintable(what));
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    QString dir_;
    bool ok_ = true;
};

template <typename T>
T *child(QWidget *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}

// A signed-in client window of the given size, or null (and a failure
// recorded) when the login screen or the home shell with the conversations
// did not come up; `ready` adds what else the caller waits for.
std::unique_ptr<zelto::ZeltoApp> signedInApp(Shooter &shots, int width, int height, const QString &email,
                                             const QString &password, const char *what,
                                             const std::function<bool()> &ready = {});

void typeAndSubmit(QWidget *root, const QString &email, const QString &password);
void signOutOfHome(QWidget *app);
// Signs in to the demo chat server without starting the engine, so a page talks to the demo
// servers alone; true when this call signed in (nobody was signed in before).
bool signInWithoutEngine(const QString &email, const QString &password);
// Signs the home window out, checks that the login screen came back, and
// closes the window.
void signOutAndClose(Shooter &shots, std::unique_ptr<zelto::ZeltoApp> &app);
void shootSize(Shooter &shots, const Size &size, const QString &email, const QString &password);
void shootSignupAndContacts(Shooter &shots, const Size &size, const QString &email, const QString &password);
std::unique_ptr<QLabel> withPopups(QWidget *window);
// Sizes `window` to `size` and gives it a root navigator that fills it, for
// screens shot outside the signed-in client.
framework::Navigator *rootNavigator(QWidget &window, const Size &size);
void shootAgents(Shooter &shots, const QString &email, const QString &password);
void shootCasesAndQuotes(Shooter &shots, const QString &email, const QString &password);  // shots_cases_quotes.cpp
void shootReports(Shooter &shots, const QString &email, const QString &password);  // shots_reports.cpp
void shootModules(Shooter &shots, const QString &email, const QString &password);  // shots_modules.cpp
void shootMenuGallery(Shooter &shots);
void shootQueueSection(Shooter &shots);
void shootNoticeAndPlaceholders(Shooter &shots);
void shootSiteActions(Shooter &shots);
void shootVisitorFlows(Shooter &shots, const QString &email, const QString &password);
void shootRoomKinds(Shooter &shots);
void shootPeopleDecorations(Shooter &shots);
void shootVoice(Shooter &shots);
void shootBubbleAccessories(Shooter &shots);
void shootHeaderTilesAndActivity(Shooter &shots);
void shootAlbums(Shooter &shots);
void shootMessageActions(Shooter &shots);
// The message-info sheet, the delete dialog and the translation views.
void shootMessageInfo(Shooter &shots, const QString &email, const QString &password);
void shootMediaGate(Shooter &shots);  // the media gate and the upload overlay
void shootMediaCards(Shooter &shots);  // video, file, drawing and link media cards
void shootMediaRows(Shooter &shots);   // the same cards painted in message rows
void shootComposer(Shooter &shots, const QString &email, const QString &password);
void shootAttachIntake(Shooter &shots);
void shootMessageSpans(Shooter &shots);
void shootComposerPanels(Shooter &shots, const QString &email, const QString &password);
void shootHomeLists(Shooter &shots, const QString &email, const QString &password);
void shootHomeWindow(Shooter &shots, const QString &email, const QString &password);
void shootPanelGrid(Shooter &shots, const QString &email, const QString &password);
void shootStickerEditor(Shooter &shots, const QString &email, const QString &password);
void shootCalendarKit(Shooter &shots);
void shootWorkCalendar(Shooter &shots);
void shootOfficeSprites(Shooter &shots);
void shootOfficeBake(Shooter &shots);
void shootOfficeStates(Shooter &shots);  // shots_office.cpp
void shootOfficePainter(Shooter &shots);  // shots_office.cpp: the painted office by day and night, close ups
void shootLoopbackCall(Shooter &shots);
// The incoming-call and in-call screens; the video call shows the pictures of `videoEngine`.
void shootCallScreens(Shooter &shots, zelto_calls::CallMediaEngine *videoEngine);
// The calls page (history, detail, new-call picker) in the signed-in demo client.
void shootCallHistory(Shooter &shots, const QString &email, const QString &password);
void shootModelViewer(Shooter &shots);
void shootDocPreview(Shooter &shots);
void shootWiki(Shooter &shots);
void shootMemoryNotes(Shooter &shots, const QString &email, const QString &password);
void shootMailEmbed(Shooter &shots);
void shootMailKitGallery(Shooter &shots);
void shootPdfView(Shooter &shots);
// The attachment viewer's bodies and the detail screens' small views.
void shootAttachmentViewer(Shooter &shots);
void shootWhatsNew(Shooter &shots);
// The personal profile kit: views, profiles, documents, capture outlines.
void shootProfile(Shooter &shots);
void shootLocationSharing(Shooter &shots);  // the share-location sheet and the location questions
void shootMapAndLocations(Shooter &shots);  // shots_map.cpp: the map, location cards and the live map
void shootTaskBoard(Shooter &shots);
// The task detail and edit screens and their pickers (signed in).
void shootTaskScreens(Shooter &shots);
// Story thumbnails, the story emoji picker and the story viewer in its states.
void shootStories(Shooter &shots);
void shootStatusTab(Shooter &shots);
void shootStoryCompose(Shooter &shots);  // shots_story_compose.cpp

} // namespace shots
