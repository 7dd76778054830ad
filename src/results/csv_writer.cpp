/*
 * Builds one row of comma-separated text, sending through csvField the fields that need quotes.
 */
#include "results/csv_writer.h"

namespace results {

std::string csvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvRow(const std::vector<std::string>& fields) {
    // Two for CR LF, then a separator counted for each field. Added quotes are not counted; a row
    // with them may outgrow the reserve.
    std::size_t length = 2;
    for (const std::string& f : fields) length += f.size() + 1;
    std::string row;
    row.reserve(length);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        if (fields[i].find_first_of(",\"\r\n") == std::string::npos) row += fields[i];  // most fields
        else row += csvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

}  // namespace results
