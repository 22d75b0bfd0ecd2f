#pragma once
// The system's share sheet for a text or a file. Windows has one (the share UI of the
// program's window); this system's build has none and says so, and the
// caller falls back to copying the text. Tests install a recording fake.

#include <QList>
#include <QRect>
#include <QString>

namespace platform {

class Share {
public:
    virtual ~Share() = default;

    // The share service in force: the system's unless a test installed another.
    static Share &I();
    // Installs `share` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(Share *share);

    // Whether this system has a share sheet at all.
    virtual bool available() const = 0;
    // Opens the share sheet with `text` and `subject`. False when no sheet
    // could be shown (none on this system, or it refused).
    virtual bool shareText(const QString &text, const QString &subject) = 0;
    // Opens the share sheet with one file (`path`, of type `mime`, offered as
    // `name`) and an accompanying text (may be empty), anchored at `anchor`
    // (global coordinates; may be empty). False when no sheet could be shown.
    virtual bool shareFile(const QString &path, const QString &mime, const QString &name, const QString &text,
                           const QRect &anchor) = 0;
    // A file offered to a share sheet under `name`.
    struct Item {
        QString path, mime, name;
    };
    // Opens the share sheet with several files. The default offers them one
    // after the other through shareFile; false when any could not be shown.
    virtual bool shareFiles(const QList<Item> &items, const QRect &anchor);
};

// The system's share service (share_win.cpp on Windows, share_linux.cpp here).
class SystemShare final : public Share {
public:
    bool available() const override;
    bool shareText(const QString &text, const QString &subject) override;
    bool shareFile(const QString &path, const QString &mime, const QString &name, const QString &text,
                   const QRect &anchor) override;
};

} // namespace platform
