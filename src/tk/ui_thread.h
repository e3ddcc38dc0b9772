#pragma once
// Work for the user-interface thread from any other thread. The toolkit may
// only be touched by the thread that owns the interpreter; other threads hand
// it closures through the Tcl event queue.

#include <exception>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "tk/error.h"

namespace vantrel::tk {

class Interp;

class UiThread {
public:
    // Called on the UI thread once the interpreter exists: from now on closures run there.
    static void attach(Interp& interp);
    // The interpreter of the UI thread; only to be used on that thread.
    static Interp& interp();
    // Called on the UI thread when its event loop has ended: queued and later calls fail.
    static void detach();
    static bool is_ui_thread();
    static bool running();
    // How many posted or called closures wait for the UI thread.
    static size_t queued();

    // Attached for its lifetime; keep it beside the interpreter it names and
    // destroy it first, so nothing runs on an interpreter that is gone.
    class Attachment {
    public:
        explicit Attachment(Interp& interp) : interp_(interp) { attach(interp); }
        ~Attachment() { detach_if(interp_); }
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        Interp& interp_;
    };
    // detach(), when the UI thread is still attached to this interpreter.
    static void detach_if(Interp& interp);

    // Queues fn without waiting. False when the loop has ended (fn is dropped).
    // An exception thrown by fn is reported on standard error.
    static bool post(std::function<void()> fn);

    // Runs fn on the UI thread and returns its value or rethrows its exception.
    // On the UI thread itself fn runs at once. Throws LoopEndedError when the
    // loop has ended or ends before fn could run.
    template <class F>
    static auto call(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (is_ui_thread()) return fn();
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        enqueue(
            [promise, f = std::forward<F>(fn)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        f();
                        promise->set_value();
                    } else {
                        promise->set_value(f());
                    }
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            },
            [promise](std::exception_ptr why) { promise->set_exception(why); });
        return result.get();
    }

private:
    static void enqueue(std::function<void()> run, std::function<void(std::exception_ptr)> fail);
};

}  // namespace vantrel::tk
