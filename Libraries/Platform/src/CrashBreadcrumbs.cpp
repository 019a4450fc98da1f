#include "Platform/CrashBreadcrumbs.h"

namespace platform {

namespace {

std::mutex g_trailMutex;
std::shared_ptr<CrashBreadcrumbs> g_trail;

} // namespace

std::shared_ptr<CrashBreadcrumbs> crashBreadcrumbs()
{
    std::lock_guard<std::mutex> lock(g_trailMutex);
    return g_trail;
}

void setCrashBreadcrumbs(std::shared_ptr<CrashBreadcrumbs> trail)
{
    std::lock_guard<std::mutex> lock(g_trailMutex);
    g_trail = std::move(trail);
}

void RecordingCrashBreadcrumbs::addBreadcrumb(const CrashBreadcrumb& breadcrumb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_breadcrumbs.push_back(breadcrumb);
}

std::vector<CrashBreadcrumb> RecordingCrashBreadcrumbs::breadcrumbs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_breadcrumbs;
}

void RecordingCrashBreadcrumbs::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_breadcrumbs.clear();
}

} // namespace platform
