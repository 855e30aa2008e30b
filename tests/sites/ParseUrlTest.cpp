#include <gtest/gtest.h>

#include "sites/ParseUrl.h"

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

TEST(ParseUrl, SplitsEveryPart) {
    UrlParts p;
    ASSERT_TRUE(ParseUrl("https://me:pw@Host.example:8443/a/b.swf?x=1#f", p));
    EXPECT_EQ(p.schemeName.view(), "https");
    EXPECT_EQ(p.scheme, UrlScheme::kHttps);
    EXPECT_EQ(p.userName.view(), "me");
    EXPECT_EQ(p.password.view(), "pw");
    EXPECT_EQ(p.host.view(), "Host.example");
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(p.urlPath.view(), "/a/b.swf");
    EXPECT_EQ(p.extraInfo.view(), "?x=1#f");

    const struct {
        const char* url;
        UrlScheme scheme;
        std::uint16_t port;
        const char* path;
    } ports[] = {
        {"ftp://h/", UrlScheme::kFtp, 21, "/"},
        {"gopher://h/", UrlScheme::kGopher, 70, "/"},
        {"socks://h", UrlScheme::kSocks, 1080, ""},
        {"news:comp.lang", UrlScheme::kNews, 0, ""},
        {"file:///C:/x.swf?q", UrlScheme::kFile, 0, "/C:/x.swf?q"},
        {"weird://h:77/", UrlScheme::kOther, 77, "/"},
        {"weird://h/", UrlScheme::kOther, 0, "/"},
        {"http://h:70000/", UrlScheme::kHttp, 70000 & 0xFFFF, "/"},
        {"http://h: 12x/", UrlScheme::kHttp, 12, "/"},
        {"http://h:/", UrlScheme::kHttp, 0, "/"},
    };
    for (const auto& c : ports) {
        ASSERT_TRUE(ParseUrl(c.url, p)) << c.url;
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.urlPath.view(), c.path) << c.url;
    }
}

TEST(ParseUrl, FailureLeavesTheEmptyState) {
    for (const char* url :
         {"nothing", "http://a:1@b:2@c/", "mailto://x", "http://:p@h/", "", "a@b"}) {
        UrlParts p;
        ASSERT_TRUE(ParseUrl("http://u:p@h:9/x?y", p));
        EXPECT_FALSE(ParseUrl(url, p)) << url;
        EXPECT_TRUE(p.schemeName.empty() && p.host.empty() && p.userName.empty() &&
                    p.password.empty() && p.urlPath.empty() && p.extraInfo.empty())
            << url;
        EXPECT_EQ(p.port, 0);
        EXPECT_EQ(p.scheme, UrlScheme::kOther);
    }
}

}  // namespace
}  // namespace pellimor
