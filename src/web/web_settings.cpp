/*
 * Checks one value by its key and stores it only when it passes, so a refused value leaves the
 * earlier setting in place.
 */
#include "web/web_server.h"

#include <charconv>

namespace web {

bool applyWebSetting(WebSettings& settings, const std::string& key, const std::string& value, std::string& problem) {
    if (key == "web_listen") {
        std::string address;
        int port = 0;
        if (!splitListen(value, address, port)) problem = "takes ADDRESS:PORT, as 127.0.0.1:8080";
        else settings.listen = value;
    } else if (key == "web_session_minutes") {
        int minutes = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), minutes);
        // The end check refuses trailing text: "60min" parses as 60 but stops at "m". An empty
        // value fails through ec.
        if (ec != std::errc() || end != value.data() + value.size() || minutes < 1 || minutes > 7 * 24 * 60)
            problem = "takes the minutes a session lasts, 1 to 10080";
        else settings.sessionMinutes = minutes;
    } else if (key == "web_tls_certificate") {
        settings.tlsCertificate = value;
    } else if (key == "web_tls_key") {
        settings.tlsKey = value;
    } else {
        return false;
    }
    // Also reached after a refused value, so callers must look at problem too, which is never
    // cleared here.
    return true;
}

}  // namespace web
