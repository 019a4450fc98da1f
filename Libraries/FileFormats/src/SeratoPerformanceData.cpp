#include "FileFormats/SeratoPerformanceData.h"

#include <mutex>
#include <stdexcept>

namespace SeratoDB {
namespace {

class RecordingParser : public PerformanceDataParser
{
public:
    void parse(PerformanceData& data, int source, const char* payload, size_t size) override
    {
        data.payloads.emplace_back(source, QByteArray(payload, int(size)));
    }
};

std::mutex s_parserMutex;
std::shared_ptr<PerformanceDataParser> s_parser;

std::shared_ptr<PerformanceDataParser> currentParser()
{
    std::lock_guard<std::mutex> guard(s_parserMutex);
    if (!s_parser) {
        s_parser = std::make_shared<RecordingParser>();
    }
    return s_parser;
}

} // namespace

void setPerformanceDataParser(std::shared_ptr<PerformanceDataParser> parser)
{
    std::lock_guard<std::mutex> guard(s_parserMutex);
    s_parser = std::move(parser);
}

void PerformanceData::parse(int source, const char* payload, size_t size)
{
    if (source < 0 || source > 4) {
        throw std::logic_error("PerformanceData::parse - Unknown Source type");
    }
    currentParser()->parse(*this, source, payload, size);
}

} // namespace SeratoDB
