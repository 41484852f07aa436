// A client object with its three channels pointed at the simulator's sheet server and a sink
// registered, and the calls of the upload road in a form that tests read easily.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IDLImpl/ThinOmbiClientImpl.h"
#include "RecordingSink.h"
#include "UploadTestSupport.h"

struct UploadResult {
    std::wstring filePath;
    LONG errorCode = -1;
};

class UploadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ConnectServer's result.
    int Connect(const char* userId = "0123456789ABCDEF", const char* ticket = "ticket-1");
    // StartUpload's record: errorCode, and taskId when it is 0.
    LONG Start(const wchar_t* planId, std::wstring* taskId = nullptr);
    UploadResult Upload(int channel, const std::vector<std::string>& images, const std::wstring& taskId);
    // Closes every open sheet connection from the server's side, once the server has taken up
    // the three channels' connections.
    void DropConnections();
    // Waits until the server has taken up this many connections. A client's connect is done once
    // the system has queued it, before the server takes it: refusing (which stops listening)
    // before that would throw the queued connections away.
    void AwaitConnections(int count);
    int OpenConnections();
    // A new pair of images in the test's folder.
    std::vector<std::string> NewPair(size_t size = 60000);

    std::string folder;
    CComPtr<CComObject<CThinOmbiClientImpl>> client;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    RecordingSink sink{L"sink", journal};
    int pairs = 0;
};

// The name of a zip path's file.
std::string ZipName(const std::wstring& path);
