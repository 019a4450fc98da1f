#pragma once

#include "StateMap/RedirectProperty.h"
#include "StateMap/StateNode.h"

#include <QString>

class QQmlContext;

// The preferences that exist only on players and consoles, beside the dazuza preferences under
// "/Client/Preferences" (the node's name is empty). Keeps the deck colours in step with the
// player colours of the live profile. Main thread as a rule; no lock.
class EmbeddedPreferencesControl : public RefcountedStateNode
{
public:
    static const QString kLayerViewModeDynamic;
    static const QString kLayerViewMode2Decks;
    static const QString kLayerViewMode4Decks;

    EmbeddedPreferencesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);
    ~EmbeddedPreferencesControl() override;

    void stateChanged(Property* property) override;
    void resetAll();

    static void registerContextProperties(QQmlContext* context);

private:
    vyx::refptr<Property> m_player;
    vyx::refptr<Property> m_screenBrightnessPluggedIn;
    vyx::refptr<Property> m_screenBrightnessBattery;
    vyx::refptr<Property> m_layerB;
    vyx::refptr<Property> m_layerViewMode;
    vyx::refptr<Property> m_coreDumpEnabled;
    vyx::refptr<Property> m_recordAndPlayEnabled;
    vyx::refptr<Property> m_playerColorPairs[4][2];
    vyx::refptr<Property> m_consolePlayerColors[4];
    vyx::refptr<Property> m_deckColors[4];
    vyx::refptr<RedirectProperty> m_playerJogColorA;
    vyx::refptr<RedirectProperty> m_playerJogColorB;
    int m_selectedPlayer = 0;
};
