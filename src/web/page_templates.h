// The pages of the web view as Mustache templates. Every {{value}} is
// HTML-escaped by the template library; no template uses the unescaped form,
// so no text from the bench (meter data come from a hand-held terminal) can
// become markup.
#pragma once
#include <map>
#include <string>

namespace web::templates {

extern const char* const loginPage;
extern const char* const seriesListPage;
extern const char* const seriesPage;
extern const char* const meterPage;
extern const char* const benchesPage;
extern const char* const usersPage;
extern const char* const problemPage;
extern const char* const errorCurve;  // an SVG of one meter's error curve
// The top and bottom of every page but the login ("top", "bottom").
const std::map<std::string, std::string>& partials();

}  // namespace web::templates
