// Tasks bind their arguments by value and their object by a counted reference.
#include "test_support.h"

#include <string>

#include "base/ref_counted.h"
#include "base/scoped_refptr.h"
#include "base/task.h"

namespace {

using base_test::BaseTest;
using base_test::Counted;

class Receiver : public base::RefCountedThreadSafe<Receiver>
{
public:
    void Take(const std::wstring& text, int number, Counted* held)
    {
        text_ = text;
        number_ = number;
        // Records the argument's count during Run, to show the task still holds its reference at
        // that point.
        held_refs_ = held ? held->refs() : 0;
    }

    std::wstring text_;
    int number_ = 0;
    LONG held_refs_ = 0;

private:
    friend class base::RefCountedThreadSafe<Receiver>;
    // The destructor is private, so only the reference-counting base can delete the object,
    // through the last Release.
    ~Receiver() = default;
};

// Lives longer than its tasks; they hold a plain pointer.
class Controller
{
public:
    void Count(int step) { total_ += step; }
    int total_ = 0;
};

void AddTo(int* total, int step)
{
    *total += step;
}

}  // namespace

// Controller has no AddRef or Release, so tasks bound to it must not try to count it.
DISABLE_RUNNABLE_METHOD_REFCOUNT(Controller);

class TaskTest : public BaseTest
{
};

TEST_F(TaskTest, ArgumentsAreCopiedWhenTheTaskIsMade)
{
    base::scoped_refptr<Receiver> receiver(new Receiver());
    // The object starts with the one reference this test drops at the end.
    Counted* held = Counted::Create();
    std::wstring text = L"阅卷";

    base::Task* task = base::NewRunnableMethod(receiver.get(), &Receiver::Take, text, 7,
                                               base::scoped_refptr<Counted>(held));
    // The task holds its own copy of the text, so this change does not reach it.
    text = L"changed";
    EXPECT_EQ(2, held->refs()) << "the task keeps its own reference to a counted argument";

    task->Run();
    EXPECT_EQ(L"阅卷", receiver->text_);
    EXPECT_EQ(7, receiver->number_);
    // During Run the count was 2: this test's reference and the task's.
    EXPECT_EQ(2, receiver->held_refs_);

    delete task;
    // Deleting the task dropped its references to both the argument and the receiver.
    EXPECT_EQ(1, held->refs());
    EXPECT_TRUE(receiver->HasOneRef());
    held->Release();
}

TEST_F(TaskTest, ObjectReferenceIsHeldUntilTheTaskEndsAndClearedByCancel)
{
    enum Ending { kRunThenDelete, kDeleteUnrun, kCancelThenRun };
    struct Case
    {
        Ending ending;
        size_t expected_calls;
        const char* name;
    };
    const Case cases[] = {
        {kRunThenDelete, 1, "run then deleted"},
        {kDeleteUnrun, 0, "deleted without running"},
        {kCancelThenRun, 0, "cancelled, then run"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Counted* object = Counted::Create();
        base::CancelableTask* task = base::NewRunnableMethod(object, &Counted::Record, 5);
        // The task holds one reference to the object besides the test's.
        EXPECT_EQ(2, object->refs());

        if (c.ending == kRunThenDelete)
            task->Run();
        if (c.ending == kCancelThenRun)
        {
            task->Cancel();
            EXPECT_EQ(1, object->refs()) << "cancelling releases the object at once";
            // Running a cancelled task does nothing, which the expected call count of 0 checks.
            task->Run();
        }
        delete task;

        // Every ending returns the count to the test's single reference.
        EXPECT_EQ(1, object->refs());
        EXPECT_EQ(c.expected_calls, object->calls().size());
        object->Release();
    }
}

TEST_F(TaskTest, UncountedObjectsAndFunctions)
{
    Controller controller;
    base::CancelableTask* method = base::NewRunnableMethod(&controller, &Controller::Count, 3);
    method->Run();
    // A task may run more than once: adding 3 twice gives 6.
    method->Run();
    delete method;
    EXPECT_EQ(6, controller.total_);

    int total = 0;
    base::CancelableTask* function = base::NewRunnableFunction(&AddTo, &total, 4);
    function->Run();
    // Cancelling after the first Run stops the second one, so the total stays at 4.
    function->Cancel();
    function->Run();
    delete function;
    EXPECT_EQ(4, total);
}
