#include "Deck/ScratchControlAudioInterface.h"

ScratchReceiver::ScratchReceiver()
    : m_dummy(vyx::make<DummyScratchControlAudioInterface>())
{
    m_current = m_dummy;
}

ScratchReceiver::~ScratchReceiver()
{
    m_dummy.reset();
    m_current.reset();
}

void ScratchReceiver::setControlAudioInterface(ScratchControlAudioInterface* interface)
{
    vyx::refptr<ScratchControlAudioInterface> next(interface);
    m_current.swap(next);
}

void ScratchReceiver::setSpeedMultiplier(const double& multiplier)
{
    m_current->setSpeedMultiplier(multiplier);
}
