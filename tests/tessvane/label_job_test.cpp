// The texts of a print job: which addresses are downloaded, the archive's local name, the unpacking
// folder, the order of the images, and the sign-on address of the label page.
#include <gtest/gtest.h>

#include "LabelJob.h"

namespace {

TEST(LabelJobTest, NamesTheArchiveAfterASafeLastPathSegment)
{
    struct {
        const wchar_t* url;
        const wchar_t* name;
    } const cases[] = {
        {L"http://127.0.0.1:81/qr/Labels.ZIP", L"labels"},
        {L"https://h/qr/a.zip.zip", L"a"},
        {L"https://h/qr/Label_2-v1.zip", L"label_2-v1"},
        {L"https://h/qr/labels.zip?x=1&y=/a.zip", L"labels"},
        {L"https://h/qr/labels.zip#part", L"labels"},
        {L"labels.zip", L"labels"},
        // Names that could leave the folder, make a stream or hold no name at all.
        {L"https://h/qr/..%5C..%5Cevil.zip", L"labels"},
        {L"https://h/qr/..\\..\\evil.zip", L"labels"},
        {L"https://h/qr/C:evil.zip", L"labels"},
        {L"https://h/qr/a:stream", L"labels"},
        {L"https://h/qr/..", L"labels"},
        {L"https://h/qr/.zip", L"labels"},
        {L"https://h/qr/", L"labels"},
        {L"https://h/qr/标签.zip", L"labels"},
        {L"", L"labels"},
        // Names Windows would shorten or take as a device: the archive or its folder would not be
        // the job's own.
        {L"https://h/qr/....zip", L"labels"},
        {L"https://h/qr/...", L"labels"},
        {L"https://h/qr/a..zip", L"labels"},
        {L"https://h/qr/a.zip.", L"labels"},
        {L"https://h/qr/nul.zip", L"labels"},
        {L"https://h/qr/COM1.zip", L"labels"},
        {L"https://h/qr/lpt9.zip", L"labels"},
        {L"https://h/qr/con.labels.zip", L"labels"},
        {L"https://h/qr/aux.zip.zip", L"labels"},
        // Dots inside a name, and names that only begin like a device, are names of their own.
        {L"https://h/qr/..a.zip", L"..a"},
        {L"https://h/qr/a.b.zip", L"a.b"},
        {L"https://h/qr/console.zip", L"console"},
        {L"https://h/qr/com10.zip", L"com10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, LabelJob::ArchiveName(c.url)) << c.url;
}

TEST(LabelJobTest, DownloadsOnlyWebAddresses)
{
    EXPECT_TRUE(LabelJob::IsDownloadableUrl(L"http://h/a.zip"));
    EXPECT_TRUE(LabelJob::IsDownloadableUrl(L"HTTPS://h/a.zip"));
    for (const wchar_t* url : {L"file:///C:/a.zip", L"ftp://h/a.zip", L"C:\\a.zip", L"\\\\server\\a.zip", L"",
                               L"javascript:alert(1)", L"http:/h/a.zip"})
        EXPECT_FALSE(LabelJob::IsDownloadableUrl(url)) << url;
}

TEST(LabelJobTest, UnpacksBesideTheArchiveAndOrdersImagesByName)
{
    EXPECT_EQ(L"C:\\Ombi\\QrCodeDownload\\labels\\", LabelJob::UnpackFolder(L"C:\\Ombi\\QrCodeDownload\\labels.zip"));
    std::vector<std::wstring> files = {L"C:\\f\\label_03.png", L"C:\\f\\label_01.png", L"C:\\f\\b.png",
                                       L"C:\\f\\label_02.png"};
    LabelJob::SortByName(files);
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\f\\b.png", L"C:\\f\\label_01.png", L"C:\\f\\label_02.png",
                                         L"C:\\f\\label_03.png"}),
              files);
}

TEST(LabelJobTest, EncodesTheTicketAndTheLabelPageIntoTheSignOnAddress)
{
    EXPECT_EQ(L"https://sso.example/device?ticket=ST-1&device=hd|c&serviceUrl="
              L"https%3A%2F%2Fpages.example%2Fauth%2Fhd%2Fcommon%2FORCode%2Fproduce.htm",
              LabelJob::StartUrl(L"https://sso.example", L"https://pages.example/", L"ST-1"));
    // Characters that would end or split the query, and text beyond ASCII.
    EXPECT_EQ(L"http://s/device?ticket=a%2Bb%26c%3Dd%23e%20%E4%B8%AD~&device=hd|c&serviceUrl="
              L"http%3A%2F%2Fp%2Fauth%2Fhd%2Fcommon%2FORCode%2Fproduce.htm",
              LabelJob::StartUrl(L"http://s/", L"http://p", L"a+b&c=d#e 中~"));
}

}  // namespace
