// velmor-bundle end to end: a source tree in, a package out; errors name the file.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"
#include "support/TempDir.h"

using namespace velmor::platform;

namespace {

// Runs the built velmor-bundle through the shell on a small source tree in a temporary folder,
// then opens what it wrote or reads what it printed. The fixture's SetUp lays down a good tree and
// build file; a test may then overwrite parts of it, and only after that starts the tool. Results
// are checked against the manifest, the file list, a second build and archives made in this
// process by BundleWriter and WriteDeterministicZip. Runs come back as an exit code with the
// output, either merged or split into the two streams.
struct ToolRun {
    int code;
    std::string output;
};

// Standard output and standard error apart.
struct SplitRun {
    int code;
    std::string out, err;
};
// popen pipes standard output only, so the shell sends standard error to errFile, which is read
// back once the child is done. The file must lie in a folder that exists, or the shell cannot open
// it and the tool does not start.
SplitRun ToolSplit(const std::string& args, const std::string& errFile) {
    ToolRun r = [&] {
        std::string cmd = std::string(VELMOR_BINARY_DIR) + "/apps/velmor-bundle " + args + " 2>" + errFile;
        // -1 stays if popen fails and is also given when a signal ends the child. A normal exit
        // code is 0 to 255, so neither can pass for one.
        ToolRun t{-1, {}};
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return t;
        // The loop appends by count because fread does not end the buffer with a zero. Reading to
        // the end before pclose keeps the child from blocking on a full pipe.
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) t.output.append(buf, n);
        // pclose waits for the child and returns a wait status, not the exit code, so the code has
        // to be taken out with the macros.
        int status = pclose(p);
        t.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return t;
    }();
    // The lambda has already closed the pipe here, so the child has finished writing errFile
    // before it is read.
    return {r.code, r.output, files::ReadText(errFile)};
}

// Joins standard error to standard output, so a failed run's message is in output, where the error
// cases search for it. The shell splits args at spaces, so a path inside it must hold none.
ToolRun Tool(const std::string& args) {
    std::string cmd = std::string(VELMOR_BINARY_DIR) + "/apps/velmor-bundle " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class BundleTool : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so tests share no files. The error
    // cases, which loop inside one test, do share this folder.
    velmor::test::TempDir dir;
    std::string src() { return dir.Str() + "/src"; }
    // Writes the whole good tree. The error cases call it again to put back files that an earlier
    // case damaged, so it must stay repeatable.
    void SetUp() override {
        // 4 x 4 pixels of four bytes make the 64 bytes. The sprite's rect of 2 x 2 at the origin
        // fits inside, and the error for a rect out of bounds quotes this size.
        Image img{4, 4, std::vector<uint8_t>(64, 200)};
        files::WriteBytes(src() + "/icons/sheet.png", EncodePng(img));
        dir.Write("src/icons/star.json", R"({"texture":"sheet","rect":[0,0,2,2]})");
        // The panel refers to the sprite in icons.bndl, a dependency the build file below does not
        // declare. The manifest check relies on the tool finding it here.
        dir.Write("src/ui/ShopPanel.json", R"({"root":{"name":"ShopPanel","components":[{"type":"Image","fields":
            {"sprite":{"$asset":{"bundle":"icons.bndl","name":"star","kind":"sprite"}}}}]}})");
        dir.Write("src/text/a.txt", "alpha");
        dir.Write("src/text/sub/b.txt", "beta");
        dir.Write("src/lua/Main.lua", "Main = {}");
        dir.Write("src/lua/net/Network.lua", "Network = {}");
        dir.Write("src/config/extra.json", "{}");
        // The bundles are listed out of name order, and the shop comes before the bundle it
        // depends on, so neither order can be taken over from the input unnoticed.
        WriteBuildFile(R"({"bundles":[
            {"path":"ui/shop.bndl","assets":[{"file":"ui/ShopPanel.json","kind":"template"}],"dependencies":["texts.bndl"]},
            {"path":"icons.bndl","assets":[{"file":"icons/sheet.png","kind":"texture"},{"file":"icons/star.json","kind":"sprite"}]},
            {"path":"texts.bndl","assets":[{"folder":"text","kind":"text"}]}],
          "lua":"lua","files":["config/extra.json"]})");
    }
    void WriteBuildFile(const std::string& text) { dir.Write("src/bundles.json", text); }
};

} // namespace

TEST_F(BundleTool, BuildsTheBundlesManifestAndListsDeterministically) {
    ToolRun r = Tool("--source " + src() + " --out " + dir.Str() + "/install");
    ASSERT_EQ(r.code, 0) << r.output;
    std::string out = dir.Str() + "/install/AppAssets/";

    // The manifest is itself an asset in an archive called AppAssets, inside the folder of the
    // same name.
    auto manifestBundle = Bundle::OpenFile(out + "AppAssets");
    auto manifest = manifestBundle->Load<BundleManifest>(BundleManifest::AssetName);
    ASSERT_TRUE(manifest);
    // The names come back sorted, not in build file order. The two lua bundles come from the
    // script folder: scripts at its top go to lua.bndl, those in net to lua_net.bndl.
    EXPECT_EQ(manifest->GetAllBundles(), (std::vector<std::string>{"icons.bndl", "lua/lua.bndl", "lua/lua_net.bndl",
                                                                   "texts.bndl", "ui/shop.bndl"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui/shop.bndl"), (std::vector<std::string>{"icons.bndl", "texts.bndl"}))
        << "the template's reference plus the declared one";
    // The manifest's hash covers the bundle file's bytes as written; the same bytes serve below
    // for the file list and the iOS comparison.
    Bytes shop = files::ReadBytes(out + "ui/shop.bndl");
    EXPECT_EQ(manifest->GetBundleHash("ui/shop.bndl"), Hash128::Of(shop.data(), shop.size()));

    auto texts = Bundle::OpenFile(out + "texts.bndl");
    // The file is text/sub/b.txt, yet it loads as "b": neither the subfolder nor the extension is
    // part of the name.
    EXPECT_EQ(texts->Load<TextResource>("b")->Text(), "beta");
    auto net = Bundle::OpenFile(out + "lua/lua_net.bndl");
    // A script keeps its extension and gains ".bytes", while its folder shows in the bundle's name
    // instead of the asset's.
    EXPECT_EQ(net->Load<TextResource>("Network.lua.bytes")->Text(), "Network = {}");
    EXPECT_EQ(files::ReadText(out + "lua/lua_bundles.txt"), "lua/lua.bndl\nlua/lua_net.bndl\n");
    EXPECT_EQ(files::ReadText(out + "config/extra.json"), "{}");

    // Each entry searched for has the form path|hash|size and ends in a newline, so a size with
    // extra digits would not match.
    std::string list = files::ReadText(out + "files2.txt");
    EXPECT_NE(list.find("ui/shop.bndl|" + Hash128::Of(shop.data(), shop.size()).ToHex() + "|" +
                        std::to_string(shop.size()) + "\n"),
              std::string::npos)
        << list;
    // The list cannot carry its own hash, since writing the hash in would change the bytes it was
    // taken from.
    EXPECT_EQ(list.find("files2.txt"), std::string::npos);

    // A second build into another folder must give equal bytes, so neither the time nor the output
    // path may leak into these files.
    ASSERT_EQ(Tool("--source " + src() + " --out " + dir.Str() + "/again").code, 0);
    for (const char* f : {"AppAssets", "ui/shop.bndl", "icons.bndl", "lua/lua.bndl", "files2.txt"})
        EXPECT_EQ(files::ReadBytes(out + f), files::ReadBytes(dir.Str() + "/again/AppAssets/" + f)) << f;

    // For iOS the files lie under Raw instead of AppAssets, and the shop bundle is the same, byte
    // for byte.
    ASSERT_EQ(Tool("--source " + src() + " --platform ios --out " + dir.Str() + "/ios").code, 0);
    EXPECT_EQ(files::ReadBytes(dir.Str() + "/ios/Raw/ui/shop.bndl"), shop);
}

TEST_F(BundleTool, AndroidPackageIsAZipWithAssets) {
    // For Android, --out names the package file itself, not a folder.
    std::string apk = dir.Str() + "/game.apk";
    ASSERT_EQ(Tool("--source " + src() + " --platform android --out " + apk).code, 0);
    ASSERT_EQ(Tool("--source " + src() + " --platform android --out " + apk + "2").code, 0);
    // Zip entries carry a modification time, so a package stamped with the time of its build could
    // differ from one run to the next.
    EXPECT_EQ(files::ReadBytes(apk), files::ReadBytes(apk + "2")) << "identical bytes on rebuild";
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> names;
    // Names are taken by index, so the comparison below fixes the order of the entries as well as
    // the set. Each name is copied into a string before zip_discard frees the archive that owns
    // it.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
    zip_discard(z);
    EXPECT_EQ(names, (std::vector<std::string>{"assets/AppAssets", "assets/config/extra.json", "assets/files2.txt",
                                               "assets/icons.bndl", "assets/lua/lua.bndl", "assets/lua/lua_bundles.txt",
                                               "assets/lua/lua_net.bndl", "assets/texts.bndl", "assets/ui/shop.bndl"}));
}

TEST_F(BundleTool, ErrorsNameTheFileAndWhatIsWrong) {
    struct Case {
        const char* label;
        std::string buildFile;
        // Breaks a source file after the good tree is written. It is null where the build file
        // alone holds the mistake.
        std::function<void()> damage;
        // A part of the message, not the whole of it, so a case may leave out the text around it.
        std::string expect;
    };
    // A valid build of the texture and its sprite alone, so that the file a case damages is the
    // only thing wrong.
    const std::string base = R"({"bundles":[{"path":"icons.bndl","assets":[{"file":"icons/sheet.png","kind":"texture"},{"file":"icons/star.json","kind":"sprite"}]}]})";
    const std::vector<Case> cases = {
        {"upper case path", R"({"bundles":[{"path":"UI/Shop.bndl","assets":[]}]})", nullptr,
         "bundles.json: bundle UI/Shop.bndl: bundle path \"UI/Shop.bndl\" must be relative, lower case and end in \".bndl\""},
        {"no extension", R"({"bundles":[{"path":"ui/shop","assets":[]}]})", nullptr, "must be relative, lower case"},
        {"escaping path", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"../x.png","kind":"texture"}]}]})", nullptr,
         "bad file \"../x.png\""},
        {"not json", "{oops", nullptr, "bundles.json: not valid JSON"},
        {"unknown field", R"({"bundle":[]})", nullptr, "bundles.json: unknown field \"bundle\""},
        {"unknown kind", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"x","kind":"mesh"}]}]})", nullptr,
         "unknown asset kind \"mesh\""},
        {"missing file", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"nope.png","kind":"texture"}]}]})", nullptr,
         "nope.png': No such file or directory"},
        {"unknown dependency", R"({"bundles":[{"path":"a.bndl","assets":[],"dependencies":["b.bndl"]}]})", nullptr,
         "bundle a.bndl depends on unknown bundle \"b.bndl\""},
        {"twice", R"({"bundles":[{"path":"a.bndl","assets":[]},{"path":"a.bndl","assets":[]}]})", nullptr,
         "bundle \"a.bndl\" is listed twice"},
        {"dependency cycle",
         R"({"bundles":[{"path":"a.bndl","assets":[],"dependencies":["b.bndl"]},{"path":"b.bndl","assets":[],"dependencies":["a.bndl"]}]})",
         nullptr, "bundles depend on each other in a cycle: a.bndl -> b.bndl -> a.bndl"},
        {"bad png", base, [this] { dir.Write("src/icons/sheet.png", "not a png"); }, "icons/sheet.png: cannot decode image"},
        {"bad sprite", base, [this] { dir.Write("src/icons/star.json", R"({"rect":[0,0,1,1]})"); },
         "icons/star.json: a sprite needs a \"texture\""},
        {"dangling sprite texture", base, [this] { dir.Write("src/icons/star.json", R"({"texture":"moon"})"); },
         "icons/star.json: references texture \"moon\" of bundle icons.bndl, which the build does not make"},
        {"bad template", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"ui/ShopPanel.json","kind":"template"}]}]})",
         [this] { dir.Write("src/ui/ShopPanel.json", R"({"root":{"children":[{}]}})"); },
         "ui/ShopPanel.json: template: an object needs a \"name\""},
        {"dangling object reference", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"ui/ShopPanel.json","kind":"template"}]}]})",
         [this] {
             // Two mistakes in one template, both expected in a single message: Items exists but
             // has no Image, and Grid/Masks does not exist. References are written from below the
             // root, while the message gives the holder's path with the root, Shop/Grid. The
             // message has baseImage first although the source has maskContent first.
             dir.Write("src/ui/ShopPanel.json", R"({"root":{"name":"Shop","children":[{"name":"Items"},
                 {"name":"Grid","components":[{"type":"MaskStencil","fields":{"maskContent":{"$object":"Grid/Masks"},
                                                                               "baseImage":{"$object":"Items"}}}]}]}})");
         },
         "ui/ShopPanel.json: object Shop/Grid, MaskStencil.baseImage names Items, which has no Image; object Shop/Grid, "
         "MaskStencil.maskContent names Grid/Masks, which does not exist"},
        {"sprite outside its texture", base, [this] { dir.Write("src/icons/star.json", R"({"texture":"sheet","rect":[2,0,3,2]})"); },
         "icons/star.json: the sprite's rect [2, 0, 3, 2] lies outside its texture \"sheet\" (4 x 4)"},
        {"negative sprite rect", base, [this] { dir.Write("src/icons/star.json", R"({"texture":"sheet","rect":[-1,0,2,2]})"); },
         "icons/star.json: a sprite's \"rect\" holds numbers of zero or more"},
 {"unknown bundle key", R"({"bundles":[{"path":"a.bndl","assets":[],"dependecies":["b.bndl"]}]})", nullptr,
         "bundles.json: bundle a.bndl: unknown field \"dependecies\""},
        {"unknown asset key", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"x.png","kind":"texture","knd":"x"}]}]})",
         nullptr, "bundles.json: bundle a.bndl: an asset: unknown field \"knd\""},
        {"script that does not compile", R"({"lua":"lua","bundles":[]})",
         [this] { dir.Write("src/lua/game/Broken.lua", "local x = = 1\n"); },
         "lua/game/Broken.lua:1: unexpected symbol near '='"},
        {"unknown component type", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"ui/ShopPanel.json","kind":"template"}]}]})",
         [this] { dir.Write("src/ui/ShopPanel.json", R"({"root":{"name":"P","children":[{"name":"C","components":[{"type":"Imgae"}]}]}})"); },
         "ui/ShopPanel.json: P/C: unknown component type Imgae"},
        {"unknown component field", R"({"bundles":[{"path":"a.bndl","assets":[{"file":"ui/ShopPanel.json","kind":"template"}]}]})",
         [this] { dir.Write("src/ui/ShopPanel.json", R"({"root":{"name":"P","components":[{"type":"Text","fields":{"txt":"Buy"}}]}})"); },
         "ui/ShopPanel.json: P: component Text has no field txt"},
    };
    // The checks in the loop are EXPECT, so one failing case does not hide those after it; the
    // trace label tells which one failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp has to come first, as it would overwrite both the case's build file and its
        // damage. It removes nothing: Broken.lua stays for the cases after it, whose build files
        // name no lua folder.
        SetUp();
        WriteBuildFile(c.buildFile);
        if (c.damage) c.damage();
        ToolRun r = Tool("--source " + src() + " --out " + dir.Str() + "/out");
        EXPECT_EQ(r.code, 1);
        // rfind with position 0 tests only the start of the string, so the tool's prefix must be
        // the very first output.
        EXPECT_EQ(r.output.rfind("velmor-bundle: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << r.output;
    }
}

TEST_F(BundleTool, StreamedArchivesHoldTheBytesOfTheInMemoryWriter) {
    // A texture big enough to be read in many pieces, beside the fixture's small assets.
    Image big{300, 200, {}};
    // Fills 240000 bytes with a pattern that starts 0, 138, 25 and repeats after 251 bytes, which
    // does not line up with the 1200 bytes of a row. The largest product, 239999 * 7919, is about
    // 1.9 billion and still fits an int.
    for (int i = 0; i < 300 * 200 * 4; ++i) big.rgba.push_back(uint8_t(i * 7919 % 251));
    files::WriteBytes(src() + "/icons/big.png", EncodePng(big));
    // Replaces the fixture's build file. The shop bundle is gone, which is why the package below
    // has eight files and not nine.
    WriteBuildFile(R"({"bundles":[
        {"path":"icons.bndl","assets":[{"file":"icons/sheet.png","kind":"texture"},{"file":"icons/star.json","kind":"sprite"},
                                       {"file":"icons/big.png","kind":"texture"}]},
        {"path":"texts.bndl","assets":[{"folder":"text","kind":"text"}]}],
      "lua":"lua","files":["config/extra.json"]})");
    ASSERT_EQ(Tool("--source " + src() + " --out " + dir.Str() + "/install").code, 0);
    const std::string out = dir.Str() + "/install/AppAssets/";

    // The expected archive is built in memory from the same source files, in the order the build
    // file lists them. Comparing whole files catches a difference in layout as well as in content.
    BundleWriter icons("icons.bndl");
    icons.Add("sheet", AssetKind::Texture, files::ReadBytes(src() + "/icons/sheet.png"));
    icons.Add("star", AssetKind::Sprite, files::ReadBytes(src() + "/icons/star.json"));
    icons.Add("big", AssetKind::Texture, files::ReadBytes(src() + "/icons/big.png"));
    EXPECT_EQ(files::ReadBytes(out + "icons.bndl"), icons.ToBytes());
    BundleWriter texts("texts.bndl");
    texts.Add("a", AssetKind::Text, std::string("alpha"));
    texts.Add("b", AssetKind::Text, std::string("beta"));
    EXPECT_EQ(files::ReadBytes(out + "texts.bndl"), texts.ToBytes());
    BundleWriter lua("lua/lua.bndl");
    lua.Add("Main.lua.bytes", AssetKind::Text, std::string("Main = {}"));
    EXPECT_EQ(files::ReadBytes(out + "lua/lua.bndl"), lua.ToBytes());

    // The Android package holds the same files, stored or deflated as before.
    const std::string apk = dir.Str() + "/game.apk";
    ASSERT_EQ(Tool("--source " + src() + " --platform android --out " + apk).code, 0);
    std::vector<ZipItem> items;
    // The files are taken from the desktop build above, so the comparison also shows that both
    // platforms pack the same bytes. The order is that of the names in the package.
    for (const char* f : {"AppAssets", "config/extra.json", "files2.txt", "icons.bndl", "lua/lua.bndl",
                          "lua/lua_bundles.txt", "lua/lua_net.bndl", "texts.bndl"}) {
        const std::string name(f);
        // The flag is true for the four bundles and the manifest archive, and false for
        // extra.json, files2.txt and lua_bundles.txt.
        items.push_back({"assets/" + name, files::ReadBytes(out + name), name.ends_with(".bndl") || name == "AppAssets"});
    }
    EXPECT_EQ(files::ReadBytes(apk), WriteDeterministicZip(items));
}

TEST_F(BundleTool, ProgressLinesGoToStandardErrorWhenAsked) {
    // The three runs share this file. The shell's redirection empties it each time, so no run sees
    // the lines of the one before.
    const std::string err = dir.Str() + "/err.txt";
    // Not a terminal: quiet, and the one line on standard output as ever.
    SplitRun quiet = ToolSplit("--source " + src() + " --out " + dir.Str() + "/a", err);
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "velmor-bundle: 5 bundles and the manifest written to " + dir.Str() + "/a\n");

    // A line an asset: 5 listed assets and 2 scripts checked, then written, then 9 files packed;
    // each phase's last line has all of its megabytes done.
    SplitRun shown = ToolSplit("--source " + src() + " --platform android --out " + dir.Str() + "/b.apk --progress --progress-every 0", err);
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "velmor-bundle: 5 bundles and the manifest written to " + dir.Str() + "/b.apk\n");
    std::vector<std::string> expected;
    // Builds 7 + 7 + 9 = 23 lines in the order of the phases, such as "velmor-bundle: checking 1/7
    // assets".
    for (const auto& [phase, count, unit] : {std::tuple{"checking", 7, "assets"}, {"writing", 7, "assets"}, {"packing", 9, "files"}})
        for (int i = 1; i <= count; ++i)
            expected.push_back(fmt::format("velmor-bundle: {} {}/{} {}", phase, i, count, unit));
    std::istringstream lines(shown.err);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        // Only the text before the first comma is compared. The megabytes after it are checked on
        // the last line of each phase.
        got.push_back(line.substr(0, line.find(',')));
        // The two start out different, so a line whose numbers cannot be read fails the equality
        // check too.
        double done = -1, total = -2;
        // The size already counts the current line, so the phases end at 7, 7 + 7 = 14 and 14 + 9
        // = 23.
        const bool last = got.size() == 7 || got.size() == 14 || got.size() == 23;
        if (last) {
            EXPECT_EQ(std::sscanf(line.c_str() + line.find(", ") + 2, "%lf/%lf MB", &done, &total), 2) << line;
            EXPECT_EQ(done, total) << line;
        }
    }
    EXPECT_EQ(got, expected) << shown.err;

    // With both switches given in this order, --no-progress prevails, and standard error stays
    // empty even at an interval of 0.
    SplitRun off = ToolSplit("--source " + src() + " --out " + dir.Str() + "/c --progress --no-progress --progress-every 0", err);
    ASSERT_EQ(off.code, 0);
    EXPECT_EQ(off.err, "");
}
