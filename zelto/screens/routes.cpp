/*
 * Turns requests to open a screen into navigation, choosing between pushing a route on a navigator
 * and showing content in the shared DesktopPane. Conversations and detail screens make that choice
 * from wide(), while top-level pages go to the pane under a string key and pickers, viewers and
 * reports are pushed as routes. Screens that can lead to a chat receive a callback from
 * openConvFrom, which brings them back through openConversation. Calls take a separate path: they
 * are forwarded to CallController, and wrapCalls puts a CallOverlayHost around a screen.
 */
#include "zelto/screens/routes.h"

#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_overlay_host.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/nav.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/announcements/announcements_screen.h"
#include "zelto/screens/calendar/revave_calendar_screen.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/contacts/add_by_code_screen.h"
#include "zelto/screens/contacts/contacts_screen.h"
#include "zelto/screens/details/detail_screens.h"
#include "zelto/screens/mail/ormail_screen.h"
#include "zelto/screens/office/office_screen.h"
#include "zelto/screens/location/team_location_screen.h"
#include "zelto/screens/memory/memory_screen.h"
#include "zelto/screens/modules/module_screens.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/reports/report_center_screen.h"
#include "zelto/screens/reports/report_view_screen.h"
#include "zelto/screens/settings/settings_screens.h"
#include "zelto/screens/tasks/revave_tasks_screen.h"
#include "zelto/screens/ziziza/ziziza_screens.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/placeholder_screen.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace zelto {

namespace {

// The calendar page: a header titled "nav_calendar" over the work calendar,
// its title following the language.
class CalendarPage : public QWidget {
public:
    CalendarPage() {
        setObjectName(QStringLiteral("calendar-page"));
        // A plain QWidget paints its palette's Window colour only with auto-fill on, so the white
        // set below depends on this flag.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QAppBar(s(QStringLiteral("nav_calendar")), {}, this);
        layout->addWidget(bar);
        // Stretch factor 1 gives the calendar all the height the bar does not need.
        layout->addWidget(new RevaveCalendarScreen(this), 1);
        // The title passed to the constructor is an already resolved string, so it has to be
        // looked up again and set on each language change.
        AppLang::code().listen(bar, [bar](const QString &) { bar->setTitle(s(QStringLiteral("nav_calendar"))); });
    }
};

} // namespace

// Asked afresh on every call rather than cached, so a caller always acts on the pane's current
// state.
bool Routes::wide() { return DesktopPane::I().wide(); }

// Does nothing when there is no root navigator, so callers need not check for one first.
void Routes::popToRoot() {
    if (auto *nav = rootNavigator()) nav->popToFirst();
}

// Builds the callback that detail and picker screens use to jump to a chat. It may run long after
// this call returns, so the context is held in a QPointer, which reads as null once the widget is
// destroyed.
std::function<void(qint64)> Routes::openConvFrom(QWidget *context) {
    QPointer<QWidget> ctx(context);
    return [ctx](qint64 id) {
        // Unwinds the navigator the context belongs to, which need not be the root one, so the
        // screens stacked there don't stay above the chat.
        if (ctx)
            if (auto *nav = framework::Navigator::of(ctx)) nav->popToFirst();
        // The pop above may have destroyed the context, so the root navigator is preferred as the
        // starting point and the context is only the fallback.
        QWidget *root = rootNavigator();
        openConversation(root ? root : ctx.data(), id);
    };
}

// Ids of zero or below are ignored. In a narrow layout the chat becomes a pushed route, for
// example "chat_room/42" for id 42; in a wide one it is shown in the pane.
void Routes::openConversation(QWidget *context, qint64 id) {
    if (id <= 0) return;
    DesktopPane &pane = DesktopPane::I();
    if (!wide()) {
        framework::detach(Nav::push(context, new ChatRoomScreen(id), QStringLiteral("chat_room/%1").arg(id)),
                          QStringLiteral("chat room"));
        return;
    }
    // Pushed routes go first, since the conversation is about to be shown in the pane and not as a
    // route.
    popToRoot();
    // The side content is kept when the same conversation is reopened: with 12 focused, opening 12
    // leaves it, while opening 15 closes it. The test comes before open() so that it compares
    // against the previous focus.
    if (pane.focused() != id) pane.closeSide();
    pane.closePage();
    pane.open(id);
}

// Without a wide layout there is no room for a second conversation, so this falls back to
// openConversation.
void Routes::openConversationBeside(QWidget *context, qint64 id) {
    if (id <= 0) return;
    if (!wide()) {
        openConversation(context, id);
        return;
    }
    popToRoot();
    DesktopPane &pane = DesktopPane::I();
    pane.closePage();
    // openBeside returns an optional message: a value means it declined, and the text is shown to
    // the user; an empty result means there is nothing to report.
    if (const auto refusal = pane.openBeside(id)) toast(*refusal);
}

// Shared by the user, group and chat info screens. The caller builds the page up front, and
// exactly one of the two branches receives it. The route name serves both as the side key and as
// the label of the detached push.
void Routes::pushOrSide(QWidget *context, QWidget *page, const QString &routeName) {
    const DesktopPane &pane = DesktopPane::I();
    // Being wide is not enough: the host must also reach kSideBySideWidth. A page requested from
    // inside the side area is pushed instead, so it does not replace the side content it came
    // from.
    if (wide() && pane.hostWidth() >= DesktopPane::kSideBySideWidth && !DesktopSideScope::inSide(context)) {
        DesktopPane::I().openSide(routeName, page);
        return;
    }
    framework::detach(Nav::push(context, page, routeName), routeName);
}

void Routes::openUser(QWidget *context, qint64 userId) {
    pushOrSide(context, new UserDetailScreen(userId, openConvFrom(context)), QStringLiteral("user/%1").arg(userId));
}

void Routes::openGroupSettings(QWidget *context, qint64 conversationId) {
    pushOrSide(context, new GroupSettingsScreen(conversationId, openConvFrom(context)),
               QStringLiteral("group/%1").arg(conversationId));
}

void Routes::openChatInfo(QWidget *context, qint64 conversationId) {
    pushOrSide(context, new ChatInfoScreen(conversationId, openConvFrom(context)),
               QStringLiteral("chat_info/%1").arg(conversationId));
}

// Always pushes, whatever the width, and hands the task back instead of detaching it, so the
// caller decides whether to await the QVariant. The openers below that return a task work the same
// way.
QCoro::Task<QVariant> Routes::openContactPicker(QWidget *context) {
    return Nav::push(context, new ContactPickerScreen(openConvFrom(context)), QStringLiteral("contacts"));
}

QCoro::Task<QVariant> Routes::openAddByCode(QWidget *context, const QString &code) {
    return Nav::push(context, new AddByCodeScreen(code, openConvFrom(context)), QStringLiteral("add_by_code"));
}

QCoro::Task<QVariant> Routes::openCreateGroup(QWidget *context) {
    return Nav::push(context, new CreateGroupScreen(openConvFrom(context)), QStringLiteral("create_group"));
}

QCoro::Task<QVariant> Routes::openZizizaCase(QWidget *context, qint64 caseId) {
    return Nav::push(context, new ZizizaCaseScreen(caseId, std::nullopt, std::nullopt, Json::object()),
                     QStringLiteral("ziziza_case/%1").arg(caseId));
}

QCoro::Task<QVariant> Routes::openReport(QWidget *context, qint64 reportId) {
    return Nav::push(context, new ReportViewScreen(reportId), QStringLiteral("report/%1").arg(reportId));
}

QCoro::Task<QVariant> Routes::openAttachment(QWidget *context, const QString &url, const QString &fileName,
                                             const QString &mime, std::function<void()> onMessageActions,
                                             const QString &previewUrl, LocalFile local) {
    return Nav::push(context, new AttachmentViewerScreen(url, fileName, mime, std::move(onMessageActions), previewUrl, local),
                     QStringLiteral("attachment"));
}

QCoro::Task<QVariant> Routes::openDocPreview(QWidget *context, const QString &url, const QString &fileName,
                                             const QString &kind) {
    return Nav::push(context, new DocPreviewScreen(url, fileName, kind), QStringLiteral("attachment_preview"));
}

QCoro::Task<QVariant> Routes::openGlb(QWidget *context, const QString &url, const QString &fileName) {
    return Nav::push(context, new GlbViewerScreen(url, fileName), QStringLiteral("attachment_glb"));
}

// Makes no width check and pushes no route: it clears the pushed routes and gives the page to the
// pane under pageKey.
void Routes::pageOrPush(const QString &pageKey, QWidget *page, bool ownHeader) {
    popToRoot();
    DesktopPane::I().openPage(pageKey, page, ownHeader);
}

void Routes::openSettings() { pageOrPush(QStringLiteral("screen:settings"), new SettingsScreen); }
void Routes::openProfile() { pageOrPush(QStringLiteral("screen:profile"), new ProfileScreen); }
void Routes::openContacts(QWidget *context) {
    pageOrPush(QStringLiteral("screen:contacts"), new ContactsScreen(openConvFrom(context)));
}
void Routes::openMemory() { pageOrPush(QStringLiteral("screen:memory"), new MemoryScreen(MemoryVault::personal, {})); }
void Routes::openMyCard() { pageOrPush(QStringLiteral("screen:my_card"), new MyCardScreen); }
void Routes::openWorkspace() {
    // The text is chosen once, when the page is opened, and the same string fills both text
    // arguments.
    const QString title = zelto::tr("Espaço de trabalho", "ワークスペース", "Workspace");
    pageOrPush(QStringLiteral("screen:workspace"), new PlaceholderScreen(QStringLiteral("workspace"), title, title));
}
void Routes::openPartners(QWidget *context) {
    pageOrPush(QStringLiteral("screen:partners"), new PartnersScreen({}));
}
void Routes::openTasks() { pageOrPush(QStringLiteral("tab:1"), new RevaveTasksScreen); }
void Routes::openCalendar() { pageOrPush(QStringLiteral("tab:2"), new CalendarPage); }

// Maps a module key to its page. Keys with a dedicated screen are tested first, so the generic
// ModuleListScreen is reached only by the remaining keys that ModuleKinds recognises. An unknown
// key matches no branch, and then no page is built and the current view stays as it is.
void Routes::openModule(const QString &moduleKey, const QString &label) {
    const QString key = moduleKey;
    // Each page is constructed inside its own branch, so only the chosen one is ever created. The
    // "ormail" and "office" branches pass false for ownHeader; the others leave it at its default.
    if (key == QLatin1String("quotes"))
        pageOrPush(QStringLiteral("screen:quotes"), new ZizizaQuotesScreen(label));
    else if (key == QLatin1String("tickets"))
        pageOrPush(QStringLiteral("screen:tickets"), new ZizizaCasesScreen(label));
    else if (key == QLatin1String("reports"))
        pageOrPush(QStringLiteral("screen:reports"), new ReportCenterScreen(label));
    else if (key == QLatin1String("announcements"))
        pageOrPush(QStringLiteral("screen:announcements"), new AnnouncementsScreen(label));
    else if (key == QLatin1String("ormail"))
        pageOrPush(QStringLiteral("screen:ormail"), new OrmailScreen, false);
    else if (key == QLatin1String("office"))
        pageOrPush(QStringLiteral("screen:office"), new OfficeScreen, false);
    else if (key == QLatin1String("team_location"))
        pageOrPush(QStringLiteral("screen:team_location"), new TeamLocationScreen(false, label));
    else if (ModuleKinds::fromKey(key))
        pageOrPush(QStringLiteral("screen:") + key, new ModuleListScreen(key, label));
}

// The call task is detached, so this returns without waiting for the call to be set up and the
// caller gets no result.
void Routes::startCall(qint64 conversationId, bool video) {
    framework::detach(CallController::I().startCall(conversationId, video), QStringLiteral("start call"));
}

// Unpacks the push payload by key into typed values; "conversation_id" and "session_id" are
// separate integers and must keep this argument order.
void Routes::onPushCall(const Json &data) {
    CallController::I().onPushIncoming(asStr(json_fields::at(data, "caller")),
                                       asInt(json_fields::at(data, "conversation_id")),
                                       asBool(json_fields::at(data, "video")),
                                       asInt(json_fields::at(data, "session_id")));
}

QWidget *Routes::wrapCalls(QWidget *screen) { return new CallOverlayHost(screen); }

} // namespace zelto
