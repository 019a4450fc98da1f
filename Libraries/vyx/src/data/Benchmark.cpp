#include "vyx/Benchmark.h"

#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>

namespace vyxUtils {

Benchmark::Benchmark(std::vector<double> samples)
    : m_samples(std::move(samples))
{
    std::sort(m_samples.begin(), m_samples.end());
}

double Benchmark::minimum() const
{
    return m_samples.empty() ? 0.0 : m_samples.front();
}

double Benchmark::maximum() const
{
    return m_samples.empty() ? 0.0 : m_samples.back();
}

double Benchmark::median() const
{
    return m_samples.empty() ? 0.0 : m_samples[m_samples.size() / 2];
}

double Benchmark::average() const
{
    if (m_samples.empty())
        return 0.0;
    return std::accumulate(m_samples.begin(), m_samples.end(), 0.0) / double(m_samples.size());
}

double Benchmark::percentile(unsigned percentage) const
{
    const std::size_t count = m_samples.size();
    const std::size_t position = (count * percentage) / 100 - 1;
    return position < count ? m_samples[position] : 0.0;
}

std::string Benchmark::toString() const
{
    std::ostringstream line;
    line << std::fixed << std::setprecision(2) << "min: " << minimum() << " | 1%: " << percentile(1)
         << " | 5%: " << percentile(5) << " | med: " << median() << " | avr: " << average()
         << " | avr/med: " << average() / median() << " | 95%: " << percentile(95) << " | 99%: " << percentile(99)
         << " | max: " << maximum();
    return line.str();
}

} // namespace vyxUtils
