// The canonical form of a stored series, as the outbox reads it back: any
// bytes either give a series or are refused, and a series read writes a
// form that reads back as the same series.
#include "results/canonical_form.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string form(reinterpret_cast<const char*>(data), size);
    results::StoredSeries series;
    try {
        series = results::seriesFromCanonicalForm(form);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string written = results::canonicalForm(series);
    const results::StoredSeries back = results::seriesFromCanonicalForm(written);
    if (results::canonicalForm(back) != written) std::abort();
    return 0;
}
