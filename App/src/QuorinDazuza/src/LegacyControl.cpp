#include "QuorinDazuza/LegacyControl.h"

#include "Quorin/Configuration.h"
#include "StateMap/RedirectProperty.h"

LegacyControl::LegacyControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "", stateMap)
{
    const unsigned int decks = Configuration::numberOfDecks(stateMap.get());
    for (unsigned int n = 1; n <= decks; ++n) {
        addRedirectedProperty(QStringLiteral("/Dazuza/Deck%1/Track/CurrentBPM").arg(n),
            QStringLiteral("/Dazuza/Deck%1/CurrentBPM").arg(n));
    }
}

void LegacyControl::addRedirectedProperty(const QString& legacyPath, const QString& targetPath)
{
    const std::string legacy = legacyPath.toUtf8().toStdString();
    const std::string target = targetPath.toUtf8().toStdString();
    if (vyx::refptr<RedirectProperty> redirect = stateMap()->getRedirectProperty(legacy)) {
        redirect->setupRedirectedProperty(target);
    }
}

void LegacyControl::stateChanged(Property*) { }
