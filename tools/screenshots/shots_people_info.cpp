// The people and conversation-details screens against the demo servers: the
// contact picker, a colleague's details, the info screen of a direct chat and
// of a group with its Media tab, and the group editor for a new and an
// existing group.

#include "tools/screenshots/shots.h"

#include "zelto/core/api.h"
#include "zelto/screens/details/chat_info.h"
#include "zelto/screens/details/contact_picker.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/screens/details/user_detail.h"

using namespace std::chrono_literals;

namespace shots {

namespace {

// The demo's people and conversations, as the engine holds them after a start.
void peopleWorkspace() {
    using zelto::Json;
    const Json boot = testing_support::await(zelto::Api::I().chat(QStringLiteral("bootstrap")));
    QList<zelto::Conversation> conversations;
    for (const Json &c : boot.value("conversations", Json::array())) conversations << zelto::Conversation::fromJson(c);
    QList<zelto::ChatUser> contacts;
    for (const Json &u : boot.value("contacts", Json::array())) contacts << zelto::ChatUser::fromJson(u);
    zelto::ChatController::I().conversations.force(conversations);
    zelto::ChatController::I().contacts.force(contacts);
}

} // namespace

void shootPeopleInfo(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    signInWithoutEngine(email, password);
    peopleWorkspace();
    struct Screen {
        const char *name;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> after;
    };
    const Screen screens[] = {
        {"contact-picker", [] { return new zelto::ContactPickerScreen([](qint64) {}); }, {}},
        {"user-detail", [] { return new zelto::UserDetailScreen(2, {}); }, {}},
        {"chat-info-direct", [] { return new zelto::ChatInfoScreen(101, {}); }, {}},
        {"chat-info-group", [] { return new zelto::ChatInfoScreen(201, {}); }, {}},
        {"chat-info-media", [] { return new zelto::ChatInfoScreen(101, {}); },
         [](QWidget *w) { static_cast<zelto::ChatInfoScreen *>(w)->selectTab(1); }},
        {"chat-info-links", [] { return new zelto::ChatInfoScreen(101, {}); },
         [](QWidget *w) { static_cast<zelto::ChatInfoScreen *>(w)->selectTab(3); }},
        {"group-create", [] { return new zelto::CreateGroupScreen({}); },
         [](QWidget *w) {
             auto *g = static_cast<zelto::GroupEditor *>(w);
             g->findChild<QLineEdit *>(QStringLiteral("group-name"))->setText(QStringLiteral("Fair crew"));
             g->toggle(3);
         }},
        {"group-settings", [] { return new zelto::GroupSettingsScreen(201, {}); }, {}},
    };
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window.show();
        pumpEvents();
        for (const Screen &s : screens) {
            QWidget *page = s.make();
            framework::detach(nav->push(page, QString::fromLatin1(s.name)));
            pumpEvents();
            if (s.after) s.after(page);
            pumpUntil([] { return false; }, 1500ms);  // the answers of the demo server and the pictures
            shots.shoot(&window, size, QString::fromLatin1(s.name));
            nav->popToFirst();
            pumpEvents();
        }
    }
    // The groups after this one start signed out, at the login screen.
    testing_support::await(zelto::Session::I().logout());
    pumpEvents();
}

} // namespace shots
