// The tests' one wait: polls a condition until it holds or a generous limit
// passes. Tests assert what happened, never how long it took, so the limit
// only bounds a test that fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace p2ptoolkit::test {

// How long a test waits by default for another thread, process or the event
// loop to bring something about.
inline constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(60);

// Polls `done` until it holds or `limit` passes, and returns `done()`.
// Between polls it calls `step` (for example one turn of an event loop),
// which returns whether it did some work; when it did none, the wait sleeps
// a little, longer the longer nothing happens (up to 16 ms).
template <class Predicate, class Step>
bool eventually(Predicate done, std::chrono::milliseconds limit, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (step()) {
            pause = std::chrono::milliseconds(1);
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
    }
    return true;
}

// Polls `done`, sleeping between polls, until it holds or `limit` passes.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = kGenerousWait) {
    return eventually(done, limit, [] { return false; });
}

}  // namespace p2ptoolkit::test
