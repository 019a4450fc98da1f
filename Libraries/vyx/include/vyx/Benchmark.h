#pragma once

#include <string>
#include <vector>

namespace vyxUtils {

// Timing statistics over a set of samples; an empty set gives 0 everywhere.
class Benchmark
{
public:
    explicit Benchmark(std::vector<double> samples);

    double numberOfSamples() const { return double(m_samples.size()); }
    const std::vector<double>& samples() const { return m_samples; }
    double minimum() const;
    double maximum() const;
    // The upper middle sample of an even count.
    double median() const;
    double average() const;
    // The sample at (count * p) / 100 - 1; 0 when that is not a position of the samples.
    double percentile(unsigned percentage) const;
    std::string toString() const;

private:
    std::vector<double> m_samples;
};

} // namespace vyxUtils
