#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// The breadcrumb trail of the crash-reporting kit: the last messages before a crash, sent along
// with its report. Crash reporting installs its trail once it has started; until then there is
// none. On a desktop a recording trail stands in for the kit.
namespace platform {

struct CrashBreadcrumb
{
    QString level; // "debug", "info", "warning", "error" or "fatal"
    QString category; // the logging category, empty for none
    QString message;
};

class CrashBreadcrumbs
{
public:
    virtual ~CrashBreadcrumbs() = default;
    // Any thread.
    virtual void addBreadcrumb(const CrashBreadcrumb& breadcrumb) = 0;
};

// The trail of the started crash reporting, or null before it has started. Any thread.
std::shared_ptr<CrashBreadcrumbs> crashBreadcrumbs();
// Called by the crash-reporting start-up; null again when crash reporting shuts down.
void setCrashBreadcrumbs(std::shared_ptr<CrashBreadcrumbs> trail);

// Keeps every breadcrumb in memory.
class RecordingCrashBreadcrumbs : public CrashBreadcrumbs
{
public:
    void addBreadcrumb(const CrashBreadcrumb& breadcrumb) override;
    std::vector<CrashBreadcrumb> breadcrumbs() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<CrashBreadcrumb> m_breadcrumbs;
};

} // namespace platform
