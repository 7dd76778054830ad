// The style sheet and the one script of the web view, built into the
// program: nothing is fetched from elsewhere.
#pragma once

namespace web::assets {

extern const char* const styleSheet;  // /static/style.css
extern const char* const liveScript;  // /static/live.js: the benches page follows the live state

}  // namespace web::assets
