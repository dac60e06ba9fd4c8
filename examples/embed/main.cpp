// A native program that embeds Velmor: it registers one class of its own for the scripts,
// runs a script that uses it, and prints what the script left in it.
//
//   velmor-embed-example [SCRIPT]     (default: game.lua beside the program's sources)
#include <cstdio>
#include <string>
#include <vector>

#include <velmor/Velmor.h>

// The port's own class: a score board the game scripts fill.
class ScoreBoard {
public:
    void Add(const std::string& player, int points) {
        m_Total += points;
        m_Entries.push_back(player + " " + std::to_string(points));
    }
    int Total() const { return m_Total; }
    const std::vector<std::string>& Entries() const { return m_Entries; }

private:
    int m_Total = 0;
    std::vector<std::string> m_Entries;
};

int main(int argc, char** argv) {
    const std::string script = argc > 1 ? argv[1] : VELMOR_EXAMPLE_SCRIPT;
    ScoreBoard board;

    velmor::ApplicationOptions options;
    options.platform = "android";
    options.consoleLevel = velmor::LogLevel::Error;
    velmor::Application app(options);
    app.Bind([&board](velmor::Bindings& r) {
        r.Class<ScoreBoard>("Port", "ScoreBoard")
            .Method("Add", &ScoreBoard::Add)
            .Property("Total", &ScoreBoard::Total);
        // One instance, owned here, handed to the scripts by a function.
        r.Library("Port", "Game").Method("Board", [&board]() { return &board; });
    });
    app.OnScriptError([](const velmor::ScriptError& e) {
        std::fprintf(stderr, "script error: %s\n%s\n", e.message.c_str(), e.traceback.c_str());
    });

    try {
        app.RunScript(script);
        velmor::RunResult result = app.Run(velmor::RunLimits::Frames(600));
        std::printf("velmor %s: the script ended with %d%s after %lld frames\n", velmor::Version(), result.exitCode,
                    result.limitReached ? " (frame limit)" : "", static_cast<long long>(app.FrameCount()));
        for (const auto& entry : board.Entries()) std::printf("  %s\n", entry.c_str());
        std::printf("total %d\n", board.Total());
        return result.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor: %s\n", e.what());
        return 1;
    }
}
