// A client object with its local server thread started and a sink registered; the server is
// ended in TearDown, so every test leaves the port free.
#pragma once

#include <gtest/gtest.h>

#include "IDLImpl/ThinOmbiClientImpl.h"
#include "LocalServerClient.h"

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs the port to itself: a server of another program there would answer
        // in place of ours.
        ASSERT_TRUE(WaitForServer(10000, false)) << "another program listens on port " << kLocalServerPort;
        CComObject<CThinOmbiClientImpl>* created = nullptr;
        ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
        client = created;
        ASSERT_EQ(S_OK, client->Init());
        ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    }

    void TearDown() override
    {
        if (!client)
            return;  // SetUp failed before the client was made
        EXPECT_EQ(S_OK, client->Uninit());
        EXPECT_EQ(S_OK, client->UnregisterCallback(&sink));
        EXPECT_TRUE(WaitForServer(5000, false)) << "the server still listens after Uninit";
    }

    void StartServer()
    {
        ASSERT_EQ(S_OK, client->StartHttpServer());
        ASSERT_TRUE(WaitForServer(10000)) << "the server did not come up";
    }

    CComPtr<CComObject<CThinOmbiClientImpl>> client;
    ProjectorSink sink;
};
