#include "StateMapQml/PropertyBlock.h"

PropertyBlock::PropertyBlock(vyx::refptr<StateMap> map, std::string path)
    : m_map(std::move(map))
    , m_path(std::move(path))
{ }

PropertyBlock::~PropertyBlock()
{
    removeAllProperties();
    m_map.reset();
}

void PropertyBlock::addProperty(const QString& name, const State& state)
{
    const vyx::refptr<Property> property = m_map->getProperty(m_path + name.toStdString());
    property->replace(state, true);
    // A property lists an observer once, however often it is added.
    property->addObserver(this);
    m_properties.insert(name, property);
}

vyx::refptr<Translator> PropertyBlock::translatorOf(const QString& name) const
{
    const auto found = m_properties.constFind(name);
    return found == m_properties.constEnd() ? vyx::refptr<Translator>() : found.value()->translator();
}

std::string PropertyBlock::pathOf(const QString& name) const
{
    const auto found = m_properties.constFind(name);
    return found == m_properties.constEnd() ? std::string() : found.value()->path();
}

void PropertyBlock::removeAllProperties()
{
    for (const vyx::refptr<Property>& property : qAsConst(m_properties)) {
        property->removeObserver(this);
        m_map->removeProperty(property->path());
    }
    m_properties.clear();
}

void PropertyBlock::stateChanged(Property*)
{
    emit changed();
}
