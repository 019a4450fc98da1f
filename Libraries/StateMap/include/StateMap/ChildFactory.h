#pragma once

#include "StateMap/Property.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class ChildFactory;

// The interface to which a child factory can hand the making of a new child's initial state.
class IChildFactory : public virtual vyx::Irefcounted
{
public:
    ~IChildFactory() override = default;
    // The initial state of the child `name` (type text empty when the entry has none), or the
    // empty state when there is none.
    virtual State createChildState(const char* name, const char* type) = 0;
    // Told when a child has been given its state, and when one has been dropped.
    virtual void childCreated(const char* name) = 0;
    virtual void childDestroyed(const char* name) = 0;

    void setOwner(const vyx::refptr<ChildFactory>& owner);

private:
    vyx::refptr<ChildFactory> m_owner;
};

// Turns a child-list property (type 6) into real nodes: it watches every replace of the list and,
// once the new list has become the property's value, calls `destroyChild` for each name that went
// away and `createChild` for each new one. As a filter it sees which replace brought a list and
// refuses an operation that its own hooks set off with the same state; the hooks run when the
// property has applied the list (a later filter may still refuse it), on the changing thread,
// for every list that becomes the value, also while a state file is restored or loaded.
class ChildFactory : public Property::Filter
{
public:
    // Registers itself with `property`. `createdFlag` is what `_createChild` answers negated when
    // it cannot make a child.
    ChildFactory(const vyx::refptr<Property>& property, bool createdFlag);
    ~ChildFactory() override;

    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;
    bool wantsAppliedStates() const override { return true; }
    void stateApplied(Property* property, const State& previous, const State& applied) override;

    virtual void removeFilter();
    // The initial state of the new child, or the empty state for none.
    virtual State createChild(const char* name, const char* type) = 0;
    // Drops the child; the answer is not used by the list.
    virtual bool destroyChild(const char* name);

    // Creates the child and gives the property at "<list path>/<name>" its initial state.
    bool _createChild(const char* name, const char* type);

    vyx::refptr<Property> watchedProperty() const { return m_property.lock(); }

private:
    bool inProgress(const State& state);
    void removeInProgress(const State& state);

    vyx::weakptr<Property> m_property;
    bool m_createdFlag;
    std::mutex m_lock;
    std::vector<State> m_inProgress;
    // Lists that passed the check and have not yet arrived as the property's value.
    std::deque<State> m_pending;
};

// A child factory that asks a delegate for each new child's state, as long as the delegate lives.
class DelegatingChildFactory : public ChildFactory
{
public:
    DelegatingChildFactory(
        const vyx::refptr<Property>& property, bool createdFlag, const vyx::weakptr<IChildFactory>& delegate);

    State createChild(const char* name, const char* type) override;

private:
    vyx::weakptr<IChildFactory> m_delegate;
};
