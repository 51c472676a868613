#pragma once
// Routines: behaviour methods written as C++20 coroutines that wait across frames.
//
// A routine may co_await another routine: the inner one runs at once, inside the awaiting
// expression, up to its first wait; while it waits the whole chain waits on it; when it ends the
// awaiting routine goes on in the same frame. The scene keeps only the outermost routine (the
// one started by name): a wait anywhere in the chain is recorded there, and destroying the
// outermost frame destroys every routine it awaits, so stopping it by name ends the whole chain.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace wl {

class Scene;

class Routine {
public:
    enum class Wait { None, Seconds, Frame, Until };
    struct promise_type {
        // Set on the outermost routine only: what the chain waits for and where to resume it.
        Wait wait = Wait::None;
        double remaining = 0;            // seconds left for Wait::Seconds
        std::function<bool()> condition;  // for Wait::Until
        std::coroutine_handle<promise_type> leaf;  // the innermost routine, which made the wait
        Scene* scene = nullptr;

        promise_type* outermost = this;            // this one itself unless it is awaited
        std::coroutine_handle<promise_type> awaiter;  // goes on when this one ends

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { throw; }

        // Called by a wait as its routine suspends.
        promise_type& waitingOn(std::coroutine_handle<promise_type> self) {
            outermost->leaf = self;
            return *outermost;
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    void reset() { if (h_) { h_.destroy(); h_ = {}; } }

    // Resumes the chain where it waits: the innermost routine, or this one before its first wait.
    // An awaited routine that ends hands on to the one awaiting it, and so on up. Done here in a
    // loop rather than by one coroutine resuming the next, so the stack never grows with the
    // number of routines that end in one frame.
    void resume() {
        Handle at = std::exchange(h_.promise().leaf, {});
        if (!at) at = h_;
        at.resume();
        while (at.done() && at != h_) {
            Handle up = at.promise().awaiter;
            at = up;
            up.resume();  // destroys the ended one as its co_await completes
        }
    }

    struct Awaiter;
    friend Awaiter operator co_await(Routine&& r) noexcept;

private:
    Handle h_;
};

// The awaiting routine's frame owns the inner one through this, so destroying the awaiting
// routine destroys the inner one with it.
struct Routine::Awaiter {
    Routine inner;
    bool await_ready() const noexcept { return inner.done(); }
    // Runs the inner routine at once; the awaiting one suspends only if the inner one waits.
    bool await_suspend(Handle outer) {
        auto& p = inner.h_.promise();
        p.awaiter = outer;
        p.outermost = outer.promise().outermost;
        inner.h_.resume();
        return !inner.h_.done();
    }
    void await_resume() const noexcept {}
};
inline Routine::Awaiter operator co_await(Routine&& r) noexcept { return Routine::Awaiter{std::move(r)}; }

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise().waitingOn(h);
        p.wait = Routine::Wait::Seconds;
        p.remaining = seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().waitingOn(h).wait = Routine::Wait::Frame; }
    void await_resume() const noexcept {}
};

// Tested at once, then once per frame until it holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise().waitingOn(h);
        p.wait = Routine::Wait::Until;
        p.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return {seconds}; }
inline WaitFrame nextFrame() { return {}; }
inline WaitUntil until(std::function<bool()> condition) { return {std::move(condition)}; }

}  // namespace wl
