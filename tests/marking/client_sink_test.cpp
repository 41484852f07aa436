// The callback sink: every operation of IThinOmbiClientExt, called through the interface as the
// client library calls it, reaches the member function set for it, and nothing once unset.
#include <gtest/gtest.h>

#include "ThinOmbiClientExt.h"

namespace {

// An owner whose handlers each record their name and the number they were passed, and return 42. A
// call that reached a handler (42) can then be told from one that did not (0).
class RecordingOwner {
public:
    HRESULT Reserved(LONG_PTR value) { return Hit("Reserved", static_cast<int>(value)); }
    HRESULT Record(IDataStruct*) { return Hit("Record", 0); }
    HRESULT Status(int status) { return Hit("Status", status); }
    HRESULT UploadStart(int status, BSTR, BSTR) { return Hit("UploadStart", status); }
    HRESULT CodeText(int code, BSTR) { return Hit("CodeText", code); }
    // Only the second int is recorded, because that is the one CallEveryOperation makes distinct.
    HRESULT StateValueText(int, int value, BSTR) { return Hit("StateValueText", value); }
    HRESULT HttpRequest(int, BSTR, BSTR, IDataStruct*) { return Hit("HttpRequest", 0); }

    std::vector<std::pair<std::string, int>> hits;

private:
    HRESULT Hit(const char* name, int value)
    {
        hits.emplace_back(name, value);
        return 42;
    }
};

typedef CThinOmbiClientExtPtr<RecordingOwner> SinkPtr;

// Sets a handler in every slot. The reserved slots all share Reserved and the four data callbacks
// share Record, so the expected list tells them apart only by their position and number.
void SetEveryHandler(SinkPtr::Sink* sink)
{
    sink->SetOnReservedA(&RecordingOwner::Reserved);
    sink->SetOnReservedB(&RecordingOwner::Reserved);
    sink->SetOnReservedC(&RecordingOwner::Reserved);
    sink->SetOnLogin(&RecordingOwner::Record);
    sink->SetOnReservedD(&RecordingOwner::Reserved);
    sink->SetOnCreateSheetPlan(&RecordingOwner::Record);
    sink->SetOnFindSheetPlan(&RecordingOwner::Record);
    sink->SetOnGetExamList(&RecordingOwner::Record);
    sink->SetOnServerConnect(&RecordingOwner::Status);
    sink->SetOnUploadStart(&RecordingOwner::UploadStart);
    sink->SetOnUploadFiles(&RecordingOwner::CodeText);
    sink->SetOnUploadStop(&RecordingOwner::CodeText);
    sink->SetOnCheckUpdate(&RecordingOwner::StateValueText);
    sink->SetOnDownloadUpdate(&RecordingOwner::StateValueText);
    sink->SetOnHttpRequest(&RecordingOwner::HttpRequest);
}

// Calls each of the fifteen operations once, in slot order, with a distinct number where the
// operation carries one; returns the results.
std::vector<HRESULT> CallEveryOperation(IThinOmbiClientExt* sink)
{
    // A braced initializer list is evaluated left to right, so the calls are made, and recorded,
    // in slot order.
    return {sink->OnReservedA(1),          sink->OnReservedB(2),
            sink->OnReservedC(3),          sink->OnLogin(nullptr),
            sink->OnReservedD(5),          sink->OnCreateSheetPlan(nullptr),
            sink->OnFindSheetPlan(nullptr), sink->OnGetExamList(nullptr),
            sink->on_server_connect(9),    sink->OnUploadStart(10, nullptr, nullptr),
            sink->OnUploadFiles(11, nullptr), sink->OnUploadStop(12, nullptr),
            sink->OnCheckUpdate(0, 13, nullptr), sink->OnDownloadUpdate(0, 14, nullptr),
            sink->OnHttpRequest(0, nullptr, nullptr, nullptr)};
}

}  // namespace

TEST(ClientSink, ForwardsEachOperationToItsHandler)
{
    RecordingOwner owner;
    SinkPtr sink(&owner);
    ASSERT_NE(nullptr, sink.Get());
    SetEveryHandler(sink.Get());

    const std::vector<HRESULT> results = CallEveryOperation(sink.GetInterface());
    // Fifteen results of 42 mean that every call reached a handler.
    EXPECT_EQ(std::vector<HRESULT>(15, 42), results);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Reserved", 1},   {"Reserved", 2},    {"Reserved", 3},       {"Record", 0},
        {"Reserved", 5},   {"Record", 0},      {"Record", 0},         {"Record", 0},
        {"Status", 9},     {"UploadStart", 10}, {"CodeText", 11},     {"CodeText", 12},
        {"StateValueText", 13}, {"StateValueText", 14}, {"HttpRequest", 0}};
    EXPECT_EQ(expected, owner.hits);
}

TEST(ClientSink, ReturnsZeroWithoutHandlerOrOwner)
{
    RecordingOwner owner;
    SinkPtr sink(&owner);
    IThinOmbiClientExt* itf = sink.GetInterface();

    // With no handler set, every operation returns 0 and records nothing.
    EXPECT_EQ(std::vector<HRESULT>(15, 0), CallEveryOperation(itf)) << "no handler set";

    SetEveryHandler(sink.Get());
    sink->ClearHandlers();
    EXPECT_EQ(std::vector<HRESULT>(15, 0), CallEveryOperation(itf)) << "handlers cleared";
    // ClearHandlers leaves the owner in place; only SetOwner(nullptr) removes it.
    EXPECT_EQ(&owner, sink->GetOwner());

    SetEveryHandler(sink.Get());
    sink->SetOwner(nullptr);
    EXPECT_EQ(std::vector<HRESULT>(15, 0), CallEveryOperation(itf)) << "owner gone";
    // The owner's list is still empty after all three rounds, so none of the 45 calls got through.
    EXPECT_TRUE(owner.hits.empty());
}

TEST(ClientSink, HolderLetsGoOfTheOwnerBeforeReleasing)
{
    RecordingOwner owner;
    IThinOmbiClientExt* kept = nullptr;
    {
        SinkPtr sink(&owner);
        SetEveryHandler(sink.Get());
        kept = sink.GetInterface();
        kept->AddRef();  // as the client library does on registration
    }
    // A late call from the library reaches nobody.
    EXPECT_EQ(std::vector<HRESULT>(15, 0), CallEveryOperation(kept));
    // The holder let go of the owner as it was destroyed. The extra reference keeps the object
    // alive, but its calls reach no one.
    EXPECT_TRUE(owner.hits.empty());

    IUnknown* unknown = nullptr;
    // QueryInterface still answers for both IIDs and returns the same pointer for the interface.
    // Each answer adds a reference, released below.
    EXPECT_EQ(S_OK, kept->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    IThinOmbiClientExt* again = nullptr;
    EXPECT_EQ(S_OK, kept->QueryInterface(IID_IThinOmbiClientExt, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(kept, again);
    unknown->Release();
    again->Release();
    // The reference taken in place of the library is the last one, so the count drops to 0.
    EXPECT_EQ(0u, kept->Release());
}
