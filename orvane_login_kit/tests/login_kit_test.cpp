// The sign-in kit without a window: PKCE values, the texts, and the provider
// list against a fake back-office server on the FakeClock (replies, time
// limits, the five-minute cache).

#include "orvane_login_kit/login_texts.h"
#include "orvane_login_kit/pkce.h"
#include "orvane_login_kit/providers.h"

#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <QRegularExpression>
#include <QSet>
#include <QWidget>

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::pumpUntil;

namespace orvane_login_kit {

void PrintTo(const OrvaneLoginProviders &p, std::ostream *os) {
    for (const OrvaneLoginProvider provider : kAllProviders)
        *os << providerName(provider).toStdString() << "=" << p[provider].enabled << "/" << p[provider].soon << " ";
}

namespace {

TEST(OrvanePkceTest, ChallengeIsTheS256OfTheVerifier) {
    // RFC 7636, appendix B; and a verifier one letter off has another challenge.
    const OrvanePkce pair(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), QStringLiteral("s"));
    EXPECT_EQ(pair.challenge(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(OrvanePkce(QStringLiteral("dBjftJeZ4CVP-mJ92K9PqyJs8CnBcHy7iDvwoNRJLjw"), {}).challenge(),
              "JbzNyjsHyW95ywUe9jB5Vz36OPpRYpwvJZMGk2r9VXI");
}

// base64url without padding, written out here rather than taken from Qt.
std::string base64UrlByHand(const unsigned char *bytes, std::size_t n) {
    static const char *const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) | (i + 1 < n ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < n ? std::uint32_t(bytes[i + 2]) : 0);
        const std::size_t chars = n - i >= 3 ? 4 : n - i + 1;
        for (std::size_t k = 0; k < chars; ++k) out += alphabet[(chunk >> (18 - 6 * k)) & 0x3F];
    }
    return out;
}

TEST(OrvanePkceTest, ChallengeMatchesAnIndependentSha256AndEncoding) {
    ASSERT_GE(sodium_init(), 0);
    for (int i = 0; i < 100; ++i) {
        const OrvanePkce pair = OrvanePkce::create();
        const QByteArray verifier = pair.verifier().toLatin1();
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(verifier.constData()), std::size_t(verifier.size()));
        ASSERT_EQ(pair.challenge().toStdString(), base64UrlByHand(digest, sizeof digest)) << verifier.toStdString();
        // The verifier and state carry 32 and 24 bytes.
        EXPECT_EQ(QByteArray::fromBase64(verifier, QByteArray::Base64UrlEncoding).size(), 32);
        EXPECT_EQ(QByteArray::fromBase64(pair.state().toLatin1(), QByteArray::Base64UrlEncoding).size(), 24);
    }
}

TEST(OrvanePkceTest, NewPairsAreUrlSafeOfFixedLengthAndNeverRepeat) {
    const QRegularExpression urlSafe(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const OrvanePkce pair = OrvanePkce::create();
        ASSERT_EQ(pair.verifier().size(), 43) << pair.verifier().toStdString();
        ASSERT_EQ(pair.state().size(), 32) << pair.state().toStdString();
        ASSERT_EQ(pair.challenge().size(), 43);
        for (const QString &value : {pair.verifier(), pair.state(), pair.challenge()})
            ASSERT_TRUE(urlSafe.match(value).hasMatch()) << value.toStdString();
        seen << pair.verifier() << pair.state();
    }
    EXPECT_EQ(seen.size(), 400) << "secure random values do not repeat";
    const std::vector<std::pair<int, int>> lengths = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {31, 42}, {33, 44}};
    for (const auto &[bytes, chars] : lengths) EXPECT_EQ(OrvanePkce::random(bytes).size(), chars) << bytes;
}

TEST(OrvaneLoginTextsTest, LanguageComesFromTheBareCode) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"pt", "pt"}, {"PT", "pt"}, {"pt-BR", "en"}, {"ja", "ja"}, {"jp", "ja"}, {"JA", "ja"},
        {"fil", "fil"}, {"tl", "fil"}, {"TL", "fil"}, {"en", "en"}, {"zh", "en"}, {"", "en"},
    };
    for (const auto &[code, language] : cases)
        EXPECT_STREQ(OrvaneLoginTexts::forLanguage(QString::fromUtf8(code)).language(), language) << code;

    QWidget portuguese, japanese, other;
    portuguese.setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    japanese.setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    other.setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_STREQ(OrvaneLoginTexts::of(&portuguese).language(), "pt") << "the locale's language subtag";
    EXPECT_STREQ(OrvaneLoginTexts::of(&japanese).language(), "ja");
    EXPECT_STREQ(OrvaneLoginTexts::of(&other).language(), "en");
    EXPECT_STREQ(OrvaneLoginTexts::of(nullptr).language(), "en");
}

TEST(OrvaneLoginTextsTest, EveryTableHoldsEveryKeyAndErrorsFallBackToFailed) {
    const char *const keys[] = {"revave", "google", "apple", "facebook", "or", "soon", "soon_title", "forgot",
                                "revave_title", "google_title", "apple_title", "facebook_title", "err_cancelled",
                                "err_failed", "err_not_linked", "err_unverified", "err_ambiguous", "err_disabled",
                                "err_expired", "err_workspace"};
    for (const char *language : {"pt", "ja", "fil", "en"}) {
        const OrvaneLoginTexts &t = OrvaneLoginTexts::forLanguage(QString::fromLatin1(language));
        for (const char *key : keys) EXPECT_FALSE(t.text(key).isEmpty()) << language << " " << key;
    }
    const OrvaneLoginTexts &en = OrvaneLoginTexts::forLanguage(QStringLiteral("en"));
    const std::vector<std::pair<const char *, const char *>> errors = {
        {"not_linked", "No active account uses this email. Sign in with email and password or ask your administrator."},
        {"expired", "Sign-in took too long. Please try again."},
        {"NOT_LINKED", "Could not complete sign-in. Please try again."},
        {"network", "Could not complete sign-in. Please try again."},
        {"", "Could not complete sign-in. Please try again."},
    };
    for (const auto &[code, text] : errors) EXPECT_EQ(en.error(QString::fromUtf8(code)), QString::fromUtf8(text)) << code;
    const OrvaneLoginTexts &ja = OrvaneLoginTexts::forLanguage(QStringLiteral("ja"));
    EXPECT_EQ(ja.orText(), "または次でログイン");
    EXPECT_EQ(ja.soon(), "近日公開");
    EXPECT_EQ(ja.soonTitle(), "近日対応予定");
    EXPECT_EQ(ja.forgot(), "パスワードをお忘れですか？");
    EXPECT_EQ(ja.label(OrvaneLoginProvider::facebook), "Facebook");
    EXPECT_EQ(ja.title(OrvaneLoginProvider::apple), "Apple でサインイン");
    EXPECT_EQ(OrvaneLoginTexts::forLanguage(QStringLiteral("pt")).title(OrvaneLoginProvider::revave),
              "Entrar com a conta REVAVE");
}

TEST(OrvaneLoginProvidersTest, ReadingTheReply) {
    using P = OrvaneLoginProvider;
    const OrvaneLoginProviders defaults = OrvaneLoginProviders::defaults();
    EXPECT_EQ(defaults[P::revave], (OrvaneProviderState{true, false}));
    EXPECT_EQ(defaults[P::google], (OrvaneProviderState{true, false}));
    EXPECT_EQ(defaults[P::apple], (OrvaneProviderState{false, true}));
    EXPECT_EQ(defaults[P::facebook], (OrvaneProviderState{false, true}));
    EXPECT_EQ(OrvaneLoginProviders()[P::google], kUndescribedProvider);

    struct Case {
        const char *name;
        const char *body;
        OrvaneLoginProviders expected;
    };
    const std::vector<Case> cases = {
        {"all four", R"({"providers": {"revave": {"enabled": true}, "google": {"enabled": false, "soon": true},
                                        "apple": {"enabled": true, "soon": true}, "facebook": {}}})",
         OrvaneLoginProviders({{P::revave, {true, false}}, {P::google, {false, true}}, {P::apple, {true, true}},
                               {P::facebook, {false, false}}})},
        {"only exact booleans count", R"({"providers": {"revave": {"enabled": "true"}, "google": {"enabled": 1},
                                        "apple": {"soon": "yes"}, "facebook": {"enabled": true, "soon": 1}}})",
         OrvaneLoginProviders({{P::revave, {}}, {P::google, {}}, {P::apple, {}}, {P::facebook, {true, false}}})},
        {"a missing or odd entry is undescribed", R"({"providers": {"revave": {"enabled": true}, "google": true,
                                                   "facebook": [1]}})",
         OrvaneLoginProviders({{P::revave, {true, false}}, {P::google, {}}, {P::apple, {}}, {P::facebook, {}}})},
        {"providers as a list", R"({"providers": [{"revave": {"enabled": false}}]})", defaults},
        {"no providers", R"({"ok": true})", defaults},
        {"not an object", R"([1, 2])", defaults},
    };
    for (const Case &c : cases) EXPECT_EQ(OrvaneLoginProviders::fromJson(Json::parse(c.body)), c.expected) << c.name;
}

TEST(OrvaneLoginProvidersTest, TheAddressIsTheBackOfficeOverHttpsOrLoopback) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"", "https://revave.orvane.jp/api/public/login_providers.php?product=zelto&platform=web"},
        {"https://office.example.jp", "https://office.example.jp/api/public/login_providers.php?product=zelto&platform=web"},
        {" https://office.example.jp/base// ",
         "https://office.example.jp/base/api/public/login_providers.php?product=zelto&platform=web"},
        {"http://127.0.0.1:8123/", "http://127.0.0.1:8123/api/public/login_providers.php?product=zelto&platform=web"},
        {"http://localhost:9/", "http://localhost:9/api/public/login_providers.php?product=zelto&platform=web"},
        {"http://office.example.jp/", ""},
        {"http://10.0.0.1/", ""},
        {"https://user:secret@office.example.jp/", ""},
        {"ftp://127.0.0.1/", ""},
        {"office.example.jp", ""},
    };
    for (const auto &[base, url] : cases) {
        qputenv("ZELTO_REVAVE_BASE", base);
        EXPECT_EQ(OrvaneLoginProviders::endpoint().toString(), QString::fromUtf8(url)) << base;
    }
    qunsetenv("ZELTO_REVAVE_BASE");
}

class OrvaneProvidersLoadTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        OrvaneLoginProviders::clearCacheForTesting();
        ASSERT_TRUE(server.start());
        qputenv("ZELTO_REVAVE_BASE", server.baseUrl().toString().toUtf8());
    }
    void TearDown() override {
        qunsetenv("ZELTO_REVAVE_BASE");
        OrvaneLoginProviders::clearCacheForTesting();
        FakeClockTest::TearDown();
    }

    // Loads while the clock moves `advanceBy` after the request arrived.
    OrvaneLoginProviders load(std::chrono::milliseconds advanceBy = 0ms) {
        const std::size_t before = server.requests().size();
        auto running = testing_support::start(OrvaneLoginProviders::load());
        if (!running.done()) {
            EXPECT_TRUE(server.waitForRequests(before + 1));
            if (advanceBy.count() > 0) advance(advanceBy);
        }
        EXPECT_TRUE(pumpUntil([&] { return running.done(); }));
        return running.value();
    }

    static Json served() {
        return {{"ok", true},
                {"providers",
                 {{"revave", {{"enabled", true}}}, {"google", {{"enabled", true}}}, {"apple", {{"enabled", true}}}}}};
    }
    static OrvaneLoginProviders servedProviders() { return OrvaneLoginProviders::fromJson(served()); }

    FakeServer server;
};

TEST_F(OrvaneProvidersLoadTest, WhatEachReplyGives) {
    const OrvaneLoginProviders defaults = OrvaneLoginProviders::defaults();
    const auto delayed = [](FakeResponse r, std::chrono::milliseconds d) {
        r.delay = d;
        return r;
    };
    FakeResponse never;
    never.neverAnswer = true;
    struct Case {
        const char *name;
        FakeResponse response;
        std::chrono::milliseconds advanceBy;
        OrvaneLoginProviders expected;
    };
    const std::vector<Case> cases = {
        {"ok", FakeResponse::json(served()), 0ms, servedProviders()},
        {"ok after 3.999 s", delayed(FakeResponse::json(served()), 3999ms), 3999ms, servedProviders()},
        {"404 that says ok", FakeResponse::json(served(), 404), 0ms, servedProviders()},
        {"ok false", FakeResponse::json(Json{{"ok", false}, {"providers", served()["providers"]}}), 0ms, defaults},
        {"ok as a text", FakeResponse::json(Json{{"ok", "true"}, {"providers", served()["providers"]}}), 0ms, defaults},
        {"500", FakeResponse::json(served(), 500), 0ms, defaults},
        {"503", FakeResponse::json(served(), 503), 0ms, defaults},
        {"not an object", FakeResponse::json(Json::array({served()})), 0ms, defaults},
        {"html", FakeResponse::text("<html>ok</html>", 200, "text/html"), 0ms, defaults},
        {"slower than 4 s", delayed(FakeResponse::json(served()), 4001ms), 4000ms, defaults},
        {"no answer", never, 4000ms, defaults},
        {"connection dropped", [] { FakeResponse r; r.dropConnection = true; return r; }(), 0ms, defaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrvaneLoginProviders::clearCacheForTesting();
        server.on("GET", "api/public/login_providers.php", c.response);
        server.clearRequests();
        EXPECT_EQ(load(c.advanceBy), c.expected);
        ASSERT_GE(server.requests().size(), 1u);
        const auto &sent = server.requests()[0];
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, "/api/public/login_providers.php");
        EXPECT_EQ(sent.query, (QList<QPair<QString, QString>>{{"product", "zelto"}, {"platform", "web"}}));
        EXPECT_EQ(sent.header("Accept"), "application/json");
    }
}

TEST_F(OrvaneProvidersLoadTest, AnAnswerIsKeptForFiveMinutesAndDefaultsNever) {
    server.on("GET", "api/public/login_providers.php", FakeResponse::json(served(), 500));
    EXPECT_EQ(load(), OrvaneLoginProviders::defaults());
    EXPECT_EQ(load(), OrvaneLoginProviders::defaults());
    EXPECT_EQ(server.requests().size(), 2u) << "the defaults are not kept";

    server.on("GET", "api/public/login_providers.php", FakeResponse::json(served()));
    EXPECT_EQ(load(), servedProviders());
    EXPECT_EQ(server.requests().size(), 3u);
    server.on("GET", "api/public/login_providers.php", FakeResponse::json(Json{{"ok", true}, {"providers", Json::object()}}));
    advance(299999ms);
    EXPECT_EQ(load(), servedProviders()) << "fresh for less than 300 s";
    EXPECT_EQ(server.requests().size(), 3u);
    advance(1ms);
    const OrvaneLoginProviders none = load();
    EXPECT_EQ(server.requests().size(), 4u) << "at 300 s the server is asked again";
    EXPECT_EQ(none[OrvaneLoginProvider::revave], kUndescribedProvider);
    EXPECT_EQ(load(), none) << "the newer answer replaced the older";
    EXPECT_EQ(server.requests().size(), 4u);
}

} // namespace
} // namespace orvane_login_kit
