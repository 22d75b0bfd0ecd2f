#include "platform/secure_store.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QUuid>

using testing_support::await;

namespace {

TEST(MemorySecureStoreTest, StoresReadsAndRemoves) {
    platform::MemorySecureStore s;
    EXPECT_EQ(await(s.read(QStringLiteral("auth_token"))), std::nullopt);
    await(s.write(QStringLiteral("auth_token"), QStringLiteral("t1")));
    await(s.write(QStringLiteral("auth_token"), QStringLiteral("t2")));
    EXPECT_EQ(await(s.read(QStringLiteral("auth_token"))), QStringLiteral("t2"));
    EXPECT_EQ(await(s.read(QStringLiteral("auth_token"))), QStringLiteral("t2")) << "a read leaves the value";
    await(s.remove(QStringLiteral("auth_token")));
    await(s.remove(QStringLiteral("auth_token")));  // removing a missing key is fine
    EXPECT_EQ(await(s.read(QStringLiteral("auth_token"))), std::nullopt);
}

// A failing store reports the failure to the caller and keeps what it had:
// nothing is written anywhere else instead.
TEST(MemorySecureStoreTest, FailuresPropagateAndChangeNothing) {
    platform::MemorySecureStore s;
    await(s.write(QStringLiteral("k"), QStringLiteral("v")));
    s.setFailWrites(true);
    EXPECT_THROW(await(s.write(QStringLiteral("k"), QStringLiteral("other"))), platform::SecureStoreError);
    EXPECT_THROW(await(s.remove(QStringLiteral("k"))), platform::SecureStoreError);
    EXPECT_EQ(await(s.read(QStringLiteral("k"))), QStringLiteral("v"));
    s.setFailReads(true);
    EXPECT_THROW(await(s.read(QStringLiteral("k"))), platform::SecureStoreError);
    EXPECT_EQ(s.values().size(), 1u);
}

// The delay mode: an operation completes, and takes effect, only once the
// clock has moved on by the delay; one still waiting when the store goes fails.
class DelayedMemorySecureStoreTest : public testing_support::FakeClockTest {
protected:
    template <typename T>
    static QCoro::Task<void> into(QCoro::Task<T> task, std::shared_ptr<int> done, std::shared_ptr<bool> failed) {
        try {
            co_await std::move(task);
        } catch (const platform::SecureStoreError &) {
            *failed = true;
        }
        ++*done;
    }
};

TEST_F(DelayedMemorySecureStoreTest, OperationsCompleteWhenTheClockHasMovedOn) {
    platform::MemorySecureStore s;
    s.setDelay(std::chrono::milliseconds(50));
    auto done = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(false);
    auto w = into(s.write(QStringLiteral("k"), QStringLiteral("v")), done, failed);
    EXPECT_EQ(s.pending(), 1);
    advance(std::chrono::milliseconds(49));
    EXPECT_EQ(*done, 0);
    EXPECT_TRUE(s.values().empty());  // not written yet
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(*done, 1);
    EXPECT_EQ(s.values().at(QStringLiteral("k")), QStringLiteral("v"));

    // A remove takes effect when it completes, not when it starts.
    auto r = into(s.remove(QStringLiteral("k")), done, failed);
    EXPECT_EQ(s.values().size(), 1u);
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(*done, 2);
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(s.pending(), 0);
    EXPECT_FALSE(*failed);

    // A store that goes while an operation waits: the operation fails.
    auto gone = std::make_unique<platform::MemorySecureStore>();
    gone->setDelay(std::chrono::milliseconds(50));
    auto late = into(gone->read(QStringLiteral("k")), done, failed);
    gone.reset();
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(*done, 3);
    EXPECT_TRUE(*failed);
}

TEST(SecureStoreTest, InstalledStoreIsTheProcessWideOne) {
    auto store = std::make_unique<platform::MemorySecureStore>();
    auto *raw = store.get();
    platform::SecureStore::install(std::move(store));
    EXPECT_EQ(&platform::SecureStore::I(), raw);
    await(platform::SecureStore::I().write(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(raw->values().at(QStringLiteral("a")), QStringLiteral("b"));
    platform::SecureStore::install(nullptr);
}

// The real Secret Service, through qtkeychain. scripts/test runs the tests on a
// private session bus with an unlocked gnome-keyring and sets ZELTO_KEYRING_AVAILABLE.
TEST(KeychainSecureStoreTest, WritesReadsAndDeletesInTheSystemKeychain) {
    if (qEnvironmentVariableIsEmpty("ZELTO_KEYRING_AVAILABLE"))
        GTEST_SKIP() << "no keyring session (run through scripts/test, which starts gnome-keyring)";

    const QString service = QStringLiteral("ZELTO-tests-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    platform::KeychainSecureStore store(service);
    const QString key = QStringLiteral("auth_token");
    const QString secret = QStringLiteral("tök3n ✓ %1").arg(QUuid::createUuid().toString());

    EXPECT_EQ(await(store.read(key)), std::nullopt);
    await(store.write(key, secret));
    EXPECT_EQ(await(store.read(key)), secret);
    await(store.write(key, secret + QStringLiteral("-2")));
    EXPECT_EQ(await(store.read(key)), secret + QStringLiteral("-2"));

    // Another store object on the same service sees the same entry.
    platform::KeychainSecureStore again(service);
    EXPECT_EQ(await(again.read(key)), secret + QStringLiteral("-2"));

    await(store.remove(key));
    EXPECT_EQ(await(store.read(key)), std::nullopt);
    await(store.remove(key));  // deleting a missing entry is not an error
}

} // namespace
