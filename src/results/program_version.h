// The program's name and version, as stored with each series.
#pragma once
#include <string>

namespace results {

// "gasbench 1.0.0"
const std::string& programVersion();

}  // namespace results
