#include <gtest/gtest.h>

#include "sites/ParseUrl.h"
#include "sites/ResolveAddress.h"

namespace pellimor {
namespace {

TEST(SiteFromUrl, EveryRowOfTheTable) {
    const std::string host257(257, 'h');
    const std::string host256(256, 'h');
    const struct {
        std::string url;
        std::string site;
    } cases[] = {
        {"http://www.example.com/movie.swf", "example.com"},
        {"http://example.com/movie.swf", "example.com"},
        {"http://WWW.Example.COM/a.swf", "Example.COM"},
        {"http://www.www.example.com/a.swf", "www.example.com"},
        {"http://www./a.swf", "www."},
        {"http://www2.example.com/a.swf", "www2.example.com"},
        {"http://wwwexample.com/a.swf", "wwwexample.com"},
        {"http://example.com:8080/a.swf", "example.com"},
        {"http://user:secret@www.example.com:81/a.swf", "example.com"},
        {"http://user@www.example.com/a.swf", "example.com"},
        {"https://cdn.example.com/a.swf?x=1", "cdn.example.com"},
        {"HTTP://example.com/a.swf", "example.com"},
        {"http://example.com", "example.com"},
        {"http://example.com?x=1", "example.com"},
        {"http://example.com#top", "example.com#top"},
        {"http://www.ex%41mple.com/a.swf", "ex%41mple.com"},
        {"ftp://ftp.example.com/a.swf", "ftp.example.com"},
        {"about:blank", "blank"},
        {"file:///C:/games/a.swf", ""},
        {"http:/a.swf", ""},
        {"http:///a.swf", ""},
        {"http://", ""},
        {"example.com/a.swf", ""},
        {"mailto://someone", ""},
        {"http://:secret@example.com/", ""},
        {"http://user@second@example.com/", ""},
        {"", ""},
        {"http://" + host257 + "/a.swf", ""},
        {"http://" + host256 + "/a.swf", host256},
        {"http://example.com/a.swf?" + std::string(2048, 'q'), ""},
        {"http://example.com/a.swf?" + std::string(2047, 'q'), "example.com"},
        {"http://example.com/" + std::string(2048, 'p'), ""},
        {"http://example.com/" + std::string(2047, 'p'), "example.com"},
        {std::string(33, 's') + "://example.com/", ""},
        {std::string(32, 's') + "://example.com/", "example.com"},
        {"http://user:" + std::string(129, 'p') + "@example.com/", ""},
        {"Visited: user@http://www.example.com/flash/intro.swf", "http"},
        {"Cookie:user@example.com/", "example.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SiteFromUrl(c.url), c.site) << c.url.substr(0, 80);
    }
    EXPECT_EQ(SiteFromUrl(static_cast<const char*>(nullptr)), "");
}

// A split in one line: scheme (its number), user:password@host:port, path, extra.
std::string Parts(const UrlParts& p) {
    return std::string(p.schemeName.view()) + "(" + std::to_string(static_cast<int>(p.scheme)) +
           ") " + std::string(p.userName.view()) + ":" + std::string(p.password.view()) + "@" +
           std::string(p.host.view()) + ":" + std::to_string(p.port) + " " +
           std::string(p.urlPath.view()) + " " + std::string(p.extraInfo.view());
}

// One UrlParts for every row, so that each failure shows that it empties what the split
// before it filled.
TEST(ParseUrl, SplitsEveryPartOrLeavesTheEmptyState) {
    const char* const empty = "(-1) :@:0  ";
    const struct {
        const char* url;
        bool splits;
        const char* parts;
    } cases[] = {
        {"https://me:pw@Host.example:8443/a/b.swf?x=1#f", true,
         "https(3) me:pw@Host.example:8443 /a/b.swf ?x=1#f"},
        {"nothing", false, empty},
        {"ftp://h/", true, "ftp(0) :@h:21 / "},
        {"http://a:1@b:2@c/", false, empty},
        {"gopher://h/", true, "gopher(1) :@h:70 / "},
        {"mailto://x", false, empty},
        {"socks://h", true, "socks(7) :@h:1080  "},
        {"http://:p@h/", false, empty},
        {"news:comp.lang", true, "news(5) :@comp.lang:0  "},
        {"", false, empty},
        {"file:///C:/x.swf?q", true, "file(4) :@:0 /C:/x.swf?q "},
        {"a@b", false, empty},
        {"weird://h:77/", true, "weird(-1) :@h:77 / "},
        {"weird://h/", true, "weird(-1) :@h:0 / "},
        {"http://h:70000/", true, "http(2) :@h:4464 / "},  // 70000 cut to 16 bits
        {"http://h: 12x/", true, "http(2) :@h:12 / "},
        {"http://h:/", true, "http(2) :@h:0 / "},
    };
    UrlParts p;
    for (const auto& c : cases) {
        EXPECT_EQ(ParseUrl(c.url, p), c.splits) << c.url;
        EXPECT_EQ(Parts(p), c.parts) << c.url;
    }
}

// RFC 3986, sections 5.4.1 and 5.4.2: one example of each kind, against its base.
TEST(ResolveAddressTest, TheExamplesOfTheStandard) {
    const char* const base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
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
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveAddress(base, c.reference), c.resolved) << c.reference;
    }
    // A movie's address may have no path at all.
    EXPECT_EQ(ResolveAddress("http://a.example", "x.swf"), "http://a.example/x.swf");
}

}  // namespace
}  // namespace pellimor
