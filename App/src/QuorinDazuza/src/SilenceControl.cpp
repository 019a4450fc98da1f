#include "QuorinDazuza/SilenceControl.h"

#include "Quorin/Configuration.h"

#include "StateMap/StateMap.h"
#include "StateMap/TwoStateTranslator.h"

#include <cmath>
#include <string>

SilenceControl::SilenceControl(StateMap* stateMap)
{
    const unsigned decks = Configuration::numberOfDecks(stateMap);
    m_silentProperty = stateMap->getProperty("/Dazuza/Silent");
    // The dazuza's own two-states read "Yes" for false and "No" for true.
    m_silentProperty->replace(TwoStateTranslator::createInitialState(true, true, "Yes", "No", false), true);
    for (unsigned n = 1; n <= decks; ++n) {
        vyx::refptr<Property> playState = stateMap->getProperty("/Dazuza/Deck" + std::to_string(n) + "/PlayState");
        m_playStates.push_back(playState);
        playState->addObserver(this);
    }
}

SilenceControl::~SilenceControl() = default;

void SilenceControl::stateChanged(Property*)
{
    bool blocked = false;
    for (const vyx::refptr<Property>& playState : m_playStates) {
        vyx::refptr<TwoStateTranslator> translator = playState->translatorAs<TwoStateTranslator>();
        if (translator && translator->state()) {
            blocked = true;
            break;
        }
    }
    m_blocked.store(blocked);
}

void SilenceControl::audio(float** buffers, int frames)
{
    if (m_blocked.load()) {
        m_silent.store(false);
        return;
    }
    constexpr float kThreshold = 0.001f;
    bool silent = true;
    for (int j = 0; j < frames; ++j) {
        if (std::fabs(buffers[0][j]) > kThreshold) {
            silent = false;
            break;
        }
    }
    m_silent.store(silent);
}

void SilenceControl::idle()
{
    vyx::refptr<TwoStateTranslator> translator = m_silentProperty->translatorAs<TwoStateTranslator>();
    const bool silent = m_silent.load();
    if (translator && translator->state() != silent) {
        translator->toggle(silent);
    }
}
