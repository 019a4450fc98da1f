#include "QuorinDazuza/SyncInfo.h"

#include "QuorinDazuza/SyncGroup.h"

#include <QLoggingCategory>
#include <QString>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace vyx {

SyncInfo::~SyncInfo() = default;

void SyncInfo::setCurrentBeat(const double& beat)
{
    _currentBeat = beat;
    if (std::isnan(beat) || std::fabs(beat) > std::numeric_limits<double>::max()) {
        _currentBeat = 0.0;
        qCritical() << "!!! _currentBeat is broken !!! ";
        throw std::runtime_error(QStringLiteral("beatphase broken: %1").arg(beat, 0, 'g').toStdString());
    }
    updateBeatPhase();
}

void SyncInfo::updateBeatPhase()
{
    const double barLength = (m_signatureNominator / m_signatureDenominator) * 4.0;
    double phase = std::fmod(_currentBeat, barLength);
    if (phase < 0.0) {
        phase += barLength;
    }
    _beatphase = phase;
    if (!std::isfinite(phase)) {
        _beatphase = 0.0;
        qCritical() << "!!! _beatphase is broken !!! currentBeat is: " << _currentBeat;
    }
}

Syncable::Syncable() = default;
Syncable::~Syncable() = default;

void Syncable::setParentGroup(std::weak_ptr<SyncGroup> group)
{
    const int next = 1 - m_parentIndex.load();
    while (m_parentReaders.load() != 0) {
        std::this_thread::yield();
    }
    m_parent[next] = std::move(group);
    m_parentIndex.store(next);
}

std::shared_ptr<SyncGroup> Syncable::parentGroup() const
{
    m_parentReaders.fetch_add(1);
    std::shared_ptr<SyncGroup> group = m_parent[m_parentIndex.load()].lock();
    m_parentReaders.fetch_sub(1);
    return group;
}

void Syncable::requestPhaseResetTo(const double& beat)
{
    if (std::shared_ptr<SyncGroup> group = parentGroup()) {
        group->requestPhaseResetTo(beat);
    }
}

} // namespace vyx
