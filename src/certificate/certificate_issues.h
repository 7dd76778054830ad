// Each making of a series' certificate: numbered and noted from the
// certificates made of the series before. The first is the certificate; one
// made again keeps its number and says when the first was issued; an
// amended one replaces one meter's certificate under a number of its own
// ("-A1", "-A2", ...) and names the one it replaces with the reason. Every
// making is recorded in the results database.
#pragma once
#include "certificate/certificate_content.h"
#include "results/certificate_issue.h"

#include <string>
#include <vector>

namespace certificate {

struct IssueRequest {
    std::string replaces;  // --replaces NUMBER; empty: a certificate, or one made again
    std::string reason;    // --reason TEXT
};

enum class IssueRefusal {
    none,
    noReason,         // --replaces without a reason, or a reason without --replaces
    unknownNumber,    // no certificate was made under that number
    otherSeries,      // that number is a certificate of another series
    replacedAlready,  // that certificate was replaced by a later one
};

struct Making {
    IssueRefusal refusal = IssueRefusal::none;
    std::string problem;  // the refusal, in words
    std::vector<CertificatePage> pages;  // numbered, with their notes
    std::vector<results::CertificateIssue> issues;  // to record, one per page
    int amendedMeter = 0;  // the meter of an amended certificate; 0: every meter's
    int amendment = 0;     // its number: 1 for "-A1"
};

// pages: the series' pages as certificatePages makes them (numbered as a
// first certificate); ofSeries: the certificates made of the series before;
// numbered: those made under request.replaces (of any series).
Making planMaking(const results::StoredSeries& series, std::vector<CertificatePage> pages,
                  const std::vector<results::CertificateIssue>& ofSeries,
                  const std::vector<results::CertificateIssue>& numbered, const IssueRequest& request,
                  const std::string& nowUtc, const std::string& rule);

}  // namespace certificate
