// Units of work that a message loop runs, and the helpers that bind a call into one.
//
//   loop->PostTask(base::NewRunnableMethod(client, &Client::RunServer));
//   loop->PostTask(base::NewRunnableMethod(this, &Controller::OnCount, count, std::wstring(path)));
//
// Arguments are copied into the task when it is made (each is kept as the decayed type that was
// passed), so a raw pointer is kept as a pointer: pass an owning value (std::wstring, a BSTR
// wrapper, scoped_refptr) when the callee must see a copy. The loop owns every task posted to it
// and deletes it after running it, or without running it when the loop stops first.
//
// The object of a RunnableMethod is held by a counted reference (AddRef when the task is made,
// Release when it is cancelled or destroyed). A class whose lifetime is managed otherwise opts out
// with DISABLE_RUNNABLE_METHOD_REFCOUNT(ClassName) at global scope.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace base {

class Task
{
public:
    virtual ~Task() = default;
    virtual void Run() = 0;
};

// A task whose work can be withdrawn before it runs; Run does nothing afterwards.
class CancelableTask : public Task
{
public:
    virtual void Cancel() = 0;
};

namespace internal {

template <class T, class = void>
struct HasAddRefAndRelease : std::false_type
{
};

template <class T>
struct HasAddRefAndRelease<T, std::void_t<decltype(std::declval<T*>()->AddRef()),
                                          decltype(std::declval<T*>()->Release())>> : std::true_type
{
};

}  // namespace internal

// How a RunnableMethod holds its object: by a counted reference unless specialised.
template <class T>
struct RunnableMethodTraits
{
    static_assert(internal::HasAddRefAndRelease<T>::value,
                  "the object of a task needs AddRef and Release; for an object that outlives "
                  "its tasks, use DISABLE_RUNNABLE_METHOD_REFCOUNT");

    static void RetainCallee(T* object) { object->AddRef(); }
    static void ReleaseCallee(T* object) { object->Release(); }
};

template <class T, class Method, class... Args>
class RunnableMethod : public CancelableTask
{
public:
    template <class... Passed>
    RunnableMethod(T* object, Method method, Passed&&... args)
        : object_(object), method_(method), args_(std::forward<Passed>(args)...)
    {
        if (object_)
            RunnableMethodTraits<T>::RetainCallee(object_);
    }

    ~RunnableMethod() override { ReleaseCallee(); }

    void Run() override
    {
        if (object_)
            Invoke(std::index_sequence_for<Args...>());
    }

    void Cancel() override { ReleaseCallee(); }

private:
    template <std::size_t... I>
    void Invoke(std::index_sequence<I...>)
    {
        (object_->*method_)(std::get<I>(args_)...);
    }

    void ReleaseCallee()
    {
        if (T* object = object_)
        {
            object_ = nullptr;
            RunnableMethodTraits<T>::ReleaseCallee(object);
        }
    }

    T* object_;
    Method method_;
    std::tuple<Args...> args_;
};

template <class Function, class... Args>
class RunnableFunction : public CancelableTask
{
public:
    template <class... Passed>
    explicit RunnableFunction(Function function, Passed&&... args)
        : function_(function), args_(std::forward<Passed>(args)...)
    {
    }

    void Run() override
    {
        if (function_)
            Invoke(std::index_sequence_for<Args...>());
    }

    void Cancel() override { function_ = nullptr; }

private:
    template <std::size_t... I>
    void Invoke(std::index_sequence<I...>)
    {
        function_(std::get<I>(args_)...);
    }

    Function function_;
    std::tuple<Args...> args_;
};

template <class T, class Method, class... Args>
CancelableTask* NewRunnableMethod(T* object, Method method, Args&&... args)
{
    static_assert(std::is_member_function_pointer<Method>::value, "method must be a member function");
    static_assert(std::is_invocable<Method, T*, std::decay_t<Args>&...>::value,
                  "the method cannot be called with the bound arguments");
    return new RunnableMethod<T, Method, std::decay_t<Args>...>(object, method,
                                                                std::forward<Args>(args)...);
}

template <class Function, class... Args>
CancelableTask* NewRunnableFunction(Function* function, Args&&... args)
{
    static_assert(std::is_invocable<Function*, std::decay_t<Args>&...>::value,
                  "the function cannot be called with the bound arguments");
    return new RunnableFunction<Function*, std::decay_t<Args>...>(function,
                                                                  std::forward<Args>(args)...);
}

}  // namespace base

// Tasks on ClassName hold a plain pointer to their object: the object must outlive them.
#define DISABLE_RUNNABLE_METHOD_REFCOUNT(ClassName)          \
    template <>                                              \
    struct base::RunnableMethodTraits<ClassName>             \
    {                                                        \
        static void RetainCallee(ClassName*) {}              \
        static void ReleaseCallee(ClassName*) {}             \
    }
