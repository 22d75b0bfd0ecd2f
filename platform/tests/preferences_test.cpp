/*
 * Exercises the typed key-value store on files in a temporary folder. Values are mostly written
 * through one Preferences object and read through another on the same path, which plays the part
 * of a restart and proves that they reached the file. Besides types, removal and hand-edited
 * files, the tests cover the process-wide store chosen by useFile, the file's permissions and
 * nested batches. The process-wide choice outlives a test, so a test that changes it returns to
 * the default file.
 */
#include "platform/preferences.h"

#include "platform/app_paths.h"

#include "testing/file_modes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <sys/stat.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// preferences file; the folder goes away with the fixture.
class PreferencesTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("prefs.ini")); }
    QTemporaryDir dir;
};

// Every type written, then read back through every getter: only the getter
// of the written type answers, also after a restart on the same file.
TEST_F(PreferencesTest, ValuesKeepTheirTypeAcrossARestart) {
    {
        // The writer is destroyed at the end of this block, before the first reader opens the
        // file.
        platform::Preferences p(file());
        p.setBool(QStringLiteral("b"), false);
        p.setInt(QStringLiteral("i"), -42);
        p.setDouble(QStringLiteral("d"), 0.1);
        p.setString(QStringLiteral("s"), QStringLiteral("i:7"));  // looks like a tag
        p.setString(QStringLiteral("empty"), QString());
        // The comma inside an entry and the empty entry in the middle must both survive, which a
        // plain comma-joined text could not manage.
        p.setStringList(QStringLiteral("l"), {QStringLiteral("a, b"), QString(), QStringLiteral("ç日")});
        // A list of one entry must still answer as a list and not as a string.
        p.setStringList(QStringLiteral("one"), {QStringLiteral("x")});
    }
    // The second run opens the file after the first run has rewritten "i" with an equal value.
    for (int run = 0; run < 2; ++run) {
        platform::Preferences p(file());
        SCOPED_TRACE(run);
        EXPECT_EQ(p.getBool(QStringLiteral("b")), false);
        EXPECT_EQ(p.getInt(QStringLiteral("i")), -42);
        EXPECT_EQ(p.getDouble(QStringLiteral("d")), 0.1);
        EXPECT_EQ(p.getString(QStringLiteral("s")), QStringLiteral("i:7"));
        EXPECT_EQ(p.getString(QStringLiteral("empty")), QString());
        EXPECT_EQ(p.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a, b"), QString(), QStringLiteral("ç日")}));
        EXPECT_EQ(p.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("x")});

        const QStringList all{"b", "i", "d", "s", "empty", "l", "one"};
        for (const QString &k : all) {
            SCOPED_TRACE(k.toStdString());
            // Exactly one getter may answer for each key. The text "i:7" must therefore give no
            // integer, and the empty text must count as present, unlike a missing key.
            EXPECT_EQ(p.getBool(k).has_value(), k == "b");
            EXPECT_EQ(p.getInt(k).has_value(), k == "i");
            EXPECT_EQ(p.getDouble(k).has_value(), k == "d");
            EXPECT_EQ(p.getString(k).has_value(), k == "s" || k == "empty");
            EXPECT_EQ(p.getStringList(k).has_value(), k == "l" || k == "one");
            EXPECT_TRUE(p.containsKey(k));
        }
        EXPECT_FALSE(p.getString(QStringLiteral("missing")).has_value());
        EXPECT_FALSE(p.containsKey(QStringLiteral("missing")));
        p.setInt(QStringLiteral("i"), -42);  // rewriting the same value changes nothing
    }
}

TEST_F(PreferencesTest, ExtremeNumbersRoundTrip) {
    // Values that expose lost precision or range: one third printed with six digits would read
    // back as a different number, and 5e-324 is the smallest positive double.
    const double values[] = {1.0 / 3.0, -0.0, 1e308, 5e-324};
    {
        platform::Preferences p(file());
        p.setInt(QStringLiteral("max"), std::numeric_limits<int>::max());
        p.setInt(QStringLiteral("min"), std::numeric_limits<int>::min());
        for (int i = 0; i < 4; ++i) p.setDouble(QStringLiteral("d%1").arg(i), values[i]);
    }
    platform::Preferences p(file());
    EXPECT_EQ(p.getInt(QStringLiteral("max")), std::numeric_limits<int>::max());
    EXPECT_EQ(p.getInt(QStringLiteral("min")), std::numeric_limits<int>::min());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.getDouble(QStringLiteral("d%1").arg(i)), values[i]) << i;
}

TEST_F(PreferencesTest, ReplacingChangesTheTypeAndRemoveForgets) {
    platform::Preferences p(file());
    p.setInt(QStringLiteral("k"), 3);
    // The new type replaces the old entry. The text "3" is not converted when an integer is asked
    // for, and the key still counts once, so two keys remain after "other" is added.
    p.setString(QStringLiteral("k"), QStringLiteral("3"));
    EXPECT_FALSE(p.getInt(QStringLiteral("k")).has_value());
    EXPECT_EQ(p.getString(QStringLiteral("k")), QStringLiteral("3"));

    p.setBool(QStringLiteral("other"), true);
    p.remove(QString());  // never "everything"
    EXPECT_EQ(p.keys().size(), 2);
    p.remove(QStringLiteral("k"));
    EXPECT_EQ(p.keys(), QStringList{QStringLiteral("other")});
    p.clear();
    EXPECT_TRUE(p.keys().isEmpty());
    // A second object on the same file shows that clear reached the disk and not just memory.
    EXPECT_TRUE(platform::Preferences(file()).keys().isEmpty());
}

// A file edited by hand: untagged values are texts, a broken tagged value reads as none.
TEST_F(PreferencesTest, HandEditedFileIsReadTolerantly) {
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The tag before the colon names the type. In "i:twelve" the tag is known but the rest is no
    // number, so getInt has no value, and getString does not fall back to the raw text either.
    f.write("[General]\nplain=hello\nbadint=i:twelve\nbadlist=l:{}\nbadbool=b:yes\n");
    // Closing flushes QFile's buffer, so the store below finds the whole text.
    f.close();
    platform::Preferences p(file());
    EXPECT_EQ(p.getString(QStringLiteral("plain")), QStringLiteral("hello"));
    EXPECT_FALSE(p.getInt(QStringLiteral("badint")).has_value());
    EXPECT_FALSE(p.getString(QStringLiteral("badint")).has_value());
    EXPECT_FALSE(p.getStringList(QStringLiteral("badlist")).has_value());
    EXPECT_FALSE(p.getBool(QStringLiteral("badbool")).has_value());
}

TEST_F(PreferencesTest, ProcessWideStoreFollowsUseFile) {
    platform::Preferences::useFile(file());
    platform::Preferences::I().setString(QStringLiteral("app_language"), QStringLiteral("ja"));
    EXPECT_EQ(platform::Preferences(file()).getString(QStringLiteral("app_language")), QStringLiteral("ja"));
    // Switching files must also switch what is read: the language saved in the first file may not
    // show through from memory.
    platform::Preferences::useFile(dir.filePath(QStringLiteral("other.ini")));
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("app_language")));
    platform::Preferences::useFile(QString());
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("app_language")));
    platform::Preferences::I().setBool(QStringLiteral("k"), true);  // the default file is writable
    EXPECT_EQ(platform::Preferences::I().getBool(QStringLiteral("k")), true);
    // Leaves the default file empty, so that "k" does not turn up in a later test.
    platform::Preferences::I().clear();
}

using testing_support::modeOf;
using testing_support::ScopedUmask;

// The file holds the user's name and e-mail: 0600 after every kind of write,
// whatever the process umask, and a file an older start left readable is
// closed as soon as it is opened.
TEST_F(PreferencesTest, FileIsReadableByItsUserOnly) {
    // A destructor does the resetting because a failed ASSERT returns from the test at once and
    // would skip statements at its end.
    struct Restore {
        ~Restore() {
            platform::Preferences::useFile(QString());
            platform::AppPaths::setRoot(QString());
        }
    } restore;
    // Under this umask a file created with the usual 0666 would end up as 0644, so a mode of 600
    // has to come from the store itself.
    const ScopedUmask mask(022);
    {
        platform::Preferences p(file());
        p.setString(QStringLiteral("user_email"), QStringLiteral("ana@example.com"));
        EXPECT_EQ(modeOf(file()), "600");
        // Replacing, removing and clearing are tried too, since a save that swaps in a new file
        // could bring back a wider mode.
        p.setInt(QStringLiteral("i"), 1);
        p.remove(QStringLiteral("i"));
        p.clear();
        EXPECT_EQ(modeOf(file()), "600");
    }

    // This is mode 644. Opening the store, without any write, must already bring it back to 600.
    ASSERT_TRUE(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    platform::Preferences reopened(file());
    EXPECT_EQ(modeOf(file()), "600");

    QTemporaryDir root;
    // The root is moved before the default file is chosen and written, so the write lands under
    // the temporary folder and not among the user's own preferences.
    platform::AppPaths::setRoot(root.path());
    platform::Preferences::useFile(QString());
    platform::Preferences::I().setString(QStringLiteral("user_name"), QStringLiteral("Ana"));
    const QString support = platform::AppPaths::applicationSupport();
    // The folder is checked as well: with 700 no other user can enter it.
    EXPECT_EQ(modeOf(support), "700");
    EXPECT_EQ(modeOf(support + QStringLiteral("/preferences.ini")), "600");
}

} // namespace

// A batch reads its own writes at once, but the file changes only when the
// outermost batch ends; another store on the file then sees every write.
TEST_F(PreferencesTest, ABatchWritesTheFileOnceAtItsEnd) {
    platform::Preferences p(file());
    p.setString(QStringLiteral("before"), QStringLiteral("x"));
    {
        // Batches work by scope: the destructor ends one, so the blocks here decide when the file
        // is written.
        const platform::Preferences::Batch outer(p);
        p.setString(QStringLiteral("a"), QStringLiteral("1"));
        {
            const platform::Preferences::Batch inner(p);
            p.setStringList(QStringLiteral("l"), {QStringLiteral("a")});
            p.remove(QStringLiteral("before"));
        }
        EXPECT_EQ(p.getString(QStringLiteral("a")), QStringLiteral("1"));
        // Reads the raw file while the outer batch is still open. It must hold the old state:
        // "before" is still there although p has removed it, and "a" is missing although p already
        // returns it.
        QFile disk(file());
        ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
        const QByteArray text = disk.readAll();
        EXPECT_TRUE(text.contains("before=")) << "the inner batch's end writes nothing";
        EXPECT_FALSE(text.contains("a="));
    }
    // Opened after the outer batch has ended, so it must see the writes of both batches and the
    // removal.
    platform::Preferences other(file());
    EXPECT_EQ(other.getString(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(other.getStringList(QStringLiteral("l")), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(other.containsKey(QStringLiteral("before")));
}
