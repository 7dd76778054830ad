/*
 * Holds the style sheet and the polling script as raw string literals, served unchanged under
 * /static. Each text ends at )asset and a quote, so that sequence must not occur inside it. The
 * script redraws the benches table from /benches/state.json without reloading the page.
 */
#include "web/static_assets.h"

namespace web::assets {

// The selectors name ids and classes of the pages' HTML, so a renamed class has to change in both.
// A class name holds no space, hence .NORESULT for NO RESULT.
const char* const styleSheet = R"asset(body{font-family:"DejaVu Sans",sans-serif;margin:0;color:#222;background:#f6f7f9}
header{display:flex;align-items:center;gap:2em;background:#1f3b63;color:#fff;padding:.5em 1em}
header a{color:#fff;margin-right:1.2em;text-decoration:none}header .brand{font-weight:bold}
header form.logout{margin-left:auto}header .user{margin-right:.6em}
main{padding:1em 1.5em}h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.4em}h3{font-size:1em}
table{border-collapse:collapse;background:#fff;margin:.4em 0}th,td{border:1px solid #ccd;padding:.2em .5em;text-align:left;font-size:.9em}
th{background:#e6eaf0}td.n{text-align:right;font-variant-numeric:tabular-nums}td.hash{font-family:monospace;font-size:.75em}
.PASS{color:#176a17;font-weight:bold}.FAIL{color:#b01010;font-weight:bold}.NORESULT{color:#666}
tr.broken td{background:#fde2e2}tr.stale td{color:#888;background:#eee}
form.filter label{margin-right:1em}form.filter{margin:1em 0}
body.login main{max-width:22em;margin:4em auto;background:#fff;padding:1.5em;border:1px solid #ccd}
body.login label{display:block;margin:.6em 0}#remarks{white-space:pre-line}.message{color:#b01010}
form.add-user label{display:block;margin:.5em 0}.done{color:#176a17}
svg.curve{background:#fff;border:1px solid #ccd}nav.pages a{margin-right:1em}.updated{color:#666;font-size:.85em}
)asset";

// The names in columns are both the JSON keys and the order of the cells; 2 to 9, test to outlet,
// are right-aligned. Row 0, the heading, stays when the table is refilled. Values go in as
// textContent, so markup in them is shown and not run. The next poll is set only after an answer,
// so two never overlap: 1 second after a good one, 5 after a failure.
const char* const liveScript = R"asset((function () {
  'use strict';
  var columns = ['bench', 'state', 'test', 'progress', 'flow', 'bell', 'bellTemperature', 'bellPressure', 'inlet', 'outlet', 'written'];
  function show(benches) {
    var table = document.getElementById('benches');
    while (table.rows.length > 1) table.deleteRow(1);
    benches.forEach(function (b) {
      var row = table.insertRow(-1);
      row.setAttribute('data-bench', b.bench);
      row.className = b['class'];
      columns.forEach(function (c, i) {
        var cell = row.insertCell(-1);
        cell.textContent = b[c];
        if (c === 'state') cell.className = 'state';
        else if (i >= 2 && i <= 9) cell.className = 'n';
      });
    });
    var none = document.getElementById('none');
    if (none) none.style.display = benches.length ? 'none' : '';
    document.getElementById('updated').textContent = 'Updated ' + new Date().toLocaleTimeString();
  }
  function poll() {
    fetch('/benches/state.json', {credentials: 'same-origin', cache: 'no-store'})
      .then(function (r) { if (r.status === 200) return r.json(); throw new Error('session'); })
      .then(function (j) { show(j.benches); setTimeout(poll, 1000); })
      .catch(function () { setTimeout(poll, 5000); });
  }
  setTimeout(poll, 1000);
})();
)asset";

}  // namespace web::assets
