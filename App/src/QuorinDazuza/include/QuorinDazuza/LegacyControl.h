#pragma once

#include "StateMap/StateNode.h"

#include <QString>

// Keeps legacy property paths of older mappings, skins and peers working by redirecting them to
// where the values live now. Its name is empty, so it adds no path segment; after construction
// the property tree does the redirecting and the node holds nothing of its own.
class LegacyControl : public RefcountedStateNode
{
public:
    LegacyControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);

    void addRedirectedProperty(const QString& legacyPath, const QString& targetPath);
    void stateChanged(Property* property) override;
};
