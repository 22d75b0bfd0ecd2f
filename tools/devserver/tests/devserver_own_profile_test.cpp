// The demo user's own profile: decorated as the bootstrap shows the user,
// then as the user last changed it.

#include "tools/devserver/tests/devserver_client.h"

namespace devserver_tests {
namespace {

// Follows one user's profile through the running demo servers: the client signs in, takes the user
// from the bootstrap and expects user_profile to show the same decorations. It then sets a status
// and an avatar decoration and reads the profile again, which has to show the new values. Last, a
// colleague's profile must not have picked them up. The same password has to go to start() and to
// signIn().
const QString kOwnProfilePassword = QStringLiteral("own-profile-password");

TEST(DevserverOwnProfile, TheProfileCarriesTheDecorationsAsLastSet) {
    devserver::DemoServers servers;
    QString error;
    ASSERT_TRUE(servers.start(workspacePath(), kOwnProfilePassword, false, error)) << error.toStdString();
    DevClient client(servers);
    ASSERT_EQ(client.signIn(servers.services().email(), kOwnProfilePassword).status, 200);
    const Json boot = client.chat(QStringLiteral("bootstrap")).json();
    const Json me = boot.value("current_user", Json::object());
    ASSERT_TRUE(me.value("id", Json(0)).is_number_integer()) << boot.dump().substr(0, 300);
    // The id is a number in the JSON, but the action's fields are sent as text.
    const QString id = QString::number(me["id"].get<qint64>());

    const Json first = client.chat(QStringLiteral("user_profile"), {{"user_id", id}}).json();
    ASSERT_TRUE(first.value("ok", false)) << first.dump();
    const Json user = first.value("user", Json::object());
    for (const char *key : {"custom_status", "avatar_decoration", "banner"}) {
        // Checked apart from the value: a key missing on both sides would compare as null with
        // null and pass.
        EXPECT_TRUE(user.contains(key)) << key;
        EXPECT_EQ(user.value(key, Json()), me.value(key, Json())) << key;
    }

    EXPECT_TRUE(client.chat(QStringLiteral("set_custom_status"), {{"emoji", "🍱"}, {"text", "Lunch"}, {"duration", "never"}})
                    .json()
                    .value("ok", false));
    EXPECT_TRUE(client.chat(QStringLiteral("set_avatar_decoration"), {{"decoration", "gold"}}).json().value("ok", false));
    const Json later = client.chat(QStringLiteral("user_profile"), {{"user_id", id}}).json().value("user", Json::object());
    // Has to stop the test on failure, since value() on something that is not an object throws.
    ASSERT_TRUE(later.value("custom_status", Json()).is_object()) << later.dump();
    EXPECT_EQ(later["custom_status"].value("text", std::string()), "Lunch");
    EXPECT_EQ(later.value("avatar_decoration", std::string()), "gold");
    // Changing the decorations leaves the name as the bootstrap gave it.
    EXPECT_EQ(later.value("name", Json()), me.value("name", Json()));

    // Somebody else's profile is still the colleague's own record.
    const Json contacts = boot.value("contacts", Json::array());
    ASSERT_FALSE(contacts.empty());
    const QString other = QString::number(contacts[0]["id"].get<qint64>());
    const Json colleague = client.chat(QStringLiteral("user_profile"), {{"user_id", other}}).json().value("user", Json::object());
    EXPECT_EQ(colleague.value("id", Json()), contacts[0]["id"]);
    const Json status = colleague.value("custom_status", Json());
    // A colleague with no status, or with a null one, passes as well; testing for an object first
    // keeps value() from throwing on those.
    EXPECT_FALSE(status.is_object() && status.value("text", std::string()) == "Lunch");
}

} // namespace
} // namespace devserver_tests
