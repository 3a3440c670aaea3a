#include "net/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"

namespace kivo {
namespace {

struct UrlCase {
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* path;
};

TEST(ParseUrlTest, SplitsSchemeHostPortAndPath) {
    const UrlCase cases[] = {
        {"mail.example.org", true, "mail.example.org", 443, "/"},
        {"HTTP://Mail.Example.org:8080/a/b?c=d", false, "Mail.Example.org", 8080, "/a/b?c=d"},
        {"https://h.example.org:abc/x", true, "h.example.org", 443, "/x"},
        {"http://h.example.org:/x", false, "h.example.org", 80, "/x"},
        {"https://[::1]:8443/x", true, "[::1]", 8443, "/x"},
        {"http://[fe80::1]/x", false, "[fe80::1]", 80, "/x"},
        {"https://h.example.org/p:1", true, "h.example.org", 443, "/p:1"},
        {"https://h.example.org?q=1", true, "h.example.org", 443, "/?q=1"},
        {"http://h.example.org:8080#top", false, "h.example.org", 8080, "/#top"},
    };
    for (const UrlCase& c : cases) {
        Url url = parseUrl(c.text);
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
}

TEST(ParseUrlTest, AnEmptyHostOrCredentialsAreNotAWebAddress) {
    for (const char* text : {"https://:8443/x", "http:///x", "", "https://user:secret@h.example.org/x",
                             "https://127.0.0.1:8443@h.example.org"}) {
        try {
            parseUrl(text);
            ADD_FAILURE() << text;
        } catch (const LinkError& e) {
            EXPECT_STREQ(e.what(), "That isn't a web address");
            EXPECT_EQ(e.status, 0);
            EXPECT_FALSE(e.transient);
        }
    }
}

TEST(NormalizeServerAddressTest, GivesTheBaseAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"  h.example.org/kivo/ \t", "https://h.example.org/kivo"},
        {"http://h.example.org/kivo/index.php", "http://h.example.org/kivo"},
        {"h.example.org/kivo/API.PHP", "https://h.example.org/kivo"},
        {"h.example.org/kivo/api.php/index.php", "https://h.example.org/kivo"},
        {"h.example.org/kivo?x=1#y", "https://h.example.org/kivo"},
        {"h.example.org///", "https://h.example.org"},
        {"HTTPS://h.example.org", "HTTPS://h.example.org"},
    };
    for (const auto& [typed, base] : cases) EXPECT_EQ(normalizeServerAddress(typed), base) << typed;
    EXPECT_THAT([] { normalizeServerAddress("   "); },
                testing::Throws<LinkError>(testing::Property(
                    &LinkError::what, testing::StartsWith("Enter the server's address, e.g. "))));
}

TEST(ResolveUrlTest, ResolvesReferencesAsRfc3986Says) {
    // The examples of RFC 3986 section 5.4 against its base, and a few of our own.
    const std::string base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"https://other.example/x/../y", "https://other.example/y"},
    };
    for (const auto& [reference, resolved] : cases)
        EXPECT_EQ(resolveUrl(base, reference), resolved) << reference;
    EXPECT_EQ(resolveUrl("https://h.example:8443", "img.png"), "https://h.example:8443/img.png");
    EXPECT_EQ(resolveUrl("https://h.example/a/b", "//cdn.example/p.png"), "https://cdn.example/p.png");
}

}  // namespace
}  // namespace kivo
