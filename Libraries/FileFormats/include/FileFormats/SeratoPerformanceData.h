#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The cue, loop and beat-grid analysis another DJ program embeds in tags. Decoding its payloads
// belongs to the import of other programs' libraries; until that parser is installed the tag
// reader hands each payload to a stand-in that only records it.
namespace SeratoDB {

struct Cue
{
    int64_t position = 0;
    int32_t value = 0;
    QString name;
};

struct Loop
{
    int32_t values[4] = {};
    QString name;
};

struct BeatGrid
{
    std::vector<std::array<uint8_t, 8>> entries;
    int32_t first = 0;
    int32_t second = 0;
};

class PerformanceData;

// The payload decoder. Sources: 0 ID3v2 "Serato Markers2" object, 1 base64 with its own
// "Serato Markers2" header, 2 base64 starting with a version, 3 ID3v2 "Serato BeatGrid" object,
// 4 base64 with its own "Serato BeatGrid" header.
class PerformanceDataParser
{
public:
    virtual ~PerformanceDataParser() = default;
    virtual void parse(PerformanceData& data, int source, const char* payload, size_t size) = 0;
};

// Installs the decoder for the whole process; null restores the recording stand-in.
void setPerformanceDataParser(std::shared_ptr<PerformanceDataParser> parser);

class PerformanceData
{
public:
    // Fills the cues and loops (sources 0 to 2) or the beat grid (3, 4) from one payload. Any
    // other source throws std::logic_error.
    void parse(int source, const char* payload, size_t size);

    bool hasBeatGrid() const { return beatGrid.has_value(); }
    bool cuesAndLoopsEmpty() const { return cues.empty() && loops.empty(); }

    std::vector<Cue> cues;
    std::vector<Loop> loops;
    std::optional<BeatGrid> beatGrid;
    // Every payload handed over, with its source, in order (kept by the stand-in).
    std::vector<std::pair<int, QByteArray>> payloads;
};

} // namespace SeratoDB
