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
