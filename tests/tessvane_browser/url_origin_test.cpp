// Readings of page addresses: origins for the print messages' sender check, the address as it is
// logged, and the error page.
#include <gtest/gtest.h>

#include "UrlOrigin.h"

namespace {

// Each case pairs an address with the origin UrlOrigin should give. An empty origin means the
// address is refused: an address with a user part, an empty host, a port with letters in it, file:
// and other schemes, and the empty string. Default ports are written out (https gives 443, http
// gives 80), and the leading zero of 08082 is dropped.
TEST(UrlOriginTest, OriginsAreLowerCaseWithTheirPortWrittenOut)
{
    const struct {
        const wchar_t* url;
        const wchar_t* origin;
    } cases[] = {
        {L"https://localhost", L"https://localhost:443"},
        {L"HTTPS://LocalHost:443/auth/hd/common/ORCode/produce.htm?x=1", L"https://localhost:443"},
        {L"http://127.0.0.1:8082/browser/label.html", L"http://127.0.0.1:8082"},
        {L"http://127.0.0.1:08082#top", L"http://127.0.0.1:8082"},
        {L"http://example.org?q", L"http://example.org:80"},
        {L"http://user@example.org/", L""},        // a user part can pass for another host
        {L"http://:80/", L""},
        {L"http://example.org:8x/", L""},
        {L"file:///C:/app/html/404.html", L""},
        {L"lumenmsg:PrintQRCode?2&x", L""},
        {L"", L""},
    };
    // Streaming c.url names the address of any failing case.
    for (const auto& c : cases)
        EXPECT_EQ(c.origin, UrlOrigin(c.url)) << c.url;
}

// The query is cut at "?" and the fragment at "#", so ticket values never reach the log.
TEST(UrlOriginTest, TheLoggedAddressLosesItsQueryAndFragment)
{
    EXPECT_EQ(L"https://sso/device", UrlWithoutQuery(L"https://sso/device?ticket=secret&device=hd|c"));
    EXPECT_EQ(L"http://a/b", UrlWithoutQuery(L"http://a/b#ticket=secret"));
    // An address with neither part comes back unchanged.
    EXPECT_EQ(L"http://a/b", UrlWithoutQuery(L"http://a/b"));
}

// The two accepted spellings differ in slash direction, letter case and %20 for the space. The
// rejected ones share either the path but not the file scheme, or the folder but not the file
// name.
TEST(UrlOriginTest, TheErrorPageIsKnownWhateverItsSlashesAndCase)
{
    EXPECT_TRUE(IsErrorPageUrl(L"file:///C:\\Program Files\\Tessvane\\html/404.html"));
    EXPECT_TRUE(IsErrorPageUrl(L"file:///c:/program%20files/tessvane/HTML/404.html"));
    EXPECT_FALSE(IsErrorPageUrl(L"http://localhost/html/404.html"));
    EXPECT_FALSE(IsErrorPageUrl(L"file:///C:/app/html/405.html"));
}

}  // namespace
