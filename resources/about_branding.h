#pragma once
// What the About page shows of the vendor: the web site its link opens and the
// legal lines. Product branding, fixed when the project is configured
// (ZKEFX_VENDOR_WEB_ADDRESS, ZKEFX_VENDOR_LINK_TEXT, ZKEFX_LEGAL_NOTICE,
// ZKEFX_RIGHTS_LINE); the defaults are this project's own neutral texts.

#include <string_view>

namespace zk::res {

struct AboutBranding {
    std::string_view webAddress;  // scheme and host, no trailing slash: "https://zkefx.example.org"
    std::string_view linkText;    // text of the link control: the host in capitals
    std::string_view legalNotice;  // the legal-notice line
    std::string_view rightsLine;   // the rights-reservation line
};

const AboutBranding& aboutBranding();

}  // namespace zk::res
