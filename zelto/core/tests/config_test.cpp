/*
 * Checks how AppConfig joins a base with a path, takes a base from an environment variable, and
 * turns chat paths into full addresses. The environment belongs to the whole process, so the tests
 * that set a variable unset it at the end; a value left behind would reach later tests.
 */
#include "zelto/core/config.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

TEST(AppConfigTest, JoinsWithExactlyOneSlash) {
    // The third case drops all five slashes around the seam and puts one back. An empty path
    // leaves the base with its own slash.
    const std::vector<std::tuple<const char *, const char *, const char *>> cases = {
        {"https://b.example/", "api/tasks.php", "https://b.example/api/tasks.php"},
        {"https://b.example", "api/tasks.php", "https://b.example/api/tasks.php"},
        {"https://b.example///", "//api/tasks.php", "https://b.example/api/tasks.php"},
        {"https://b.example/base/", "/x.php?a=1&b=2", "https://b.example/base/x.php?a=1&b=2"},
        {"https://b.example/", "", "https://b.example/"},
    };
    for (const auto &[base, path, expected] : cases)
        EXPECT_EQ(AppConfig::join(QString::fromLatin1(base), QString::fromLatin1(path)), QLatin1String(expected)) << path;
}

TEST(AppConfigTest, BuiltInAddressesAndDevelopmentOverride) {
    // A value inherited from the shell would hide the built-in address.
    qunsetenv("ZELTO_REVAVE_BASE");
    EXPECT_TRUE(AppConfig::revaveBase().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(AppConfig::chatBase().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(AppConfig::quendaBase().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(AppConfig::mailBase().startsWith(QLatin1String("https://")));
    EXPECT_EQ(AppConfig::revave(QStringLiteral("api/tasks.php")), AppConfig::revave(QStringLiteral("//api/tasks.php")));

    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:8123/");
    EXPECT_EQ(AppConfig::revave(QStringLiteral("/api/x.php")), QLatin1String("http://127.0.0.1:8123/api/x.php"));
    EXPECT_EQ(AppConfig::revaveHost(), QLatin1String("127.0.0.1"));
    EXPECT_TRUE(AppConfig::isRevave(QUrl(QStringLiteral("http://127.0.0.1:9/other"))));
    EXPECT_FALSE(AppConfig::isRevave(QUrl(QStringLiteral("http://localhost:8123/"))));
    qunsetenv("ZELTO_REVAVE_BASE");
    // The override ends with the variable, so the base must not be kept from an earlier call.
    EXPECT_NE(AppConfig::revaveHost(), QLatin1String("127.0.0.1"));
}

TEST(AppConfigTest, AbsChatKeepsAddressesAndJoinsPaths) {
    qputenv("ZELTO_CHAT_BASE", "https://chat.example/");
    // An empty address stays empty instead of becoming the bare chat base.
    EXPECT_EQ(AppConfig::absChat(QString()), QString());
    EXPECT_EQ(AppConfig::absChat(QStringLiteral("https://cdn.example/a.png")), QLatin1String("https://cdn.example/a.png"));
    EXPECT_EQ(AppConfig::absChat(QStringLiteral("http://cdn.example/a.png")), QLatin1String("http://cdn.example/a.png"));
    EXPECT_EQ(AppConfig::absChat(QStringLiteral("/uploads/a.png")), QLatin1String("https://chat.example/uploads/a.png"));
    qunsetenv("ZELTO_CHAT_BASE");
}

} // namespace
} // namespace zelto
