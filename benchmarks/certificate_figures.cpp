// One certificate of a stored series of three meters: its pages worked out
// from the record (budgets, verdicts) and the PDF written, against its limit
// of 0.2 s. The first is made cold, as `gasbench certificate` makes its one
// (the fonts found and loaded); then the median of 20 more.
#include "figures.h"

#include "certificate/certificate_content.h"
#include "certificate/certificate_pdf.h"
#include "platform/linux/real_clock.h"
#include "results/series_samples.h"
#include "support/bench_folder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

void certificateFigures(std::vector<Figure>& figures) {
    BenchFolder folder;
    platform::RealClock stopwatch;
    const results::StoredSeries series = sampleSeries("BENCH-F", "12059800");
    const certificate::CertificateSettings settings;
    std::vector<double> times;
    for (int n = 0; n < 21; ++n) {
        const std::int64_t t0 = stopwatch.nowUs();
        std::string problem;
        if (!certificate::writeCertificatePdf(certificate::certificatePages(series, settings), settings, "cert.pdf",
                                              problem))
            throw std::runtime_error("certificate: " + problem);
        times.push_back(static_cast<double>(stopwatch.nowUs() - t0) / 1e6);
    }
    figures.push_back({"certificate of three meters (6 pages), the first, cold", times.front(), 0.2, "s",
                       "limit: 0.2 s"});
    std::vector<double> warm(times.begin() + 1, times.end());
    std::nth_element(warm.begin(), warm.begin() + warm.size() / 2, warm.end());
    figures.push_back({"certificate of three meters (6 pages), median of 20", warm[warm.size() / 2], 0.2, "s",
                       "limit: 0.2 s"});
}
