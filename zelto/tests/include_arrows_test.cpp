// The engine (core/, api/, l10n/) reaches the screens only through the
// framework's seams, and the texts stand below the engine: a source of the
// engine that includes widgets/ or screens/, or one of l10n/ that includes
// core/, turns the arrows around. Tests beside the code count too.

#include "testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct IncludeArrow {
    const char *from;           // folder under zelto/
    QStringList forbidden;      // include prefixes it may not use
};

// Every `#include "…"` of the sources below `folder`, as "file: include".
QStringList includesBreaking(const QString &root, const IncludeArrow &arrow) {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    const QString folder = root + QStringLiteral("/zelto/") + QLatin1String(arrow.from);
    if (!QDir(folder).exists()) return found;
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(": unreadable");
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            for (const QString &prefix : arrow.forbidden)
                if (target.startsWith(prefix)) found << QDir(root).relativeFilePath(path) + QStringLiteral(": ") + target;
        }
    }
    return found;
}

TEST(IncludeArrows, EngineAndTextsNeverIncludeWhatStandsAboveThem) {
    const QString root = QDir::cleanPath(testing_support::fixturePath(QStringLiteral("../..")));
    ASSERT_TRUE(QDir(root + QStringLiteral("/zelto/core")).exists()) << root.toStdString();
    const QStringList screens{QStringLiteral("zelto/widgets/"), QStringLiteral("zelto/screens/")};
    const IncludeArrow arrows[] = {
        {"core", screens},
        {"api", screens},
        {"l10n", screens + QStringList{QStringLiteral("zelto/core/"), QStringLiteral("zelto/api/")}},
    };
    for (const IncludeArrow &arrow : arrows) {
        SCOPED_TRACE(arrow.from);
        EXPECT_EQ(includesBreaking(root, arrow).join(QLatin1Char('\n')).toStdString(), "");
    }
}

} // namespace
