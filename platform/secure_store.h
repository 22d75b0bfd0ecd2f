#pragma once
// Secure key storage. Failures are reported as SecureStoreError; there is no
// clear-text fallback anywhere.

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The process-wide store: the system keychain unless install() replaced it.
    static SecureStore &I();
    // Replaces the process-wide store (tests install a MemorySecureStore).
    static void install(std::unique_ptr<SecureStore> store);

    // The stored value, or std::nullopt when there is none.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<void> write(const QString &key, const QString &value) = 0;
    // Removing a missing key is not an error.
    virtual QCoro::Task<void> remove(const QString &key) = 0;
};

// The system keychain through qtkeychain (Secret Service on Linux,
// Credential Manager on Windows), under one service name.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("ZELTO"));
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<void> write(const QString &key, const QString &value) override;
    QCoro::Task<void> remove(const QString &key) override;

private:
    QString service_;
};

// In-memory store for unit tests, with switchable failures and a delay mode:
// a store that answers later, as a real keychain does.
class MemorySecureStore final : public SecureStore {
public:
    MemorySecureStore();
    ~MemorySecureStore() override;

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<void> write(const QString &key, const QString &value) override;
    QCoro::Task<void> remove(const QString &key) override;

    // While set, every operation of that kind throws SecureStoreError.
    void setFailReads(bool fail) { failReads_ = fail; }
    void setFailWrites(bool fail) { failWrites_ = fail; }  // write and remove
    // Every read, write and remove started from now on completes only after
    // the clock in force has moved on by `delay`, and takes effect then;
    // 0 completes at once. An operation still waiting when the store goes
    // fails with SecureStoreError.
    void setDelay(framework::Duration delay) { delay_ = delay; }
    framework::Duration delay() const { return delay_; }
    // Operations still waiting for their delay.
    int pending() const { return *pending_; }

    const std::map<QString, QString> &values() const { return values_; }

private:
    QCoro::Task<void> wait();

    std::map<QString, QString> values_;
    bool failReads_ = false;
    bool failWrites_ = false;
    framework::Duration delay_{0};
    std::shared_ptr<int> pending_;  // shared with waiting operations; -1 once the store is gone
};

} // namespace platform
