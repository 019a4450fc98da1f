#pragma once

#include "StateMap/Property.h"

#include <QObject>
#include <QTimer>

// A SimpleFilter that returns to a preset answer when its timer runs out: the user sets the
// answer (false blocks), the reset value (true lets changes pass again), registers the filter
// with the property and starts the timer. The timer fires on the filter's thread.
class TimedSimpleFilter : public QObject, public SimpleFilter
{
    Q_OBJECT
public:
    TimedSimpleFilter();
    ~TimedSimpleFilter() override;

    QTimer& timer() { return m_timer; }
    bool resetValue() const { return m_resetValue; }
    void setResetValue(bool value) { m_resetValue = value; }

public slots:
    void delayedReset();

signals:
    void reset();

private:
    QTimer m_timer;
    bool m_resetValue = true;
};
