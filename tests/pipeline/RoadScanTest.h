// A test of the upload road over the real client library and the simulator: each test begins a
// scan of its own and ends with every task of it done (or given up when it did not finish).
// Scan writes the pages into the scan folder on a thread of its own while the UI loop runs.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScanFolderWriter.h"
#include "UploadRoad.h"

class RoadScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        road = &UploadRoad::Start("PIPELINE_SIM_PORTS");
        road->Simulator().Reset();
        road->BeginScan();
    }

    void TearDown() override
    {
        const bool finished = road->FinishScan();
        EXPECT_TRUE(finished) << "the scan's work did not end";
        if (!finished)
            road->AbandonScan();
    }

    void Scan(ScanJob job)
    {
        job.folder = road->ScanFolder() + L"\\";
        std::atomic<bool> done{false};
        bool scanned = false;
        std::thread writer([job, &done, &scanned] {
            CScanFolderWriter scanner(job);
            scanned = scanner.Run();
            done = true;
        });
        road->PumpUntil([&] { return done.load(); }, 600000, 50);
        writer.join();
        ASSERT_TRUE(scanned);
    }

    UploadRoad* road = nullptr;
};
