#include "StateMap/TimedSimpleFilter.h"

TimedSimpleFilter::TimedSimpleFilter()
    : SimpleFilter(true)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TimedSimpleFilter::delayedReset);
}

TimedSimpleFilter::~TimedSimpleFilter() = default;

void TimedSimpleFilter::delayedReset()
{
    setAnswer(m_resetValue);
    emit reset();
}
