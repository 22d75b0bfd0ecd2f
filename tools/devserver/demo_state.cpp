/*
 * Reads and writes the saved state as one versioned JSON object. Loading starts from an empty
 * state and copies over just the values that have the expected type, so a damaged entry costs that
 * entry and not the whole file. Saving writes a complete new file and swaps it in at the end, so a
 * failure part-way leaves the previous state in place.
 */
#include "tools/devserver/demo_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace devserver {

namespace {

// load() refuses a file with any other number, so raising it drops the state saved before.
constexpr int kStateVersion = 1;

QString textOf(const DemoState::Json &state, const char *key) {
    const auto it = state.find(key);
    return it != state.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString DemoState::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/state.json");
}

bool DemoState::load(const QString &path, QString &error) {
    *this = DemoState();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Reads at most 1048576 bytes; a longer file is cut there, and the cut JSON normally fails to
    // parse.
    const QByteArray bytes = file.read(1 << 20);
    // With exceptions off, bad JSON gives a discarded value, which is_object() rejects in the next
    // test before value() could throw on it.
    const Json state = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!state.is_object() || state.value("version", Json()) != kStateVersion) {
        error = QStringLiteral("%1 is not a devserver state file").arg(path);
        return false;
    }
    token = textOf(state, "token");
    cookie = textOf(state, "cookie");
    // Ports outside 1 to 65535 are skipped, which also keeps the cast to quint16 from wrapping:
    // 65537 would become 1.
    if (const auto p = state.find("ports"); p != state.end() && p->is_object())
        for (const auto &[name, port] : p->items())
            if (port.is_number_integer() && port.get<qint64>() > 0 && port.get<qint64>() < 65536)
                ports[name] = static_cast<quint16>(port.get<qint64>());
    // An account needs both strings to be kept; its other fields come along unchanged.
    if (const auto a = state.find("accounts"); a != state.end() && a->is_array())
        for (const Json &account : *a)
            if (account.is_object() && account.value("email", Json()).is_string() && account.value("password_hash", Json()).is_string())
                accounts.push_back(account);
    return true;
}

bool DemoState::save(const QString &path, QString &error) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Json portList = Json::object();
    for (const auto &[name, port] : ports) portList[name] = port;
    const Json state{{"version", kStateVersion}, {"token", token.toStdString()}, {"cookie", cookie.toStdString()},
                     {"ports", portList}, {"accounts", accounts}};
    QSaveFile file(path);
    // The new file is owner-only before it holds anything.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QByteArray::fromStdString(state.dump(2)) + '\n') < 0 || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace devserver
