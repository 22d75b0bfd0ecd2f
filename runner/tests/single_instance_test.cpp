/*
 * Sets several SingleInstance objects in one process against the same socket name: the first claim
 * becomes Primary, and later ones hand over their arguments and become Secondary. Most tests
 * connect the primary's signals to local variables before they claim, then reach it through a
 * second instance or a raw QLocalSocket that writes hand-made frames. Results arrive through the
 * event loop, so each check on them pumps until a condition holds. After every refused frame a
 * normal handover or request follows, to show that the primary still serves.
 */
#include "runner/single_instance.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Role = runner::SingleInstance::Role;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // The directory is new for each test, so tests cannot meet on one socket. It outlives the
    // instances, which are locals of the test body.
    QString name() const { return dir.filePath(QStringLiteral("instance")); }
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, LaterStartsHandTheirArgumentsToTheFirst) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    // The empty string in the middle checks that arguments keep their places, the last one that
    // text outside ASCII survives the trip.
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
    // Both handovers are awaited together; the indexes below then also check that they arrive in
    // the order they were sent.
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
    // Strictly less leaves room for the terminating NUL that the zeroed `addr` supplies. With the
    // 108 bytes Linux has here, a path of 107 passes and one of 108 stops the test before the
    // copy.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), path.size());
    // bind creates the socket file. No listen follows, so a connection to it is refused even
    // though the file exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);  // the file stays, nobody listens
    ASSERT_TRUE(QFile::exists(name()));

    runner::SingleInstance next(name());
    EXPECT_EQ(next.claim({}), Role::Primary);
    // `next` is still alive here, so this shows that the takeover left a socket that really
    // answers, beyond the returned role.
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
    // The explicit 12 covers four 0xff bytes and the eight of " garbage". Read as a frame, it
    // announces 4294967295 bytes and brings eight.
    raw.write(QByteArray("\xff\xff\xff\xff garbage", 12));
    raw.waitForBytesWritten(30000);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(30)));

    runner::SingleInstance second(name());
    EXPECT_EQ(second.claim({QStringLiteral("x")}), Role::Secondary);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !received.empty(); }, std::chrono::seconds(30)));
    // Comparing the whole vector also proves that the garbage produced no entry of its own.
    EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("x")}}));
}

// A frame as another process may write it: the 4-byte size, then `body`.
QByteArray rawFrame(const QByteArray &body, std::optional<quint32> size = std::nullopt) {
    QByteArray head(4, '\0');
    qToBigEndian<quint32>(size.value_or(quint32(body.size())), head.data());
    return head + body;
}

// Used for the counts and string lengths within a body: be32(2) gives 00 00 00 02.
QByteArray be32(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(v, out.data());
    return out;
}

// Only the exact quit request asks to quit: a frame that merely starts or
// ends like it is dropped, and the instance goes on serving.
TEST_F(SingleInstanceTest, OnlyTheExactQuitRequestAsksToQuit) {
    runner::SingleInstance first(name());
    int quits = 0;
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::quitRequested, [&] { ++quits; });
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    // One character too many, one too few, the wrong case and a leading space. None passes as a
    // command line either: the bytes "ZELT" read as a list count give 1514490964.
    for (const QByteArray &body : {QByteArray("ZELTO-QuitForUpdateX"), QByteArray("ZELTO-QuitForUpdat"),
                                  QByteArray("zelto-quitforupdate"), QByteArray(" ZELTO-QuitForUpdate")}) {
        QLocalSocket raw;
        raw.connectToServer(name());
        ASSERT_TRUE(raw.waitForConnected(30000));
        raw.write(rawFrame(body));
        raw.waitForBytesWritten(30000);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; },
                                               std::chrono::seconds(30)))
            << body.constData();
    }
    EXPECT_EQ(quits, 0);

    // The return value is the sender's view and the signal the primary's, so both are checked.
    EXPECT_TRUE(runner::SingleInstance::sendQuitRequest(name()));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return quits == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(received.empty()) << "a quit request is no command line";

    // Nobody listening: nothing delivered.
    first.release();
    // `first` still exists but no longer listens after release, so the failure comes from the
    // freed name.
    EXPECT_FALSE(runner::SingleInstance::sendQuitRequest(name(), std::chrono::milliseconds(2000)));
}

// Counts and lengths inside a frame of an allowed size are checked against the
// bytes that are there before anything is made of them (a list count of
// 2^32 - 1 once asked for 96 GiB); the connection is dropped and the instance
// goes on serving.
TEST_F(SingleInstanceTest, CountsBeyondTheFrameDropTheConnectionBeforeAnythingIsAllocated) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    // The letter "a" in big-endian UTF-16. The length is given because the leading zero byte would
    // otherwise end the literal.
    const QByteArray utf16A("\0a", 2);
    // Each frame's outer size is honest, so only the checks on the contents can refuse it. In the
    // second, six bytes follow the count, but three strings need twelve for their lengths alone.
    // In the third the length is even, so the odd-length rule cannot catch it; in the fourth the
    // one byte is present, so only that rule can.
    const struct {
        const char *name;
        QByteArray frame;
    } cases[] = {
        {"a list count of 2^32 - 1", rawFrame(be32(0xffffffffu) + be32(0))},
        {"more strings than the bytes could hold", rawFrame(be32(3) + be32(2) + utf16A)},
        {"a string longer than the frame", rawFrame(be32(1) + be32(0x7ffffffeu) + utf16A)},
        {"a string of an odd byte count", rawFrame(be32(1) + be32(1) + QByteArray("a", 1))},
        {"bytes after the last string", rawFrame(be32(1) + be32(2) + utf16A + QByteArray("zz", 2))},
        {"a body too short for its count", rawFrame(QByteArray("\0\0", 2))},
    };
    for (const auto &c : cases) {
        QLocalSocket raw;
        raw.connectToServer(name());
        ASSERT_TRUE(raw.waitForConnected(30000)) << c.name;
        raw.write(c.frame);
        raw.waitForBytesWritten(30000);
        // EXPECT lets the remaining cases run after a failure, and the name tells which one it
        // was.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }))
            << c.name;
    }
    EXPECT_TRUE(received.empty());

    // The same form with honest counts is a command line, a null string included.
    {
        QLocalSocket raw;
        raw.connectToServer(name());
        ASSERT_TRUE(raw.waitForConnected(30000));
        // Fourteen bytes of body: count 2, then length 2 with 00 61 for "a", then 0xffffffff,
        // which as a string length means null and has no data after it. The same value is refused
        // above as a list count.
        raw.write(rawFrame(be32(2) + be32(2) + utf16A + be32(0xffffffffu)));
        raw.waitForBytesWritten(30000);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received[0], (QStringList{QStringLiteral("a"), QString()}));
    }
    runner::SingleInstance second(name());
    EXPECT_EQ(second.claim({QStringLiteral("x")}), Role::Secondary);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], QStringList{QStringLiteral("x")});
}

// A connection whose frame never completes is dropped once the wait is over;
// one that completes leaves no timer behind.
class SingleInstanceWaitTest : public SingleInstanceTest {
protected:
    // Installed before the test body creates an instance, so the frame timer runs on the fake
    // clock; TearDown removes it before the member is destroyed.
    void SetUp() override { framework::Clock::install(&clock); }
    void TearDown() override { framework::Clock::install(nullptr); }
    framework::FakeClock clock;
};

TEST_F(SingleInstanceWaitTest, AFrameThatNeverCompletesIsDroppedAfterTheWait) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    // The first stops halfway through the 4-byte size; the second announces 12 bytes and brings 4
    // + 4 + 2 = 10.
    for (const QByteArray &partial : {QByteArray("\0\0", 2), rawFrame(be32(1) + be32(8) + QByteArray("\0a", 2), 12)}) {
        QLocalSocket raw;
        raw.connectToServer(name());
        ASSERT_TRUE(raw.waitForConnected(30000));
        raw.write(partial);
        raw.waitForBytesWritten(30000);
        // The clock may move only once the primary has armed its timer; an earlier advance would
        // not count towards the wait.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return clock.pendingCount() == 1; }));
        testing_support::pumpEvents();
        // Stopping one tick short and then adding that tick pins the limit: connected at
        // kFrameWait - 1, dropped at kFrameWait.
        clock.advance(runner::SingleInstance::kFrameWait - framework::Duration(1));
        testing_support::pumpEvents();
        EXPECT_EQ(raw.state(), QLocalSocket::ConnectedState) << "held until the wait is over";
        clock.advance(framework::Duration(1));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
        // The next round needs this too, since a leftover timer would satisfy its wait for one
        // pending timer at once.
        EXPECT_EQ(clock.pendingCount(), 0u);
    }

    runner::SingleInstance second(name());
    EXPECT_EQ(second.claim({QStringLiteral("y")}), Role::Secondary);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{QStringLiteral("y")});
    EXPECT_TRUE(testing_support::pumpUntil([&] { return clock.pendingCount() == 0; })) << "the wait ends with the frame";
}

TEST(SingleInstanceNameTest, DefaultNameIsPrivateToTheUser) {
    const QString name = runner::SingleInstance::defaultName();
    // Only the ending is fixed; the directory before it depends on the environment.
    EXPECT_TRUE(name.endsWith(QStringLiteral("ZELTO-Desktop-Orvane")));
    EXPECT_TRUE(QDir::isAbsolutePath(name));  // in the runtime directory, not a shared /tmp name
}

} // namespace
