// Each third-party library links into a Windows program and does one real thing.
#include <gtest/gtest.h>

#include <Poco/Net/Net.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Util/MapConfiguration.h>
#include <curl/curl.h>
#include <json/json.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <windows.h>

#include <memory>
#include <string>

// Connects a client and a server over loopback, sends four bytes, then round-trips an integer
// setting through a map configuration.
TEST(Dependencies, PocoTalksOverLoopback)
{
    // A static POCO does not start Winsock by itself.
    Poco::Net::initializeNetwork();
    // Port 0 lets the system choose a free port, which server.address().port() reads back for the
    // client.
    Poco::Net::ServerSocket server(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::StreamSocket client;
    client.connect(Poco::Net::SocketAddress("127.0.0.1", server.address().port()));
    // The client has already connected, so the connection waits in the listen queue and the accept
    // returns it at once.
    Poco::Net::StreamSocket accepted = server.acceptConnection();

    const std::string message = "ping";
    ASSERT_EQ(static_cast<int>(message.size()), client.sendBytes(message.data(), static_cast<int>(message.size())));
    char buffer[16] = {};
    // The 16-byte buffer bounds the read; all four bytes of the short loopback message are
    // expected in one receive.
    ASSERT_EQ(4, accepted.receiveBytes(buffer, sizeof buffer));
    EXPECT_EQ(message, std::string(buffer, 4));

    // AutoPtr owns the reference-counted configuration and releases it when the test ends.
    Poco::AutoPtr<Poco::Util::MapConfiguration> settings(new Poco::Util::MapConfiguration);
    settings->setInt("general.port", 15751);
    EXPECT_EQ(15751, settings->getInt("general.port"));
    Poco::Net::uninitializeNetwork();
}

TEST(Dependencies, CurlUsesSchannel)
{
    ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_ALL));
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // ssl_version is null in a build without TLS, so it is checked before strstr reads it.
    ASSERT_NE(nullptr, info->ssl_version);
    EXPECT_NE(nullptr, std::strstr(info->ssl_version, "Schannel")) << info->ssl_version;
    EXPECT_TRUE(info->features & CURL_VERSION_SSL);
    curl_global_cleanup();
}

TEST(Dependencies, SqliteIsSerialized)
{
    // sqlite3_threadsafe reports the compile-time setting: 1 is serialized, 2 multi-thread, 0
    // single-thread.
    EXPECT_EQ(1, sqlite3_threadsafe());
    sqlite3* db = nullptr;
    // ":memory:" opens a private database with no file to remove afterwards.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    // Both statements run in order; the insert stores a non-ASCII UTF-8 literal.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE users(name TEXT); INSERT INTO users VALUES('阅卷');",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

TEST(Dependencies, MinizipWritesWhatZlibReadsBack)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string archive = std::string(temp) + "ombi_foundation.zip";
    // A run of one repeated byte deflates well, which the compressed-size check relies on.
    const std::string content(10000, 'x');

    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    // A zeroed fileinfo gives the entry no date and no attributes.
    zip_fileinfo fileInfo = {};
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, "sheet.jpg", &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));

    unzFile unzip = unzOpen(archive.c_str());
    ASSERT_NE(nullptr, unzip);
    // Case argument 0 leaves name matching to the platform's default rule.
    ASSERT_EQ(UNZ_OK, unzLocateFile(unzip, "sheet.jpg", 0));
    unz_file_info info = {};
    // Null buffers of size 0 ask only for the info struct, not the name, extra field or comment.
    ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Z_DEFLATED, static_cast<int>(info.compression_method));
    EXPECT_LT(info.compressed_size, info.uncompressed_size);
    ASSERT_EQ(UNZ_OK, unzOpenCurrentFile(unzip));
    std::string readBack(content.size(), '\0');
    EXPECT_EQ(static_cast<int>(content.size()),
              unzReadCurrentFile(unzip, &readBack[0], static_cast<unsigned>(readBack.size())));
    // After a full read, a CRC mismatch would show here as UNZ_CRCERROR, so UNZ_OK also confirms
    // the data.
    EXPECT_EQ(UNZ_OK, unzCloseCurrentFile(unzip));
    unzClose(unzip);
    EXPECT_EQ(content, readBack);
    // crc32 seeded with 0 computes the standard CRC, which must equal the one stored in the entry.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())),
              info.crc);
    DeleteFileA(archive.c_str());
}

TEST(Dependencies, XmlAndJsonParsersWork)
{
    pugi::xml_document layout;
    ASSERT_TRUE(layout.load_string("<window name=\"login\"><button text=\"登录\"/></window>"));
    EXPECT_STREQ("登录", layout.child("window").child("button").attribute("text").value());

    tinyxml2::XMLDocument update;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, update.Parse("<update><version>1.8.8.0</version></update>"));
    EXPECT_STREQ("1.8.8.0", update.FirstChildElement("update")->FirstChildElement("version")->GetText());

    Json::Value root;
    Json::CharReaderBuilder builder;
    // newCharReader returns a raw pointer the caller owns, so unique_ptr deletes it.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text = R"({"code":0,"data":{"id":12345678901234,"name":"张老师"}})";
    std::string errors;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    // 12345678901234 is beyond 32 bits, so only asInt64 shows the reader kept the full integer.
    EXPECT_EQ(12345678901234LL, root["data"]["id"].asInt64());
    EXPECT_EQ("张老师", root["data"]["name"].asString());
}
