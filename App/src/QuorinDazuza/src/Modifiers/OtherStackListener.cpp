#include "Modifiers/OtherStackListener.h"

OtherStackListener::OtherStackListener(EventManager& ownEventManager, unsigned numberOfDecks)
    : m_ownEventManager(ownEventManager)
    , m_listenedDecks(numberOfDecks, false)
{
    m_ownEventManager.registerListener(this, &OtherStackListener::startListeningToOtherDeck, true);
    m_ownEventManager.registerListener(this, &OtherStackListener::stopListeningToOtherDeck, true);
    m_ownEventManager.registerListener(this, &OtherStackListener::setDeckIndex, true);
}

OtherStackListener::~OtherStackListener()
{
    m_ownEventManager.unregisterListener(this, &OtherStackListener::startListeningToOtherDeck, true);
    m_ownEventManager.unregisterListener(this, &OtherStackListener::stopListeningToOtherDeck, true);
    m_ownEventManager.unregisterListener(this, &OtherStackListener::setDeckIndex, true);
}

void OtherStackListener::registerToOtherStack(EventManager& other)
{
    registerAudioCallbackToOtherStacks(other);
    registerIdleCallbackToOtherStacks(other);
}

void OtherStackListener::unregisterFromOtherStack(EventManager& other)
{
    unregisterAudioCallbackToOtherStacks(other);
    unregisterIdleCallbackFromOtherStacks(other);
}

bool OtherStackListener::isLocalStack(const StackEvents::DeckIndexAspect& aspect) const
{
    return static_cast<int>(aspect.value) == m_deckIndex;
}

bool OtherStackListener::isListeningToOtherStack(const StackEvents::DeckIndexAspect& aspect) const
{
    return aspect.value < m_listenedDecks.size() && m_listenedDecks[aspect.value];
}

void OtherStackListener::startListeningToOtherDeck(StackEvents::StartListeningToOtherDeck* event)
{
    if (event->value < m_listenedDecks.size())
        m_listenedDecks[event->value] = true;
}

void OtherStackListener::stopListeningToOtherDeck(StackEvents::StopListeningToOtherDeck* event)
{
    if (event->value < m_listenedDecks.size())
        m_listenedDecks[event->value] = false;
}

void OtherStackListener::setDeckIndex(StackEvents::SetDeckIndex* event)
{
    m_deckIndex = static_cast<int>(event->value);
}
