#include "platform/preferences.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>

namespace platform {

Q_LOGGING_CATEGORY(lcPrefs, "zelto-prefs")

// Every value is stored as text with a tag naming its type ("b:", "i:", "d:",
// "s:", "l:"), so that a value keeps its type across restarts and a getter of
// another type reads none. Untagged texts (a file edited by hand) read as texts.
namespace {

constexpr QChar kSep = QLatin1Char(':');

enum class Kind { Bool, Int, Double, Text, TextList, Unknown };

struct Stored {
    Kind kind = Kind::Unknown;
    QString body;
    QStringList list;
};

QString tagged(QChar tag, const QString &body) { return QString(tag) + kSep + body; }

Stored decode(const QVariant &v) {
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QStringList) return {Kind::TextList, {}, v.toStringList()};
    if (v.typeId() != QMetaType::QString) return {};
    const QString s = v.toString();
    if (s.size() >= 2 && s.at(1) == kSep) {
        const QString body = s.mid(2);
        switch (s.at(0).unicode()) {
        case 'b': return {Kind::Bool, body, {}};
        case 'i': return {Kind::Int, body, {}};
        case 'd': return {Kind::Double, body, {}};
        case 's': return {Kind::Text, body, {}};
        case 'l': {
            const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
            if (!doc.isArray()) return {};
            QStringList out;
            for (const auto &e : doc.array()) {
                if (!e.isString()) return {};
                out << e.toString();
            }
            return {Kind::TextList, {}, out};
        }
        default: break;
        }
    }
    return {Kind::Text, s, {}};
}

// The file holds the user's name and e-mail among others: only the user may read it.
void keepPrivate(const QString &path) {
#ifdef Q_OS_UNIX
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther;
    const QFileInfo info(path);
    if (!info.isFile() || !(info.permissions() & kOthers)) return;
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        qCWarning(lcPrefs) << "could not restrict access to" << path;
#else
    Q_UNUSED(path);
#endif
}

std::unique_ptr<Preferences> &instanceSlot() {
    static std::unique_ptr<Preferences> instance;
    return instance;
}

} // namespace

Preferences &Preferences::I() {
    auto &slot = instanceSlot();
    if (!slot) slot = std::make_unique<Preferences>(QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("preferences.ini")));
    return *slot;
}

void Preferences::useFile(const QString &iniPath) {
    if (iniPath.isEmpty())
        instanceSlot().reset();  // the default file again, opened on next use
    else
        instanceSlot() = std::make_unique<Preferences>(iniPath);
}

Preferences::Preferences(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    keepPrivate(settings_->fileName());  // a file an older start left readable
}

Preferences::~Preferences() = default;

std::optional<bool> Preferences::getBool(const QString &key) const {
    const Stored s = decode(settings_->value(key));
    if (s.kind != Kind::Bool) return std::nullopt;
    if (s.body == QLatin1String("true")) return true;
    if (s.body == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<int> Preferences::getInt(const QString &key) const {
    const Stored s = decode(settings_->value(key));
    if (s.kind != Kind::Int) return std::nullopt;
    bool ok = false;
    const int v = s.body.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const {
    const Stored s = decode(settings_->value(key));
    if (s.kind != Kind::Double) return std::nullopt;
    bool ok = false;
    const double v = s.body.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> Preferences::getString(const QString &key) const {
    const Stored s = decode(settings_->value(key));
    if (s.kind != Kind::Text) return std::nullopt;
    return s.body;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const {
    const Stored s = decode(settings_->value(key));
    if (s.kind != Kind::TextList) return std::nullopt;
    return s.list;
}

void Preferences::setBool(const QString &key, bool v) {
    settings_->setValue(key, tagged(QLatin1Char('b'), v ? QStringLiteral("true") : QStringLiteral("false")));
    written();
}

void Preferences::setInt(const QString &key, int v) {
    settings_->setValue(key, tagged(QLatin1Char('i'), QString::number(v)));
    written();
}

void Preferences::setDouble(const QString &key, double v) {
    settings_->setValue(key, tagged(QLatin1Char('d'), QString::number(v, 'g', 17)));
    written();
}

void Preferences::setString(const QString &key, const QString &v) {
    settings_->setValue(key, tagged(QLatin1Char('s'), v));
    written();
}

void Preferences::setStringList(const QString &key, const QStringList &v) {
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(v)).toJson(QJsonDocument::Compact);
    settings_->setValue(key, tagged(QLatin1Char('l'), QString::fromUtf8(json)));
    written();
}

bool Preferences::containsKey(const QString &key) const { return settings_->contains(key); }

void Preferences::remove(const QString &key) {
    // QSettings reads the empty key as "every key": never wipe the store by accident.
    if (key.isEmpty()) return;
    settings_->remove(key);
    written();
}

QStringList Preferences::keys() const { return settings_->allKeys(); }

void Preferences::clear() {
    settings_->clear();
    written();
}

void Preferences::written() {
    if (batchDepth_ == 0) sync();
}

void Preferences::sync() {
    // Each write replaces the file with a new one, which keeps the modes of
    // the file it replaces; the first one is created with the process umask.
    settings_->sync();
    keepPrivate(settings_->fileName());
    if (settings_->status() != QSettings::NoError)
        qCWarning(lcPrefs) << "could not write the preferences to" << settings_->fileName() << settings_->status();
}

} // namespace platform
