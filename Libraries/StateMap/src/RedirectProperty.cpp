#include "StateMap/RedirectProperty.h"

#include "StateMap/StateMap.h"

RedirectProperty::RedirectProperty(std::string path, vyx::refptr<TranslatorFactory> factory, vyx::weakptr<StateMap> map)
    : Property(std::move(path), std::move(factory), std::move(map))
{ }

RedirectProperty::~RedirectProperty() = default;

vyx::refptr<Property> RedirectProperty::target() const
{
    SpinLockGuard guard(m_targetField);
    return m_target;
}

void RedirectProperty::translatorChanged(Property* property, const vyx::refptr<Translator>&)
{
    vyx::refptr<Property> current = target();
    if (current && current.get() == property) {
        notifyTranslatorChange();
    }
}

void RedirectProperty::stateChanged(Property* property)
{
    vyx::refptr<Property> current = target();
    if (current && current.get() == property) {
        notifyStateChange();
    }
}

const std::string& RedirectProperty::path()
{
    // The target lives at least as long as the property map, which holds it, so its path stays
    // valid for the caller even if the redirect moves on meanwhile.
    vyx::refptr<Property> current = target();
    return current ? current->path() : Property::path();
}

vyx::refptr<Translator> RedirectProperty::translator()
{
    vyx::refptr<Property> current = target();
    return current ? current->translator() : Property::translator();
}

int RedirectProperty::stateType()
{
    vyx::refptr<Property> current = target();
    return current ? current->stateType() : Property::stateType();
}

void RedirectProperty::setupRedirectedProperty(const std::string& targetPath)
{
    vyx::refptr<StateMap> map = this->map();
    if (!map) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_targetLock);
    vyx::refptr<Property> old = target();
    if (targetPath.empty()) {
        if (!old) {
            return;
        }
        {
            SpinLockGuard field(m_targetField);
            m_target.reset();
        }
        old->removeObserver(this);
    } else {
        vyx::refptr<Property> next = map->getProperty(targetPath);
        {
            SpinLockGuard field(m_targetField);
            m_target = next;
        }
        if (next == old) {
            return;
        }
        if (old) {
            old->removeObserver(this);
        }
        next->addObserver(this);
    }
    const vyx::refptr<Translator> current = translator();
    for (const vyx::weakptr<Property::Observer>& entry : observerSnapshot()) {
        if (vyx::refptr<Property::Observer> observer = entry.lock()) {
            observer->translatorChanged(this, current);
            observer->stateChanged(this);
        }
    }
}
