#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <thread>

namespace vyxtest {

// Polls `done` until it holds or the deadline passes; delivers the main thread's posted events
// meanwhile when asked to (deleteLater and queued calls need them).
template<class Predicate>
bool waitFor(Predicate done, bool processEvents = false, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (processEvents) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace vyxtest
