// A task of the request worker's queue.
#pragma once

class CHttpTaskBase {
public:
    virtual ~CHttpTaskBase() = default;
    // The whole transfer, on the request worker.
    virtual void run() = 0;
    virtual void abort() = 0;
};
