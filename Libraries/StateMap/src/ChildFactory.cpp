#include "StateMap/ChildFactory.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"

#include <algorithm>

namespace {

// A bound on lists that passed the check but never became the value (a later filter refused
// them); older ones than this can no longer arrive.
constexpr size_t kMaxPending = 32;

std::vector<std::string> namesOf(const State& list)
{
    std::vector<std::string> names;
    if (list.type() != StateTypes::ChildList) {
        return names;
    }
    for (const CLTUtils::Child& child : CLTUtils::entries(list)) {
        names.push_back(child.name);
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

void IChildFactory::setOwner(const vyx::refptr<ChildFactory>& owner)
{
    m_owner = owner;
}

ChildFactory::ChildFactory(const vyx::refptr<Property>& property, bool createdFlag)
    : m_property(property)
    , m_createdFlag(createdFlag)
{
    if (property) {
        property->addFilter(this);
    }
}

ChildFactory::~ChildFactory() = default;

bool ChildFactory::inProgress(const State& state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(
        m_inProgress.begin(), m_inProgress.end(), [&](const State& entry) { return entry.equals(state); });
}

void ChildFactory::removeInProgress(const State& state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_inProgress.begin(); it != m_inProgress.end(); ++it) {
        if (it->sharesBytesWith(state) && it->type() == state.type() && it->size() == state.size()) {
            m_inProgress.erase(it);
            return;
        }
    }
}

bool ChildFactory::checkStateOperation(StateChannel::MessageType type, const State& state)
{
    // An operation that the factory's own hooks set off with the very state they are handling.
    if (inProgress(state)) {
        return false;
    }
    if (type != StateChannel::Replace) {
        return true;
    }
    if (!m_property.lock()) {
        return true;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.push_back(state);
    while (m_pending.size() > kMaxPending) {
        m_pending.pop_front();
    }
    return true;
}

void ChildFactory::stateApplied(Property* changed, const State& previous, const State& applied)
{
    vyx::refptr<Property> property = m_property.lock();
    if (!property || property.get() != changed) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto match = std::find_if(m_pending.begin(), m_pending.end(),
            [&](const State& entry) { return entry.sharesBytesWith(applied) || entry.equals(applied); });
        // A value that did not pass this filter's check (a peer's info, a clone) runs no hooks.
        if (match == m_pending.end()) {
            return;
        }
        // Lists checked before this one were refused or overtaken; they will not arrive any more.
        m_pending.erase(m_pending.begin(), match + 1);
        m_inProgress.push_back(applied);
    }
    try {
        const std::vector<std::string> before = namesOf(previous);
        const std::vector<std::string> names = namesOf(applied);
        for (const std::string& name : before) {
            if (!contains(names, name)) {
                destroyChild(name.c_str());
            }
        }
        for (const CLTUtils::Child& child : CLTUtils::entries(applied)) {
            if (!contains(before, child.name)) {
                createChild(child.name.c_str(), child.hasType ? child.type.c_str() : "");
            }
        }
    } catch (...) {
        removeInProgress(applied);
        throw;
    }
    removeInProgress(applied);
}

void ChildFactory::removeFilter()
{
    if (vyx::refptr<Property> property = m_property.lock()) {
        property->removeFilter(this);
    }
}

bool ChildFactory::destroyChild(const char*)
{
    return true;
}

bool ChildFactory::_createChild(const char* name, const char* type)
{
    const State state = createChild(name, type);
    vyx::refptr<Property> property = m_property.lock();
    vyx::refptr<StateMap> map = property ? property->map() : vyx::refptr<StateMap>();
    if (!property || !map || state.type() == -1) {
        return !m_createdFlag;
    }
    vyx::refptr<Property> child = map->getProperty(property->path() + "/" + (name ? name : ""));
    child->replace(state, true);
    return true;
}

DelegatingChildFactory::DelegatingChildFactory(
    const vyx::refptr<Property>& property, bool createdFlag, const vyx::weakptr<IChildFactory>& delegate)
    : ChildFactory(property, createdFlag)
    , m_delegate(delegate)
{ }

State DelegatingChildFactory::createChild(const char* name, const char* type)
{
    if (vyx::refptr<IChildFactory> delegate = m_delegate.lock()) {
        return delegate->createChildState(name, type);
    }
    return State();
}
