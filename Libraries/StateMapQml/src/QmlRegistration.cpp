#include "StateMapQml/QmlRegistration.h"

#include <mutex>

namespace qmlregistration {

namespace {

struct Log
{
    std::mutex lock;
    std::vector<Record> entries;
    QString owner;
};

Log& log()
{
    static Log theLog;
    return theLog;
}

} // namespace

std::vector<Record> records()
{
    std::lock_guard<std::mutex> guard(log().lock);
    return log().entries;
}

void setOwner(const QString& owner)
{
    std::lock_guard<std::mutex> guard(log().lock);
    log().owner = owner;
}

void record(Record entry)
{
    std::lock_guard<std::mutex> guard(log().lock);
    entry.owner = log().owner;
    log().entries.push_back(std::move(entry));
}

} // namespace qmlregistration
