/*
 * Checks the document download cache against a local fake server that can cut, stall, redirect or
 * script its answers. Each test sets up the fake, runs one or more fetches and compares the
 * returned path, the files on disk, the progress reports and the requests the server recorded. A
 * download lives in a ".part" file with a validator file beside it until it is complete, and most
 * cases turn on what those two hold between fetches. The fixture gives each test its own cache
 * root and points the back office at the fake, so the sign-in token applies to it.
 */
#include "zelto/api/document_cache.h"

#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"
#include "testing/ranged_file_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelto::test {
namespace {

using testing_support::RangedFileServer;

// Repeatable content whose bytes depend on position and salt. With 'a', byte 0 is 'a', byte 1 is
// 'h' (7 on) and byte 251 is 'k' (1758 % 23 = 10). A shorter document is a prefix of a longer one
// with the same salt, and two salts used here differ at each position, so a wrong offset or a mix
// of versions shows up in a comparison.
QByteArray docBytes(qint64 n, char salt = 'a') {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) b[i] = static_cast<char>(salt + (i * 7 + i / 251) % 23);
    return b;
}

// The marker for a file that cannot be opened keeps a missing file from looking like an empty one.
QByteArray docFileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Turns a failure into text that one EXPECT_EQ can check: "api 401 HTTP 401" for a status,
// "failure cancel" for a cancelled fetch, "none" for a null pointer. The specific types are caught
// ahead of std::exception, so the status or kind is not lost to a bare what().
QString docFailure(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const ApiException &a) {
        return QStringLiteral("api %1 %2").arg(a.status).arg(a.message);
    } catch (const HttpFailure &f) {
        return QStringLiteral("failure %1").arg(HttpFailure::kindName(f.kind()));
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    }
    return QStringLiteral("none");
}

// Whether anyone but the user may read, write or enter `path`.
bool openToOthers(const QString &path) {
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
    // One bit of the six is enough to count as open.
    return (QFileInfo(path).permissions() & others) != 0;
}

class DocumentCacheTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The root must be moved before any path is asked for, so that the cache lands in the
        // test's own directory.
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        // The server has to be running before its url is read for the base below.
        ASSERT_TRUE(server.start());
        // The documents live on the back office: the fake is that server.
        qputenv("ZELTO_REVAVE_BASE", server.url("/"));
        signIn();
    }
    void TearDown() override {
        // Lets go of an answer that a test left stalled before the rest of the fixture is taken
        // down.
        server.release();
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    QString address(const QByteArray &path = "/doc.pdf") const { return QString::fromUtf8(server.url(path)); }
    // The name follows from the address and the title alone, so tests can find the file before,
    // during and after a fetch.
    QString cache() const { return DocumentCache::cacheFile(address(), QStringLiteral("Quote 12.pdf")); }
    QString part() const { return cache() + QStringLiteral(".part"); }
    // Runs one fetch to its end; the path, or the failure as text.
    QString fetchNow(qint64 expected = 0, QList<DocProgress> *reports = nullptr, CancelHandle cancel = {}) {
        try {
            return settle(DocumentCache::fetch(address(), QStringLiteral("Quote 12.pdf"), expected,
                                               [reports](DocProgress p) {
                                                   // Most callers pass no list and get their reports
                                                   // dropped here.
                                                   if (reports) *reports << p;
                                               },
                                               cancel));
        } catch (...) {
            return docFailure(std::current_exception());
        }
    }
    bool waitStalled() {
        // The stall is seen on the server's side; the extra round of events gives the client a
        // chance to take in what was sent. The comma makes the result true once the stall was
        // reached. Tests that need a given amount received still wait for a report of it.
        return testing_support::pumpUntil([&] { return server.stalled(); }) && (testing_support::pumpEvents(), true);
    }

    RangedFileServer server;
};

TEST(DocumentCacheNamesTest, CacheFileNamesAndFractions) {
    // The first 12 hex digits of the address's MD5 lead the file name, so equal titles at
    // different addresses get different files.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash("https://h/files/a b.pdf?sig=1", QCryptographicHash::Md5).toHex().left(12));
    struct Case {
        QString name, expected;
    };
    // Each replaced character gives one underscore, so " (" gives two. Slashes are replaced and
    // dots kept, which leaves a plain file name instead of a path. The long title is cut from 74
    // characters to 60, and the cut is taken from the stem so that ".pdf" survives.
    const Case cases[] = {
        {QStringLiteral("Orçamento 7 (final).pdf"), QStringLiteral("Or_amento_7__final_.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QString(70, u'x') + QStringLiteral(".pdf"), QString(56, u'x') + QStringLiteral(".pdf")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo(DocumentCache::cacheFile(QStringLiteral("https://h/files/a b.pdf?sig=1"), c.name)).fileName(),
                  hash + u'_' + c.expected)
            << c.name.toStdString();
    EXPECT_DOUBLE_EQ((DocProgress{5, 10}).fraction(), 0.5);
    // More received than announced is held at 1.0.
    EXPECT_DOUBLE_EQ((DocProgress{15, 10}).fraction(), 1.0);
    // A total of 0 means the size is not known, and -1 tells that apart from no progress.
    EXPECT_DOUBLE_EQ((DocProgress{5, 0}).fraction(), -1.0);
}

// Follows a first download from request to finished file, then asks again with a matching and a
// differing expected size.
TEST_F(DocumentCacheTest, AWholeDownloadIsCachedAndReportedInSteps) {
    const QByteArray doc = docBytes(600 * 1024);
    server.setDocument(doc);
    QList<DocProgress> reports;
    EXPECT_EQ(fetchNow(0, &reports), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
    EXPECT_FALSE(QFileInfo::exists(part()));
    // In the user's own cache, not the shared temporary folder, and the user's alone.
    const QString folder = QFileInfo(cache()).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(platform::AppPaths::cache(QString())).absolutePath());
    EXPECT_FALSE(cache().startsWith(platform::AppPaths::temporary()));
    for (const QString &path : {cache(), folder, QFileInfo(folder).absolutePath()})
        EXPECT_FALSE(openToOthers(path)) << path.toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    const auto &req = server.requests[0];
    EXPECT_EQ(req.header("authorization"), QByteArray("Bearer tok-1"));
    // Sizes and resume offsets are counted in bytes of the file itself, which a compressed body
    // would not match.
    EXPECT_EQ(req.header("accept-encoding"), QByteArray("identity"));
    EXPECT_FALSE(req.headers.contains("accept"));
    // Nothing is held yet, so there is no offset to resume from.
    EXPECT_FALSE(req.headers.contains("range"));
    ASSERT_GE(reports.size(), 2);
    // The caller passed an expected size of 0, so the total here was learned from the reply.
    EXPECT_EQ(reports.front(), (DocProgress{0, doc.size()}));
    EXPECT_EQ(reports.back(), (DocProgress{doc.size(), doc.size()}));
    // The last report is left out, because the end of the document may come less than a full step
    // after the one before.
    for (qsizetype i = 1; i + 1 < reports.size(); ++i)
        EXPECT_GE(reports[i].received - reports[i - 1].received, DocumentCache::kProgressStepBytes);

    // Cached: answered at once with one report; another expected size downloads again.
    reports.clear();
    EXPECT_EQ(fetchNow(doc.size(), &reports), cache());
    EXPECT_EQ(reports, (QList<DocProgress>{{doc.size(), doc.size()}}));
    EXPECT_EQ(server.requests.size(), 1);
    // The expected size only decides whether the cached copy will do: 614401 against 614400 forces
    // a download, yet the document that arrives is accepted at its real size.
    EXPECT_EQ(fetchNow(doc.size() + 1), cache());
    EXPECT_EQ(server.requests.size(), 2);
}

// Cuts the same document twice and lets the third fetch finish it, so the partial grows 1000,
// 2500, 5000.
TEST_F(DocumentCacheTest, AnEarlyCloseKeepsThePartialAndTheNextFetchResumes) {
    const QByteArray doc = docBytes(5000);
    server.setDocument(doc);
    server.closeAfter = 1000;
    EXPECT_EQ(fetchNow(), QStringLiteral("api 0 incomplete 1000/5000"));
    EXPECT_FALSE(QFileInfo::exists(cache()));  // never a finished file
    EXPECT_EQ(docFileBytes(part()), doc.left(1000));
    for (const QString &path : {part(), DocumentCache::validatorFile(cache())}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(openToOthers(path)) << path.toStdString();
    }

    // A short 206 stays partial too, and the next fetch goes on from its end.
    server.closeAfter = 1500;
    // The cut counts the bytes of this answer, not the position in the document: 1000 held plus
    // 1500 sent makes 2500.
    EXPECT_EQ(fetchNow(), QStringLiteral("api 0 incomplete 2500/5000"));
    EXPECT_EQ(docFileBytes(part()), doc.left(2500));

    QList<DocProgress> reports;
    EXPECT_EQ(fetchNow(0, &reports), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
    // Under load the network layer may send a request again on a fresh
    // connection when the server closed the last one early: an identical
    // request in a row is that resend, not a fetch of ours.
    QList<QPair<QByteArray, QByteArray>> fetches;
    for (const auto &r : server.requests) {
        // The range and validator headers together identify a fetch, since each of the three
        // starts from a different offset; the first has neither.
        const QPair<QByteArray, QByteArray> f{r.header("range"), r.header("if-range")};
        if (fetches.isEmpty() || fetches.back() != f) fetches << f;
    }
    ASSERT_EQ(fetches.size(), 3);
    EXPECT_EQ(fetches[1].first, QByteArray("bytes=1000-"));
    // If-Range asks for the rest only while the document is still the one the partial came from;
    // otherwise the server sends it whole.
    EXPECT_EQ(fetches[1].second, QByteArray("\"v1\""));
    EXPECT_EQ(fetches[2].first, QByteArray("bytes=2500-"));
    // Progress starts from the bytes already held, not from 0.
    EXPECT_EQ(reports.front(), (DocProgress{2500, 5000}));
    // The validator describes a partial, so it goes once the file is complete.
    EXPECT_FALSE(QFileInfo::exists(DocumentCache::validatorFile(cache())));
}

TEST_F(DocumentCacheTest, APartialLeftByAnEarlierRunResumesWithItsValidator) {
    // What a program killed mid-download leaves: the partial file and its validator, no transfer.
    const QByteArray doc = docBytes(9000);
    server.setDocument(doc, "\"v7\"");
    // No fetch has run in this test, so the folder does not exist yet.
    ASSERT_TRUE(QDir().mkpath(DocumentCache::dir()));
    QFile partial(part()), validator(DocumentCache::validatorFile(cache()));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly) && partial.write(doc.left(4096)) == 4096);
    // Closing writes out the buffered bytes; without it the fetch could find a shorter partial
    // than 4096.
    partial.close();
    ASSERT_TRUE(validator.open(QIODevice::WriteOnly) && validator.write("\"v7\"") == 4);
    validator.close();
    // With no transfer in memory, the resume below can rest only on the two files.
    EXPECT_EQ(DocumentCache::transfersRunning(), 0);
    EXPECT_EQ(fetchNow(9000), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("range"), QByteArray("bytes=4096-"));
    EXPECT_EQ(server.requests[0].header("if-range"), QByteArray("\"v7\""));
}

// The old and new contents differ in each byte, so 1000 old bytes followed by 3000 new ones could
// not pass for the changed document.
TEST_F(DocumentCacheTest, ADocumentChangedOnTheServerStartsOverInsteadOfSplicing) {
    server.setDocument(docBytes(5000, 'a'));
    server.closeAfter = 1000;
    EXPECT_EQ(fetchNow(), QStringLiteral("api 0 incomplete 1000/5000"));
    const QByteArray changed = docBytes(4000, 'k');
    server.setDocument(changed, "\"v2\"", "Thu, 02 Jul 2026 10:00:00 GMT");
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), changed);
    // One request per fetch: the answer to the conditional range request already brings the new
    // document whole, with no second try.
    EXPECT_EQ(server.requests.size(), 2);

    // A server that ignores ranges altogether: the whole answer replaces the partial.
    QFile::remove(cache());
    server.closeAfter = 700;
    EXPECT_EQ(fetchNow(), QStringLiteral("api 0 incomplete 700/4000"));
    server.honourRanges = false;
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), changed);
}

TEST_F(DocumentCacheTest, WithoutALengthOnlyAProperEndCompletesTheFile) {
    const QByteArray doc = docBytes(3000);
    server.setDocument(doc);
    server.chunked = true;
    server.closeAfter = 1200;  // cut inside the chunked body: no proper end
    const QString failure = fetchNow();
    // Only the status is compared, because the rest of the message is not fixed by this test.
    // Status 0 marks a transfer that broke instead of an answer that refused.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("api 0 "))) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cache()));
    EXPECT_TRUE(QFileInfo::exists(part()));

    // The chunked end, and a close after a 200 without length, complete it.
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
    QFile::remove(cache());
    server.chunked = false;
    // With neither a length nor chunks, the close of the connection is the only end the body has,
    // and here it must count as complete.
    server.sendLength = false;
    server.honourRanges = false;
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
}

TEST_F(DocumentCacheTest, StatusesOtherThanADocument) {
    const QByteArray doc = docBytes(2000);
    server.setDocument(doc);
    // 401: the session hears of it, the partial stays.
    QFile f(part());
    // The 300 bytes are planted without a validator, to see that a failed status does not touch
    // them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(part()).absolutePath()) && f.open(QIODevice::WriteOnly) && f.write(doc.left(300)) == 300);
    f.close();
    // Scripted answers are served ahead of the document.
    server.script.push_back({401, "no", "text/plain", {}});
    EXPECT_EQ(fetchNow(), QStringLiteral("api 401 HTTP 401"));
    EXPECT_TRUE(SessionExpiryBus::firedGeneration().has_value());
    EXPECT_EQ(QFileInfo(part()).size(), 300);

    // 500: its status; a web page in place of the document is no document.
    server.script.push_back({500, "boom", "text/plain", {}});
    EXPECT_EQ(fetchNow(), QStringLiteral("api 500 HTTP 500"));
    server.contentType = "text/html; charset=utf-8";
    // The 300 held bytes would make this a range request; ignoring it gives the plain 200 that the
    // check below expects.
    server.honourRanges = false;
    const QString html = fetchNow();
    EXPECT_TRUE(html.startsWith(QStringLiteral("api 200 "))) << html.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cache()));

    // A partial longer than the document: 416, then the whole document.
    server.contentType = "application/pdf";
    server.honourRanges = true;
    // Opening for writing empties the file first, so the partial becomes exactly 2500 bytes
    // against a document of 2000.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(docBytes(2500)) == 2500);
    f.close();
    // With a validator that no longer matched, the server could send the whole document at once,
    // and the 416 path would not be reached.
    QFile::remove(DocumentCache::validatorFile(cache()));
    const int before = static_cast<int>(server.requests.size());
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
    // The first request starts at 2500, past the end, and gets the 416; the second asks for the
    // whole document.
    EXPECT_EQ(server.requests.size(), before + 2);

    // A 416 with nothing held is an ordinary failure.
    QFile::remove(cache());
    // Without a partial there is nothing to drop and retry, so the 416 reaches the caller instead
    // of starting a second request.
    server.script.push_back({416, {}, "text/plain", {}});
    EXPECT_EQ(fetchNow(), QStringLiteral("api 416 HTTP 416"));
}

TEST_F(DocumentCacheTest, TheTokenGoesOnlyToOwnHostsAndNotPastARedirectThatLeaves) {
    RangedFileServer foreign;
    // A second loopback address makes this a different host while staying on the same machine.
    ASSERT_TRUE(foreign.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    foreign.setDocument(docBytes(100));
    server.script.push_back({302, {}, "text/plain", foreign.url("/elsewhere.pdf")});
    // The file is stored under the address that was asked for, not the one the redirect led to, so
    // the next fetch finds it.
    EXPECT_EQ(fetchNow(), cache());
    ASSERT_EQ(foreign.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].headers.contains("authorization"));
    EXPECT_FALSE(foreign.requests[0].headers.contains("authorization"));
    EXPECT_FALSE(foreign.requests[0].headers.contains("cookie"));

    // The same rule without a redirect: a foreign address asked for directly gets no token either.
    const QString direct = settle(DocumentCache::fetch(QString::fromUtf8(foreign.url("/x.pdf")), QStringLiteral("x.pdf"), 0));
    EXPECT_EQ(docFileBytes(direct), docBytes(100));
    EXPECT_FALSE(foreign.requests.back().headers.contains("authorization"));
}

// Three fetches share one partial: the first is cancelled, the second times out and the third
// completes it. Each must begin where the one before stopped.
TEST_F(DocumentCacheTest, CancellingKeepsThePartialAndASilentServerTimesOut) {
    const QByteArray doc = docBytes(400 * 1024);
    server.setDocument(doc);
    server.stallAfter = 200 * 1024;
    auto cancel = std::make_shared<CancelToken>();
    QList<DocProgress> reports;
    auto running = testing_support::start(DocumentCache::fetch(
        address(), QStringLiteral("Quote 12.pdf"), 0, [&](DocProgress p) { reports << p; }, cancel));
    ASSERT_TRUE(waitStalled());
    // Waits for a report and not just the stall, so that at least 128 KiB have reached the client
    // before the cancel.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !reports.isEmpty() && reports.back().received >= 128 * 1024; }));
    cancel->cancel();
    // The token is looked at periodically, so the clock must move one interval before the fetch
    // notices it.
    advance(DocumentCache::kCancelCheck);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_EQ(docFailure(running.error()), QStringLiteral("failure cancel"));
    const qint64 kept = QFileInfo(part()).size();
    EXPECT_GE(kept, 128 * 1024);
    EXPECT_FALSE(QFileInfo::exists(cache()));
    // The fetch can end before its transfer does. Starting the next one too early could join the
    // old transfer instead of sending a request.
    ASSERT_TRUE(testing_support::pumpUntil([] { return DocumentCache::transfersRunning() == 0; }));

    // The next fetch asks for the rest; this time the server falls silent for a minute.
    server.release();
    // Counted within the new answer. At most 200 KiB are held and 140 more arrive, which stays
    // below the 400 KiB total, so the stall is reached before the document ends.
    server.stallAfter = 140 * 1024;
    QList<DocProgress> resumed;
    auto silent = testing_support::start(
        DocumentCache::fetch(address(), QStringLiteral("Quote 12.pdf"), 0, [&](DocProgress p) { resumed << p; }));
    ASSERT_TRUE(waitStalled());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !resumed.isEmpty() && resumed.back().received >= kept + 128 * 1024; }));
    EXPECT_EQ(server.requests.back().header("range"), "bytes=" + QByteArray::number(kept) + '-');
    // Goes just past the limit, so the timeout is due however the exact boundary is treated.
    advance(DocumentCache::kReceiveTimeout + Duration(1000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return silent.done(); }));
    EXPECT_TRUE(docFailure(silent.error()).startsWith(QStringLiteral("api 0 "))) << docFailure(silent.error()).toStdString();
    EXPECT_GE(QFileInfo(part()).size(), kept + 128 * 1024);  // flushed: nothing that arrived is lost
    // The server sent no more than 140 KiB this time; a larger file would mean bytes written
    // twice.
    EXPECT_LE(QFileInfo(part()).size(), kept + 140 * 1024);

    // And the last fetch finishes the document from there.
    server.release();
    EXPECT_EQ(fetchNow(), cache());
    EXPECT_EQ(docFileBytes(cache()), doc);
}

// Runs twice, first with both callers staying and then with the first one cancelling. A caller
// that leaves must not end the transfer for the one still waiting.
TEST_F(DocumentCacheTest, TwoFetchesOfOneDocumentShareOneTransfer) {
    for (const bool firstCancels : {false, true}) {
        QFile::remove(cache());
        QFile::remove(part());
        // Each round has its own content and validator, so the second cannot pass on bytes left
        // from the first.
        const QByteArray doc = docBytes(300 * 1024, firstCancels ? 'c' : 'd');
        server.setDocument(doc, firstCancels ? "\"c\"" : "\"d\"");
        // Holds the first transfer open at 64 KiB, so that the second fetch surely arrives while
        // it is running.
        server.stallAfter = 64 * 1024;
        server.requests.clear();
        auto cancelFirst = std::make_shared<CancelToken>();
        QList<DocProgress> first, second;
        auto a = testing_support::start(DocumentCache::fetch(address(), QStringLiteral("Quote 12.pdf"), 0,
                                                             [&](DocProgress p) { first << p; }, cancelFirst));
        ASSERT_TRUE(waitStalled());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !first.isEmpty(); }));
        auto b = testing_support::start(DocumentCache::fetch(address(), QStringLiteral("Quote 12.pdf"), 0,
                                                             [&](DocProgress p) { second << p; }));
        EXPECT_EQ(DocumentCache::transfersRunning(), 1);
        // No events are pumped since the second fetch began, so this report was given on joining
        // and not by newly arrived data.
        ASSERT_FALSE(second.isEmpty());  // the joiner hears where the transfer stands
        if (firstCancels) {
            cancelFirst->cancel();
            advance(DocumentCache::kCancelCheck);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return a.done(); }));
            EXPECT_EQ(docFailure(a.error()), QStringLiteral("failure cancel"));
            EXPECT_FALSE(b.done());
        }
        server.release();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return a.done() && b.done(); }));
        EXPECT_EQ(b.value(), cache()) << "first cancels: " << firstCancels << " err " << docFailure(b.error()).toStdString() << " done " << b.done();
        // In the other round the first fetch ended in a cancel and has no path to compare.
        if (!firstCancels) {
            EXPECT_EQ(a.value(), cache());
        }
        // One request for both callers, whether or not the first one left.
        EXPECT_EQ(server.requests.size(), 1) << "first cancels: " << firstCancels;
        EXPECT_EQ(docFileBytes(cache()), doc);
        EXPECT_EQ(second.back(), (DocProgress{doc.size(), doc.size()}));
    }
}

} // namespace
} // namespace zelto::test
