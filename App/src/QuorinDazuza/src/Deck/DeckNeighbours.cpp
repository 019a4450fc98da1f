#include "Deck/DeckNeighbours.h"

#include <atomic>

namespace deckneighbours {
namespace {
std::atomic<NetworkPathTest> g_networkPathTest { nullptr };
std::atomic<StreamingLookup> g_streamingLookup { nullptr };
} // namespace

void setNetworkPathTest(NetworkPathTest test)
{
    g_networkPathTest.store(test);
}

void setStreamingLookup(StreamingLookup lookup)
{
    g_streamingLookup.store(lookup);
}

bool isNetworkPath(const QString& path)
{
    const NetworkPathTest test = g_networkPathTest.load();
    return test && test(path);
}

QString streamingFilePath(const std::string& uri)
{
    const StreamingLookup lookup = g_streamingLookup.load();
    return lookup ? lookup(uri) : QString();
}

} // namespace deckneighbours
