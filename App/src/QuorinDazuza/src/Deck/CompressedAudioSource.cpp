#include "Deck/CompressedAudioSource.h"

CompressedAudioSource::CompressedAudioSource(std::unique_ptr<vyxAudioFormatReader> reader)
    : m_reader(std::move(reader))
{
}

CompressedAudioSource::~CompressedAudioSource()
{
    {
        std::lock_guard<std::mutex> lock(m_clonesMutex);
        m_clones.clear();
    }
    m_reader.reset();
}

unsigned CompressedAudioSource::read(float** destination, unsigned numChannels, int64_t start, unsigned count)
{
    vyxAudioFormatReader* clone = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_clonesMutex);
        const pthread_t self = pthread_self();
        auto entry = m_clones.find(self);
        if (entry == m_clones.end()) {
            entry = m_clones.emplace(self, m_reader ? m_reader->clone() : nullptr).first;
        }
        clone = entry->second.get();
    }
    if (numChannels != 2 || !clone) {
        return 0;
    }
    return clone->getFramesAsStereo(destination[0], destination[1], start, count);
}

int64_t CompressedAudioSource::numFrames()
{
    return m_reader ? m_reader->numFrames() : 0;
}

void CompressedAudioSource::close()
{
    std::lock_guard<std::mutex> lock(m_clonesMutex);
    if (m_reader) {
        m_reader->close();
    }
    for (auto& entry : m_clones) {
        if (entry.second) {
            entry.second->close();
        }
    }
}

int64_t CompressedAudioSource::startFrame() const
{
    return m_reader ? m_reader->startPosition() : 0;
}
