#include "StateMap/StatePreserver.h"

StatePreserver::StatePreserver(std::vector<vyx::refptr<Property>> properties)
    : m_properties(std::move(properties))
{ }

void StatePreserver::store()
{
    for (const vyx::refptr<Property>& property : m_properties) {
        storeState(property.get());
    }
}

void StatePreserver::storeState(Property* property)
{
    if (!property) {
        return;
    }
    // The saved copy shares the property's bytes: a published state never changes.
    m_saved[property->path()] = property->state();
}

void StatePreserver::restore() const
{
    for (const vyx::refptr<Property>& property : m_properties) {
        restoreState(property.get());
    }
}

void StatePreserver::restoreState(Property* property) const
{
    if (!property) {
        return;
    }
    vyx::refptr<Translator> translator = property->translator();
    if (!translator) {
        return;
    }
    const State& saved = m_saved.at(property->path());
    if (!saved.equals(property->state())) {
        translator->sendStateReplace(saved);
    }
}
