#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Reports load time over raw read time once both ran.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            (run.benchmark_name().find("LoadDataFile") != std::string::npos ? m_Load : m_Read) = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
        if (m_Load > 0 && m_Read > 0)
        {
            std::printf("load / raw read ratio: %.1f\n", m_Load / m_Read);
            m_Load = m_Read = 0;
        }
    }

private:
    double m_Load = 0;
    double m_Read = 0;
};
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
