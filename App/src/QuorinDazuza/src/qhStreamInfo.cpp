#include "QuorinDazuza/qhStreamInfo.h"

#include <cmath>
#include <limits>
#include <stdexcept>

qhStreamInfo::qhStreamInfo()
    : vyx::CInterfaceComponent(0)
{ }

qhStreamInfo::~qhStreamInfo()
{
    delete[] m_beatMarkers;
    delete[] m_beatWeights;
}

bool qhStreamInfo::setTempo(double beatsPerMinute)
{
    // `!=` is true when either side is NaN, which must count as a change.
    const bool changed = beatsPerMinute != m_beatsPerMinute;
    m_beatsPerMinute = beatsPerMinute;
    const double rate = static_cast<double>(getSampleRate());
    m_beatsPerFrame = beatsPerMinute / (rate * 60.0);
    m_framesPerBeat = m_beatsPerFrame > 0.0 ? 1.0 / m_beatsPerFrame : std::numeric_limits<double>::infinity();
    return changed;
}

void qhStreamInfo::updateCurrentBeat(int frames)
{
    m_currentBeat = std::fma(m_beatsPerFrame, static_cast<double>(frames), m_currentBeat);
    updateBeatPhase();
}

void qhStreamInfo::setSampleRate(const float& rate)
{
    m_sampleRate = rate;
    setTempo(m_beatsPerMinute);
}

void qhStreamInfo::setCurrentBeat(const double& beat)
{
    m_currentBeat = beat;
    updateBeatPhase();
}

void qhStreamInfo::setBeatsPerBar(const double& beats)
{
    if (beats <= 0.0) {
        throw std::runtime_error("Bad Value!");
    }
    m_beatsPerBar = beats;
}

void qhStreamInfo::updateBeatPhase()
{
    const double barLength = (m_signatureNominator / m_signatureDenominator) * 4.0;
    m_beatPhase = std::fmod(m_currentBeat, barLength);
}
