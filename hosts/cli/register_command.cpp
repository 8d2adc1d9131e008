/*
 * Runs a module's own registration entry points inside one registry transaction, and prints what
 * is registered or could be. The scope is set before anything else touches the registry, because
 * finding the registered module and naming the hive in messages depend on it. The path found by
 * chooseModule then travels with the run, so that success and failure messages name the module
 * really used. The listing functions only read and print.
 */
#include "hosts/cli/register_command.h"

#include <cstdio>
#include <filesystem>

#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"
#include "hosts/common/filter_factory.h"
#include "module/catalog.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"
#include "platform/dshow/filter_mapper.h"
#include "platform/win/registry.h"
#include "resources/identifiers.h"

namespace zk::cli {
namespace {

// Prints eight digits with leading zeros, so E_FAIL comes out as 0x80004005. Those ten characters
// and the terminator fit the 16-byte buffer. The cast is there because HRESULT is signed and %X
// takes an unsigned value.
std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The registration entry `name` of the module at `path`; throws Failure with
// what the system said when the module cannot be used.
DllRegisterServerFunction entryOf(const std::string& path, const char* name) {
    HRESULT hr = S_OK;
    auto function =
        reinterpret_cast<DllRegisterServerFunction>(com::moduleEntryPoint(path, name, &hr));
    if (!function) {
        // The system's text may be empty; the message then goes straight from the path to the code
        // in brackets.
        const std::string why = com::lastModuleError();
        throw Failure("cannot use module " + path + (why.empty() ? "" : ": " + why) + " (" +
                      hex(hr) + ")");
    }
    return function;
}

// The module registered for the first filter where this scope registers.
std::string registeredModule() {
    // Looks under the class key of the first filter only, which stands for the whole module. A key
    // that cannot be opened or a value that cannot be read gives an empty string, which
    // chooseModule takes as nothing registered.
    const com::ClassesRoot root = com::classesRootForWriting();
    win::RegistryKey key;
    const std::string path =
        com::classKeyPath(root, res::filterClasses()[0].filter) + "\\InprocServer32";
    if (key.open(root.root, path) != win::ERROR_SUCCESS) return {};
    char text[4096] = {};
    // The size offered is one byte less than the zero-filled buffer, so the text ends in a zero
    // even if the stored value has none.
    uint32_t size = sizeof text - 1;
    if (key.queryValue("", nullptr, text, &size) != win::ERROR_SUCCESS) return {};
    return text;
}

// Never returns an empty path: without a module beside the program it throws, and the message
// points to --module.
std::string besideModule() {
    std::string beside = host::moduleBesideHost();
    if (beside.empty())
        throw Failure(std::string("no ") + host::kModuleFileName +
                      " beside this program; name the module with --module PATH");
    return beside;
}

// The entry of the module to run and its path: the one named, else for
// unregistering the one registered (while it can still be loaded), else the
// one beside the program.
DllRegisterServerFunction chooseModule(const std::string& given, bool doRegister,
                                       std::string& path) {
    const char* name = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
    // The path is assigned before the entry is looked up, so the caller and the error text both
    // have it. A module named by the user gets no fallback: if it cannot be used, entryOf throws.
    if (!given.empty()) return entryOf(path = given, name);
    if (!doRegister) {
        if (std::string registered = registeredModule(); !registered.empty()) {
            HRESULT hr = S_OK;
            // Asks for the entry directly instead of through entryOf, which would throw. A
            // registered module that no longer loads is passed over here, and the search goes on
            // to the one beside the program.
            if (void* entry = com::moduleEntryPoint(registered, name, &hr)) {
                path = registered;
                return reinterpret_cast<DllRegisterServerFunction>(entry);
            }
        }
    }
    return entryOf(path = besideModule(), name);
}

// Reads the registration root in force at the time of the call, so it gives the right hive only
// after run() has set the scope.
std::string where() {
    const win::RegistryRoot root = com::registrationRoot();
    return (root == win::RegistryRoot::CurrentUser ? "the user hive " : "the machine hive ") +
           win::hiveFile(root);
}

// Prints one line per filter, with the path looked up by class ID. A filter without a server path
// is still listed, with a note in place of the module.
void listCategory(const char* title, const CLSID& category) {
    std::printf("%s %s\n", title, com::guidToString(category).c_str());
    const auto filters = dshow::enumerateCategory(category);
    if (filters.empty()) std::printf("  (no filters registered)\n");
    for (const dshow::RegisteredFilter& f : filters) {
        const std::optional<std::string> path = com::inprocServerPath(f.clsid);
        std::string module = path.value_or("(no module registered)");
        // A registration whose module is gone makes every use of the class fail.
        std::error_code ec;
        // The overload with an error code does not throw, so a path that cannot be examined is
        // marked as missing and the listing carries on. Without a registered path there is nothing
        // to check.
        if (path && !std::filesystem::is_regular_file(*path, ec)) module += "  (module missing)";
        // The dash stays when the registration gives no merit.
        char merit[16] = "-";
        if (f.merit) std::snprintf(merit, sizeof merit, "0x%08X", *f.merit);
        std::printf("  %-44s %s  merit %s  %s%s\n", f.friendlyName.c_str(),
                    com::guidToString(f.clsid).c_str(), merit, module.c_str(),
                    f.perUser ? "  (user)" : "");
    }
}

// Reads the catalog and not the registry, so the list is the same whether or not the module is
// registered. The first column is the zero-based index in that table.
void listClasses() {
    const auto table = catalog::moduleClasses();
    for (size_t i = 0; i < table.size(); ++i)
        std::printf("%2zu  %-46s %s  %s\n", i, table[i].name.c_str(),
                    com::guidToString(table[i].classId).c_str(), table[i].createdClass.c_str());
}

}  // namespace

void listRegistered() {
    listCategory("DirectShow Filters", CLSID_LegacyAmFilterCategory);
    std::printf("\n");
    // Tells an absent category from an empty one: listCategory would print "no filters registered"
    // for both.
    if (!dshow::categoryExists(res::CLSID_ZRVPVideoProcessors)) {
        std::printf("ZRVP Video Processors %s\n  (category not registered)\n",
                    com::guidToString(res::CLSID_ZRVPVideoProcessors).c_str());
        return;
    }
    listCategory("ZRVP Video Processors", res::CLSID_ZRVPVideoProcessors);
}

RegisterCommands::RegisterCommands(CommandLine& line) {
    CLI::App& app = line.app;
    register_ = app.add_subcommand(
        "register",
        "Register the module: its classes, its filters in the standard filter category and in "
        "\"ZRVP Video Processors\", its type library and version values");
    unregister_ = app.add_subcommand(
        "unregister", "Remove the module's registrations (the category itself stays)");
    // Both subcommands write to the same two fields, so run() can read them without asking which
    // command was given.
    for (CLI::App* command : {register_, unregister_}) {
        command->add_flag("--user", user_,
                          "Register under the current user's classes instead of the machine's");
        command->add_option("--module", module_,
                            "The module file (default: the one installed beside zkefx)");
    }
    classes_ = app.add_subcommand("classes", "List the module's classes, three per effect");
}

// run() counts on this being true: it tests for classes and register, and takes what is left as
// unregister.
bool RegisterCommands::chosen() const {
    return register_->parsed() || unregister_->parsed() || classes_->parsed();
}

int RegisterCommands::run() {
    // Handled before the scope and the transaction, as this command has no use for either.
    if (classes_->parsed()) {
        listClasses();
        return 0;
    }
    const bool doRegister = register_->parsed();
    com::setRegistrationScope(user_ ? com::RegistrationScope::User
                                    : com::RegistrationScope::Machine);
    std::string path;
    // Every change the module makes lands in one replacement of the hive: a
    // kill leaves the old registration or the new one, never part of it.
    win::RegistryTransaction transaction;
    // The transaction is already open when the module is looked up and its entry called, so the
    // entry's writes are held until the commit below.
    const HRESULT hr = chooseModule(module_, doRegister, path)();
    const int32_t stored = transaction.commit();
    // Checked before the plain return code because the recorded problem carries a message with the
    // reason. The next test catches a commit that returned an error without a recorded one.
    throwIfCommitFailed(std::string(doRegister ? "registering " : "unregistering ") + path);
    if (stored != win::ERROR_SUCCESS)
        throw Failure("storing the registration in " + where() + " failed");
    // The module's own result comes last, so a storage failure is reported ahead of it.
    if (FAILED(hr))
        throw Failure(std::string(doRegister ? "registering " : "unregistering ") + path + " in " +
                      where() + " failed (" + hex(hr) + ")");
    std::printf("%s %s in %s\n", doRegister ? "Registered" : "Unregistered", path.c_str(),
                where().c_str());
    return 0;
}

std::unique_ptr<Command> addRegisterCommands(CommandLine& line) {
    return std::make_unique<RegisterCommands>(line);
}

}  // namespace zk::cli
