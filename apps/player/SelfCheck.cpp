// velmor-player --self-check: what the player resolved, and a few empty frames.
#include <fmt/core.h>

#include "Modes.h"
#include "TempDataFolder.h"

namespace velmor::player {

// Uses a bare engine without a Session, so no application or script starts; the values printed
// come from the resolved profile, after the command-line overrides.
int SelfCheck(const PlayerOptions& o) {
    platform::Engine engine(ResolveEngineOptions(o));
    const auto& p = engine.Profile();
    fmt::print("velmor-player self-check\n");
    fmt::print("  platform:          {} (mobile: {}, editor: {})\n", platform::PlatformName(p.platform), p.IsMobile(), p.IsEditor());
    fmt::print("  install data:      {}\n", p.installDataFolder);
    fmt::print("  persistent data:   {}\n", p.persistentDataFolder);
    fmt::print("  packaged assets:   {}\n", p.packagedAssetFolder);
    // Without --data, exec does not use the persistent folder printed above but a temporary one,
    // so the two are shown apart.
    if (o.dataFolder.empty())
        fmt::print("  exec data:         a fresh folder {} per run, removed at its end (--data keeps one)\n",
                   TempDataFolder::Pattern());
    else fmt::print("  exec data:         {}\n", p.persistentDataFolder);
    fmt::print("  working directory: {}\n", p.workingDirectory);
    fmt::print("  device:            {}, {}, {}x{} at {} dpi, {}\n", p.device.model, p.device.operatingSystem,
               p.device.screenWidth, p.device.screenHeight, p.device.dpi, p.device.language);
    fmt::print("  clock:             {}\n", o.realtime ? "real time" : "fixed");
    // With neither limit given, 10 frames run. With --seconds alone, o.frames is passed as 0,
    // which in these options means no frame limit, so the time decides; --timeout plays no part
    // here.
    engine.Run(o.frames > 0 || o.seconds > 0 ? o.frames : 10, o.seconds);
    fmt::print("  frames run:        {} ({:.3f} s of engine time)\n", engine.Time().FrameCount(), engine.Time().Time());
    fmt::print("ok\n");
    return 0;
}

} // namespace velmor::player
