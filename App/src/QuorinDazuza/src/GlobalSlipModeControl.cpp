#include "QuorinDazuza/GlobalSlipModeControl.h"

#include "StateMap/StateMap.h"
#include "StateMap/TwoStateTranslator.h"

#include <QString>

GlobalSlipModeControl::GlobalSlipModeControl(
    RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, unsigned deckCount)
    : RefcountedStateNode(parent, "GlobalSlipMode", stateMap, false)
{
    m_deckSlipModes.reserve(deckCount);
    for (unsigned i = 1; i <= deckCount; ++i) {
        const QString path = QStringLiteral("/Dazuza/Deck%1/Track/SlipMode").arg(i);
        m_deckSlipModes.push_back(stateMap->getProperty(path.toUtf8().toStdString()));
    }
    bool smart = false;
    if (auto scratchMode
        = stateMap->getProperty("/Client/Preferences/DefaultScratchMode")->translatorAs<TwoStateTranslator>()) {
        smart = scratchMode->state();
    }
    // Held only after registration: the registration's own notification pushes nothing to the decks.
    m_enabled = registerProperty(
        "Enabled", TwoStateTranslator::createInitialState(smart, smart, "Off", "On", false), Observe | Persistent);
}

GlobalSlipModeControl::~GlobalSlipModeControl() = default;

void GlobalSlipModeControl::stateChanged(Property* property)
{
    if (m_enabled && property == m_enabled.get()) {
        onEnabledChanged();
    }
}

void GlobalSlipModeControl::onEnabledChanged()
{
    vyx::refptr<TwoStateTranslator> enabled = m_enabled->translatorAs<TwoStateTranslator>();
    if (!enabled) {
        return;
    }
    const bool on = enabled->state();
    for (const vyx::refptr<Property>& deck : m_deckSlipModes) {
        if (vyx::refptr<TwoStateTranslator> slip = deck->translatorAs<TwoStateTranslator>()) {
            slip->toggle(on);
        }
    }
}
