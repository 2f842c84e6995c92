// Port failure explanations on Windows, where a port held by another program is "denied".
#include "PortHint.h"

namespace qx715::cli {

TPortFacts GatherPortFacts(const std::string &) {
    TPortFacts facts;
    facts.Exists = true;
    return facts;
}

std::string PortOpenHint(const std::string &port, const std::string &errorText,
                         const TPortFacts &) {
    // Windows opens serial ports exclusively; a second opener gets "Access is denied".
    if (errorText.find("denied") != std::string::npos ||
        errorText.find("in use") != std::string::npos)
        return port + " is in use by another program; close it and try again";
    return {};
}

} // namespace qx715::cli
