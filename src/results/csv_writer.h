// Rows of comma-separated values as RFC 4180 has them: CR LF after each row;
// a field holding a comma, a double quote, CR or LF goes in double quotes,
// with each double quote in it doubled.
#pragma once
#include <string>
#include <vector>

namespace results {

std::string csvField(const std::string& field);
std::string csvRow(const std::vector<std::string>& fields);

}  // namespace results
