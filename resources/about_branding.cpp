/*
 * Hands out one compile-time constant built from the branding macros, so the returned reference
 * stays valid and depends on no initialization order.
 */
#include "resources/about_branding.h"

#include "resources/about_branding_config.h"

namespace zk::res {

const AboutBranding& aboutBranding() {
    static constexpr AboutBranding kBranding{
        .webAddress = ZKEFX_VENDOR_WEB_ADDRESS,
        .linkText = ZKEFX_VENDOR_LINK_TEXT,
        .legalNotice = ZKEFX_LEGAL_NOTICE,
        .rightsLine = ZKEFX_RIGHTS_LINE,
    };
    return kBranding;
}

}  // namespace zk::res
