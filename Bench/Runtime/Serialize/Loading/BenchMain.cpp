/*
 * Runs the registered benchmarks through a console reporter that adds one line relating three of
 * them. Their times are picked out by name and kept in the reporter between calls.
 */
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Reports the bulk load against its floor once all three ran: reading the
// file's bytes plus making the same objects by code.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Matching on part of the name still works when the library adds a prefix or suffix.
            const std::string name = run.benchmark_name();
            if (name.find("LoadDataFile") != std::string::npos)
                m_Load = run.GetAdjustedRealTime();
            else if (name.find("ReadFileBytes") != std::string::npos)
                m_Read = run.GetAdjustedRealTime();
            else if (name.find("CreateObjectsByCode") != std::string::npos)
                m_Create = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
        // Zero means not seen yet. With times of 300, 20 and 130 the line shows 2.00, and the
        // reset makes a later line wait for three new results.
        if (m_Load > 0 && m_Read > 0 && m_Create > 0)
        {
            std::printf("load / (raw read + creating the objects by code) ratio: %.2f\n", m_Load / (m_Read + m_Create));
            m_Load = m_Read = m_Create = 0;
        }
    }

private:
    double m_Load = 0;
    double m_Read = 0;
    double m_Create = 0;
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
