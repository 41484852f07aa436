// The packer and the JPEG check on real files: numbering, entries, the waits for incomplete and
// locked images, and channels packing at the same moment.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "IDLImpl/OmbiClientImpl/JPEGFile.h"
#include "IDLImpl/OmbiClientImpl/OmbiDataUpload.h"
#include "IDLImpl/OmbiClientImpl/OmbiPackFiles.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "FileHelper.h"
#include "UploadTestSupport.h"

namespace {

// Opens in binary mode so the bytes land unchanged, replacing any earlier file; an ASSERT inside a
// void helper returns only from this function, so a failed open skips the write while the calling
// test goes on.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Each test gets its own folder and a new client whose data path is that folder; the tests expect
// every zip, and its numbering, under uploadFolder below it, and the pause log is emptied on both
// ends so each test counts its own pauses from zero.
class PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pauses::Clear();
        folder = NewFolder("pack");
        CComObject<CThinOmbiClientImpl>* created = nullptr;
        ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
        client = created;
        ASSERT_EQ(S_OK, client->SetDataPath(folder.c_str()));
        uploadFolder = folder + "quarne\\OmbiMarking\\UpLoad\\";
    }
    void TearDown() override
    {
        Pauses::Clear();
        // The client is uninitialised before its data folder is deleted.
        client->Uninit();
        DeleteDirectory(folder);
    }

    // PackFiles as a channel calls it; the zip path, or "" with the result in *hr.
    std::string Pack(std::vector<std::string> files, HRESULT* hr = nullptr)
    {
        // The pointers point into the by-value parameter files, which lives until Pack returns, so
        // they stay valid for the whole PackFiles call.
        std::vector<const char*> list;
        for (const std::string& file : files)
            list.push_back(file.c_str());
        // PackFiles writes the zip path through target into buffer; buffer starts zeroed, so a
        // call that writes nothing makes Pack return "".
        char buffer[OMBI_ZIP_PATH_BUFFER_SIZE] = {};
        char* target = buffer;
        const HRESULT result = client->PackFiles("", list.data(), static_cast<int>(list.size()), &target);
        if (hr)
            *hr = result;
        return buffer;
    }

    std::string folder;
    std::string uploadFolder;
    CComPtr<CComObject<CThinOmbiClientImpl>> client;
};

TEST_F(PackTest, JpegCheckNeedsBothMarkers)
{
    // The "no end marker" bytes end in a NUL, so that case passes its length, 7; built from the
    // bare literal, the string would stop before the NUL at 6 bytes.
    const struct {
        const char* name;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"empty", "", E_FAIL},
        {"one byte", "\xFF", E_FAIL},
        {"both markers only", "\xFF\xD8\xFF\xD9", S_OK},
        {"no end marker", std::string("\xFF\xD8\x01\x02\xFF\xD9\x00", 7), E_FAIL},
        {"no start marker", "\xFF\xD9\x01\xFF\xD9", E_FAIL},
        {"three bytes", "\xFF\xD8\xD9", E_FAIL},
    };
    // One checker is reused for every case, and each case overwrites the same check.jpg before
    // checking it; a path that does not exist must fail as well.
    CJPEGFile check;
    for (const auto& c : cases) {
        const std::string path = folder + "check.jpg";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(c.expected, check.Check(path.c_str())) << c.name;
    }
    EXPECT_EQ(E_FAIL, check.Check((folder + "missing.jpg").c_str()));
}

TEST_F(PackTest, NumbersFillGapsAndEntriesKeepNameAndOrder)
{
    const std::string first = folder + "b.jpg", second = folder + "a.jpg";
    WriteImage(first, 3000, true, 1);
    WriteImage(second, 5000, true, 2);
    ASSERT_TRUE(CreateDirectoryRecursive(uploadFolder));
    // With numbers 0 and 2 taken, 1 is the lowest free number, so the first pack below must take 1
    // and the next one 3, skipping the taken 2.
    WriteBytes(uploadFolder + "upload_zip_0.zip", "x");
    WriteBytes(uploadFolder + "upload_zip_2.zip", "x");

    // hr starts as something other than S_OK, so the check after the pack shows that Pack really
    // wrote it.
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(uploadFolder + "upload_zip_1.zip", Pack({first, second}, &hr));
    EXPECT_EQ(S_OK, hr);
    // A path with forward slashes only is named after its last one.
    std::string slashed = second;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(uploadFolder + "upload_zip_3.zip", Pack({slashed}));

    std::vector<std::string> names;
    bool zeroDates = false;
    ASSERT_TRUE(ZipEntryNames(uploadFolder + "upload_zip_1.zip", names, &zeroDates));
    // The entries carry the bare file name only, no folder, and keep the order they were given, b
    // before a, rather than sorting by name.
    EXPECT_EQ((std::vector<std::string>{"b.jpg", "a.jpg"}), names);
    EXPECT_TRUE(zeroDates);
    ASSERT_TRUE(ZipEntryNames(uploadFolder + "upload_zip_3.zip", names));
    EXPECT_EQ(std::vector<std::string>{"a.jpg"}, names);

    // A new packer empties the folder; ClearUploadFolder empties and makes it again.
    ASSERT_EQ(S_OK, client->SetDataPath(folder.c_str()));
    EXPECT_TRUE(IsDirectoryEmpty(uploadFolder));
    // This pack leaves a zip in the folder, so the empty check after ClearUploadFolder shows that
    // it removed something; the attribute check shows the folder exists again.
    Pack({first});
    EXPECT_EQ(S_OK, client->ClearUploadFolder());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(uploadFolder.c_str()));
    EXPECT_TRUE(IsDirectoryEmpty(uploadFolder));
}

TEST_F(PackTest, AnImageThatCannotBeOpenedFailsThePackAndLeavesNoZip)
{
    const std::string good = folder + "1.jpg", locked = folder + "2.jpg";
    WriteImage(good, 2000);
    WriteImage(locked, 2000);
    // Share mode 0 denies any other open of the file while this handle lives, so the packer cannot
    // read the second image; the handle is closed only after Pack has returned.
    HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    HRESULT hr = S_OK;
    EXPECT_EQ("", Pack({good, locked}, &hr));
    CloseHandle(lock);
    EXPECT_EQ(E_FAIL, hr);
    // Three waits of 500 ms before the pack gives up, and afterwards no zip, whole or partial, is
    // left in the upload folder.
    EXPECT_EQ((std::vector<DWORD>{500, 500, 500}), Pauses::Taken());
    EXPECT_TRUE(IsDirectoryEmpty(uploadFolder));
    EXPECT_EQ("", Pack({folder + "missing.jpg"}, &hr));
    EXPECT_EQ(E_FAIL, hr);
}

// Global so that the pause callback below, which captures nothing, can reach the path.
std::string g_growing;

TEST_F(PackTest, PackingWaitsForIncompleteImagesThenPacksThemAnyway)
{
    ASSERT_EQ(S_OK, client->InitDataUpload());
    COmbiDataUpload* channel = client->ChannelFor(0);
    const std::string done = folder + "done.jpg";
    g_growing = folder + "growing.jpg";
    WriteImage(done, 4000);
    // The false argument writes an image that the packer must treat as incomplete and wait for.
    WriteImage(g_growing, 4000, false);

    // The scanner finishes the file during the second pause.
    Pauses::OnPause([](size_t count) {
        // count is the number of pauses taken so far; the file becomes complete at the second, so
        // the next check passes and exactly two 100 ms pauses are expected.
        if (count == 2)
            WriteImage(g_growing, 4000, true);
    });
    std::string zipPath;
    EXPECT_EQ(S_OK, channel->_DoPacket({done, g_growing}, zipPath));
    EXPECT_EQ((std::vector<DWORD>{100, 100}), Pauses::Taken());
    EXPECT_EQ(uploadFolder + "upload_zip_0.zip", zipPath);

    // One that never completes costs eleven passes and is packed all the same.
    Pauses::Clear();
    WriteImage(g_growing, 4000, false);
    EXPECT_EQ(S_OK, channel->_DoPacket({g_growing, done}, zipPath));
    EXPECT_EQ(std::vector<DWORD>(11, 100), Pauses::Taken());
    std::vector<std::string> names;
    ASSERT_TRUE(ZipEntryNames(zipPath, names));
    // After eleven passes the incomplete file is packed anyway, and it stays first in the zip, in
    // the order it was given.
    EXPECT_EQ((std::vector<std::string>{"growing.jpg", "done.jpg"}), names);

    // An empty file list fails instead of producing an empty zip.
    EXPECT_EQ(E_FAIL, channel->_DoPacket({}, zipPath));
}

// Three threads pack the same image twelve times each through one client; if two packs ever chose
// the same number, the set would count fewer than 36 paths or a zip would hold the wrong entries.
TEST_F(PackTest, ChannelsPackingAtOnceNeverShareAZip)
{
    const std::string image = folder + "page.jpg";
    WriteImage(image, 20000);
    const int threads = 3, perThread = 12;
    std::vector<std::vector<std::string>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                made[t].push_back(Pack({image}));
        });
    for (std::thread& worker : workers)
        worker.join();
    std::set<std::string> distinct;
    for (const auto& list : made)
        for (const std::string& path : list) {
            distinct.insert(path);
            std::vector<std::string> names;
            EXPECT_TRUE(ZipEntryNames(path, names)) << path;
            EXPECT_EQ(std::vector<std::string>{"page.jpg"}, names) << path;
        }
    EXPECT_EQ(static_cast<size_t>(threads * perThread), distinct.size());
}

}  // namespace
