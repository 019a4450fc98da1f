#pragma once

#include "StateMap/Property.h"

#include <mutex>
#include <set>
#include <string>

// A property registered at a path of its own that stands for another property, the target,
// chosen at run time. Clients read the target's value, type and path through it and are told
// about the target's changes; its own change operations act on its own translator.
class RedirectProperty : public Property::Observer, public Property
{
public:
    RedirectProperty(std::string path, vyx::refptr<TranslatorFactory> factory, vyx::weakptr<StateMap> map);
    ~RedirectProperty() override;

    void translatorChanged(Property* property, const vyx::refptr<Translator>& translator) override;
    void stateChanged(Property* property) override;

    // Valid for as long as the redirect lives, whatever becomes of the target meanwhile.
    const std::string& path() override;
    vyx::refptr<Translator> translator() override;
    int stateType() override;

    const std::string& realPath() { return Property::path(); }
    // Points the redirect at the property at `targetPath`, or at nothing for an empty path.
    void setupRedirectedProperty(const std::string& targetPath);
    vyx::refptr<Property> target() const;

private:
    vyx::refptr<Property> m_target;
    // The paths of every target so far. A caller may hold the reference `path` gave while the
    // target is retargeted away from and removed from the map, which frees it; the copy here
    // stays. Only `setupRedirectedProperty` adds to it; nothing is ever erased.
    std::set<std::string> m_targetPaths;
    const std::string* m_targetPath = nullptr;
    mutable SpinLock m_targetField;
    std::recursive_mutex m_targetLock;
};
