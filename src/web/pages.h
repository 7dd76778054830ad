// The web view's pages, each made from the records it shows through the
// templates of page_templates.h.
#pragma once
#include "certificate/certificate_content.h"
#include "certificate/certificate_settings.h"
#include "results/live_state.h"
#include "results/stored_series.h"
#include "web/series_index.h"
#include "web/user_store.h"

#include <string>
#include <vector>

namespace web {

struct PageUser {
    std::string name;
    bool administrator = false;
    std::string formToken;  // sent back by the page's forms
};

// What the users page's form was last sent with, and what came of it.
struct UserForm {
    std::string name;
    Role role = Role::viewer;
    std::string message;
    bool refused = false;
};

constexpr std::size_t seriesPerPage = 50;

std::string loginHtml(const std::string& message, const std::string& name);
std::string seriesListHtml(const PageUser& user, const ListPage& page, const ListFilter& filter, std::size_t pageNo,
                           const ChainState& chains);
std::string seriesHtml(const PageUser& user, const results::StoredSeries& series,
                       const certificate::CertificateSettings& settings);
std::string meterHtml(const PageUser& user, const std::string& serial,
                      const std::vector<results::StoredSeries>& series);
std::string benchesHtml(const PageUser& user, const std::vector<results::LiveStateRow>& benches);
std::string benchesJson(const std::vector<results::LiveStateRow>& benches);
std::string usersHtml(const PageUser& user, const std::vector<WebUser>& users, const UserForm& form = {});
std::string problemHtml(const PageUser& user, const std::string& title, const std::string& message);
// The error curve of one certificate page, from the same rows and scale.
std::string errorCurveSvg(const std::vector<certificate::ResultRow>& rows);

std::string urlEncoded(const std::string& text);
// A bench text as UTF-8: kept when it is UTF-8 already, else read as the
// PC's code page 437.
std::string benchText(const std::string& text);

}  // namespace web
