/*
 * Holds the HTML of the web view as constant Mustache text, with one SVG picture among it, and
 * hands out the shared page frame as named partials. The pages for a logged-in user begin with the
 * top partial and end with bottom, which open and close the same elements. The functions in
 * pages.cpp fill a map of values and render one of these texts with it; a missing key prints
 * nothing, so a key must be renamed on both sides together. Sections carry the conditions and
 * loops, and a name absent from a section's own map is looked up in the maps around it.
 */
#include "web/page_templates.h"

namespace web::templates {

namespace {

// Leaves html, body and main open for bottom to close, so a page that uses one partial needs the
// other. It reads title, user, administrator and formToken, which pageOf sets. The Users link
// appears when administrator is true. Logging out is a POST that carries the form token in a
// hidden field, not a plain link.
const char* const top = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>{{title}} - gasbench</title><link rel="stylesheet" href="/static/style.css"></head>
<body><header><span class="brand">gasbench</span>
<nav><a href="/series">Series</a><a href="/benches">Benches</a>{{#administrator}}<a href="/users">Users</a>{{/administrator}}</nav>
<form class="logout" method="post" action="/logout"><input type="hidden" name="form_token" value="{{formToken}}">
<span class="user">{{user}}</span><button>Log out</button></form></header>
<main><h1>{{title}}</h1>
)html";

// Closes main, body and html in the reverse order of their opening in top. Whatever a page puts
// after this partial lands outside the document.
const char* const bottom = R"html(</main></body></html>
)html";

}  // namespace

// The keys are the names the templates use to call the partials. Renaming one here alone would
// drop the frame from the pages, because an unknown partial renders as nothing.
const std::map<std::string, std::string>& partials() {
    // Built on the first call and shared from then on. A caller that needs a further partial has
    // to copy the map, as seriesHtml does for its curve marker.
    static const std::map<std::string, std::string> p{{"top", top}, {"bottom", bottom}};
    return p;
}

// A whole document without the shared frame, since the frame shows a user name and a log-out form
// and nobody is logged in here. The message paragraph is left out when message is empty, because
// the template library counts an empty string as false. The name passed in is put back into its
// field; the password field has no value to fill.
const char* const loginPage = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Log in - gasbench</title>
<link rel="stylesheet" href="/static/style.css"></head>
<body class="login"><main><h1>gasbench</h1><p>Results of the laboratory's benches</p>
{{#message}}<p class="message" id="message">{{message}}</p>{{/message}}
<form method="post" action="/login">
<label>Name <input name="name" id="name" autocomplete="username" value="{{name}}" autofocus></label>
<label>Password <input name="password" id="password" type="password" autocomplete="current-password"></label>
<button id="login">Log in</button></form></main></body></html>
)html";

// The chain table comes first, then the filter, the count and the rows. The filter is sent by GET,
// so the search stands in the page's address, and its field names are the ones listLink writes
// into the newer and older links. The form has no page field, so pressing Show drops the page
// number. An empty value in Bench or Verdict means any. The keys newer and older serve both as the
// condition and as the link itself, and pages.cpp leaves them unset where there is no such page.
const char* const seriesListPage = R"html({{> top}}
<section class="chains"><h2>Chains</h2>
{{#chainNote}}<p>{{chainNote}}</p>{{/chainNote}}
<table><tr><th>Bench</th><th>Series</th><th>Last hash</th><th>Check</th></tr>
{{#chains}}<tr class="{{class}}"><td>{{bench}}</td><td class="n">{{series}}</td><td class="hash">{{hash}}</td><td>{{state}}</td></tr>
{{/chains}}</table></section>
<form class="filter" method="get" action="/series">
<label>Bench <select name="bench"><option value="">any</option>{{#benches}}<option{{#selected}} selected{{/selected}}>{{name}}</option>{{/benches}}</select></label>
<label>Serial number <input name="serial" id="serial" value="{{serial}}"></label>
<label>From <input type="date" name="from" value="{{from}}"></label>
<label>To <input type="date" name="to" value="{{to}}"></label>
<label>Verdict <select name="verdict">{{#verdicts}}<option value="{{value}}"{{#selected}} selected{{/selected}}>{{text}}</option>{{/verdicts}}</select></label>
<button id="show">Show</button></form>
<p class="count" id="count">{{matching}} of {{total}} series; page {{page}} of {{pages}}</p>
<table class="list" id="series"><tr><th>Series</th><th>Stored (UTC)</th><th>Bench</th><th>No.</th><th>Result file</th><th>Test date</th><th>Operator</th><th>Serial numbers</th><th>Verdict</th></tr>
{{#rows}}<tr><td class="n"><a href="/series/{{id}}">{{id}}</a></td><td>{{stored}}</td><td>{{bench}}</td><td class="n">{{sequence}}</td><td>{{file}}</td><td>{{testDate}}</td><td>{{operator}}</td>
<td>{{#serials}}<a class="serial" href="/meters/{{link}}">{{serial}}</a> {{/serials}}</td><td class="{{verdictClass}}">{{verdict}}</td></tr>
{{/rows}}</table>
<nav class="pages">{{#newer}}<a href="{{newer}}">&larr; newer</a>{{/newer}} {{#older}}<a href="{{older}}">older &rarr;</a>{{/older}}</nav>
{{> bottom}})html";

// Inside runs and runMeters the manual key comes from the test around them, so heading cells and
// value cells switch together: a manual test shows readings at start and end, another one pulses
// and counts. A column added to one branch needs its value cell in the same branch. hasRuns is a
// flag of its own, because a section on runs would repeat the whole table for each run. The tests
// are walked twice, first for the results and then for the raw observations. The curve partial
// yields only a marker, which seriesHtml replaces after rendering.
const char* const seriesPage = R"html({{> top}}
<p class="links"><a id="certificate" href="/series/{{id}}/certificate.pdf">Certificate (PDF)</a> <a id="csv" href="/series/{{id}}/series.csv">CSV</a></p>
<table class="facts">
<tr><th>Bench</th><td>{{bench}}, number {{sequence}}</td></tr>
<tr><th>Stored (UTC)</th><td>{{stored}}</td></tr>
<tr><th>Result file</th><td>{{file}}.DCE</td></tr>
<tr><th>Operator</th><td>{{operator}}</td></tr>
<tr><th>Test date</th><td>{{testDate}}</td></tr>
<tr><th>Remarks</th><td id="remarks">{{remarks}}</td></tr>
<tr><th>Limits</th><td>tests 1-2 minimum {{minError}} %, maximum {{maxError}} %; test 3 tolerance +-{{tolerance}} %</td></tr>
<tr><th>Test data</th><td>cyclic volume {{cyclicVolume}} l, {{marks}} pulses per cycle</td></tr>
<tr><th>Verdict</th><td class="{{verdictClass}}">{{verdict}}</td></tr>
{{#simulated}}<tr><th>Bench</th><td id="simulated">measured on the simulated bench: no calibration of a meter</td></tr>{{/simulated}}
</table>
<h2>Meters</h2>
<table id="meters"><tr><th>Meter</th><th>Type</th><th>Model</th><th>Manufacturer</th><th>Serial number</th><th>Customer</th><th>Cyclic volume (l)</th><th>Max. pressure (bar)</th></tr>
{{#meters}}<tr><td class="n">{{meter}}</td><td>{{type}}</td><td>{{model}}</td><td>{{manufacturer}}</td><td>{{#link}}<a href="/meters/{{link}}">{{serial}}</a>{{/link}}{{^link}}{{serial}}{{/link}}</td><td>{{customer}}</td><td>{{cyclicVolume}}</td><td>{{maxPressure}}</td></tr>
{{/meters}}</table>
{{^tests}}<p>No test done.</p>{{/tests}}
{{#tests}}<section class="test" id="test{{test}}"><h2>Test {{test}} ({{kind}})</h2>
<p>Mean flow rate <span class="flow">{{flow}}</span> l/h (set {{flowSet}} l/h, volume {{volumeSet}} l){{#measuredAt}}, measured {{measuredAt}}{{/measuredAt}}{{#flowOff}}; the mean flow rate lay beyond the margin from the test data{{/flowOff}}</p>
<p class="conditions">Bell {{bellTemperature}} &deg;C {{bellPressure}} mbar, inlet {{inletTemperature}} &deg;C, outlet {{outletTemperature}} &deg;C, atmospheric {{atmospheric}} mbar</p>
<table class="results"><tr><th>Meter</th><th>Error %</th><th>U % (k=2)</th><th>Limits %</th><th>Verdict</th><th>Decision</th><th>P.loss mbar</th><th>HIGH</th><th>Temp. &deg;C</th><th>Abs. p. mbar</th></tr>
{{#rows}}<tr><td class="n">{{meter}}</td><td class="n error">{{error}}</td><td class="n">{{u}}</td><td>{{limits}}</td><td class="{{verdictClass}}">{{verdict}}</td><td>{{decision}}</td><td class="n">{{pressureLoss}}</td><td>{{high}}</td><td class="n">{{temperature}}</td><td class="n">{{absolutePressure}}</td></tr>
{{/rows}}</table></section>
{{/tests}}
{{#curves}}<section class="curve"><h2>Error curve, meter {{meter}}{{#serial}} ({{serial}}){{/serial}}</h2>{{> curve}}</section>
{{/curves}}
<h2>Raw observations</h2>
{{^observationsKept}}<p id="leakage">This series was stored before the runs' observations and the leakage test were kept with it.</p>{{/observationsKept}}
{{#tests}}{{#hasRuns}}<section class="runs" id="runs{{test}}"><h3>Test {{test}} ({{kind}}): its runs</h3>
<table class="runs"><tr><th>Run</th><th>Measured (UTC)</th><th>Flow rate l/h</th><th>Bell &deg;C</th><th>Bell mbar</th><th>Inlet &deg;C</th><th>Outlet &deg;C</th><th>Atm. mbar</th><th>Time s</th>{{#manual}}<th>Bell reading at start l</th><th>at end l</th>{{/manual}}{{^manual}}<th>Litres per pulse</th><th>Test pulses</th><th>Test volume l</th><th>Bell count at start</th><th>at end</th>{{/manual}}</tr>
{{#runs}}<tr><td class="n">{{run}}</td><td>{{measuredAt}}</td><td class="n">{{flow}}</td><td class="n">{{bellTemperature}}</td><td class="n">{{bellPressure}}</td><td class="n">{{inletTemperature}}</td><td class="n">{{outletTemperature}}</td><td class="n">{{atmospheric}}</td><td class="n">{{seconds}}</td>{{#manual}}<td class="n">{{initialBellReading}}</td><td class="n">{{finalBellReading}}</td>{{/manual}}{{^manual}}<td class="n">{{meterConstant}}</td><td class="n">{{testPulses}}</td><td class="n">{{realTestVolume}}</td><td class="n">{{bellCountAtStart}}</td><td class="n">{{bellCountAtEnd}}</td>{{/manual}}</tr>
{{/runs}}</table>
<table class="run-meters"><tr><th>Run</th><th>Meter</th><th>Error %</th><th>Corrected volume l</th><th>P.loss mbar</th>{{#manual}}<th>Reading at start l</th><th>at end l</th>{{/manual}}{{^manual}}<th>First channel value</th><th>Last channel value</th><th>Pulses</th>{{/manual}}</tr>
{{#runMeters}}<tr><td class="n">{{run}}</td><td class="n">{{meter}}</td><td class="n">{{error}}</td><td class="n">{{correctedVolume}}</td><td class="n">{{pressureLoss}}</td>{{#manual}}<td class="n">{{initialReading}}</td><td class="n">{{finalReading}}</td>{{/manual}}{{^manual}}<td class="n">{{firstChannelValue}}</td><td class="n">{{lastChannelValue}}</td><td class="n">{{pulses}}</td>{{/manual}}</tr>
{{/runMeters}}</table></section>
{{/hasRuns}}{{/tests}}
{{#observationsKept}}<p id="leakage">{{#leakageAt}}Leakage test in force: {{leakageAt}}, {{leakageSeconds}} s, {{leakageLitres}} l lost.{{/leakageAt}}{{^leakageAt}}No leakage test had been made since the bench program started.{{/leakageAt}}</p>{{/observationsKept}}
<table class="facts">
<tr><th>TABLA.DAT</th><td class="hash">{{tabla}}</td></tr><tr><th>SPAN.DAT</th><td class="hash">{{span}}</td></tr>
<tr><th>Previous hash</th><td class="hash">{{previousHash}}</td></tr><tr><th>Hash</th><td class="hash">{{hash}}</td></tr>
<tr><th>Signature</th><td class="hash">{{signature}}</td></tr>
</table>
{{> bottom}})html";

// Rendered without partials; top and bottom are y positions here, not the page frame. SVG paints
// in the order of the document, so the limit band lies beneath the grid, the line and the points.
// As y grows downwards, the high end of an error bar has the smaller y. Inside vertical the row's
// own top and bottom hide the outer ones. The data attributes give a point's test, error and flow
// rate as plain figures beside the picture positions.
const char* const errorCurve = R"html(<svg xmlns="http://www.w3.org/2000/svg" class="curve" viewBox="0 0 {{width}} {{height}}" width="{{width}}" height="{{height}}" role="img">
{{#band}}<rect x="{{x}}" y="{{y}}" width="{{w}}" height="{{h}}" fill="#cceacc"/>
{{/band}}{{#vertical}}<line x1="{{x}}" y1="{{top}}" x2="{{x}}" y2="{{bottom}}" stroke="{{colour}}" stroke-width="0.6"/><text x="{{x}}" y="{{labelY}}" text-anchor="middle" font-size="10">{{label}}</text>
{{/vertical}}{{#horizontal}}<line x1="{{left}}" y1="{{y}}" x2="{{right}}" y2="{{y}}" stroke="{{colour}}" stroke-width="0.6"/><text x="{{labelX}}" y="{{labelY}}" text-anchor="end" font-size="10">{{label}}</text>
{{/horizontal}}<rect x="{{left}}" y="{{top}}" width="{{plotWidth}}" height="{{plotHeight}}" fill="none" stroke="#000" stroke-width="1"/>
<text x="{{middle}}" y="{{axisY}}" text-anchor="middle" font-size="11">flow rate (l/h), logarithmic scale</text>
<text transform="translate(14 {{centreY}}) rotate(-90)" text-anchor="middle" font-size="11">error (%)</text>
<polyline points="{{line}}" fill="none" stroke="#1a33a6" stroke-width="1.5"/>
{{#points}}<g class="point" data-test="{{test}}" data-error="{{error}}" data-flow="{{flow}}"><line x1="{{x}}" y1="{{high}}" x2="{{x}}" y2="{{low}}" stroke="#1a33a6"/><line x1="{{xl}}" y1="{{high}}" x2="{{xr}}" y2="{{high}}" stroke="#1a33a6"/><line x1="{{xl}}" y1="{{low}}" x2="{{xr}}" y2="{{low}}" stroke="#1a33a6"/><circle cx="{{x}}" cy="{{y}}" r="3.5" fill="#1a33a6"/><text x="{{xt}}" y="{{yt}}" font-size="10">test {{test}}</text></g>
{{/points}}</svg>)html";

// The heading has one column for each entry of testHeads and a row one cell for each entry of
// errors. Both are plain lists of texts, printed with the dot, and meterHtml makes them equally
// long so that the columns line up. With no rows the sentence stands above a table that has only
// its headings.
const char* const meterPage = R"html({{> top}}
{{^rows}}<p>No stored series holds this serial number.</p>{{/rows}}
<table class="list" id="history"><tr><th>Series</th><th>Stored (UTC)</th><th>Bench</th><th>Result file</th><th>Meter</th><th>Type</th><th>Customer</th>{{#testHeads}}<th>Test {{.}} error %</th>{{/testHeads}}<th>Verdict</th></tr>
{{#rows}}<tr><td class="n"><a href="/series/{{id}}">{{id}}</a></td><td>{{stored}}</td><td>{{bench}}</td><td>{{file}}</td><td class="n">{{meter}}</td><td>{{type}}</td><td>{{customer}}</td>{{#errors}}<td class="n">{{.}}</td>{{/errors}}<td class="{{verdictClass}}">{{verdict}}</td></tr>
{{/rows}}</table>
{{> bottom}})html";

// The 30 s in the sentence is fixed text, while benchRow decides by
// results::notRunningAfterSeconds, so a change of that limit has to be made here too. The cells
// print the same values that benchesJson sends. The updated span is empty when the page is
// rendered, and the none paragraph appears only for an empty list.
const char* const benchesPage = R"html({{> top}}
<p>The running bench programs write their state every few seconds; a bench silent for more than 30 s is shown as not running. <span id="updated" class="updated"></span></p>
<table class="list" id="benches"><tr><th>Bench</th><th>State</th><th>Test</th><th>Progress %</th><th>Flow rate l/h</th><th>Bell volume l</th><th>Bell &deg;C</th><th>Bell mbar</th><th>Inlet &deg;C</th><th>Outlet &deg;C</th><th>Last write (UTC)</th></tr>
{{#benches}}<tr data-bench="{{bench}}" class="{{class}}"><td>{{bench}}</td><td class="state">{{state}}</td><td class="n">{{test}}</td><td class="n">{{progress}}</td><td class="n">{{flow}}</td><td class="n">{{bell}}</td><td class="n">{{bellTemperature}}</td><td class="n">{{bellPressure}}</td><td class="n">{{inlet}}</td><td class="n">{{outlet}}</td><td>{{written}}</td></tr>
{{/benches}}</table>
{{^benches}}<p id="none">No bench has written its state yet.</p>{{/benches}}
<script src="/static/live.js"></script>
{{> bottom}})html";

// Inside users the key name is that of the listed user; in the form below it is the text handed
// back by usersHtml, since the loop's map no longer applies there. The role option reads
// roleAdministrator because administrator already tells the frame whether the reader is one. The
// password fields get no value, so they have to be typed again after a refusal. maxlength and
// required act in the browser only.
const char* const usersPage = R"html({{> top}}
<table class="list" id="users"><tr><th>Name</th><th>Role</th><th>Added (UTC)</th></tr>
{{#users}}<tr><td>{{name}}</td><td>{{role}}</td><td>{{added}}</td></tr>{{/users}}</table>
<h2>Add a user</h2>
{{#message}}<p class="{{messageClass}}" id="message">{{message}}</p>{{/message}}
<form class="add-user" method="post" action="/users" autocomplete="off">
<input type="hidden" name="form_token" value="{{formToken}}">
<label>Name <input name="name" id="new-name" value="{{name}}" maxlength="64" required></label>
<label>Password <input name="password" id="new-password" type="password" autocomplete="new-password" required></label>
<label>Password again <input name="password_again" id="new-password-again" type="password" autocomplete="new-password" required></label>
<label>Role <select name="role" id="new-role"><option value="viewer"{{#viewer}} selected{{/viewer}}>viewer</option>
<option value="administrator"{{#roleAdministrator}} selected{{/roleAdministrator}}>administrator</option></select></label>
<button id="add-user">Add the user</button></form>
<p>Users may also be added at a bench's terminal with <code>gasbench users add NAME --role viewer|administrator</code>.</p>
{{> bottom}})html";

// The frame around a single paragraph. Because it uses top it needs the values of pageOf, and so a
// user, unlike the login page.
const char* const problemPage = R"html({{> top}}
<p class="message">{{message}}</p>
{{> bottom}})html";

}  // namespace web::templates
