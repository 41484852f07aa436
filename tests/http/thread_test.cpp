// The library's minimal thread: one running body per object at a time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "IDLImpl/HttpClient/thread.h"

namespace {

class WaitingThread : public thread {
public:
    ~WaitingThread() override { Stop(); }

    void Stop()
    {
        SetEvent(m_stopEvent);
        if (m_thread)
            WaitForSingleObject(m_thread, INFINITE);
    }

    volatile LONG runs = 0;

protected:
    unsigned run() override
    {
        InterlockedIncrement(&runs);
        WaitForSingleObject(m_stopEvent, INFINITE);
        return 0;
    }
};

TEST(ThreadTest, SecondStartWhileRunningThrowsAndAfterTheEndStartsAgain)
{
    WaitingThread worker;
    worker.start();
    EXPECT_THROW(worker.start(), std::logic_error);
    worker.Stop();
    worker.start();  // clears the stop event and runs the body anew
    for (int wait = 0; wait < 500 && worker.runs < 2; ++wait)
        Sleep(10);
    EXPECT_EQ(2, worker.runs);
}

}  // namespace
