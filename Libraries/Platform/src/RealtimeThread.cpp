#include "Platform/RealtimeThread.h"

#include <atomic>

namespace platform::realtime {
namespace {
thread_local bool t_marked = false;
thread_local int t_allowDepth = 0;
std::atomic<ViolationHandler> g_handler{nullptr};
} // namespace

void markCurrentThread(bool realtime) { t_marked = realtime; }

bool isCurrentThreadMarked() { return t_marked; }

ScopedMark::ScopedMark(bool realtime) : m_previous(t_marked) { t_marked = realtime; }

ScopedMark::~ScopedMark() { t_marked = m_previous; }

ScopedAllow::ScopedAllow() { ++t_allowDepth; }

ScopedAllow::~ScopedAllow() { --t_allowDepth; }

bool isCurrentThreadRestricted() { return t_marked && t_allowDepth == 0; }

void noteForbiddenCall(const char* what)
{
    if (!isCurrentThreadRestricted()) {
        return;
    }
    if (ViolationHandler handler = g_handler.load(std::memory_order_acquire)) {
        handler(what);
    }
}

void setViolationHandler(ViolationHandler handler) { g_handler.store(handler, std::memory_order_release); }

} // namespace platform::realtime
