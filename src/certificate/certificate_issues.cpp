/*
 * Decides the number, notes and issue records for one making of a series' certificates, without
 * storing anything itself. The issues made before are the only state: the last record of a meter
 * gives its number in force, the first under a number gives the notes. So ofSeries has to be
 * ordered oldest first. A plain request covers every page given; one with a number to replace
 * passes a chain of refusals, then keeps only that meter's page.
 */
#include "certificate/certificate_issues.h"

#include <utility>

namespace certificate {

namespace {

// "2026-12-25" of "2026-12-25T11:20:00Z".
std::string dateOf(const std::string& utc) { return utc.substr(0, 10); }

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The meter's certificate in force: the number of the last one made of it.
std::string currentNumber(const std::vector<results::CertificateIssue>& ofSeries, int meter) {
    std::string number;
    // No break: later records overwrite earlier ones, so the last match wins. Empty means no
    // certificate of this meter was made yet.
    for (const results::CertificateIssue& i : ofSeries)
        if (i.meter == meter) number = i.number;
    return number;
}

// What a page under that number says of the certificates before it: when
// the first under it was issued (a copy), and the one it replaces.
std::vector<std::string> notesOf(const std::vector<results::CertificateIssue>& ofSeries, const std::string& number) {
    for (const results::CertificateIssue& i : ofSeries) {
        if (i.number != number) continue;
        std::vector<std::string> notes{"Made again; first issued on " + dateOf(i.issuedAtUtc) + "."};
        if (!i.replaces.empty()) notes.push_back("Replaces certificate " + i.replaces + ". Reason: " + i.reason);
        return notes;
    }
    return {};
}

}  // namespace

Making planMaking(const results::StoredSeries& series, std::vector<CertificatePage> pages,
                  const std::vector<results::CertificateIssue>& ofSeries,
                  const std::vector<results::CertificateIssue>& numbered, const IssueRequest& request,
                  const std::string& nowUtc, const std::string& rule) {
    Making making;
    // Called before any page or issue is added, so a refused making carries none to record.
    auto refuse = [&](IssueRefusal r, std::string problem) {
        making.refusal = r;
        making.problem = std::move(problem);
        return making;
    };
    // Copies page.number as it stands: call it once the number is final and before the page is
    // moved away.
    auto issueOf = [&](const CertificatePage& page, const std::string& replaces, const std::string& reason) {
        return results::CertificateIssue{0, page.number, series.id, page.meter, nowUtc, replaces, reason, rule};
    };
    if (request.replaces.empty()) {
        if (!request.reason.empty()) return refuse(IssueRefusal::noReason, "--reason goes with --replaces NUMBER");
        for (CertificatePage& page : pages) {
            // After an amendment this is the "-A1" number, so making again repeats the amended
            // certificate, not the first one.
            if (const std::string current = currentNumber(ofSeries, page.meter); !current.empty()) page.number = current;
            page.issueNotes = notesOf(ofSeries, page.number);
            // Recorded without a replaced number even when the page repeats an amended
            // certificate, so the amendment count below does not rise.
            making.issues.push_back(issueOf(page, "", ""));
        }
        making.pages = std::move(pages);
        return making;
    }
    if (blank(request.reason))
        return refuse(IssueRefusal::noReason, "--replaces " + request.replaces + " needs --reason TEXT: why it is replaced");
    if (numbered.empty())
        return refuse(IssueRefusal::unknownNumber, "no certificate numbered " + request.replaces + " was made");
    const results::CertificateIssue& replaced = numbered.front();
    if (replaced.seriesId != series.id)
        return refuse(IssueRefusal::otherSeries, "certificate " + request.replaces + " is of series " +
                                                     std::to_string(replaced.seriesId) + ", not of series " +
                                                     std::to_string(series.id));
    if (const std::string current = currentNumber(ofSeries, replaced.meter); current != request.replaces)
        return refuse(IssueRefusal::replacedAlready,
                      "certificate " + request.replaces + " was replaced already by " + current);
    for (CertificatePage& page : pages) {
        if (page.meter != replaced.meter) continue;
        int amendments = 0;
        // Counts only records that replaced something. With one such record, page number
        // "BENCH-A/17-2" becomes "BENCH-A/17-2-A2"; the suffix goes on the page's first number,
        // not on request.replaces, so suffixes never pile up.
        for (const results::CertificateIssue& i : ofSeries) amendments += i.meter == page.meter && !i.replaces.empty();
        making.amendedMeter = page.meter;
        making.amendment = amendments + 1;
        page.number += "-A" + std::to_string(making.amendment);
        page.issueNotes = {"Replaces certificate " + request.replaces + ". Reason: " + request.reason};
        making.issues.push_back(issueOf(page, request.replaces, request.reason));
        making.pages.push_back(std::move(page));
    }
    if (making.pages.empty())
        return refuse(IssueRefusal::unknownNumber, "certificate " + request.replaces + " has no meter page in the series");
    return making;
}

}  // namespace certificate
