/*
 * Tests the decision whether a message's attachment may be fetched without asking. It joins three
 * pieces of state held by one MediaAutoDownload object: the items fetched by hand, kept in the
 * preferences; the rules per network and per conversation, set by apply; and the current network,
 * detected from the platform's connection kinds. A test typically fills the preferences, awaits
 * start, applies a summary and then asks allows. That object, Net and Connectivity are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include "zelto/core/media_auto_download.h"

#include "zelto/core/models/message.h"
#include "zelto/core/net.h"
#include "zelto/l10n/app_lang.h"

#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <array>
#include <random>

using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto {
namespace {

// The preferences are pointed at a file in a fresh temporary directory, so that kept items neither
// come from nor reach another test or the user's own settings.
class MediaAutoDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        MediaAutoDownload::I().resetForTesting();
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
    }
    void TearDown() override {
        MediaAutoDownload::I().resetForTesting();
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
        // Lets work that is still queued run now, while the preferences still point to the
        // temporary file, and not in the middle of the next test.
        pumpEvents();
        platform::Preferences::useFile(QString());
    }

    MediaAutoDownload &media() { return MediaAutoDownload::I(); }
    QTemporaryDir dir;
};

TEST_F(MediaAutoDownloadTest, StartReadsTheKeptItemsAndFollowsTheNetwork) {
    // The list has to be stored before start, which is the only moment it is read; the second
    // start at the end of this test shows that a later change is not picked up.
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m7")});
    platform::Connectivity::I().setKinds({QStringLiteral("mobile")});
    await(media().start());
    EXPECT_EQ(media().manualItems(), (QSet<QString>{QStringLiteral("m7")}));
    EXPECT_EQ(media().network().value(), "mobile");

    // A change of connection kinds announced by Net.
    platform::Connectivity::I().setKinds({QStringLiteral("wifi")});
    // Changing the kinds tells nobody by itself; the report does. The platform's kinds are set
    // first because detection asks the platform before it uses what Net reported.
    Net::I().report({QStringLiteral("wifi")});
    // Detection runs through the event loop, so the new value arrives some time after the report
    // and has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return media().network().value() == u"wifi"; }));

    // Back in the foreground after the kinds changed unannounced.
    platform::Connectivity::I().setKinds({QStringLiteral("mobile"), QStringLiteral("vpn")});
    // Going inactive must not start a detection. The events are pumped before the check so that a
    // wrongly started one would have time to change the value.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    pumpEvents();
    EXPECT_EQ(media().network().value(), "wifi") << "only a return to the foreground detects again";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(pumpUntil([&] { return media().network().value() == u"mobile"; }));

    // A second start reads nothing again.
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m8")});
    await(media().start());
    EXPECT_EQ(media().manualItems(), (QSet<QString>{QStringLiteral("m7")}));
}

TEST_F(MediaAutoDownloadTest, NetworkKindOfConnectionKinds) {
    // Wi-Fi or ethernet wins over mobile, and mobile still counts when a vpn runs on top of it. A
    // vpn alone, none and an empty list give no hint of a metered line and read as wifi.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("wifi")}, QStringLiteral("wifi")},
        {{QStringLiteral("ethernet"), QStringLiteral("mobile")}, QStringLiteral("wifi")},
        {{QStringLiteral("mobile")}, QStringLiteral("mobile")},
        {{QStringLiteral("mobile"), QStringLiteral("vpn")}, QStringLiteral("mobile")},
        {{QStringLiteral("vpn")}, QStringLiteral("wifi")},
        {{QStringLiteral("none")}, QStringLiteral("wifi")},
        {{}, QStringLiteral("wifi")},
    };
    for (const auto &[kinds, expected] : cases) EXPECT_EQ(MediaAutoDownload::networkFor(kinds), expected) << kinds.join(',').toStdString();
}

// Message 10 in conversation 5 is the neutral case: the tests that use it give conversation 5 no
// mode of its own and don't mark item 10, so the network's rule decides unless a test changes
// something.
Message mediaMessage(const char *name, const char *mime) {
    Message m;
    m.id = 10;
    m.conversationId = 5;
    m.attachmentUrl = QStringLiteral("https://files.example/a");
    m.attachmentName = QString::fromUtf8(name);
    m.attachmentMime = QString::fromUtf8(mime);
    return m;
}

TEST_F(MediaAutoDownloadTest, AllowsByOwnerKeptItemsConversationAndNetwork) {
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m11")});
    platform::Connectivity::I().setKinds({QStringLiteral("mobile")});
    await(media().start());
    // Only the mobile rule is given, so wifi keeps its default, which the end of this test relies
    // on.
    media().apply(Json{{"global", {{"mobile", Json::array({"photo"})}}}, {"conversations", {{"6", "on"}, {"7", "off"}}}});

    struct Case {
        const char *name;
        std::function<void(Message &)> edit;
        bool allowed;
    };
    // A PDF is refused on mobile, so the rows that change one more thing about it show that this
    // one thing lets it through. A photo is allowed there, which makes it the right case for a
    // conversation that is off. For recorder names, eight digits after the prefix pass and seven
    // don't, whatever the case of the letters; an empty waveform counts as no waveform.
    const std::vector<Case> cases = {
        {"no attachment", [](Message &m) { m = Message(); }, true},
        {"a photo on mobile", [](Message &) {}, true},
        {"a video on mobile", [](Message &m) { m.attachmentMime = QStringLiteral("video/mp4"), m.attachmentName = QStringLiteral("clip.mp4"); }, false},
        {"a document on mobile", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"); }, false},
        {"own message", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.isMine = true; }, true},
        {"sent from this machine", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.localAttachmentPath = QStringLiteral("/tmp/a.pdf"); }, true},
        {"fetched by hand", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.id = 11; }, true},
        {"a voice note", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("VOZ-20260101.ogg"); }, true},
        {"other audio", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("song.ogg"); }, false},
        {"audio with a waveform", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("song.ogg"), m.attachmentMediaRaw = Json{{"waveform", {3, 9}}}; }, true},
        {"audio with an empty waveform", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("song.ogg"), m.attachmentMediaRaw = Json{{"waveform", Json::array()}}; }, false},
        {"seven digits only", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("audio-1234567.ogg"); }, false},
        {"recorder name in capitals", [](Message &m) { m.attachmentMime = QStringLiteral("audio/mp4"), m.attachmentName = QStringLiteral("AUDIO-12345678.m4a"); }, true},
        {"conversation on", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.conversationId = 6; }, true},
        {"conversation off", [](Message &m) { m.conversationId = 7; }, false},
    };
    for (const Case &c : cases) {
        Message m = mediaMessage("p.jpg", "image/jpeg");
        c.edit(m);
        EXPECT_EQ(media().allows(m), c.allowed) << c.name;
    }

    // On Wi-Fi every kind is allowed by default.
    platform::Connectivity::I().setKinds({QStringLiteral("wifi")});
    // The kinds were changed without a report, so the network has to be detected again by hand
    // before the wifi rules apply.
    await(media().refreshNetwork());
    Message video = mediaMessage("clip.mp4", "video/mp4");
    EXPECT_TRUE(media().allows(video));
    EXPECT_FALSE([&] { video.conversationId = 7; return media().allows(video); }());
}

// The decision as the policy first wrote it, on Message's own rules: kindOf
// and allows must answer the same for every message and every state.
QString referenceKindOf(const Message &m) {
    // An empty kind means there is nothing to hold back, and referenceAllows lets such a message
    // through. The checks below run in order and the first match wins, so document is what remains
    // when the others fail.
    if (!m.hasAttachment() || m.isPackMedia() || m.isLocation()) return {};
    if (m.isImage()) return QStringLiteral("photo");
    if (m.isVideo()) return QStringLiteral("video");
    if (m.isAudio()) return QStringLiteral("audio");
    return QStringLiteral("document");
}

// The order of the checks is the rule: ownership, voice notes and hand-fetched items come before
// the conversation's mode, and the mode comes before the network. The voice note test, the key and
// the state are read from the class itself, so comparing with this proves the order and the kinds,
// not those parts.
bool referenceAllows(MediaAutoDownload &p, const Message &m) {
    const QString kind = referenceKindOf(m);
    if (kind.isEmpty() || m.isMine || !m.localAttachmentPath.isEmpty()) return true;
    if (kind == u"audio" && MediaAutoDownload::isVoiceNote(m)) return true;
    if (p.manualItems().contains(MediaAutoDownload::manualKey(m))) return true;
    const QString mode = p.conversationMode(m.conversationId);
    if (mode != u"default") return mode == u"on";
    return p.globalAllows(p.network().value(), kind);
}

TEST_F(MediaAutoDownloadTest, DecisionsMatchTheMessageRulesOverRandomMessagesAndStates) {
    // The fixed seed gives the same sequence on each run with the same standard library, so a
    // mismatch can be reproduced.
    std::mt19937 rng(20261217);
    const auto pick = [&rng](const auto &list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]; };
    const auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // Every extension Message knows, and near misses; letters change case at random, and now
    // and then one becomes a character that folds to it (Kelvin sign, long s) or gains a neighbour.
    const char *exts[] = {".dxf", ".glb", ".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".avif", ".heic",
                          ".mp3", ".m4a", ".aac", ".wav", ".ogg", ".opus", ".oga", ".flac", ".amr", ".caf", ".weba",
                          ".mp4", ".webm", ".mov", ".m4v", ".ogv", ".3gp", ".3g2", ".mkv", ".avi", ".pdf", ".txt",
                          ".jp", ".jpegg", ".", "", ".tar.gz", ".mp4.pdf", ".docx", ".zip"};
    const char *stems[] = {"", "a", "p", "clip", "写真", "voz-20260101", "AUDIO-12345678", "audio-1234567", "x.tar", "ファイル名"};
    // The empty text is listed three times to make it more likely: with a media type set too
    // often, the name, kind and MIME type would seldom get to decide.
    const char *types[] = {"", "", "", "sticker", "STICKER", "Gif", "emoji", "location", "Location", "video", "file"};
    const char *urls[] = {"", "https://files.example/1", "https://files.example/assets/chat-media/a.png", "abc",
                          "https://files.example/ASSETS/chat-media/x"};
    const char *kinds[] = {"", "", "", "image", "IMAGE", "image/png", "imagex", "audio", "Audio/ogg", "video", "VIDEO/",
                           "vid", "document", "image/", "audio-x"};
    const char *mimes[] = {"", "image/jpeg", "IMAGE/jpeg", "video/mp4", "audio/ogg", "application/pdf", "audio", "video/",
                           "image/gif", "text/plain"};
    const auto text = [](const char *s) { return QString::fromUtf8(s); };
    const auto mangle = [&](QString s) {
        for (QChar &c : s) {
            if (!c.isLetter() || c.unicode() >= 0x80) continue;
            if (chance(30)) c = c.isUpper() ? c.toLower() : c.toUpper();
            if (chance(3) && c.toLower() == u'k') c = QChar(0x212A);
            if (chance(3) && c.toLower() == u's') c = QChar(0x017F);
        }
        if (chance(4)) s += pick(std::array{QStringLiteral(" "), QStringLiteral("é"), QStringLiteral("x")});
        if (chance(4)) s.prepend(QChar(0x0130));
        return s;
    };
    const auto randomMessage = [&] {
        Message m;
        // The small range makes marked ids come up again in later messages, and it includes 0, for
        // which the key is taken from the address.
        m.id = std::uniform_int_distribution<int>(0, 60)(rng);
        // Conversation 0 is never given a mode below, so it stands for messages that follow the
        // network alone.
        m.conversationId = std::uniform_int_distribution<int>(0, 8)(rng);
        m.isMine = chance(8);
        m.localAttachmentPath = chance(8) ? QStringLiteral("/tmp/a.pdf") : QString();
        m.mediaType = mangle(text(pick(types)));
        m.attachmentUrl = text(pick(urls));
        m.attachmentName = chance(85) ? text(pick(stems)) + mangle(text(pick(exts))) : QString();
        m.attachmentKind = mangle(text(pick(kinds)));
        m.attachmentMime = chance(90) ? text(pick(mimes)) : mangle(text(pick(mimes)));
        if (chance(10)) m.attachmentMediaRaw = Json{{"waveform", chance(50) ? Json::array({1, 2}) : Json::array()}};
        return m;
    };
    const char *networks[] = {"mobile", "wifi", "roaming"};
    const char *mediaKinds[] = {"photo", "audio", "video", "document"};
    int compared = 0;
    for (int round = 0; round < 150; ++round) {
        Json global = Json::object();
        for (const char *network : networks) {
            if (chance(25)) continue;  // the default stays
            Json listed = Json::array();
            for (const char *k : mediaKinds)
                if (chance(50)) listed.push_back(k);
            global[network] = listed;
        }
        Json conversations = Json::object();
        for (int id = 1; id <= 8; ++id)
            if (chance(30)) conversations[std::to_string(id)] = chance(50) ? "on" : "off";
        media().apply(Json{{"global", global}, {"conversations", conversations}});
        // The network is set directly, without detection, which also allows roaming, a value the
        // connection kinds in these tests don't produce.
        media().network().set(text(pick(networks)));
        // The reset comes after apply, so in 15 of the 150 rounds the decisions are compared on a
        // cleared state instead of the rules just applied. It also drops the items marked in
        // earlier rounds.
        if (round % 10 == 0) media().resetForTesting();
        for (int i = 0; i < 300; ++i) {
            const Message m = randomMessage();
            // Marking comes before the comparison, so this message is checked as fetched by hand
            // at once, and so are later ones with the same key.
            if (chance(2)) media().markDownloaded(m);
            ASSERT_EQ(MediaAutoDownload::kindOf(m), referenceKindOf(m))
                << m.attachmentName.toStdString() << " | " << m.attachmentKind.toStdString() << " | " << m.mediaType.toStdString()
                << " | " << m.attachmentMime.toStdString();
            ASSERT_EQ(media().allows(m), referenceAllows(media(), m))
                << m.attachmentName.toStdString() << " | " << m.attachmentKind.toStdString() << " on "
                << media().network().value().toStdString() << " conv " << m.conversationId;
            ++compared;
        }
    }
    // 150 rounds of 300 messages. The count shows that the loops really ran, as a test that
    // compared nothing would pass too.
    EXPECT_EQ(compared, 45000);
}

TEST_F(MediaAutoDownloadTest, ManualKeyIsStableAcrossRuns) {
    Message m = mediaMessage("a.pdf", "application/pdf");
    EXPECT_EQ(MediaAutoDownload::manualKey(m), "m10");
    m.id = 0;
    m.attachmentUrl = QStringLiteral("abc");
    // Without an id the key is a u and a number made from the address. 96354 equals (97 × 31 + 98)
    // × 31 + 99 over the character codes of abc. The value is pinned because these keys are
    // stored: with another formula, items kept by an earlier run would no longer be found.
    EXPECT_EQ(MediaAutoDownload::manualKey(m), "u96354");
    m.attachmentUrl = QStringLiteral("https://files.example/a-very-long-address/that-wraps");
    const QString key = MediaAutoDownload::manualKey(m);
    EXPECT_TRUE(key.startsWith(u'u'));
    EXPECT_EQ(MediaAutoDownload::manualKey(m), key);
}


// Every kind on every network, in each conversation mode, fetched by hand or not.
TEST_F(MediaAutoDownloadTest, AllowsTableOfKindNetworkModeAndHandFetched) {
    // The two networks allow different kinds, so an answer taken from the wrong network shows up
    // for video, audio and documents; only the photo is the same on both.
    media().apply(Json{{"global", {{"mobile", Json::array({"photo", "audio"})}, {"wifi", Json::array({"photo", "video", "document"})}}},
                       {"conversations", {{"6", "on"}, {"7", "off"}}}});
    struct Kind {
        const char *name, *mime;
        bool mobile, wifi;  // by the networks alone
    };
    const Kind kinds[] = {{"p.jpg", "image/jpeg", true, true},
                          {"clip.mp4", "video/mp4", false, true},
                          {"song.ogg", "audio/ogg", true, false},
                          {"a.pdf", "application/pdf", false, true}};
    for (const char *network : {"mobile", "wifi"}) {
        platform::Connectivity::I().setKinds({QLatin1String(network)});
        await(media().refreshNetwork());
        ASSERT_EQ(media().network().value(), QLatin1String(network));
        for (const Kind &k : kinds)
            for (const qint64 conversation : {5, 6, 7})
                for (const bool byHand : {false, true}) {
                    Message m = mediaMessage(k.name, k.mime);
                    // Marks last for the rest of the test, so hand-fetched cases use id 99 and the
                    // others id 10, which is never marked. With one id for both, the first mark
                    // would let all later cases through.
                    m.id = byHand ? 99 : 10;
                    m.conversationId = conversation;
                    const bool byNetwork = QLatin1String(network) == u"mobile" ? k.mobile : k.wifi;
                    // Conversation 6 is on and passes on either network, 5 has no mode and follows
                    // the network, and 7 is off and passes only when fetched by hand.
                    const bool expected = byHand || conversation == 6 || (conversation == 5 && byNetwork);
                    if (byHand) media().markDownloaded(m);
                    EXPECT_EQ(media().allows(m), expected) << network << ' ' << k.name << " conv " << conversation << " hand " << byHand;
                }
    }
    // A voice note passes even where its conversation is off; stickers and locations have nothing to hold back.
    Message voice = mediaMessage("voz-20260101-1.m4a", "audio/mp4");
    voice.conversationId = 7;
    EXPECT_TRUE(media().allows(voice));
    EXPECT_EQ(MediaAutoDownload::kindOf(voice), "audio");
    EXPECT_EQ(media().conversationMode(7), "off");
    EXPECT_EQ(media().conversationMode(8), "default");
    EXPECT_TRUE(media().globalAllows(QStringLiteral("wifi"), QStringLiteral("video")));
    // A network without rules allows nothing, where a known network missing from a summary would
    // get its defaults.
    EXPECT_FALSE(media().globalAllows(QStringLiteral("satellite"), QStringLiteral("photo")));
}

TEST_F(MediaAutoDownloadTest, ApplyReadsEveryShapeOfSummary) {
    using Kinds = QSet<QString>;
    const Kinds all{QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("document")};
    struct Case {
        const char *name;
        Json summary;
        Kinds mobile, wifi, roaming;
        QMap<qint64, QString> conversations;
        bool notifies;
    };
    // An empty map or a value that isn't a map is ignored and tells nobody. Any other summary here
    // replaces the whole state: a network it lacks or gives in a wrong shape returns to its
    // default (photos on mobile, all on wifi, none on roaming), and old conversation modes go.
    // Only positive whole numbers with the mode on or off are stored, so of the six entries in the
    // long row just 12 stays.
    const std::vector<Case> cases = {
        {"empty map", Json::object(), {QStringLiteral("video")}, {}, {}, {{3, "on"}}, false},
        {"not a map", Json::array({1, 2}), {QStringLiteral("video")}, {}, {}, {{3, "on"}}, false},
        {"a text", Json("summary"), {QStringLiteral("video")}, {}, {}, {{3, "on"}}, false},
        {"mobile a text", Json{{"global", {{"mobile", "photo,video"}}}}, {QStringLiteral("photo")}, all, {}, {}, true},
        {"unknown kinds dropped", Json{{"global", {{"mobile", Json::array({"photo", "gif", 3, "VIDEO"})}, {"roaming", Json::array()}}}},
         {QStringLiteral("photo")}, all, {}, {}, true},
        {"global not a map", Json{{"global", Json::array()}, {"conversations", {{"9", "off"}}}},
         {QStringLiteral("photo")}, all, {}, {{9, "off"}}, true},
        {"conversation keys and modes", Json{{"conversations", {{"12", "on"}, {"abc", "off"}, {"0", "on"}, {"-4", "on"}, {"13", "default"}, {"14", Json{{"mode", "on"}}}}}},
         {QStringLiteral("photo")}, all, {}, {{12, "on"}}, true},
        {"conversations not a map", Json{{"global", {{"wifi", Json::array({"photo"})}}}, {"conversations", Json::array({"12"})}},
         {QStringLiteral("photo")}, {QStringLiteral("photo")}, {}, {}, true},
    };
    for (const Case &c : cases) {
        // This starting state differs from the defaults on mobile and wifi and in its
        // conversations, so a summary that was ignored can be told from one that reset things.
        media().apply(Json{{"global", {{"mobile", Json::array({"video"})}, {"wifi", Json::array()}, {"roaming", Json::array()}}},
                           {"conversations", {{"3", "on"}}}});
        int notified = 0;
        // Subscribed after the starting state is applied, so its notice is not counted.
        auto sub = media().state().listen([&](const auto &) { ++notified; });
        media().apply(c.summary);
        const auto &state = media().state().value();
        EXPECT_EQ(state.kinds.value("mobile"), c.mobile) << c.name;
        EXPECT_EQ(state.kinds.value("wifi"), c.wifi) << c.name;
        EXPECT_EQ(state.kinds.value("roaming"), c.roaming) << c.name;
        EXPECT_EQ(state.conversations, c.conversations) << c.name;
        EXPECT_EQ(notified > 0, c.notifies) << c.name;
    }
}

TEST_F(MediaAutoDownloadTest, KeptListSurvivesARestartAndWritesTheNewest3000) {
    QStringList seeded;
    // The list runs from the oldest to the newest and is exactly as long as what may be written,
    // so the next new item already pushes one out.
    for (int i = 1; i <= 3000; ++i) seeded << QStringLiteral("m%1").arg(i);
    platform::Preferences::I().setStringList(MediaAutoDownload::kKeptListKey, seeded);
    // All networks allow nothing, so from here on allows is true for a PDF only if it was kept.
    const Json nothing = {{"global", {{"mobile", Json::array()}, {"wifi", Json::array()}, {"roaming", Json::array()}}}};
    await(media().start());
    media().apply(nothing);
    auto doc = [](qint64 id) {
        Message m = mediaMessage("a.pdf", "application/pdf");
        m.id = id;
        return m;
    };
    EXPECT_TRUE(media().allows(doc(1)));
    EXPECT_FALSE(media().allows(doc(3001)));
    int notified = 0;
    auto sub = media().state().listen([&](const auto &) { ++notified; });

    // Marking a kept one again neither tells anybody nor writes.
    platform::Preferences::I().remove(MediaAutoDownload::kKeptListKey);
    media().markDownloaded(doc(1));
    EXPECT_EQ(notified, 0);
    // The stored list was removed just above, so even writing the same list again would be seen
    // here as a key that came back.
    EXPECT_FALSE(platform::Preferences::I().getStringList(MediaAutoDownload::kKeptListKey));

    // The 3001st: all are kept in memory, the newest 3000 are written.
    media().markDownloaded(doc(3001));
    EXPECT_EQ(notified, 1);
    // The limit holds for the written list alone: item 1 stays allowed until the program ends,
    // though the file no longer has it.
    EXPECT_EQ(media().manualItems().size(), 3001);
    EXPECT_TRUE(media().allows(doc(1)));
    Message byAddress = mediaMessage("b.pdf", "application/pdf");
    byAddress.id = 0;
    byAddress.attachmentUrl = QStringLiteral("https://files.example/b");
    media().markDownloaded(byAddress);
    const auto stored = platform::Preferences::I().getStringList(MediaAutoDownload::kKeptListKey);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3000);
    EXPECT_EQ(stored->front(), "m3");  // 3002 marked: the oldest two left out
    // With m3 at index 0, an item m followed by n sits at index n - 3, so m3001 is at 2998 and the
    // item kept by address comes last at 2999.
    EXPECT_EQ(stored->at(2998), "m3001");
    EXPECT_EQ(stored->back(), MediaAutoDownload::manualKey(byAddress));

    // Quit, then start again: the newest 3000 are read back, in order.
    media().resetForTesting();
    await(media().start());
    media().apply(nothing);
    // The reset drops the list in memory while the preferences file stays, so what is counted here
    // was read from the file, and the items cut off when writing are gone.
    EXPECT_EQ(media().manualItems().size(), 3000);
    EXPECT_FALSE(media().allows(doc(1)));
    EXPECT_TRUE(media().allows(doc(3)));
    EXPECT_TRUE(media().allows(doc(3001)));
    EXPECT_TRUE(media().allows(byAddress));
    media().markDownloaded(doc(5000));
    const auto again = platform::Preferences::I().getStringList(MediaAutoDownload::kKeptListKey);
    ASSERT_TRUE(again);
    // One more mark makes 3001, so m3 is cut. That it is m3 and not some other item shows that the
    // order of age survived the restart.
    EXPECT_EQ(again->front(), "m4");
    EXPECT_EQ(again->back(), "m5000");
}

TEST_F(MediaAutoDownloadTest, LabelsAndSummaries) {
    AppLang::code().set(QStringLiteral("en"));
    media().apply(Json{{"global", {{"mobile", Json::array({"video", "photo"})}, {"wifi", Json::array({"document", "video", "audio", "photo"})}, {"roaming", Json::array()}}}});
    // The kinds are named in a fixed order, not in the order of the summary, which lists video
    // first.
    EXPECT_EQ(media().summaryOf(QStringLiteral("mobile")), "Photos, Videos");
    EXPECT_EQ(media().summaryOf(QStringLiteral("wifi")), "All media");
    EXPECT_EQ(media().summaryOf(QStringLiteral("roaming")), "No media");
    EXPECT_EQ(MediaAutoDownload::networkLabel(QStringLiteral("wifi")), "When connected on Wi-Fi");
    // Unknown values still get a label: a network falls to the roaming text and a kind to
    // documents.
    EXPECT_EQ(MediaAutoDownload::networkLabel(QStringLiteral("x")), "When roaming");
    EXPECT_EQ(MediaAutoDownload::kindLabel(QStringLiteral("x")), "Documents");
    AppLang::code().set(QStringLiteral("pt"));
    // Nothing is applied again after the language change, so the texts must be chosen at each call
    // and not kept from the first one.
    EXPECT_EQ(media().summaryOf(QStringLiteral("roaming")), "Nenhuma mídia");
    EXPECT_EQ(MediaAutoDownload::networkLabel(QStringLiteral("mobile")), "Usando dados móveis");
    EXPECT_EQ(MediaAutoDownload::_err(nullptr), "Não foi possível salvar. Tente de novo.");
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(MediaAutoDownload::kindLabel(QStringLiteral("audio")), "音声");
    // TearDown doesn't touch the language, which is shared by the process, so it is put back here
    // for the tests that follow.
    AppLang::code().set(QStringLiteral("en"));
}

TEST_F(MediaAutoDownloadTest, DetectionFallsBackToTheLastKnownKinds) {
    Net::I().report({QStringLiteral("mobile")});
    bool failing = true;
    // Takes the place of the platform's query. As the function is a coroutine, the exception
    // doesn't leave the call itself but comes out when the task is awaited, so detection has to
    // catch it there.
    media().connectionKinds = [&failing]() -> QCoro::Task<QStringList> {
        if (failing) throw std::runtime_error("no connectivity service");
        co_return QStringList{QStringLiteral("ethernet"), QStringLiteral("mobile")};
    };
    // The query fails, so the kinds last reported to Net decide, by the same rules as the
    // platform's own: none reads as wifi further down.
    EXPECT_EQ(await(media()._detect()), "mobile");
    Net::I().report({QStringLiteral("wifi")});
    EXPECT_EQ(await(media()._detect()), "wifi");
    Net::I().report({QStringLiteral("none")});
    EXPECT_EQ(await(media()._detect()), "wifi");
    failing = false;  // the platform's answer comes first
    Net::I().report({QStringLiteral("mobile")});
    // The two sources disagree on purpose: Net says mobile, while the platform's ethernet and
    // mobile give wifi. The result can therefore only come from the platform.
    EXPECT_EQ(await(media()._detect()), "wifi");
}

} // namespace
} // namespace zelto
