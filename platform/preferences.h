#pragma once
// The preferences store: typed values in a per-user INI file (QSettings).
// Missing keys and values of another type read as std::nullopt. The file is
// readable and writable by its user only (0600).

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace platform {

class Preferences {
public:
    // The process-wide store (the per-user INI file, created on first use).
    static Preferences &I();
    // Points the process-wide store at `iniPath` (tests, or a second profile);
    // the empty text returns to the per-user file. References taken from I()
    // before the switch must not be used after it.
    static void useFile(const QString &iniPath);

    explicit Preferences(const QString &iniPath);
    ~Preferences();

    std::optional<bool> getBool(const QString &key) const;
    std::optional<int> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setBool(const QString &key, bool v);
    void setInt(const QString &key, int v);
    void setDouble(const QString &key, double v);
    void setString(const QString &key, const QString &v);
    void setStringList(const QString &key, const QStringList &v);

    bool containsKey(const QString &key) const;
    void remove(const QString &key);
    QStringList keys() const;
    void clear();
    // Writes pending changes to disk now.
    void sync();

    // Within a batch, the writes of one synchronous step reach the disk once,
    // when the batch ends, instead of once each. Batches nest.
    class Batch {
    public:
        explicit Batch(Preferences &prefs) : prefs_(prefs) { ++prefs_.batchDepth_; }
        ~Batch() {
            if (--prefs_.batchDepth_ == 0) prefs_.sync();
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        Preferences &prefs_;
    };

private:
    // Writes now unless a batch is open.
    void written();

    std::unique_ptr<QSettings> settings_;
    int batchDepth_ = 0;
};

} // namespace platform
