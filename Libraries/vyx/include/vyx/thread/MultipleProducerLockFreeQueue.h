#pragma once

#include <atomic>
#include <utility>

namespace vyx::thread {

// An unbounded queue that any number of threads push to without a lock and one thread at a time
// drains. A push allocates one node and compare-and-swaps it onto the head; a drain takes the
// whole chain with one exchange and hands the values over oldest first. Values pushed while a
// drain runs (including by the values being handled) wait for the next drain.
template<class T> class MultipleProducerLockFreeQueue
{
public:
    MultipleProducerLockFreeQueue() = default;
    MultipleProducerLockFreeQueue(const MultipleProducerLockFreeQueue&) = delete;
    MultipleProducerLockFreeQueue& operator=(const MultipleProducerLockFreeQueue&) = delete;

    // Destroys the values still queued without handling them.
    ~MultipleProducerLockFreeQueue() { clear(); }

    // Any thread; allocates one node on the calling thread, never blocks.
    void push(T value) { pushNode(new Node { std::move(value), nullptr }); }

    // The consuming thread only. Calls `handle` with each value that was queued when the drain
    // started, oldest first, and frees its node. Returns the number handled.
    template<class Handler> unsigned consumeAll(Handler&& handle)
    {
        Node* oldest = takeOldestFirst();
        // A value that throws ends the drain; the values after it are destroyed unhandled.
        struct Rest
        {
            Node* node;
            ~Rest()
            {
                while (node) {
                    Node* next = node->previous;
                    delete node;
                    node = next;
                }
            }
        } rest { oldest };
        unsigned handled = 0;
        while (rest.node) {
            Node* current = rest.node;
            handle(current->value);
            rest.node = current->previous;
            delete current;
            ++handled;
        }
        return handled;
    }

    // As consumeAll, but neither destroys the handled values nor frees their nodes: each node is
    // moved onto `retired` (no allocation), whose owner empties it later with clear() on a thread
    // where freeing is allowed. For a real-time consumer.
    template<class Handler> unsigned consumeAllRetiring(Handler&& handle, MultipleProducerLockFreeQueue& retired)
    {
        Node* oldest = takeOldestFirst();
        // A value that throws ends the drain; it and the values after it are retired unhandled.
        struct Rest
        {
            Node* node;
            MultipleProducerLockFreeQueue& retired;
            ~Rest()
            {
                while (node) {
                    Node* next = node->previous;
                    retired.pushNode(node);
                    node = next;
                }
            }
        } rest { oldest, retired };
        unsigned handled = 0;
        while (rest.node) {
            Node* current = rest.node;
            handle(current->value);
            rest.node = current->previous;
            retired.pushNode(current);
            ++handled;
        }
        return handled;
    }

    // Destroys every queued value without handling it. The consuming thread only.
    void clear()
    {
        Node* node = m_head.exchange(nullptr);
        while (node) {
            Node* previous = node->previous;
            delete node;
            node = previous;
        }
    }

    // A hint only: another thread may push at any time.
    bool empty() const { return m_head.load() == nullptr; }

private:
    struct Node
    {
        T value;
        Node* previous;
    };

    // Detaches the whole chain and reverses it, oldest first.
    Node* takeOldestFirst()
    {
        Node* node = m_head.exchange(nullptr);
        Node* oldest = nullptr;
        while (node) {
            Node* previous = node->previous;
            node->previous = oldest;
            oldest = node;
            node = previous;
        }
        return oldest;
    }

    void pushNode(Node* node)
    {
        Node* head = m_head.load();
        do {
            node->previous = head;
        } while (!m_head.compare_exchange_weak(head, node));
    }

    std::atomic<Node*> m_head { nullptr };
};

} // namespace vyx::thread
