/*
 * Turns the options of the page subcommand into a PageJob, carries the job out on a headless
 * property frame and prints what the page shows. PageCommand binds the options to its members, and
 * run() rebuilds the order in which the actions were typed, because the parser stores values per
 * option. runPage() makes the filter, performs the actions in a PageSession and takes the state as
 * JSON, which is printed as it is or laid out by printText(). Bad option values and actions the
 * page cannot take both end as UsageError.
 */
#include "hosts/cli/page_command.h"

#include <cstdio>
#include <iostream>

#include "core/colorref.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/command.h"
#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/setting_puts.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/property_value.h"

namespace zk::cli {
namespace {

using host::PageAction;
using Kind = PageAction::Kind;

// Control ids are 16-bit, so 65535 is the highest. 0 has to pass, as --hover uses it for the page
// itself.
int parseControlId(const std::string& text, const std::string& option) {
    const auto id = host::parseInteger(text);
    if (!id || *id < 0 || *id > 0xFFFF)
        throw UsageError(option + " takes a control id from 0 to 65535, not \"" + text + "\"");
    return *id;
}

// "ID=VALUE" split at the first "=".
std::pair<int, std::string> idAndValue(const std::string& text, const std::string& option) {
    // "112=a=b" gives id 112 and the text "a=b"; "112=" gives an empty text, which is valid here
    // and is left to the caller to judge.
    const size_t eq = text.find('=');
    if (eq == std::string::npos) throw UsageError(option + " takes ID=VALUE, not \"" + text + "\"");
    return {parseControlId(text.substr(0, eq), option), text.substr(eq + 1)};
}

// A filter made as a render makes it (through the host layer, its settings
// stored nowhere unless asked), its input connected when asked, the puts made.
struct PageFilter {
    // filter points at what graph->add() returned, so the graph has to stay alive as long as the
    // pointer is used.
    std::unique_ptr<host::HostGraph> graph = host::HostGraph::create({});
    host::HostFilter* filter = nullptr;

    explicit PageFilter(const PageJob& job) {
        filter = &graph->add(std::string_view(job.effect));
        if (job.input) graph->connect(job.input->first, job.input->second);
        for (const PropertyStep& step : job.puts)
            putSetting(*filter, resolveSetting(filter->descriptor(), step.property, step.value));
    }
};

// JSON quoting escapes quotes and line breaks, so a text of several lines still takes one line of
// output.
std::string quoted(const std::string& text) {
    return nlohmann::ordered_json(text).dump();
}

// The state is const, and in nlohmann's library [] on a missing key of a const object is
// undefined. Keys that may be absent are therefore tested with contains() or read with value();
// the rest must be in the state that PageSession gives.
void printText(const nlohmann::ordered_json& state, const FilterDescriptor& filter) {
    const auto& page = state["page"];
    // The index counts from 0 and is shown from 1: index 0 of two pages prints "page 1 of 2".
    std::printf("%s (dialog %d), page %d of %zu, frame %s\n",
                page.value("title", std::string()).c_str(), page.value("dialog", 0),
                page.value("index", 0) + 1, state["pages"].size(),
                state["open"].get<bool>() ? "open" : "closed");
    for (const auto& c : state["controls"]) {
        std::string mark = "   ";
        // Controls without a "checked" entry keep three blanks, which lines up their ids with
        // those behind a check mark.
        if (c.contains("checked")) mark = c["checked"].get<bool>() ? "[x]" : "[ ]";
        std::string line =
            mark + " " + std::to_string(c["id"].get<int>()) + " " + c["kind"].get<std::string>();
        if (!c["text"].get<std::string>().empty()) line += " " + quoted(c["text"]);
        // "pos" brings "min" and "max" with it: position 5 in a range of 0 to 10 prints as "pos 5
        // (0..10)".
        if (c.contains("pos"))
            line += " pos " + std::to_string(c["pos"].get<int>()) + " (" +
                    std::to_string(c["min"].get<int>()) + ".." +
                    std::to_string(c["max"].get<int>()) + ")";
        if (!c["enabled"].get<bool>()) line += " disabled";
        std::printf("  %s\n", line.c_str());
    }
    std::printf("help line: %s\n", state["help_line"].get<std::string>().c_str());
    std::printf("dirty: %s, apply %s\n", state["dirty"].get<bool>() ? "yes" : "no",
                state["apply_enabled"].get<bool>() ? "enabled" : "disabled");
    for (const auto& m : state["messages"])
        std::printf("message box %s: %s\n", quoted(m["caption"]).c_str(),
                    quoted(m["text"]).c_str());
    for (const auto& o : state["opened"]) std::printf("opened %s\n", o.get<std::string>().c_str());
    for (const auto& h : state["help"]) std::printf("help %s\n", h.get<std::string>().c_str());
    std::printf("filter:\n");
    for (const auto& [name, value] : state["filter"].items()) {
        // Colours as people read them (the JSON keeps the stored COLORREF).
        const int field = filter.findProperty(name);
        // The field test guards the index into settings, as a name the descriptor does not know
        // gives a negative field. Such values, and colours that are not numbers, are printed as
        // plain JSON.
        const bool colour = field >= 0 && filter.settings[field].isColour() && value.is_number();
        const std::string text = colour ? colourText(value.get<int32_t>()) : value.dump();
        std::printf("  %s = %s\n", name.c_str(), text.c_str());
    }
}

}  // namespace

// Fills just the fields its kind uses: id for a control, text for typed text or a key name, value
// for a position, direction or colour. Whether the page has such a control is not checked here;
// that shows when the session performs the action.
PageAction parsePageAction(const std::string& option, const std::string& value) {
    PageAction a;
    if (option == "--click" || option == "--hover" || option == "--press" ||
        option == "--release") {
        a.kind = option == "--click"   ? Kind::Click
                 : option == "--hover" ? Kind::Hover
                 : option == "--press" ? Kind::Press
                                       : Kind::Release;
        a.id = parseControlId(value, option);
    } else if (option == "--type") {
        a.kind = Kind::Type;
        std::tie(a.id, a.text) = idAndValue(value, option);
    } else if (option == "--slide") {
        a.kind = Kind::Slide;
        std::string pos;
        std::tie(a.id, pos) = idAndValue(value, option);
        const auto parsed = host::parseInteger(pos);
        if (!parsed) throw UsageError("--slide takes ID=POSITION, not \"" + value + "\"");
        a.value = *parsed;
    } else if (option == "--spin") {
        a.kind = Kind::Spin;
        std::string arrow;
        std::tie(a.id, arrow) = idAndValue(value, option);
        if (arrow != "up" && arrow != "down")
            throw UsageError("--spin takes ID=up or ID=down, not \"" + value + "\"");
        // "190=up" gives id 190 with value 1, "190=down" the same id with -1.
        a.value = arrow == "up" ? 1 : -1;
    } else if (option == "--key") {
        a.kind = Kind::Key;
        // The lookup only validates the name, so a misspelt key fails before a frame is opened.
        // The action carries the name, not the key code.
        if (!host::virtualKeyNamed(value))
            throw UsageError("--key: no key named \"" + value + "\"");
        a.text = value;
    } else if (option == "--color") {
        a.kind = Kind::Color;
        // Red first, as #RRGGBB, 0xRRGGBB or the six digits alone.
        std::string digits = value;
        if (digits.starts_with('#'))
            digits.erase(0, 1);
        else if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.erase(0, 2);
        // With exactly six hexadecimal digits, std::stoul below can neither throw nor stop early:
        // "12345g" is refused here rather than read as 0x12345.
        const bool hex = digits.size() == 6 &&
                         digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex)
            throw UsageError("--color takes #RRGGBB (or RRGGBB) in hexadecimal, not \"" + value +
                             "\"");
        const uint32_t rgb = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        // A COLORREF holds red in its low byte, so the order turns round: #FF8000 becomes
        // 0x0080FF.
        a.value = static_cast<int>(RGB(rgb >> 16, rgb >> 8, rgb));
    } else if (option == "--apply") {
        a.kind = Kind::Apply;
    } else if (option == "--ok") {
        a.kind = Kind::Ok;
    } else if (option == "--cancel") {
        a.kind = Kind::Cancel;
    } else {
        // An option added to kValueActions or kFlagActions needs a branch above, or it ends here.
        throw UsageError("unknown page action " + option);
    }
    return a;
}

void runPage(const PageJob& job) {
    PageFilter made(job);
    nlohmann::ordered_json state;
    {
        // The inner block closes the frame before commitSettings() runs, while state, declared
        // outside it, survives for printing. The last argument selects the page shown first, 1
        // being the About page.
        host::PageSession session(made.filter->filter(), made.filter->descriptor(),
                                  job.about ? 1 : 0);
        for (const PageAction& action : job.actions) {
            try {
                // The first action that fails ends the command: nothing is printed or committed,
                // even if earlier actions succeeded.
                session.perform(action);
            } catch (const host::PageActionError& e) {
                throw UsageError(e.what());
            }
        }
        state = session.state();
    }
    if (job.commit) made.filter->commitSettings();
    if (job.json)
        std::cout << state.dump(2) << "\n";
    else
        printText(state, made.filter->descriptor());
}

namespace {

// The action options that take a value, in the order of PageCommand::values_.
constexpr const char* kValueActions[] = {"--click", "--type",    "--slide", "--spin", "--hover",
                                         "--press", "--release", "--key",   "--color"};
// The order matches pressed_ and the buttonHelp texts, which are indexed alongside.
constexpr const char* kFlagActions[] = {"--apply", "--ok", "--cancel"};

}  // namespace

// CLI11 keeps references to the members bound here and writes to them when it parses, so the
// command must stay at one address from here on.
PageCommand::PageCommand(CLI::App& app) {
    command_ = app.add_subcommand(
        "page",
        "Open a filter's property frame headless, act on its page as a user would, and print "
        "the page's state");
    command_->add_option("NAME", effect_, "Effect name, as in zkefx list")->required();
    command_->add_flag("--about", job_.about, "Show the About page instead of the property page");
    command_->add_option("--input", input_,
                         "WIDTHxHEIGHT: connect the filter's input at this size");
    // One value per --set keeps it from swallowing a NAME that follows, while TakeAll lets the
    // option be repeated. The action options below are set up the same way.
    command_->add_option("--set", sets_, "PROPERTY=VALUE put before the frame opens")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Indexed together with kValueActions and values_, so a new action goes at the same place in
    // all three, and values_ must grow with them.
    const char* help[] = {
        "ID: press and release a check box, radio button or push button",
        "ID=TEXT: replace an edit's whole text",
        "ID=POS: move a trackbar to POS",
        "ID=up|down: one arrow of an up-down",
        "ID: move the pointer over a control (0: the page)",
        "ID: press the mouse button over a control",
        "ID: release the mouse button over a control",
        "KEY: press a key (F1, Up, Down, Tab, Shift+Tab, Enter, Escape, Space ...)",
        "#RRGGBB: the answer of the next colour dialog (else it is cancelled)",
    };
    for (size_t i = 0; i < std::size(kValueActions); ++i)
        command_->add_option(kValueActions[i], values_[i], help[i])
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    const char* buttonHelp[] = {"Press Apply", "Press OK (the frame closes)",
                                "Press Cancel (the frame closes)"};
    for (size_t i = 0; i < std::size(kFlagActions); ++i)
        command_->add_flag(kFlagActions[i], pressed_[i], buttonHelp[i]);
    command_->add_flag("--json", job_.json, "Print the state as one JSON object");
    command_->add_flag("--commit", job_.commit,
                       "Store the filter's settings as the user's once the frame is closed");
}

// Appends to job_, so it is meant to run once per parse; a second call would repeat the puts and
// actions.
int PageCommand::run() {
    job_.effect = std::string(requireEffect(effect_).name());  // any case, as --effect
    if (!input_.empty()) job_.input = parseSize(input_);
    for (const std::string& text : sets_) job_.puts.push_back(parseSetting(text));
    // One cursor per option: how many of its values have been used so far.
    size_t next[std::size(kValueActions)] = {};
    // Each occurrence of an action option appears once in the parse order and has one value. For
    // "--click 183 --type 112=5 --click 184" the loop meets --click, --type, --click and takes
    // values_[0][0], values_[1][0], values_[0][1], which restores the typed order. Other options,
    // such as --set, match neither table and are passed over.
    for (const CLI::Option* option : command_->parse_order()) {
        const std::string name = option->get_name();
        for (size_t i = 0; i < std::size(kValueActions); ++i)
            if (name == kValueActions[i])
                job_.actions.push_back(parsePageAction(name, values_[i][next[i]++]));
        for (const char* flag : kFlagActions)
            if (name == flag) job_.actions.push_back(parsePageAction(name, ""));
    }
    // What the page shows of edits that were not applied is not what gets
    // stored, so a commit is taken only after the page applied its settings.
    const bool applied = !job_.actions.empty() && (job_.actions.back().kind == Kind::Ok ||
                                                   job_.actions.back().kind == Kind::Apply);
    // Only the last action counts: "--apply --type 112=5" is refused with --commit, since the
    // typed text came after the apply. The check precedes runPage(), so a refused commit opens no
    // frame.
    if (job_.commit && !applied)
        throw UsageError(
            "--commit stores what the page applied: end the actions with --ok or --apply");
    runPage(job_);
    return 0;
}

std::unique_ptr<Command> addPageCommand(CommandLine& line) {
    return std::make_unique<PageCommand>(line.app);
}

}  // namespace zk::cli
