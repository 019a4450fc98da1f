#pragma once

#include "StateMap/Property.h"

#include <map>
#include <string>
#include <vector>

// Snapshots the values of a fixed set of properties and later puts back those that changed,
// through the normal replace path. Used on the thread that owns the properties.
class StatePreserver
{
public:
    explicit StatePreserver(std::vector<vyx::refptr<Property>> properties);

    void store();
    void storeState(Property* property);
    void restore() const;
    // Throws std::out_of_range ("map::at") for a property with a translator that was never
    // stored.
    void restoreState(Property* property) const;

private:
    std::vector<vyx::refptr<Property>> m_properties;
    std::map<std::string, State> m_saved;
};
