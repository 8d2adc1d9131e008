/*
 * Obtains a filter's type library from a live filter object in a short-lived graph, has
 * describeFilter build the description, then prints it as a table followed by prose. Every step
 * that can report a failure comes before the first printf, so a failure leaves no partial output.
 */
#include "hosts/cli/filter_info.h"

#include <cstdio>

#include "core/colorref.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/filter_description.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/pack_filter.h"

namespace zk::cli {
namespace {

// The type library holding the filter's automation interface, as the module's
// filter object answers it.
HRESULT typeLibraryOf(const catalog::Filter& entry, ComPtr<ITypeLib>& lib) {
    // Describing stores nothing: the filter never commits its settings.
    std::unique_ptr<host::HostGraph> graph = host::HostGraph::create();
    host::HostFilter& filter = graph->add(entry.ids.filter);
    ComPtr<ITypeInfo> info;
    HRESULT hr = filter.automation()->GetTypeInfo(0, 0, info.put());
    // `lib` holds its own COM reference, so the caller can go on using it after the local graph
    // and filter are gone.
    if (SUCCEEDED(hr)) hr = info->GetContainingTypeLib(lib.put(), nullptr);
    return hr;
}

}  // namespace

void printFilterInfo(const catalog::Filter& entry) {
    FilterDescription d;
    ComPtr<ITypeLib> lib;
    HRESULT hr = typeLibraryOf(entry, lib);
    // `lib` is dereferenced only after success, and `hr` carries whichever step failed first into
    // the message below.
    if (SUCCEEDED(hr)) hr = describeFilter(entry.descriptor, d, *lib);
    if (FAILED(hr))
        throw Failure("cannot describe " + std::string(entry.descriptor.hostName) + ": " +
                      host::hresultHex(hr));
    std::printf("%s\n", d.displayName.c_str());
    std::printf("Interface:  %s %s\n", d.interfaceName.c_str(), d.interfaceId.c_str());
    if (!d.interfaceHelp.empty()) std::printf("            %s\n", d.interfaceHelp.c_str());
    // The column widths match those of the row format below and must change with it; longer text
    // is not cut but pushes the rest of its row along.
    std::printf("\n%6s  %-20s %-14s %-11s %s\n", "DISPID", "Property", "Type", "Default", "Values");
    for (const PropertyDescription& p : d.properties) {
        std::string value = std::to_string(p.defaultValue);
        // Defaults are held as integers, so any nonzero value prints as true: both 1 and -1, the
        // VARIANT_TRUE value, do.
        if (p.type == "VARIANT_BOOL") {
            value = p.defaultValue ? "true" : "false";
        } else if (p.isColour) {
            value = colourText(p.defaultValue);
        }
        std::printf("%6d  %-20s %-14s %-11s %s\n", static_cast<int>(p.dispid), p.name.c_str(),
                    p.type.c_str(), value.c_str(), p.values.c_str());
    }
    std::printf("\n");
    for (const PropertyDescription& p : d.properties)
        std::printf("%s: %s\n", p.name.c_str(), p.description.c_str());
    if (!d.methods.empty()) {
        std::printf("\nMethods:\n");
        for (const std::string& m : d.methods) std::printf("  %s\n", m.c_str());
    }
}

}  // namespace zk::cli
