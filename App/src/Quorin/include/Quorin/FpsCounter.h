#pragma once

#include <QObject>

#include <memory>

namespace Quorin {

// The rate of events over a sliding window, published in events per second for QML. Whoever
// wants a rate calls hit() once per event. One thread (the caller's).
class FpsCounter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)

public:
    explicit FpsCounter(QObject* parent = nullptr);
    ~FpsCounter() override;

    float value() const;
    int timeout() const;
    void setTimeout(int msecs);
    void reset();

public slots:
    // Counts one event that took `msecs` ms; -1 takes the time since the previous hit.
    float hit(int msecs);
    float hit();

signals:
    void valueChanged(float value);

private:
    struct Private;
    void trim();
    void updateRate(double rateBefore);

    std::unique_ptr<Private> d;
};

} // namespace Quorin
