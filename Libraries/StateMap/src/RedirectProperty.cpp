#include "StateMap/RedirectProperty.h"

#include "StateMap/StateMap.h"

RedirectProperty::RedirectProperty(std::string path, vyx::refptr<TranslatorFactory> factory, vyx::weakptr<StateMap> map)
    : Property(std::move(path), std::move(factory), std::move(map))
{
    m_forwardsTranslator = true;
}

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
    SpinLockGuard guard(m_targetField);
    return m_targetPath ? *m_targetPath : Property::path();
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
            m_targetPath = nullptr;
        }
        old->removeObserver(this);
    } else {
        vyx::refptr<Property> next = map->getProperty(targetPath);
        const std::string* nextPath = &*m_targetPaths.insert(next->path()).first;
        {
            SpinLockGuard field(m_targetField);
            m_target = next;
            m_targetPath = nextPath;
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
