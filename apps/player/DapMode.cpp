// velmor-player dap: a debug adapter on standard input and output, the form editors start.
// The client's launch request names the program and the mode (exec, run or test) and may
// carry any player option by name ("frames": 600, "logLevel": "warning"); the run happens in
// this process with the debugger attached, then the client hears `exited` and `terminated`.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "CommandLine.h"
#include "DebugRun.h"
#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"

namespace velmor::player {

namespace {

// Launch arguments that are not player options: the protocol's, the editor's own, ours.
bool IsLaunchField(const std::string& key) {
    static const char* const fields[] = {"type", "request", "name", "program", "mode", "args", "cwd", "stopOnEntry",
                                         "noDebug", "console", "internalConsoleOptions", "presentation",
                                         "preLaunchTask", "postDebugTask", "debugServer", "sourceRoot"};
    for (const char* f : fields)
        if (key == f) return true;
    return key.starts_with("__");
}

// "logLevel" -> "--log-level"; "log-level" stays.
std::string OptionWord(const std::string& key) {
    std::string word = "--";
    for (char c : key) {
        if (std::isupper(static_cast<unsigned char>(c))) word += '-', word += char(std::tolower(static_cast<unsigned char>(c)));
        else word += c;
    }
    return word;
}

std::string ValueWord(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    return v.dump();
}

// The player's options of a launch request, read by the player's own command line.
PlayerOptions LaunchOptions(const nlohmann::json& args, const AddOptions& addOptions) {
    PlayerOptions options;
    CommandLine line("velmor-player dap", "launch");
    addOptions(line, options);
    std::vector<std::string> words;
    for (const auto& [key, value] : args.items()) {
        if (IsLaunchField(key)) continue;
        const std::string option = OptionWord(key);
        if (value.is_boolean()) {
            if (value.get<bool>()) words.push_back(option);
        } else if (value.is_array()) {
            for (const auto& item : value) words.insert(words.end(), {option, ValueWord(item)});
        } else {
            words.insert(words.end(), {option, ValueWord(value)});
        }
    }
    std::vector<std::string_view> views(words.begin(), words.end());
    line.Parse(views); // throws UsageError naming the option
    for (const auto& a : args.value("args", nlohmann::json::array())) options.scriptArgs.push_back(ValueWord(a));
    return options;
}

// Runs the launch; the exit code, or nullopt with the launch answered with an error.
std::optional<int> Launch(const std::shared_ptr<debug::DapChannel>& channel, const nlohmann::json& request,
                          const AddOptions& addOptions) {
    const nlohmann::json args = request.value("arguments", nlohmann::json::object());
    const std::string program = args.value("program", "");
    const std::string mode = args.value("mode", "exec");
    if (program.empty() && mode != "test") {
        channel->RespondError(request, "launch: no \"program\": name the script (exec), the package (run) or the spec "
                                       "folder (test) to run");
        return std::nullopt;
    }
    if (mode != "exec" && mode != "run" && mode != "test") {
        channel->RespondError(request, "launch: unknown \"mode\" '" + mode + "': use exec, run or test");
        return std::nullopt;
    }
    PlayerOptions options;
    try {
        options = LaunchOptions(args, addOptions);
        if (args.contains("cwd")) std::filesystem::current_path(args.value("cwd", "."));
    } catch (const std::exception& e) {
        channel->RespondError(request, std::string("launch: ") + e.what());
        return std::nullopt;
    }
    options.debugLaunch = std::make_shared<DebugLaunch>(DebugLaunch{channel, request, args.value("stopOnEntry", false)});
    int code = exit_code::Failed;
    std::string failure;
    try {
        if (mode == "exec") code = ExecScript(options, {program, std::nullopt});
        else if (mode == "run") code = RunPackage(options, program);
        else code = RunTests(options, {program.empty() ? std::vector<std::string>{} : std::vector<std::string>{program}});
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (options.debugLaunch->clientLeft) return -1; // nobody to tell
    if (!options.debugLaunch->answered) {
        // The run ended before its debugger started (a missing script, a bad option).
        channel->RespondError(request, failure.empty() ? fmt::format("launch: the run did not start (exit {}); see the "
                                                                     "adapter's standard error", code)
                                                       : "launch: " + failure);
        return std::nullopt;
    }
    return code;
}

} // namespace

int RunDebugAdapter(const AddOptions& addOptions) {
    // The protocol owns standard output: whatever else prints there goes to standard error.
    const int protocolOut = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    auto channel = std::make_shared<debug::DapChannel>(STDIN_FILENO, protocolOut);
    bool ran = false;
    while (true) {
        auto message = channel->Wait(0.25);
        if (!message) {
            if (channel->Closed()) return exit_code::Ok;
            if (int signal = StopSignal()) return StopExitCode(signal);
            continue;
        }
        if (!message->malformed.empty()) {
            channel->SendEvent("output", {{"category", "stderr"},
                                          {"output", "velmor-player: ignored a malformed message: " + message->malformed + "\n"}});
            continue;
        }
        const auto& request = message->body;
        if (request.value("type", "") != "request") continue;
        const std::string command = request.value("command", "");
        if (command == "initialize") {
            channel->Respond(request, debug::Debugger::Capabilities());
        } else if (command == "launch" && !ran) {
            if (auto code = Launch(channel, request, addOptions)) {
                if (*code == -1) return exit_code::Ok;
                ran = true;
                channel->SendEvent("exited", {{"exitCode", *code}});
                channel->SendEvent("terminated");
            }
        } else if (command == "disconnect" || command == "terminate") {
            channel->Respond(request);
            if (command == "disconnect") return exit_code::Ok;
        } else if (command == "threads") {
            channel->Respond(request, {{"threads", nlohmann::json::array()}});
        } else if (ran) {
            channel->RespondError(request, "the run is over");
        } else {
            channel->RespondError(request, "'" + command + "' before launch: send launch first (attach needs a player "
                                                             "started with --debug-port)");
        }
    }
}

} // namespace velmor::player
