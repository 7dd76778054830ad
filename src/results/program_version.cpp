/*
 * Builds the version text once, at first call, and shares it.
 */
#include "results/program_version.h"

namespace results {

const std::string& programVersion() {
    static const std::string version = std::string("gasbench ") + GASBENCH_VERSION;
    return version;
}

}  // namespace results
