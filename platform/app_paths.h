#pragma once
// Application-support, documents and temporary directories. In test mode
// (QStandardPaths::setTestModeEnabled, or setRoot) nothing touches the real home.

#include <QString>

namespace platform {

class AppPaths {
public:
    // Directories exist when returned (created on first use).
    // The app's data: only its user may enter it (0700, also the folders
    // created on the way to it).
    static QString applicationSupport();
    // The folder `name` of the user's own cache, private as the app's data.
    static QString cache(const QString &name);
    static QString documents();
    // The folder for temporary files: the user's own, never shared with the
    // machine's other users (0700).
    static QString temporary();
    // The user's downloads folder (saved attachments).
    static QString downloads();
    // Roots every directory below `dir` (tests); an empty text restores the defaults.
    static void setRoot(const QString &dir);
};

} // namespace platform
