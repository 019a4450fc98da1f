#include "Mixer/VolumeControl.h"

#include "StateMap/IntegerTranslator.h"

#include <algorithm>

VolumeControl<djfx::ChannelFaderCurveProvider>::VolumeControl(
    vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, int initialLevel, float levelFactor)
    : RefcountedStateNode(parent, "Volume", stateMap, false)
    , m_fader(vyx::make<Fader<djfx::ChannelFaderCurveProvider>>(1.0f, levelFactor))
{
    m_level = registerProperty(
        "Level", IntegerTranslator::createInitialState(initialLevel, 0, 127), Observe | UserAssignableAsInput);
    applyLevel();
}

VolumeControl<djfx::ChannelFaderCurveProvider>::~VolumeControl() = default;

void VolumeControl<djfx::ChannelFaderCurveProvider>::stateChanged(Property* property)
{
    if (!m_level || property != m_level.get())
        return;
    if (auto controller = vyx::dynamic_pointer_cast<ExternalControllerTranslator>(property->translator())) {
        if (controller->lastChangeType() > 4)
            return;
    }
    applyLevel();
}

void VolumeControl<djfx::ChannelFaderCurveProvider>::applyLevel()
{
    auto level = m_level->translatorAs<IntegerTranslator>();
    if (!level)
        return;
    // The bottom two positions are both silence.
    const int value = std::clamp(level->getUnnormalized(), 0, 127);
    m_fader->setFaderPosition(static_cast<uint8_t>(value <= 1 ? 0 : value));
}

void VolumeControl<djfx::ChannelFaderCurveProvider>::resetNode()
{
    if (auto level = m_level->translatorAs<IntegerTranslator>())
        level->setValueToDefault();
    StateNode::resetNode();
}
