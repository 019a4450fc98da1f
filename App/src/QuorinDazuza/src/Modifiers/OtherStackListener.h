#pragma once

#include "Modifiers/Events.h"

#include <vector>

// Mixin of the objects that hear another deck's events (decks holding the same track).
class OtherStackListener
{
public:
    OtherStackListener(EventManager& ownEventManager, unsigned numberOfDecks);
    virtual ~OtherStackListener();

    virtual void registerAudioCallbackToOtherStacks(EventManager&) { }
    virtual void unregisterAudioCallbackToOtherStacks(EventManager&) { }
    virtual void registerIdleCallbackToOtherStacks(EventManager&) { }
    virtual void unregisterIdleCallbackFromOtherStacks(EventManager&) { }

    // Idle thread.
    void registerToOtherStack(EventManager& other);
    void unregisterFromOtherStack(EventManager& other);

    bool isLocalStack(const StackEvents::DeckIndexAspect& aspect) const;
    bool isListeningToOtherStack(const StackEvents::DeckIndexAspect& aspect) const;
    int deckIndex() const { return m_deckIndex; }

    void startListeningToOtherDeck(StackEvents::StartListeningToOtherDeck* event);
    void stopListeningToOtherDeck(StackEvents::StopListeningToOtherDeck* event);
    void setDeckIndex(StackEvents::SetDeckIndex* event);

protected:
    EventManager& m_ownEventManager;

private:
    // Deck indices come from events: one outside the deck count is ignored.
    std::vector<bool> m_listenedDecks;
    int m_deckIndex = -1;
};
