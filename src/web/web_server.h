// gasbench serve: the laboratory's read-only view of the results database
// in a browser, behind a login. Everything shown is read from the database
// of the installation settings: the stored series and the benches' live
// state; nothing is served without a session.
#pragma once
#include "certificate/certificate_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace web {

struct WebSettings {
    std::string listen = "127.0.0.1:8080";  // web_listen, or --listen ADDRESS:PORT
    int sessionMinutes = 480;               // web_session_minutes: a session ends this long after its login
    std::string tlsCertificate, tlsKey;     // web_tls_certificate, web_tls_key (PEM): HTTPS when both are set
};

// "ADDRESS:PORT" (an IPv6 address in brackets); false when it is not one.
bool splitListen(const std::string& listen, std::string& address, int& port);

class WebView {
public:
    // nowUs: the monotonic clock the sessions and locks run on.
    WebView(const WebSettings& settings, const std::string& databaseSetting,
            const certificate::CertificateSettings& certificate, std::function<std::int64_t()> nowUs);
    ~WebView();
    // Binds the listening socket (port 0: one the system picks); false with
    // the reason when it cannot, or when the TLS files cannot be used.
    bool bind(std::string& problem);
    int port() const;
    bool tls() const;
    void serve();  // until stop()
    void stop();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace web

namespace web {

// Takes one "key = value" of GASBENCH.CFG that belongs to the web view;
// false when the key is not one of them. problem is set for a refused value.
bool applyWebSetting(WebSettings& settings, const std::string& key, const std::string& value, std::string& problem);

}  // namespace web
