// Links planted under the data folder by another account of the machine (plant_links.sh): the
// upload folder emptied at start and on request, and the update folder prepared for a download,
// never delete anything where a link leads.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "IDLImpl/OmbiClientImpl/OmbiUpdate.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// Every file below the folder (links are not followed) with its content.
void Snapshot(const std::wstring& folder, const std::wstring& prefix, std::map<std::wstring, std::string>& files)
{
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            files[prefix + name] = "<link>";
        else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Snapshot(folder + L"\\" + name, prefix + name + L"\\", files);
        else
            files[prefix + name] = ReadFileBytes(folder + L"\\" + name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

std::map<std::wstring, std::string> Snapshot(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    Snapshot(folder, L"", files);
    return files;
}

std::wstring CaseFolder(const wchar_t* name)
{
    const char* root = getenv("CLIENT_LINKS");
    return root ? HostPath(root) + L"\\" + name : std::wstring();
}

// What the program does to the data folder: empty the upload folder at start (the packer) and
// when asked, and prepare the update folder.
bool WorkOn(const std::wstring& data)
{
    CComObject<CThinOmbiClientImpl>* created = nullptr;
    EXPECT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
    CComPtr<CComObject<CThinOmbiClientImpl>> client(created);
    const std::string path = Ansi(data + L"\\");
    EXPECT_EQ(S_OK, client->SetDataPath(path.c_str()));
    EXPECT_EQ(S_OK, client->ClearUploadFolder());
    EXPECT_EQ(S_OK, client->Uninit());
    COmbiUpdate update;
    return update.PreparePaths(path);
}

}  // namespace

TEST(PlantedLinks, NothingIsDeletedWhereALinkLeads)
{
    const struct {
        const wchar_t* name;
        const wchar_t* link;  // below the data folder
        bool updateFolderUsable;
    } cases[] = {
        {L"upload", L"quarne\\OmbiMarking\\UpLoad", true},
        {L"parent", L"quarne\\OmbiMarking", true},
        {L"top", L"quarne", true},
        {L"update", L"OmbiMarkingUpgrade", false},
        {L"entry", L"quarne\\OmbiMarking\\UpLoad\\entry", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const std::wstring folder = CaseFolder(c.name);
        ASSERT_FALSE(folder.empty()) << "CLIENT_LINKS names no folder";
        const DWORD link = GetFileAttributesW((folder + L"\\data\\" + c.link).c_str());
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, link) << "plant_links.sh did not run";
        ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT) << "the planted link is not seen as one here";
        const auto before = Snapshot(folder + L"\\victim");
        ASSERT_EQ(5u, before.size());

        EXPECT_EQ(c.updateFolderUsable, WorkOn(folder + L"\\data"));

        EXPECT_EQ(before, Snapshot(folder + L"\\victim"));
    }
}

TEST(PlantedLinks, WithoutALinkTheFoldersAreEmptiedAsUsual)
{
    const std::wstring data = CaseFolder(L"plain") + L"\\data";
    ASSERT_EQ(5u, Snapshot(data + L"\\quarne\\OmbiMarking\\UpLoad").size()) << "plant_links.sh did not run";

    EXPECT_TRUE(WorkOn(data));

    EXPECT_TRUE(Snapshot(data + L"\\quarne\\OmbiMarking\\UpLoad").empty());
    const auto update = Snapshot(data + L"\\OmbiMarkingUpgrade");
    EXPECT_EQ(0u, update.count(L"OmbiMarking_Setup.exe"));
    EXPECT_EQ(0u, update.count(L"OmbiMarking-update.xml"));
    EXPECT_EQ(1u, update.count(L"keep.txt"));
}
