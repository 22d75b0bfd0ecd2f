#include "runner/single_instance.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Role = runner::SingleInstance::Role;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString name() const { return dir.filePath(QStringLiteral("instance")); }
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, LaterStartsHandTheirArgumentsToTheFirst) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    const QStringList args{QStringLiteral("zelto://chat/42"), QStringLiteral("--autostart"), QString(),
                           QStringLiteral("ação 日本")};
    {
        runner::SingleInstance second(name());
        EXPECT_EQ(second.claim(args), Role::Secondary);
    }
    {
        runner::SingleInstance third(name());
        EXPECT_EQ(third.claim({}), Role::Secondary);  // an empty command line arrives too
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return received.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(received[0], args);
    EXPECT_EQ(received[1], QStringList{});
}

// A socket file left behind by an instance that crashed does not keep the next start out.
TEST_F(SingleInstanceTest, StaleSocketIsTakenOver) {
    const QByteArray path = QFile::encodeName(name());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);  // the file stays, nobody listens
    ASSERT_TRUE(QFile::exists(name()));

    runner::SingleInstance next(name());
    EXPECT_EQ(next.claim({}), Role::Primary);
    runner::SingleInstance later(name());
    EXPECT_EQ(later.claim({}), Role::Secondary);
}

// Garbage on the socket is dropped; the instance goes on serving.
TEST_F(SingleInstanceTest, MalformedMessageIsIgnored) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    QLocalSocket raw;
    raw.connectToServer(name());
    ASSERT_TRUE(raw.waitForConnected(30000));
    raw.write(QByteArray("\xff\xff\xff\xff garbage", 12));
    raw.waitForBytesWritten(30000);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(30)));

    runner::SingleInstance second(name());
    EXPECT_EQ(second.claim({QStringLiteral("x")}), Role::Secondary);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !received.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("x")}}));
}

TEST(SingleInstanceNameTest, DefaultNameIsPrivateToTheUser) {
    const QString name = runner::SingleInstance::defaultName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("ZELTO-Desktop-Orvane")));
    EXPECT_TRUE(QDir::isAbsolutePath(name));  // in the runtime directory, not a shared /tmp name
}

} // namespace
