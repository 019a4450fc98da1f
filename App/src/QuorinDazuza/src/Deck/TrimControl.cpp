#include "Deck/TrimControl.h"

#include "StateMap/IntegerTranslator.h"

#include <algorithm>
#include <cmath>

TrimControl::TrimControl(
    vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, float referenceDecibels, int knobFlags)
    : RefcountedStateNode(parent, "Trim", stateMap, false)
    , m_fader(vyx::make<Fader<djfx::TrimCurveProvider>>(std::pow(10.0f, referenceDecibels / 20.0f), 1.0f))
{
    m_knob = registerProperty("Knob", IntegerTranslator::createInitialState(64, 0, 127), knobFlags);
    applyKnob();
}

TrimControl::~TrimControl() = default;

void TrimControl::stateChanged(Property* property)
{
    if (m_knob && property == m_knob.get())
        applyKnob();
}

void TrimControl::applyKnob()
{
    if (auto knob = m_knob->translatorAs<IntegerTranslator>())
        m_fader->setFaderPosition(static_cast<uint8_t>(std::clamp(knob->getUnnormalized(), 0, 127)));
}
