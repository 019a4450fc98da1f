#include "Quorin/FpsCounter.h"

#include <QElapsedTimer>

#include <cmath>
#include <deque>

namespace Quorin {

struct FpsCounter::Private
{
    struct Sample
    {
        qint64 frames;
        int msecs;
    };

    int timeout = 0;
    std::deque<Sample> samples;
    qint64 frames = 0;
    int totalMsecs = 0;
    double rate = 0.0; // frames per millisecond
    QElapsedTimer stopwatch;
};

FpsCounter::FpsCounter(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->stopwatch.start();
    setTimeout(1000);
}

FpsCounter::~FpsCounter() = default;

float FpsCounter::value() const
{
    return static_cast<float>(d->rate * 1000.0);
}

int FpsCounter::timeout() const
{
    return d->timeout;
}

void FpsCounter::trim()
{
    while (d->totalMsecs > d->timeout && d->samples.size() > 1) {
        const Private::Sample oldest = d->samples.front();
        d->samples.pop_front();
        d->frames -= oldest.frames;
        d->totalMsecs -= oldest.msecs;
    }
}

void FpsCounter::updateRate(double rateBefore)
{
    d->rate = d->totalMsecs == 0 ? 0.0 : static_cast<double>(d->frames) / d->totalMsecs;
    // Compared with the whole-number part of the old rate, so slow rates (below one event per
    // millisecond) notify on every change that leaves them above zero.
    if (d->rate != std::trunc(rateBefore)) {
        emit valueChanged(value());
    }
}

void FpsCounter::setTimeout(int msecs)
{
    if (msecs == d->timeout) {
        return;
    }
    d->timeout = msecs;
    if (!d->samples.empty()) {
        const double before = d->rate;
        trim();
        updateRate(before);
    }
}

void FpsCounter::reset()
{
    const double before = d->rate;
    d->stopwatch.restart();
    d->samples.clear();
    d->frames = 0;
    d->totalMsecs = 0;
    updateRate(before);
}

float FpsCounter::hit(int msecs)
{
    if (msecs == -1) {
        msecs = static_cast<int>(d->stopwatch.restart());
    }
    if (msecs < 0) {
        return value();
    }
    const double before = d->rate;
    d->frames += 1;
    d->totalMsecs += msecs;
    d->samples.push_back({ 1, msecs });
    trim();
    updateRate(before);
    return value();
}

float FpsCounter::hit()
{
    return hit(-1);
}

} // namespace Quorin
